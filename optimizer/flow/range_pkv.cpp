// PKV records and the known constants of TNs for known-condition propagation. Constants are
// kept in one form per TN width so that equal values always find the same record.
#include "optimizer/flow/range_pkv.h"

#include <cmath>
#include <cstring>

#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "optimizer/flow/cflow.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "optimizer/flow/range_cond.h"

PKV **PKV_Table = nullptr;
int32_t PKV_Table_Size = 0;
int32_t PKR_N_Bits = 0;
PKV *PKV_First = nullptr;
PKV **PKV_Of_Bit = nullptr;

namespace {
PKV *PKV_Last = nullptr;
}

namespace {

bool is_int_type(int32_t t) { return t == BETYPE_I1 || t == BETYPE_I2 || t == BETYPE_I4 || t == BETYPE_I8 ||
                                     t == BETYPE_U1 || t == BETYPE_U2 || t == BETYPE_U4 || t == BETYPE_U8; }

TCON int_const(int64_t v, bool wide) {
    TCON c{};
    c.type = wide ? BETYPE_I8 : BETYPE_I4;
    c.w[0] = uint32_t(uint64_t(v));
    if (wide) c.w[1] = uint32_t(uint64_t(v) >> 32);
    return c;
}

uint64_t bits64(const TCON &c) { return uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32); }

double float_value(const TCON &c) {
    if (c.type == BETYPE_R4) {
        float f;
        memcpy(&f, &c.w[0], 4);
        return f;
    }
    double d;
    uint64_t b = bits64(c);
    memcpy(&d, &b, 8);
    return d;
}

int32_t slot_of(const TN *tn) {
    if (!tn || TN_Is_Literal(tn)) return -1;
    int32_t n = tn->TN_number;
    return n >= 0 && n < PKV_Table_Size ? n : -1;
}

// The integer value of a normalised integer constant, sign-extended.
int64_t int_value(const TCON &c) {
    return c.type == BETYPE_I8 ? int64_t(bits64(c)) : int64_t(int32_t(c.w[0]));
}
// The same taken as unsigned at its width.
uint64_t uint_value(const TCON &c) { return c.type == BETYPE_I8 ? bits64(c) : uint64_t(c.w[0]); }

}  // namespace

void PKV_Start(int32_t tn_count) {
    if (tn_count < 1) tn_count = 1;
    PKV_Table = static_cast<PKV **>(pass_alloc(sizeof(PKV *) * size_t(tn_count)));
    PKV_Table_Size = tn_count;
    PKR_N_Bits = 0;
    PKV_First = PKV_Last = nullptr;
    PKV_Of_Bit = nullptr;
}

void PKV_Index_Bits() {
    PKV_Of_Bit = static_cast<PKV **>(pass_alloc(sizeof(PKV *) * size_t(PKR_N_Bits > 0 ? PKR_N_Bits : 1)));
    for (PKV *r = PKV_First; r; r = r->PKV_all)
        for (int32_t i = 0; i < r->PKV_nbits; i++) PKV_Of_Bit[r->PKV_first + i] = r;
}

PKV *PKV_Of_TN(const TN *tn) {
    int32_t s = slot_of(tn);
    if (s < 0) return nullptr;
    for (PKV *r = PKV_Table[s]; r; r = r->PKV_next)
        if (r->PKV_tn == tn) return r;
    return nullptr;
}

PKV *find_pkv(const TCON &c, const TN *tn) {
    int32_t s = slot_of(tn);
    if (s < 0) return nullptr;
    for (PKV *r = PKV_Table[s]; r; r = r->PKV_next)
        if (r->PKV_tn == tn && r->PKV_const.type == c.type && Range_Relation(r->PKV_const, c) == 0) return r;
    return nullptr;
}

