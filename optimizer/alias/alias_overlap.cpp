// Phases 2 and 3 of alias analysis: which XARs overlap (by mapping each symbol's type to the byte
// ranges its access shapes cover, and by the frame offsets of locals), and which ARs overlap
// inside and across overlapping XARs. A level whose signature radix would leave the 32-bit range
// gets no entries: no access can have such a key, since the walk describes it as unknown.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"
#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/tcon/tcon_settings.h"
#include "optimizer/alias/alias_state.h"

namespace {

// Signatures and radices are computed in 64 bits and compared with this limit before they are
// narrowed to the 32-bit key.
constexpr int64_t SIG_LIMIT = 0x7FFFFFFF;

// A start is relative to the type being mapped; each enclosing structure adds its field's offset
// as the lists are passed up.
struct MAP_ENTRY {
    XAR *xar;
    int64_t start;
    int64_t len;
};
typedef std::vector<MAP_ENTRY> MAP_LIST;

// Made on the first link, so a null vector means that no overlap was recorded, which phase 3
// relies on. The extra bit lets the XAR number itself be the index, and xar_count must be final
// before the first link.
BV *xar_vec(XAR *x) {
    if (!x->XAR_vector) x->XAR_vector = BV_Create_With(Alias_Unit.xar_count + 1, 0, pu_alloc);
    return x->XAR_vector;
}

BV *ar_vec(AR *a) {
    if (!a->AR_vector) a->AR_vector = BV_Create_With(Alias_Unit.ar_count + 1, 0, pu_alloc);
    return a->AR_vector;
}

// The ranges are half-open: 4 bytes at 0 and 4 bytes at 4 only touch and do not intersect.
bool intersects(int64_t s1, int64_t l1, int64_t s2, int64_t l2) { return s1 < s2 + l2 && s2 < s1 + l1; }

// Decides which fields take a number in the signature. Both passes over a structure in map_type
// use it, so the count and the numbering agree.
bool counted(const FLD *f) {
    int32_t k = FLD_Kind(f);
    return k == FLD_FIELD || (k == FLD_BITFIELD && Is_Aligned_Bitfield(f));
}

// Builds signatures as mixed-radix numbers: sig stays below radix, so each access path has its own
// key. A structure with 3 counted fields at signature 0, radix 1 gives its fields 1, 2 and 3 with
// radix 4; if field 2 is an array, its element gets 2 + 4 = 6 with radix 8. Returns the XARs found
// at or below this type with their byte ranges.
MAP_LIST map_type(TY *ty, ST *st, int64_t sig, int64_t radix, int32_t depth) {
    MAP_LIST out;
    TY *t = Unqualified_Type(ty);
    if (!t || depth > 200) return out;
    if (Alias_Tracing(0x8))
        fprintf(Trace_File, "  ty: dn=<%d,current_sig=%d,current_radix=%d>\n", int(TY_Number(t)), int(sig), int(radix));
    if (t->TY_kind == KIND_ARRAY && t->TY_info && sig + radix <= SIG_LIMIT && radix * 2 <= SIG_LIMIT) {
        MAP_LIST sub = map_type(TY_AR_etype(t), st, sig + radix, radix * 2, depth + 1);
        // A subscript may select any element, so whatever lies inside an element is given the
        // range of the whole array.
        for (MAP_ENTRY &e : sub) out.push_back(MAP_ENTRY{e.xar, 0, t->TY_size});
    } else if (t->TY_kind == KIND_STRUCT && t->TY_info) {
        // The fields are counted first because the radix passed down depends on their total.
        int64_t n = 0;
        for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
            if (counted(f)) n++;
        int64_t k = 0;
        if (radix * (n + 1) <= SIG_LIMIT)
            for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
                if (!counted(f)) continue;
                k++;
                if (sig + k * radix > SIG_LIMIT) break;
                MAP_LIST sub = map_type(f->FLD_type, st, sig + k * radix, radix * (n + 1), depth + 1);
                // An aligned bit-field is reached at the byte of its storage unit that holds it,
                // as its accesses are addressed.
                int64_t at = f->FLD_ofst;
                if (FLD_Kind(f) == FLD_BITFIELD) {
                    int32_t unit = f->FLD_type ? int32_t(Unqualified_Type(f->FLD_type)->TY_size) : 4;
                    // For an 8-bit field at bit position 8 of a 4-byte unit this adds 8 / 8 = 1 on
                    // a little-endian target and 4 - 16 / 8 = 2 on a big-endian one.
                    at += Tcon_Settings.big_endian ? unit - (FLD_Bitpos(f) + FLD_Width(f)) / 8 : FLD_Bitpos(f) / 8;
                }
                for (MAP_ENTRY &e : sub) e.start += at;
                // Compares this field only with the fields before it, so it must run before the
                // merge below; overlaps within the field were linked by the recursive call. Pairs
                // arise where fields share bytes, as when two have the same offset.
                for (MAP_ENTRY &a : sub)
                    for (MAP_ENTRY &b : out)
                        if (intersects(a.start, a.len, b.start, b.len)) Link_XAR_Pair(a.xar, b.xar);
                out.insert(out.end(), sub.begin(), sub.end());
                std::stable_sort(out.begin(), out.end(),
                                 [](const MAP_ENTRY &a, const MAP_ENTRY &b) { return a.start < b.start; });
            }
    }
    // Looks up without inserting: a null result means that no XAR has this shape, and the parts
    // below it are still returned.
    XAR *self = *lookup_XAR(st, uint32_t(sig), 0);
    if (self) {
        // The whole object overlaps each of its parts.
        for (MAP_ENTRY &e : out) Link_XAR_Pair(self, e.xar);
        // The size of the object itself: a qualified variant carries none of its own.
        out.insert(out.begin(), MAP_ENTRY{self, 0, t->TY_size});
    }
    if (Alias_Tracing(0x8))
        for (MAP_ENTRY &e : out)
            fprintf(Trace_File, "  MAP=[XAR%d,srt=%d,len=%d]\n", int(e.xar->XAR_num), int(e.start), int(e.len));
    return out;
}

