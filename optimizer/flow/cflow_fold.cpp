// Branches whose outcome is known when the unit is read: a LOGIF on known values, on a TN
// against itself, against the end of its range, or with both targets alike, and a VARGOTO on a
// known selector. Only a few facts count as known here (literals, loads of literals, ORs of
// known values); the known-condition propagation finds the rest.
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "optimizer/flow/cflow.h"

namespace {

bool literal_value(const TN *tn, int32_t *value) {
    if (!tn || (tn->TN_flags & (TN_LIT | TN_HAS_VALUE)) != (TN_LIT | TN_HAS_VALUE)) return false;
    *value = tn->TN_litvalue;
    return true;
}

// Deep enough for any OR of constants a front end writes; a TN whose definition reads itself
// runs into the limit and counts as unknown.
constexpr int32_t KNOWN_DEPTH_LIMIT = 32;

bool known(const TN *tn, int32_t *value, bool with_bor, int32_t depth) {
    if (!tn || depth > KNOWN_DEPTH_LIMIT) return false;
    if ((tn == Zero_TN && MD_Dedicated.zero) || (tn == Zero_I8_TN && MD_Dedicated.zero_i8)) {
        *value = 0;
        return true;
    }
    if (tn->TN_flags & TN_LIT) return literal_value(tn, value);
    const INS *d = tn->TN_def;
    if (!d) return false;
    if (d->INS_opcode == OP_ILDLIT) return d->INS_nopnds >= 1 && literal_value(d->INS_opnd[0], value);
    if (with_bor && d->INS_opcode == OP_BOR && d->INS_nopnds >= 2) {
        int32_t a, b;
        if (!known(d->INS_opnd[0], &a, true, depth + 1) || !known(d->INS_opnd[1], &b, true, depth + 1)) return false;
        *value = a | b;
        return true;
    }
    return false;
}


// The second operand is known and sits at an end of the 32-bit range.
int32_t compare_range_end(int32_t cond, int32_t y) {
    uint32_t uy = uint32_t(y);
    switch (cond) {
    case 3: return y == INT32_MAX ? 0 : -1;
    case 4: return y == INT32_MIN ? 0 : -1;
    case 5: return y == INT32_MIN ? 1 : -1;
    case 6: return y == INT32_MAX ? 1 : -1;
    case 7: return uy == UINT32_MAX ? 0 : -1;
    case 8: return uy == 0 ? 0 : -1;
    case 9: return uy == 0 ? 1 : -1;
    case 10: return uy == UINT32_MAX ? 1 : -1;
    default: return -1;
    }
}

// A TN compared with itself.
int32_t compare_self(int32_t cond, const TN *tn) {
    static const int8_t outcome[6] = {1, 0, 0, 0, 1, 1};  // ==, !=, >, <, >=, <=
    if (cond >= 1 && cond <= 10) {
        static const int8_t integer[10] = {1, 0, 0, 0, 1, 1, 0, 0, 1, 1};
        return integer[cond - 1];
    }
    if (cond >= 11 && cond <= 34) {
        // A NaN compares unequal to itself: only when floating edges are trusted or the value
        // is a constant.
        if (Ctrl_Int(CTRL_fltedge) > 2 || TN_Is_From_Const(tn)) return outcome[(cond - 11) % 6];
    }
    return -1;
}

}  // namespace

int32_t Compare_Int_Condition(int32_t cond, int64_t sx, int64_t sy, uint64_t ux, uint64_t uy) {
    switch (cond) {
    case 1: return sx == sy;
    case 2: return sx != sy;
    case 3: return sx > sy;
    case 4: return sx < sy;
    case 5: return sx >= sy;
    case 6: return sx <= sy;
    case 7: return ux > uy;
    case 8: return ux < uy;
    case 9: return ux >= uy;
    default: return ux <= uy;
    }
}

int32_t Compare_Float_Condition(int32_t cond, double x, double y) {
    switch ((cond - 11) % 6) {
    case 0: return x == y;
    case 1: return x != y;
    case 2: return x > y;
    case 3: return x < y;
    case 4: return x >= y;
    default: return x <= y;
    }
}

int32_t Compare_Known_Values(int32_t cond, int32_t x, int32_t y) {
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (cond >= 1 && cond <= 10) return Compare_Int_Condition(cond, x, y, ux, uy);
    switch (cond) {
    case 35: return ((ux >> (uy & 31)) & 1) == 0;
    case 36: return ((ux >> (uy & 31)) & 1) != 0;
    default: return -1;
    }
}

bool cflow_known_value(const TN *tn, int32_t *value, bool with_bor) { return known(tn, value, with_bor, 0); }

int32_t fold_known_logif(BB *b) {
    int32_t cond = int32_t(BB_condition(b));
    TN *a = BB_condval1(b), *c = BB_condval2(b);
    int32_t x = 0, y = 0;
    bool kx = known(a, &x, true, 0), ky = known(c, &y, true, 0);
    int32_t result = -1;
    if (kx && ky) {
        result = Compare_Known_Values(cond, x, y);
        if (result < 0) return 0;
    } else if (ky && c->TN_size <= 4 && (!a || a->TN_size <= 4)) {
        // Against a wider first operand the end of the 32-bit range is no end at all.
        result = compare_range_end(cond, y);
    }
    if (result < 0 && a && a == c) result = compare_self(cond, a);
    if (result < 0 && BB_branch(b, 0) == BB_branch(b, 1)) result = 1;
    if (result < 0) return 0;
    BB *target = BB_branch(b, result ? 0 : 1);
    // A branch to nowhere stays as it was given.
    if (!target) return 0;
    cflow_make_goto(b, target);
    Cflow_Changed = 1;
    return 1;
}

int32_t fold_known_vargoto(BB *b) {
    intptr_t count = BB_vargoto_cnt(b);
    BB **table = BB_vargoto_branches(b);
    int32_t k = 0;
    if (count <= 0 || !table || !known(BB_vargoto(b), &k, false, 0)) return 0;
    // A selector outside the table is left alone: a range check folded just before it usually
    // makes this block unreachable, and the unreachable step then removes it.
    int64_t entry = int64_t(k) - 1;
    if (entry < 0 || entry >= count || !table[entry]) return 0;
    cflow_make_goto(b, table[entry]);
    Cflow_Changed = 1;
    return 1;
}