PKV *find_or_add_pkv(const TCON &c, const TN *tn) {
    if (PKV *r = find_pkv(c, tn)) return r;
    int32_t s = slot_of(tn);
    if (s < 0) return nullptr;
    // A NaN equals nothing, not even itself: no record could ever be found again for it.
    if ((c.type == BETYPE_R4 || c.type == BETYPE_R8) && std::isnan(float_value(c))) return nullptr;
    PKV *r = static_cast<PKV *>(pass_alloc(sizeof(PKV)));
    r->PKV_const = c;
    r->PKV_tn = tn;
    if (c.type == BETYPE_I4 || c.type == BETYPE_I8) {
        r->PKV_kind = OP_ILT;
        r->PKV_nbits = REL_INT_BITS;
    } else {
        r->PKV_kind = c.type == BETYPE_R4 || Ctrl_Int(CTRL_KQ) ? OP_FLTSS : OP_FLTDD;
        r->PKV_nbits = REL_FLT_BITS;
    }
    r->PKV_first = PKR_N_Bits;
    PKR_N_Bits += r->PKV_nbits;
    // Records of one TN stay in the order they were made, so the trace lists them that way.
    PKV **tail = &PKV_Table[s];
    while (*tail) tail = &(*tail)->PKV_next;
    *tail = r;
    if (PKV_Last) PKV_Last->PKV_all = r;
    else PKV_First = r;
    PKV_Last = r;
    return r;
}

int32_t Range_Normalize(const TN *var, const TCON &c, TCON *out) {
    if (!var) return 0;
    if (!(var->TN_flags & TN_FLOAT)) {
        if (!is_int_type(c.type)) return 0;
        if (var->TN_size != 4 && var->TN_size != 8) return 0;
        *out = int_const(int64_t(Tcon_Int64(c)), var->TN_size == 8);
        return 1;
    }
    int32_t want = var->TN_size == 4 ? BETYPE_R4 : var->TN_size == 8 ? BETYPE_R8 : 0;
    if (!want || c.type != want) return 0;
    *out = c;
    return 1;
}

int32_t TN_Known_Const(const TN *tn, TCON *out) {
    if (!tn) return 0;
    TCON c{};
    if (TN_Is_Literal(tn)) {
        // A floating literal's word has no agreed meaning here; only integer literals count.
        if (!(tn->TN_flags & TN_HAS_VALUE) || (tn->TN_flags & TN_FLOAT)) return 0;
        c = int_const(tn->TN_litvalue, tn->TN_size > 4);
    } else if (tn == Zero_TN && MD_Dedicated.zero) {
        c = int_const(0, false);
    } else if (tn == Zero_I8_TN && MD_Dedicated.zero_i8) {
        c = int_const(0, true);
    } else if (tn->TN_def) {
        // Only the defining instruction itself counts: a copy of a constant may be one of several
        // writes of the TN (a unit read from a file names one of them as the definition).
        const INS *d = tn->TN_def;
        bool literal_load = d->INS_opcode == OP_ILDLIT;
        bool constant_tree = d->INS_AST && Is_Const_Node(d->INS_AST, nullptr);
        if (!literal_load && !constant_tree) return 0;
        return INS_Known_Value(d, tn, out);
    } else {
        return 0;
    }
    *out = c;
    return 1;
}

int32_t INS_Known_Value(const INS *ins, const TN *written, TCON *out) {
    if (!ins || !written) return 0;
    TCON c{};
    bool known = false;
    int32_t op = ins->INS_opcode;
    if (ins->INS_AST && Is_Const_Node(ins->INS_AST, &c)) {
        known = true;
    } else if (op == OP_ILDLIT && ins->INS_nopnds >= 1 && ins->INS_opnd[0] && TN_Is_Literal(ins->INS_opnd[0]) &&
               (ins->INS_opnd[0]->TN_flags & TN_HAS_VALUE) && !(ins->INS_opnd[0]->TN_flags & TN_FLOAT)) {
        // The 32-bit literal, sign-extended into an 8-byte result.
        c = int_const(ins->INS_opnd[0]->TN_litvalue, false);
        known = true;
    } else if ((op == OP_COPY || op == OP_UCOPY || op == OP_REGCOPY) && ins->INS_nopnds >= 1 &&
               ins->INS_opnd[0] != written) {
        known = TN_Known_Const(ins->INS_opnd[0], &c) != 0;
    }
    if (!known) return 0;
    // A constant tree on an instruction that yields only part of a wider value (or a value of
    // another kind) says nothing about what the TN holds.
    if (is_int_type(c.type) && c.type != BETYPE_I4 && c.type != BETYPE_I8 && c.type != BETYPE_U4 &&
        c.type != BETYPE_U8) {
        c = int_const(Tcon_Int32(c), false);
    }
    int32_t csize = is_int_type(c.type) ? (c.type == BETYPE_I8 || c.type == BETYPE_U8 ? 8 : 4)
                    : c.type == BETYPE_R4 ? 4 : c.type == BETYPE_R8 ? 8 : 0;
    if (!csize) return 0;
    if (is_int_type(c.type) == ((written->TN_flags & TN_FLOAT) != 0)) return 0;
    // A 4-byte integer constant may fill an 8-byte TN (OP_ILDLIT extends it); nothing may shrink.
    if (csize > written->TN_size) return 0;
    if (csize < written->TN_size && !is_int_type(c.type)) return 0;
    return Range_Normalize(written, c, out);
}