void map_symbol(ST *st) {
    if (Alias_Tracing(0x10)) fprintf(Trace_File, "\n  XAR overlap=[%s", ST_Name_Text(st, ""));
    MAP_LIST list = map_type(st->ST_type, st, 0, 1, 0);
    if (Alias_Tracing(0x10)) fprintf(Trace_File, "]\n  XAR map values assigned:\n");
    // From here on the ranges are relative to the start of the symbol; the frame check and phase 3
    // both read them.
    for (MAP_ENTRY &e : list) {
        e.xar->XAR_map_start = int32_t(e.start);
        e.xar->XAR_map_len = int32_t(e.len);
        if (Alias_Tracing(0x10)) Print_XAR(Trace_File, "    ", e.xar, "\n");
    }
}

bool map_range(const XAR *x, int64_t *start, int64_t *len) {
    *start = x->XAR_map_start;
    *len = x->XAR_map_len;
    return true;
}

int32_t ar_size(const AR *a) { return a->AR_flags & AR_B_SZ; }

// Two ARs of one thread: by byte ranges when both have them, else apart only when a subscript
// position constant in both holds different values.
bool thread_overlap(const AR *a, const AR *b) {
    // Both offsets count from the start of the same XAR, so they compare directly.
    if (ar_size(a) && ar_size(b)) return intersects(a->AR_b_ofst, ar_size(a), b->AR_b_ofst, ar_size(b));
    uint32_t common = a->AR_spat_bits & b->AR_spat_bits;
    int32_t ia = 0, ib = 0;
    for (int32_t p = 0; p < 32; p++) {
        uint32_t bit = 1u << p;
        bool ca = a->AR_spat_bits & bit, cb = b->AR_spat_bits & bit;
        // AR_spat is packed, one value for each set bit, so ia and ib count the set bits below p.
        // With bits 0 and 2 holding {3, 7} against bit 2 holding {9}, position 2 compares 7 with 9
        // and the two are apart. A position without a stored value proves nothing.
        if ((common & bit) && ia < a->AR_spat_cnt && ib < b->AR_spat_cnt && a->AR_spat[ia] != b->AR_spat[ib])
            return false;
        if (ca) ia++;
        if (cb) ib++;
    }
    return true;
}

}  // namespace

// Sets the bit on both sides, so callers need to present a pair only once; linking it again
// changes nothing.
void Link_XAR_Pair(XAR *a, XAR *b) {
    if (a == b) return;
    BV_Set_Bit(xar_vec(a), b->XAR_num);
    BV_Set_Bit(xar_vec(b), a->XAR_num);
    if (Alias_Tracing(0x10)) fprintf(Trace_File, "(XAR%d,XAR%d):", int(a->XAR_num), int(b->XAR_num));
}

void Link_AR_Pair(AR *a, AR *b) {
    if (a == b) return;
    BV_Set_Bit(ar_vec(a), b->AR_num);
    BV_Set_Bit(ar_vec(b), a->AR_num);
}

void Alias_Build_XAR_Vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("phase 2 (build XAR vecs)");
    u.ar_table = static_cast<AR **>(pu_alloc(sizeof(AR *) * size_t(u.ar_count + 1)));
    u.xar_table = static_cast<XAR **>(pu_alloc(sizeof(XAR *) * size_t(u.xar_count + 1)));
    // Numbers that no listed record claims stay null, and phase 3 skips such entries.
    for (int32_t i = 0; i <= u.ar_count; i++) u.ar_table[i] = nullptr;
    for (int32_t i = 0; i <= u.xar_count; i++) u.xar_table[i] = nullptr;
    for (XAR *x = u.xar_list; x; x = x->XAR_next) {
        u.xar_table[x->XAR_num] = x;
        for (AR *a = x->XAR_ar; a; a = a->AR_thrd) u.ar_table[a->AR_num] = a;
    }
    for (XAR *x = u.xar_list; x; x = x->XAR_next) {
        // Several XARs can share a symbol, and one map_symbol call covers all of them; the flag
        // bit stops the later ones from repeating it.
        if (x->XAR_st->ST_flags & 2u) continue;
        map_symbol(x->XAR_st);
        x->XAR_st->ST_flags |= 2u;
    }
    if (u.hidden_formal) {
        if (Alias_Tracing(0x10)) fprintf(Trace_File, "hidden formal overlap=[");
        for (XAR *a = u.xar_list; a; a = a->XAR_next) {
            // Pairs each XAR carrying both flags with each one carrying XAR_REF_FML alone; two
            // hidden ones are not paired here.
            if ((a->XAR_flags & (XAR_REF_FML | XAR_HIDN_FML)) != (XAR_REF_FML | XAR_HIDN_FML)) continue;
            for (XAR *b = u.xar_list; b; b = b->XAR_next)
                if ((b->XAR_flags & (XAR_REF_FML | XAR_HIDN_FML)) == XAR_REF_FML) Link_XAR_Pair(a, b);
        }
        if (Alias_Tracing(0x10)) fprintf(Trace_File, "]\n");
    }
}

