// Phase 1 of alias analysis: every load, store and address argument is described by the region
// it touches (a walk of its source tree), and gets its AR and XAR, or joins the list of accesses
// through pointers. Signatures are computed with an overflow check: a shape whose signature
// would leave the 32-bit range cannot be told from another one, so it is described as unknown,
// and an unknown access is treated as one through a pointer, never as touching nothing.
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/type_similar.h"
#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/tcon/tcon.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/unit/tree_types.h"
#include "optimizer/alias/alias_state.h"
#include "optimizer/ipa/ipa.h"

namespace {

// What a walk has found so far: K_VAR is a place inside a known symbol, K_ADDR the address of a
// known region, K_PTR something reached through a pointer, K_CONST a literal, a label or a symbol
// that is no variable, and K_OTHER anything the walk cannot follow. Only a K_VAR whose region is
// not yet settled can be refined by a subscript or member.
enum : int32_t { K_NONE = 0, K_VAR = 1, K_CONST = 2, K_OTHER = 3, K_ADDR = 4, K_PTR = 5 };
constexpr int64_t SIG_LIMIT = 0x7FFFFFFF;
// Positions from 16 on count as variable subscripts, which keeps the spat array of DESC within its
// bounds.
constexpr int32_t MAX_SPAT = 16;

// The description that one walk builds from the bottom of the tree upwards, each walk function
// adding its own step. find_ar then matches it with an existing AR or copies it into a new one.
// Once ar is set the region is settled, and subscripts and members above it leave it alone.
struct DESC {
    int32_t kind;
    bool vol;
    bool byte_seen;
    bool overflow;
    AR *ar;
    // AR template
    uint16_t ar_flags;
    int32_t b_ofst;
    // Bit p is set when the subscript at path position p is a literal, and spat holds just those
    // values in position order. For a[2][i][7] the mask is 5, the count 2 and the values 2 and 7.
    uint32_t spat_bits;
    int32_t spat_cnt;
    int32_t spat[MAX_SPAT];
    // XAR template
    uint8_t xar_flags;
    int32_t ndims;
    ST *st;
    TY *type;
    // A number in mixed radix with one digit per step from the symbol; radix is the weight of the
    // next digit. No step has digit 0, so a path and its extension differ. The second of three
    // members gives sig 2 and radix 4; a subscript on it gives 2 + 4 = 6 and radix 8.
    int64_t sig;
    int64_t radix;
    TY *tas_type;  // the structure a cast gave the path
};

bool is_const_leaf(int32_t op) { return op >= TK_INT_CONST && op <= TK_QUAD_CONST; }

bool int_const(const ND *n, int32_t *value) {
    if (!n || n->ND_op != TK_INT_CONST || !n->ND_val) return false;
    TCON c;
    Const_Node_Tcon(&c, n);
    *value = Tcon_Int32(c);
    return true;
}

TY *bare(TY *t) { return Unqualified_Type(t); }
bool volatile_type(const TY *t) { return t && (t->TY_qual & TQ_VOLATILE); }

// The counted members of a structure: plain fields and aligned bit-fields.
bool counted(const FLD *f) {
    int32_t k = FLD_Kind(f);
    return k == FLD_FIELD || (k == FLD_BITFIELD && Is_Aligned_Bitfield(f));
}

// 1-based position of the member among the counted fields and their number; 0 when absent.
int32_t member_position(TY *st, const FLD *member, int32_t *n) {
    *n = 0;
    st = bare(st);
    if (!st || st->TY_kind != KIND_STRUCT || !st->TY_info) return 0;
    // The guard bounds the loop should the list be circular. The list is read on after the member
    // is found, because walk_mos needs the full count for the radix.
    int32_t k = 0, guard = 0;
    for (FLD *f = TY_first_fld(st); f && guard < 100000; f = f->FLD_next, guard++)
        if (counted(f)) {
            ++*n;
            if (f == member) k = *n;
        }
    return k;
}

// Sum and product are formed in 64 bits and tested before they are stored, so sig and radix stay
// within 31 bits. After an overflow nothing more is added.
void step_sig(DESC &d, int64_t add, int64_t mul) {
    if (d.overflow) return;
    int64_t s = d.sig + add, r = d.radix * mul;
    if (add < 0 || s > SIG_LIMIT || r > SIG_LIMIT) {
        d.overflow = true;
        return;
    }
    d.sig = s;
    d.radix = r;
}

AR *find_ar(DESC &d);

void walk(const ND *n, DESC &d, int32_t depth);

// A subscript at path position p.
void subscript(DESC &d, int32_t p, bool constant, int32_t value) {
    if (!Alias_Level_High()) return;
    if (constant && p < MAX_SPAT) {
        d.spat_bits |= 1u << p;
        d.spat[d.spat_cnt++] = value;
    } else {
        d.ar_flags |= AR_HAS_VAR_SUB;
    }
}

void element(DESC &d, int32_t nsubs) {
    // All subscripts of one operator form a single step with digit 1, so a[1] and a[2] share a
    // signature and differ only in spat. The dimension count stops at 255 because find_ar stores
    // it as eight bits.
    step_sig(d, d.radix, 2);
    d.ndims = d.ndims + nsubs > 255 ? 255 : d.ndims + nsubs;
    TY *t = bare(d.type);
    d.type = (t && t->TY_kind == KIND_ARRAY && t->TY_info) ? TY_AR_etype(t) : nullptr;
    if (volatile_type(d.type)) d.vol = true;
    if (!d.type) d.kind = K_OTHER;
}

void walk_arrayelt(const ND *n, DESC &d, int32_t depth) {
    walk(ND_Kid(n, 0), d, depth + 1);
    // Behind a pointer there is no symbol to refine, and in (*&a)[i] the region already found for
    // a stands for the whole access.
    if (d.kind != K_VAR || d.ar) return;
    int32_t subs = ND_Kid_Count(n) - 1;
    for (int32_t i = 0; i < subs; i++) {
        int32_t v = 0;
        bool c = int_const(ND_Kid(n, i + 1), &v);
        subscript(d, d.ndims + i, c, v);
    }
    element(d, subs);
}

void walk_substr(const ND *n, DESC &d, int32_t depth) {
    walk(ND_Kid(n, 0), d, depth + 1);
    if (d.kind != K_VAR || d.ar) return;
    int32_t lo = 0, hi = 0;
    // A substring names one position only when both bounds are equal literals: 3 to 3 is the
    // constant 3, while 2 to 4 counts as a variable subscript.
    bool c = ND_Kid_Count(n) >= 3 && int_const(ND_Kid(n, 1), &lo) && int_const(ND_Kid(n, 2), &hi) && lo == hi;
    subscript(d, d.ndims, c, lo);
    element(d, 1);
}

void walk_mos(const ND *n, DESC &d, int32_t depth) {
    walk(ND_Kid(n, 0), d, depth + 1);
    if (d.kind == K_PTR || d.ar) return;
    if (d.kind != K_VAR) {
        d.kind = K_OTHER;
        return;
    }
    const ND *f = ND_Kid_Count(n) > 1 ? ND_Kid(n, 1) : nullptr;
    const FLD *member = (f && f->ND_op == TO_FLD) ? static_cast<const FLD *>(f->ND_val) : nullptr;
    int32_t count = 0, k = member ? member_position(d.type, member, &count) : 0;
    // The type of the path itself is tried first; the cast type serves a member that belongs to
    // the structure the storage was cast to.
    if (!k && member && d.tas_type) k = member_position(d.tas_type, member, &count);
    if (!k) {
        d.kind = K_OTHER;
        return;
    }
    // A member of an array element recurs once per element, so the places it covers need not
    // adjoin.
    if (d.ndims) d.xar_flags |= XAR_NONCNTIG;
    step_sig(d, d.radix * k, count + 1);
    d.type = member->FLD_type;
    d.tas_type = nullptr;
    if (volatile_type(d.type)) d.vol = true;
}

int32_t byte_size(int32_t op) {
    switch (op) {
    case TO_BYTE1: return 1;
    case TO_BYTE2: return 2;
    case TO_BYTE4: case TO_BYTE4F: return 4;
    default: return 8;
    }
}

void walk_byte(const ND *n, DESC &d, int32_t depth) {
    const ND *base = ND_Kid(n, 0);
    bool below = d.byte_seen;
    // Cleared before the descent so that afterwards it tells only of a byte operator beneath this
    // one.
    d.byte_seen = false;
    walk(base, d, depth + 1);
    if (d.byte_seen) {
        // A second byte operator below the first: the position is unknown.
        d.ar_flags &= uint16_t(~AR_B_SZ);
        d.b_ofst = 0;
    } else {
        d.ar_flags |= AR_TO_BYTE;
        int32_t off = 0;
        // The offset is kept only when it is a literal on a plain place: TO_BYTE2 at offset 4
        // records b_ofst 4 and size 2. Otherwise no size is recorded, which leaves the position
        // open.
        if (d.kind == K_VAR && !d.ar && base->ND_op != TO_ARRAYELT && ND_Kid_Count(n) > 1 &&
            int_const(ND_Kid(n, 1), &off)) {
            d.b_ofst = off;
            d.ar_flags = uint16_t((d.ar_flags & ~AR_B_SZ) | byte_size(n->ND_op));
        }
    }
    d.byte_seen = true;
    (void)below;
}

void walk_addsub(const ND *n, DESC &d, int32_t depth) {
    // Each side gets its own copy, so neither adds its steps to the other. A single address keeps
    // its region: &a + i is still described as a. In p + i neither side is an address, so the
    // result is K_OTHER, and a dereference above turns that into K_PTR.
    DESC a = d, b = d;
    walk(ND_Kid(n, 0), a, depth + 1);
    if (ND_Kid_Count(n) > 1) walk(ND_Kid(n, 1), b, depth + 1);
    else b.kind = K_OTHER;
    if ((a.kind == K_ADDR) != (b.kind == K_ADDR)) d = a.kind == K_ADDR ? a : b;
    else d.kind = K_OTHER;
}

bool cast_op(int32_t op) {
    // The range tests rely on the numbering of the opcodes: one placed between the end points is
    // taken for a cast and walked through.
    return (op >= TO_TAS_INT && op <= TO_TAS_R8) || op == TO_TAS_CHAR1 || op == TO_TAS_I1 || op == TO_TAS_L16 ||
           op == TO_TAS_I16 || (op >= OP_SEXT12 && op <= OP_ZEXT48);
}

void walk_rad_struct(const ND *n, DESC &d, int32_t depth) {
    const ND *k = ND_Kid_Count(n) > 0 ? ND_Kid(n, 0) : nullptr;
    const ST *s = (k && k->ND_op == TK_ID) ? static_cast<const ST *>(k->ND_val) : nullptr;
    const char *name = s ? ST_Name_Text(s, nullptr) : nullptr;
    size_t len = name ? strlen(name) : 0;
    if (len > 5) {
        // Looks for the first global whose name begins with this name less its last five
        // characters; a nine-character name is compared on its first four. Globals have negative
        // indexes, so the loop ends at -1.
        for (int32_t i = -N_Global_Syms; i <= -1; i++) {
            ST *g = ST_From_Index(i);
            const char *gn = g ? ST_Name_Text(g, nullptr) : nullptr;
            if (gn && strncmp(gn, name, len - 5) == 0) {
                // A temporary leaf lets walk treat the global like any named variable. It can live
                // on the stack because walk keeps the symbol, not the node.
                ND leaf{};
                leaf.ND_op = TK_ID;
                leaf.ND_val = g;
                walk(&leaf, d, depth + 1);
                return;
            }
        }
    }
    d.kind = K_OTHER;  // no matching symbol
}

void walk(const ND *n, DESC &d, int32_t depth) {
    // The depth limit bounds the recursion; whatever lies deeper is unknown.
    if (!n || depth > 5000) {
        d.kind = K_OTHER;
        return;
    }
    if (Alias_Tracing(0x2)) fprintf(Trace_File, "  walk %s\n", Op_Name(n->ND_op));
    int32_t op = n->ND_op;
    if (op == TK_ID) {
        ST *s = static_cast<ST *>(n->ND_val);
        if (s && ST_Class(s) == CLASS_VAR) {
            d.kind = K_VAR;
            d.st = s;
            d.type = s->ST_type;
            d.sig = 0;
            d.radix = 1;
            if (volatile_type(d.type)) d.vol = true;
        } else {
            d.kind = K_CONST;
        }
        return;
    }
    if (is_const_leaf(op) || op == TK_LABEL) {
        d.kind = K_CONST;
        return;
    }
    if (ND_Kid_Count(n) < 1 || (op == TO_TAS && ND_Kid_Count(n) < 2)) {
        d.kind = K_OTHER;  // an operator without the kids it reads
        return;
    }
    switch (op) {
    case TO_ARRAYELT: walk_arrayelt(n, d, depth); return;
    case TO_SUBSTR: walk_substr(n, d, depth); return;
    case TO_MOS: walk_mos(n, d, depth); return;
    case TO_DEREF:
        walk(ND_Kid(n, 0), d, depth + 1);
        // *&x is x itself, so the region found for the address is kept. Any other operand makes
        // this a pointer access, and what the type says about volatile is noted on the way.
        if (d.kind == K_ADDR) {
            d.kind = K_VAR;
        } else {
            TY *t = d.type;
            if (volatile_type(t) || (t && bare(t)->TY_kind == KIND_POINTER && volatile_type(TY_pointed(bare(t)))))
                d.vol = true;
            d.kind = K_PTR;
        }
        return;
    case TO_ADDR:
        walk(ND_Kid(n, 0), d, depth + 1);
        if (d.kind == K_VAR) {
            if (!d.ar) {
                // An address may be moved to another element before it is used, as in &a[3] + 1,
                // so the literal subscripts are dropped and the region is not tied to one element.
                d.spat_bits = 0;
                d.spat_cnt = 0;
                d.ar = find_ar(d);
            }
            d.kind = K_ADDR;
        } else if (d.kind != K_CONST && d.kind != K_PTR) {
            VX_INTERNAL_ERROR("BAD_TREE");
        }
        return;
    case TO_BYTE1: case TO_BYTE2: case TO_BYTE4: case TO_BYTE4F: case TO_BYTE8: case TO_BYTE8F:
        walk_byte(n, d, depth);
        return;
    case OP_IADD: case OP_ISUB: case OP_UADD: case OP_USUB:
        walk_addsub(n, d, depth);
        return;
    case TO_TAS: {
        const ND *ty = ND_Kid(n, 0);
        TY *to = (ty->ND_op == TO_TY) ? static_cast<TY *>(ty->ND_val) : nullptr;
        walk(ND_Kid_Count(n) > 1 ? ND_Kid(n, 1) : nullptr, d, depth + 1);
        if (to && bare(to)->TY_kind == KIND_POINTER && volatile_type(TY_pointed(bare(to)))) d.vol = true;
        if (to && bare(to)->TY_kind == KIND_STRUCT) d.tas_type = to;
        return;
    }
    case TO_RAD_STRUCT: walk_rad_struct(n, d, depth); return;
    default:
        if (cast_op(op) && ND_Kid_Count(n) > 0) {
            walk(ND_Kid(n, 0), d, depth + 1);
            return;
        }
        d.kind = K_OTHER;
    }
}

bool name_starts(const ST *s, const char *prefix, size_t longer_than) {
    const char *n = ST_Name_Text(s, nullptr);
    return n && strlen(n) > longer_than && strncmp(n, prefix, strlen(prefix)) == 0;
}

uint8_t symbol_flags(ST *s) {
    uint8_t f = 0;
    bool taken = (s->ST_flags & 0x80) != 0;
    if (name_starts(s, "ACT%", 4)) f |= XAR_ARGTMP;
    switch (ST_Sclass(s)) {
    case SC_LOCAL:
        if (taken) f |= XAR_ADR_TKN;
        break;
    case SC_FORMAL:
        if (!(s->ST_flags & (1u << 13))) f |= XAR_REF_FML;
        if (name_starts(s, "HIDDEN%", 7)) {
            f |= XAR_HIDN_FML;
            Alias_Unit.hidden_formal = 1;
        }
        if (taken) f |= XAR_ADR_TKN;
        break;
    case SC_SAVED: case SC_STATIC:
        f |= XAR_XTRN;
        if (taken) f |= XAR_ADR_TKN;
        break;
    case SC_COMMON: case SC_EXTERN: case SC_DEFINED:
        f |= XAR_XTRN;
        // Unless the whole program is known, code elsewhere may take the address of such a symbol,
        // so it counts as taken even when its own flag is clear.
        if (taken || !Ipa_Program_Whole) f |= XAR_ADR_TKN;
        break;
    default:
        // A storage class the table does not know: anything may reach it.
        f |= XAR_ADR_TKN;
    }
    return f;
}

AR *new_ar(const DESC &d, XAR *x) {
    int32_t n = d.spat_cnt;
    // AR already has room for one subscript value, so three values need space for two more. The
    // memset covers the fixed part alone, and the loop below fills the rest.
    AR *a = static_cast<AR *>(pu_alloc(sizeof(AR) + sizeof(int32_t) * size_t(n > 1 ? n - 1 : 0)));
    memset(a, 0, sizeof(AR));
    a->AR_flags = d.ar_flags;
    a->AR_num = Alias_Unit.ar_count++;
    a->AR_xar = x;
    a->AR_b_ofst = d.b_ofst;
    a->AR_spat_bits = d.spat_bits;
    a->AR_spat_cnt = n;
    for (int32_t i = 0; i < n; i++) a->AR_spat[i] = d.spat[i];
    // find_ar computes the same key for its search, so the two formulas must stay alike. The key
    // is not unique: size 4 at offset 8 and size 8 at offset 4 both give 12, and subscript values
    // are not in it, so same_position decides.
    a->AR_sig = int32_t((d.ar_flags & AR_B_SZ) ^ uint32_t(d.b_ofst) ^ d.spat_bits);
    if (d.spat_bits || (d.ar_flags & AR_B_SZ)) x->XAR_flags |= XAR_HAS_CNST;
    if (Alias_Tracing(0x4)) Print_AR(Trace_File, "  new ", a, "\n");
    return a;
}

bool same_position(const AR *a, const DESC &d) {
    if (a->AR_spat_bits != d.spat_bits || a->AR_b_ofst != d.b_ofst ||
        (a->AR_flags & AR_B_SZ) != (d.ar_flags & AR_B_SZ) || a->AR_spat_cnt != d.spat_cnt)
        return false;
    for (int32_t i = 0; i < d.spat_cnt; i++)
        if (a->AR_spat[i] != d.spat[i]) return false;
    return true;
}

// Finds or makes the XAR for the shape, keyed by symbol and signature, and under it the AR for the
// exact position. Below the high level the position is cleared first, so each XAR has a single AR.
AR *find_ar(DESC &d) {
    if (!Alias_Level_High()) {
        d.ar_flags &= uint16_t(~AR_B_SZ);
        d.b_ofst = 0;
        d.spat_bits = 0;
        d.spat_cnt = 0;
    }
    XAR **slot = lookup_XAR(d.st, uint32_t(d.sig), 1);
    XAR *x = *slot;
    if (!x) {
        x = static_cast<XAR *>(pu_alloc(sizeof(XAR)));
        memset(x, 0, sizeof(XAR));
        x->XAR_flags = uint8_t(d.xar_flags | symbol_flags(d.st));
        x->XAR_ndims = uint8_t(d.ndims);
        x->XAR_num = Alias_Unit.xar_count++;
        x->XAR_st = d.st;
        x->XAR_type = d.type;
        x->XAR_sig = uint32_t(d.sig);
        x->XAR_next = Alias_Unit.xar_list;
        Alias_Unit.xar_list = x;
        d.st->ST_flags &= ~2u;  // not yet mapped in this unit
        *slot = x;
        if (Alias_Tracing(0x4)) Print_XAR(Trace_File, "  new ", x, "\n");
        x->XAR_ar = new_ar(d, x);
        return x->XAR_ar;
    }
    x->XAR_flags |= d.xar_flags;
    if (!Alias_Level_High()) {
        x->XAR_ar->AR_flags |= d.ar_flags & (AR_HAS_VAR_SUB | AR_TO_BYTE);
        return x->XAR_ar;
    }
    int32_t key = int32_t((d.ar_flags & AR_B_SZ) ^ uint32_t(d.b_ofst) ^ d.spat_bits);
    AR **link = &x->XAR_ar;
    // The list is sorted by rising key. The search stops at the first larger one, and link then
    // points to where the new AR goes in, which keeps the order.
    for (AR *a = *link; a; link = &a->AR_thrd, a = *link) {
        if (a->AR_sig == key && same_position(a, d)) {
            // A reused AR gathers the flags of the accesses mapped to it; Alias_Build_ARs later
            // reads AR_HAS_VAR_SUB to decide whether a location is fixed.
            a->AR_flags |= d.ar_flags & (AR_HAS_VAR_SUB | AR_TO_BYTE);
            if (Alias_Tracing(0x4)) Print_AR(Trace_File, "  reused ", a, "\n");
            return a;
        }
        if (a->AR_sig > key) break;
    }
    AR *a = new_ar(d, x);
    a->AR_thrd = *link;
    *link = a;
    return a;
}

// What one TN's XTN was found to stand for.
struct XTN_USE {
    AR *ar;        // the first region described for it
    bool ptr;      // described as an access through a pointer
    bool mixed;    // described as more than one place
};
// Filled by Alias_Build_ARs and kept until Alias_Forget_Uses, so that Alias_XTN_Is_Mixed can
// answer in between.
std::unordered_map<XTN *, XTN_USE> uses;

void join(AR *ar, XTN *x) {
    AR_ACCESS *c = static_cast<AR_ACCESS *>(temp_alloc(sizeof(AR_ACCESS)));
    c->acc_xtn = x;
    c->acc_next = ar->AR_accs;
    ar->AR_accs = c;
}

void join_ptr(XTN *x) {
    AR_ACCESS *c = static_cast<AR_ACCESS *>(temp_alloc(sizeof(AR_ACCESS)));
    c->acc_xtn = x;
    c->acc_next = Alias_Unit.ptr_refs;
    Alias_Unit.ptr_refs = c;
    x->XTN_flags |= XTN_PTRREF;
}

// Records that x stands for the region ar (or, with ar null, for an access through a pointer).
void record(XTN *x, AR *ar) {
    auto it = uses.find(x);
    if (it == uses.end()) {
        uses[x] = XTN_USE{ar, ar == nullptr, false};
        if (ar) {
            x->XTN_ar = ar;
            join(ar, x);
        } else {
            join_ptr(x);
        }
        return;
    }
    XTN_USE &u = it->second;
    if (ar ? u.ar == ar : u.ptr) return;
    // One XTN for two places: it stands for both, and its own vector becomes every load.
    u.mixed = true;
    // No single region is claimed any more, but the XTN joins the list of the new place as well. A
    // load of a that shares its XTN with a store to b ends up on the lists of both.
    x->XTN_ar = nullptr;
    if (ar) {
        if (!u.ar) u.ar = ar;
        join(ar, x);
    } else if (!u.ptr) {
        u.ptr = true;
        join_ptr(x);
    }
}

void add_load(TN *tn, XTN *x, const XAR *xar) {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Set_Load(u.all_any_loads_vec, tn);
    if (tn->TN_flags & TN_VOLATILE) Alias_Set_Load(u.all_vol_loads_vec, tn);
    // A pointer access has no symbol whose flags could place it, so it enters the pointer class
    // and none of the symbol classes below.
    if (x->XTN_flags & XTN_PTRREF) {
        Alias_Set_Load(u.all_ptr_loads_vec, tn);
        return;
    }
    if (!xar) return;
    if (xar->XAR_flags & XAR_XTRN) Alias_Set_Load(u.all_ext_loads_vec, tn);
    if (xar->XAR_flags & XAR_ADR_TKN) Alias_Set_Load(u.all_adr_loads_vec, tn);
    if (xar->XAR_flags & XAR_REF_FML) Alias_Set_Load(u.all_fml_loads_vec, tn);
    if (xar->XAR_flags & XAR_ARGTMP) Alias_Set_Load(u.all_arg_temps_vec, tn);
}

void make_volatile(TN *tn) {
    tn->TN_flags |= TN_VOLATILE;
    if (tn->TN_flags & TN_DESTROYED) {
        const char *v = TN_Var_Name(tn);
        int32_t line = First_BB && First_BB->BB_entry ? First_BB->BB_entry->BB_entry_line : 0;
        Line_Error(line,
                   "Unable to compile routine \"%s\":  volatile variable named \"%s\" is used multiple times "
                   "within an expression",
                   Alias_Unit.pu_name ? Alias_Unit.pu_name : "", v ? v : "<unknown>");
    }
}

bool is_radical_kap(const TN *tn) {
    const ND *t = tn->TN_def ? tn->TN_def->INS_AST : nullptr;
    if (!t || t->ND_op != TK_ID || !t->ND_val) return false;
    const ST *s = static_cast<const ST *>(t->ND_val);
    if (ST_Class(s) != CLASS_VAR) return false;
    const char *n = ST_Name_Text(s, nullptr);
    return n && strlen(n) > 4 && (strncmp(n, "__dd", 4) == 0 || strncmp(n, "__rr", 4) == 0);
}

// Describes one access; returns its region, or null for an access through a pointer, or sets
// *none for an argument that passes no known address.
AR *describe(TN *tn, bool *none, bool *vol) {
    DESC d{};
    d.radix = 1;
    *none = false;
    const INS *def = tn->TN_def;
    const ND *tree = def ? def->INS_AST : nullptr;
    bool is_arg = (tn->TN_flags & TN_ARG) && !(tn->TN_flags & (TN_LOAD | TN_STORE));
    if (tn->TN_flags & TN_STORE) {
        // A store is described from its own target, whatever value it shares its XTN with.
        tree = (tree && tree->ND_op == TO_LET && ND_Kid_Count(tree) > 0) ? ND_Kid(tree, 0) : nullptr;
    }
    if (tree) walk(tree, d, 0);
    else d.kind = K_OTHER;
    *vol = d.vol;
    if (is_arg) {
        if (d.kind == K_ADDR && d.ar) return d.ar;
        *none = true;
        return nullptr;
    }
    if (d.kind == K_VAR && !d.overflow) return d.ar ? d.ar : find_ar(d);
    return nullptr;
}

}  // namespace