int32_t Range_Relation(const TCON &a, const TCON &b) {
    if (a.type == BETYPE_R4 || a.type == BETYPE_R8) {
        double x = float_value(a), y = float_value(b);
        if (std::isnan(x) || std::isnan(y)) return -1;
        if (x == y) return 0;
        return x < y ? 4 : 1;
    }
    if (a.type == BETYPE_I4 && b.type == BETYPE_I4) return Targ_Relation(&a, &b);
    int64_t sx = int_value(a), sy = int_value(b);
    uint64_t ux = uint_value(a), uy = uint_value(b);
    if (ux == uy && sx == sy) return 0;
    bool slt = sx < sy, ult = ux < uy;
    if (slt) return ult ? 4 : 3;
    return ult ? 2 : 1;
}

uint32_t Range_Value_Bits(const TCON &v, const PKV *r) {
    auto bit = [](int32_t i) { return 1u << i; };
    uint32_t m;
    switch (Range_Relation(v, r->PKV_const)) {
    case 0: m = bit(REL_LE) | bit(REL_GE) | bit(REL_EQ) | bit(REL_ULE) | bit(REL_UGE); break;
    case 1: m = bit(REL_GT) | bit(REL_GE) | bit(REL_NE) | bit(REL_UGT) | bit(REL_UGE); break;
    case 2: m = bit(REL_GT) | bit(REL_GE) | bit(REL_NE) | bit(REL_ULT) | bit(REL_ULE); break;
    case 3: m = bit(REL_LT) | bit(REL_LE) | bit(REL_NE) | bit(REL_UGT) | bit(REL_UGE); break;
    case 4: m = bit(REL_LT) | bit(REL_LE) | bit(REL_NE) | bit(REL_ULT) | bit(REL_ULE); break;
    default: return 0;  // unordered: every ordered comparison is false, so nothing is claimed
    }
    return m & ((1u << r->PKV_nbits) - 1);
}

int32_t Range_Cond_Fits(int32_t cond, const PKV *r) {
    if (cond >= 1 && cond <= 10) return r->PKV_kind == OP_ILT;
    if (cond >= 11 && cond <= 16) return r->PKV_kind == OP_FLTSS && r->PKV_const.type == BETYPE_R4;
    if (cond >= 29 && cond <= 34) return r->PKV_kind != OP_ILT && r->PKV_const.type == BETYPE_R8;
    return 0;
}

int32_t Range_Const_Compare(const TCON &a, int32_t cond, const TCON &b) {
    if (a.type != b.type) return -1;
    bool flt = a.type == BETYPE_R4 || a.type == BETYPE_R8;
    if (cond >= 1 && cond <= 10) {
        if (flt) return -1;
        int64_t sx = int_value(a), sy = int_value(b);
        uint64_t ux = uint_value(a), uy = uint_value(b);
        return Compare_Int_Condition(cond, sx, sy, ux, uy);
    }
    if (cond >= 11 && cond <= 34) {
        if (!flt) return -1;
        return Compare_Float_Condition(cond, float_value(a), float_value(b));
    }
    if (cond == 35 || cond == 36) {
        if (a.type != BETYPE_I4) return -1;
        uint32_t x = uint32_t(uint_value(a));
        uint32_t mask = 1u << (uint32_t(int_value(b)) & 31u);
        bool clear = (x & mask) == 0;
        return cond == 35 ? clear : !clear;
    }
    return -1;
}
