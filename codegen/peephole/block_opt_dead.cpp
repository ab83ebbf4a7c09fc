// Dead-operation removal: one walk from the block's end to its start over liveness bytes by TN
// number. A definition whose value nobody reads later in the block, and that is not wanted when
// the block ends, goes; on the way each TN's last definition in the block is noted in Def_Map.
// The two halves of a split 8-byte value have a liveness bit each.
#include <cstdio>

#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace block_opt_dead {

constexpr uint8_t HIGH_LIVE = 1, LOW_LIVE = 2, FULLY_LIVE = 3;

// Register classes of the count register, the link register and the whole condition register.
constexpr uint32_t CLASS_CR_ALL = 7, CLASS_LINK = 9, CLASS_COUNT = 10;

bool branch_register_class(uint32_t rclass) {
    return rclass == CLASS_CR_ALL || rclass == CLASS_LINK || rclass == CLASS_COUNT;
}

// A write of the count register, the link register or the whole condition register: the
// branches that read them name no TN, so such a move always looks dead, yet it holds the loop
// count or the return address.
bool writes_branch_register(const CGINS *c, const TN *r) {
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    if (row && !(row->OPDT_unknown & OPDT_UNKNOWN_DESC) && Desc_Kind(row->OPDT_res) == DESC_REG &&
        branch_register_class(Desc_Value(row->OPDT_res)))
        return true;
    int32_t reg = Block_Opt_Bound_Reg(r);
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) return false;
    uint32_t classes = CRDT_Rows[reg].CRDT_classes;
    return (classes & (1u << (CLASS_CR_ALL - 1))) || (classes & (1u << (CLASS_LINK - 1))) ||
           (classes & (1u << (CLASS_COUNT - 1)));
}

// What an instruction does besides defining its result: a store or branch (whose result, the
// memory TN or none, nobody reads), a call, or an access of the update form, which also moves
// its base register.
bool has_side_effect(const CGINS *c) {
    if (Block_Opt_Is_Call(c)) return true;
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    return row && ((row->OPDT_props & (OPP_STORE | OPP_BRANCH)) || (row->OPDT_flags & OPF_UPDATE));
}

bool is_dead(const CGINS *c, const TN *r) {
    if (r->TN_flags & (TN_DUMMY | TN_VOLATILE)) return false;
    if (Block_Opt_Dedicated(r) || (Live_TN_Of(r->TN_number) & FULLY_LIVE) != 0) return false;
    if (Is_Parm_Reg_TN2(r)) return false;
    return !writes_branch_register(c, r) && !has_side_effect(c);
}

}  // namespace block_opt_dead

using namespace block_opt_dead;

void Remove_Dead_Ops() {
    BB *bb = Block_Opt.bb;
    for (CGINS *c = bb->BB_lastCG; c;) {
        CGINS *prev = c->CGINS_prev;
        if (TN *r = Block_Opt_Result(c)) {
            int32_t n = r->TN_number;
            if (is_dead(c, r)) {
                if (Block_Opt.trace_dead) {
                    fprintf(Trace_File, "<cgr> Removing dead operation:\n");
                    Print_CGINS(c, CGT_TRACE, 0);
                }
                // A half that stays is no longer half of a pair.
                if (CGINS *mate = Block_Opt_Pair_Mate(c)) mate->CGINS_flags &= ~(CGF_PAIR_FIRST | CGF_PAIR_SECOND);
                Remove_CGINS(bb, c, 1);
                c = prev;
                continue;
            }
            if (!Def_Map_Get(n)) Def_Map_Set(n, c);
            if (n >= First_Regular_TN && n >= 0 && uint32_t(n) < Block_Opt.live_size) {
                uint8_t &live = Block_Opt.live_tn[n];
                Block_Opt.live_written.push_back(n);
                bool half = (c->CGINS_flags & (CGF_RES_LOW | CGF_RES_HIGH)) != 0;
                if (half && !Block_Opt_Pair_Mate(c)) live |= LIVE_KEEP_NAME;
                if (c->CGINS_flags & CGF_RES_LOW)
                    live &= uint8_t(~LOW_LIVE);
                else if (c->CGINS_flags & CGF_RES_HIGH)
                    live &= uint8_t(~HIGH_LIVE);
                else
                    live &= uint8_t(~FULLY_LIVE);
            }
        }
        const INS *ins = c->CGINS_ins;
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            const TN *t = ins->INS_opnd[k];
            if (!t || TN_Is_Literal(t)) continue;
            if (t->TN_number >= 0 && uint32_t(t->TN_number) < Block_Opt.live_size) {
                Block_Opt.live_tn[t->TN_number] |= FULLY_LIVE;
                Block_Opt.live_written.push_back(t->TN_number);
            }
        }
        c = prev;
    }
}