// The ranges depend on the opcode numbering. Alias_Build_ARs uses the answer to tell a real load
// from a value that merely shares the XTN of a store.
bool Alias_Is_Load_Ins(const TN *tn) {
    const INS *i = tn->TN_def;
    if (!i) return false;
    int32_t op = i->INS_opcode;
    return op == OP_LOAD || (op >= OP_LOADBYTE && op <= OP_LOADSDOUBLE) ||
           (op >= OP_LOADBYTE_SCALED && op <= OP_LOAD_SCALED) || (op >= OP_LOADBYTE_UPDATE && op <= OP_LOAD_UPDATE);
}

// For an argument &x where x has a radical copy TN, points the match of the argument's XTN at that
// copy and records the copy in all_rad_args_vec. The XTN is used without a test, so the caller
// must know that tn has one.
void Alias_Mark_Addr_Var(TN *tn) {
    const ND *t = tn->TN_def ? tn->TN_def->INS_AST : nullptr;
    if (!t || t->ND_op != TO_ADDR || ND_Kid_Count(t) < 1) return;
    const ND *k = ND_Kid(t, 0);
    if (k->ND_op != TK_ID || !k->ND_val) return;
    ST *s = static_cast<ST *>(k->ND_val);
    if (ST_Class(s) != CLASS_VAR) return;
    TN *copy = s->STV_copy_TN;
    if (!copy || TN_Is_Literal(copy) || !(copy->TN_flags & TN_RADICAL)) return;
    tn->TN_xtn->XTN_match = copy;
    if (copy->TN_number > 1 && copy->TN_number < Alias_Unit.nbits) BV_Set_Bit(Alias_Unit.all_rad_args_vec, copy->TN_number);
}

