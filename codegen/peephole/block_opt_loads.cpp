// Redundant-load removal, during the forward walk: a load that reads the same place as an
// earlier load of the block, with no call and no store that may touch it in between, goes, and
// its uses read the earlier load's result. Same place means the same base, index, size and
// address form, with neither address register changed between the two loads; the alias queries
// decide which stores may touch it.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/sched/mem_access.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace block_opt_loads {

const OPDT *row_of(const CGINS *c) { return Opdt_Row(c->CGINS_ins->INS_opcode); }

bool update_form(const CGINS *c) {
    const OPDT *row = row_of(c);
    return row && (row->OPDT_flags & OPF_UPDATE);
}

bool address_tn(const TN *tn) { return tn && !TN_Is_Literal(tn); }

// The base register operand of an access of the update form, which the access moves.
const TN *moved_base(const CGINS *c) {
    const OPDT *row = row_of(c);
    MEM_ACCESS a{};
    Mem_Access_Info(c, row, &a);
    return a.base;
}

// Whether y changes the address that base and index name, in a way the TN maps do not show: an
// access of the update form moves its base, and a write of another TN bound to the register of
// a base or index held in a fixed register changes it too.
bool changes_address(const CGINS *y, const MEM_ACCESS &ca) {
    if (update_form(y)) {
        const TN *b = moved_base(y);
        if (b && (b == ca.base || b == ca.index)) return true;
    }
    int32_t written = Block_Opt_Result_Reg(y);
    for (const TN *t : {ca.base, ca.index}) {
        if (!address_tn(t) || Block_Opt_Result(y) == t) continue;
        int32_t reg = Block_Opt_Bound_Reg(t);
        if (Block_Opt_Overlaps(reg, written)) return true;
    }
    return false;
}

// Whether y writes xr, or (xr living in register reg) that register.
bool writes(const CGINS *y, const TN *xr, int32_t reg) {
    if (Block_Opt_Result(y) == xr || Block_Opt_Overlaps(reg, Block_Opt_Result_Reg(y))) return true;
    // A call may change any register a fixed TN lives in.
    return reg && Block_Opt_Is_Call(y);
}

// The definitions of the block's instructions after the walk point, by TN, each with its place
// in the block; made at the first question of a walk. The walk renames a result only where it
// stands and removes only what it stands on (and a copy's mate), so an instruction after the
// walk point still has the result it had then, unless it is gone from the block.
struct AHEAD_DEFS {
    const BB *bb;
    std::unordered_map<const CGINS *, uint32_t> place;
    std::unordered_map<const TN *, std::vector<std::pair<uint32_t, const CGINS *>>> defs;
};
AHEAD_DEFS Ahead;

void make_ahead_defs() {
    Ahead.bb = Block_Opt.bb;
    Ahead.place.clear();
    Ahead.defs.clear();
    uint32_t n = 0;
    for (const CGINS *y = Block_Opt.bb->BB_firstCG; y; y = y->CGINS_next, n++) {
        Ahead.place.emplace(y, n);
        if (const TN *r = Block_Opt_Result(y)) Ahead.defs[r].emplace_back(n, y);
    }
}

bool in_block(const CGINS *y) {
    return y == Block_Opt.bb->BB_firstCG || (y->CGINS_prev && y->CGINS_prev->CGINS_next == y);
}