// Needs the map ranges from phase 2, and must come before phase 3, which turns the XAR links into
// AR links.
void Alias_Frame_Overlap() {
    ALIAS_UNIT &u = Alias_Unit;
    for (XAR *a = u.xar_list; a; a = a->XAR_next) {
        ST *sa = a->XAR_st;
        if (!sa->ST_base || (sa->ST_base != Stack_Sym && sa->ST_base != Frame_Sym)) continue;
        for (XAR *b = a->XAR_next; b; b = b->XAR_next) {
            ST *sb = b->XAR_st;
            // Shapes of one symbol were already compared by map_type, and offsets from different
            // bases cannot be compared.
            if (sb == sa || sb->ST_base != sa->ST_base) continue;
            auto pos = [](const XAR *x) {
                int64_t p = x->XAR_st->ST_ofst;
                TY *t = Unqualified_Type(x->XAR_st->ST_type);
                // Outside structures the map start is 0, so only they need it added. A field at 4
                // in a structure at frame offset 8 lies at 12.
                if (t && t->TY_kind == KIND_STRUCT) p += x->XAR_map_start;
                return p;
            };
            if (intersects(pos(a), a->XAR_map_len, pos(b), b->XAR_map_len)) Link_XAR_Pair(a, b);
        }
    }
}

void Alias_Build_AR_Vecs() {
    ALIAS_UNIT &u = Alias_Unit;
    Alias_Heading("phase 3 (build AR vecs)");
    for (XAR *x = u.xar_list; x; x = x->XAR_next) {
        AR *first = x->XAR_ar;
        // A lone AR in an XAR without overlaps has nothing to be linked to, so its vector stays
        // null.
        if (!x->XAR_vector && first && !first->AR_thrd) {
            first->AR_flags |= AR_VEC_DONE;
            continue;
        }
        for (AR *a = first; a; a = a->AR_thrd) {
            for (AR *b = a->AR_thrd; b; b = b->AR_thrd)
                if (thread_overlap(a, b)) Link_AR_Pair(a, b);
            a->AR_flags |= AR_VEC_DONE;
        }
        if (!x->XAR_vector) continue;
        BV *v = x->XAR_vector;
        for (int32_t m = BV_Find_Next(v, 0); m >= 0; m = BV_Find_Next(v, m + 1)) {
            XAR *y = m <= u.xar_count ? u.xar_table[m] : nullptr;
            if (!y) continue;
            for (AR *s = first; s; s = s->AR_thrd) {
                for (AR *t = y->XAR_ar; t; t = t->AR_thrd) {
                    // Byte ranges are compared only within one symbol and when s has a size;
                    // otherwise every pair is taken to overlap.
                    if (y->XAR_st != x->XAR_st || !ar_size(s)) {
                        Link_AR_Pair(s, t);
                        continue;
                    }
                    // Moves the offset from the XAR's start to the symbol's: offset 4 in an XAR
                    // mapped at 8 gives 12.
                    int64_t ss = s->AR_b_ofst + int64_t(x->XAR_map_start), ys, yl;
                    map_range(y, &ys, &yl);
                    if (!intersects(ss, ar_size(s), ys, yl)) continue;
                    // If t has no size, it is taken to cover all of y, which s was just found to
                    // touch.
                    if (!ar_size(t) || intersects(ss, ar_size(s), t->AR_b_ofst + ys, ar_size(t))) Link_AR_Pair(s, t);
                }
            }
            // Keeps the pair from being handled again when the outer loop reaches y. Afterwards
            // the link remains only in the vector of the XAR handled first, so XAR vectors are no
            // longer symmetric after this phase.
            BV_Clear_Bit(y->XAR_vector ? y->XAR_vector : v, x->XAR_num);
        }
        if (Alias_Tracing(0x40))
            for (AR *a = first; a; a = a->AR_thrd) {
                Print_AR(Trace_File, "  ", a, "\n");
                fprintf(Trace_File, "%*s>>AR_vec=", 4, "");
                Alias_Print_Members(Trace_File, a->AR_vector, "AR");
                fputc('\n', Trace_File);
            }
    }
}