// Works in two passes because an XTN can be shared. The first describes each access and notes in
// uses what its XTN stands for; the second sets flags and load vectors, once no later TN can
// change that answer. The XTNs must have been handed out and the vectors created before the call.
void Alias_Build_ARs() {
    Alias_Heading("phase 1 (build ARs&XARs)");
    uses.clear();
    // Loads whose vectors are decided by their XTN's final description.
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || TN_Is_Literal(tn)) continue;
        uint32_t f = tn->TN_flags;
        // Radical TNs get no region: the location is marked fixed, the XTN, if there is one, is
        // marked finished, and the second pass skips them too.
        if (f & TN_RADICAL) {
            tn->TN_flags |= TN_FIXED_LOC;
            if (is_radical_kap(tn)) {
                tn->TN_flags |= TN_ALIAS_MARK;
                INS *d = tn->TN_def;
                if (d->INS_opcode == OP_REGCOPY && d->INS_nopnds > 0 && d->INS_opnd[0] && !TN_Is_Literal(d->INS_opnd[0]))
                    d->INS_opnd[0]->TN_flags |= TN_ALIAS_MARK;
            }
            if ((f & TN_HAS_XTN) && tn->TN_xtn) tn->TN_xtn->XTN_flags |= XTN_VDNE | XTN_TDNE;
            continue;
        }
        if (!(f & (TN_LOAD | TN_STORE | TN_ARG)) || !(f & TN_HAS_XTN) || !tn->TN_xtn) continue;
        XTN *x = tn->TN_xtn;
        if (Alias_Tracing(0x1)) Alias_Print_TN(Trace_File, "  ", tn, "\n");
        // A loaded value that no load made (the value a store shares its XTN with) is described
        // by the store, not by the expression that computed it.
        bool value_only = (f & TN_LOAD) && !(f & TN_STORE) && !Alias_Is_Load_Ins(tn) && !(f & TN_ARG);
        if (value_only) continue;
        bool none = false, vol = false;
        AR *ar = describe(tn, &none, &vol);
        x->XTN_flags |= XTN_TDNE;
        if (vol) x->XTN_flags |= XTN_VOL;
        if (none) {
            // An argument that passes no known address: nothing to describe.
            if (!uses.count(x)) {
                x->XTN_flags |= XTN_VDNE;
                tn->TN_flags |= TN_FIXED_LOC;
            }
            continue;
        }
        if ((f & TN_ARG) && !(f & (TN_LOAD | TN_STORE))) {
            ar->AR_flags |= AR_FN_ARG;
            x->XTN_ar = ar;
            join(ar, x);
            uses[x] = XTN_USE{ar, false, false};
            Alias_Mark_Addr_Var(tn);
            continue;
        }
        record(x, ar);
    }
    // Every load and store now has its place; a shared XTN that no access described stands for
    // an unknown place, which is treated as one reached through a pointer.
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || TN_Is_Literal(tn) || (tn->TN_flags & TN_RADICAL)) continue;
        uint32_t f = tn->TN_flags;
        if (!(f & (TN_LOAD | TN_STORE)) || !(f & TN_HAS_XTN) || !tn->TN_xtn) continue;
        XTN *x = tn->TN_xtn;
        if ((f & TN_ARG) && !(f & (TN_LOAD | TN_STORE))) continue;
        if (!uses.count(x)) {
            x->XTN_flags |= XTN_TDNE;
            record(x, nullptr);
        }
        const XTN_USE &use = uses[x];
        // Must come before add_load, which reads the volatile mark of the TN. The flag sits on the
        // XTN, so it reaches each load and store that shares it.
        if (x->XTN_flags & XTN_VOL) make_volatile(tn);
        if (!use.ar && !use.mixed && !(x->XTN_flags & XTN_PTRREF)) tn->TN_flags |= TN_FIXED_LOC;
        if (use.ar && !use.mixed && !use.ptr && !(use.ar->AR_flags & AR_HAS_VAR_SUB)) tn->TN_flags |= TN_FIXED_LOC;
        if (f & TN_LOAD) {
            add_load(tn, x, use.ar ? use.ar->AR_xar : nullptr);
            // A place described twice is loaded under both descriptions.
            if (use.mixed && use.ptr && use.ar) {
                XAR *xar = use.ar->AR_xar;
                // add_load tests the pointer flag first and stops there, so the flag is lifted for
                // a second call that enters the load under the classes of its region, and then put
                // back.
                uint16_t keep = x->XTN_flags;
                x->XTN_flags &= uint16_t(~XTN_PTRREF);
                add_load(tn, x, xar);
                x->XTN_flags = keep;
            }
        }
    }
}

// False for an XTN that was never recorded, and for each one after the map is cleared, so ask
// before Alias_Forget_Uses. The cast only suits the key type; the XTN is not changed.
int32_t Alias_XTN_Is_Mixed(const XTN *x) {
    auto it = uses.find(const_cast<XTN *>(x));
    return it != uses.end() && it->second.mixed;
}

// The keys are bare addresses, so entries left over could be mistaken for XTNs of the next unit.
void Alias_Forget_Uses() { uses.clear(); }