// Whether an instruction after c, the walk point, still defines xr.
bool defined_after(const CGINS *c, const TN *xr) {
    if (Ahead.bb != Block_Opt.bb || !Ahead.place.count(c)) make_ahead_defs();
    auto d = Ahead.defs.find(xr);
    if (d == Ahead.defs.end()) return false;
    uint32_t at = Ahead.place[c];
    auto y = std::upper_bound(d->second.begin(), d->second.end(), std::make_pair(at, static_cast<const CGINS *>(nullptr)),
                              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (; y != d->second.end(); ++y)
        if (y->second != c && in_block(y->second) && Block_Opt_Result(y->second) == xr) return true;
    return false;
}

// Whether an instruction after x writes x's result before c (or, with to_end, before the
// block ends): c's value would no longer be x's. Past c, the walk point, a TN that lives in no
// fixed register is looked up among the definitions still to come instead of walking the rest
// of the block for each removed load.
bool result_written(const CGINS *x, const CGINS *c, bool to_end) {
    const TN *xr = x->CGINS_ins->INS_TN;
    int32_t reg = Block_Opt_Bound_Reg(xr);
    const CGINS *y = x->CGINS_next;
    for (; y && y != c; y = y->CGINS_next)
        if (writes(y, xr, reg)) return true;
    if (!to_end || !y) return false;
    if (reg || !Block_Opt.bb) {
        for (y = y->CGINS_next; y; y = y->CGINS_next)
            if (writes(y, xr, reg)) return true;
        return false;
    }
    bool written = defined_after(c, xr);
#ifndef NDEBUG
    bool walked = false;
    for (y = c->CGINS_next; y && !walked; y = y->CGINS_next) walked = writes(y, xr, reg);
    if (walked != written)
        VX_INTERNAL_ERROR("BB:%d: the definitions still to come say TN%d is %swritten after CGINS %d, the block says "
                          "otherwise", int(Block_Opt.bb->BB_num), int(xr->TN_number), written ? "" : "not ",
                          int(c->CGINS_num));
#endif
    return written;
}

bool volatile_result(const CGINS *c) {
    const TN *r = c->CGINS_ins->INS_TN;
    return r && (r->TN_flags & TN_VOLATILE);
}

// c repeats x: it goes, its uses reading x's result when the two results differ.
int32_t remove_repeat(CGINS *c, CGINS *x) {
    BB *bb = Block_Opt.bb;
    if (Block_Opt.trace_load)
        fprintf(Trace_File, "<cgdd> Attempting to remove %d: %s\n", int(c->CGINS_num), sPrint_CGINS(c, CGT_TRACE));
    TN *cr = c->CGINS_ins->INS_TN, *xr = x->CGINS_ins->INS_TN;
    if (!cr || !xr) return 0;
    // Loads of one width may still extend differently (lha and lhz).
    if (c->CGINS_ins->INS_opcode != x->CGINS_ins->INS_opcode) return 0;
    if (result_written(x, c, false)) return 0;
    if (cr != xr) {
        if (cr->TN_number < First_Regular_TN || (cr->TN_flags & TN_PARM) || Block_Opt_Live_On_Exit(cr)) return 0;
        // A result written again later under its own name (an address update keeps it) would
        // end the renaming there.
        if (cr->TN_number < Block_Opt.first_new_tn && Def_Map_Get(cr->TN_number) != c) return 0;
        if (x->CGINS_flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)) return 0;
        // c's uses will read x's result for the rest of the block: it must keep its value.
        if (Block_Opt_Dedicated(xr) || result_written(x, c, true)) return 0;
        if (Block_Opt.trace_load)
            fprintf(Trace_File, "<cgdd> Renaming result tn%d to tn%d in BB:%d\n", int(cr->TN_number),
                    int(xr->TN_number), int(bb->BB_num));
        Rename_Map_Set(cr->TN_number, xr);
    }
    Remove_CGINS(bb, c, 1);
    return 1;
}

}  // namespace block_opt_loads

using namespace block_opt_loads;

void Block_Opt_Loads_Start() {
    Ahead.bb = nullptr;
    Ahead.place.clear();
    Ahead.defs.clear();
}

int32_t Remove_Redundant_Load(CGINS *c, const OPDT *row) {
    MEM_ACCESS ca{};
    Mem_Access_Info(c, row, &ca);
    // Only a load can repeat another; one of the update form also moves its base and stays,
    // and half of a pair stays with its mate.
    if (!ca.is_load || update_form(c) || (c->CGINS_flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND))) return 0;
    const CGINS *newest = nullptr;
    for (const TN *t : {ca.base, ca.index}) {
        if (!address_tn(t)) continue;
        const CGINS *d = Copy_Map_Get(t->TN_number);
        if (d && (!newest || d->CGINS_num > newest->CGINS_num)) newest = d;
    }
    for (CGINS *x = c->CGINS_prev; x; x = x->CGINS_prev) {
        if (Block_Opt_Is_Call(x)) return 0;
        const OPDT *xrow = row_of(x);
        if (!xrow || !(xrow->OPDT_props & (OPP_LOAD | OPP_STORE))) {
            if (changes_address(x, ca)) return 0;
            continue;
        }
        MEM_ACCESS xa{};
        Mem_Access_Info(x, xrow, &xa);
        if (Mem_Accesses_Alias(x, &xa, c, &ca, Block_Opt.trace_load)) {
            // A store that may touch the place hides every earlier access.
            if (xa.is_store) return 0;
            if (Mem_Same_Place(&xa, &ca)) {
                if (Mem_Address_Changed_After(x, newest) || volatile_result(c) || volatile_result(x)) return 0;
                if (changes_address(x, ca)) return 0;
                return remove_repeat(c, x);
            }
        }
        if (changes_address(x, ca)) return 0;
    }
    return 0;
}
