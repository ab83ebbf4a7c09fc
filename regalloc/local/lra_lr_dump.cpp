// Dumps of the local live ranges: the one-line range with its uses, the full record, and every
// range of the block. Instructions print with their registers, trees under 20/0x100.
#include <cstdio>

#include "codegen/cgins.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/reg_usage.h"

namespace lra_lr_dump_impl {

// Writes a block's live ranges to Trace_File as text for someone following the allocator.
// print_lr_range gives a short form with the cycles of the uses, Print_LRA_LR the full record with
// its instructions and flags, and Print_LRA_LRs runs the full form over the block's list. They
// read LRA_Block and the register table and change neither, so the cycles and call marks shown are
// as fresh as the last renumbering left them.
int32_t bb_num() { return LRA_Block.bb ? int32_t(LRA_Block.bb->BB_num) : 0; }

// Row 0 names no register and a new range holds -1, so both fail; the test guards the indexing of
// CRDT_Rows.
bool valid_row(int32_t r) { return r > 0 && r < CRDT_ROW_COUNT; }

void print_ins(CGINS *cg) { Print_CGINS_With_Regs(cg, LRA_Trace(0x100)); }

}  // namespace lra_lr_dump_impl

using namespace lra_lr_dump_impl;

void print_lr_range(const LRA_LR *lr) {
    FILE *f = Trace_File;
    if (!lr) {
        fprintf(f, "print_lr_range: input LR is NULL (BB:%d)\n", bb_num());
        return;
    }
    fprintf(f, "BB:%d; LR for %d-byte TN%d; cyc %d..%d; ", bb_num(), int(lr->tn->TN_size), int(lr->tn->TN_number),
            LR_Start(lr), LR_End(lr));
    if (lr->def) {
        const INS *ins = lr->def->CGINS_ins;
        fputs(Op_Name(ins->INS_opcode), f);
        if (ins->INS_nopnds > 0 && Frame_Base_TN && ins->INS_opnd[0] == Frame_Base_TN) fputs(" (loc)", f);
        fputs("; ", f);
    }
    if (valid_row(lr->reg)) {
        fprintf(f, "%%%s", CRDT_Rows[lr->reg].CRDT_name);
        // A row with several components gets a suffix: two components print as the name followed
        // by :2.
        if (CRDT_Rows[lr->reg].CRDT_ncomp > 1) fprintf(f, ":%d", int(CRDT_Rows[lr->reg].CRDT_ncomp));
    } else {
        fputs("NoReg", f);
    }
    if (lr->flags & LLR_THRU_CALL) fputs("; CALL", f);
    fprintf(f, "; %d-use-list:\n", int(lr->uses));
    if (lr->flags & LLR_LIVE_IN) fputs("\tlive-in\n", f);
    if (lr->last_use) {
        // Every occurrence from the definition to the last use; a use at or after a call is
        // starred once per call, so the dump shows which uses the call separates.
        CGINS *c = lr->def ? lr->def->CGINS_next : (LRA_Block.bb ? LRA_Block.bb->BB_firstCG : nullptr);
        // With the definition at 2, a call at 5 and uses at 4, 7 and 9, the list shows 4, a
        // starred 7 and a plain 9, because printing a star clears the mark.
        bool call_seen = false;
        for (; c; c = c->CGINS_next) {
            // The call is noted before its own operands are printed, so a value the call itself
            // reads is starred.
            if (Is_Clobbering_Call(c)) call_seen = true;
            int32_t k = Count_TN_Operands(c, lr->tn);
            if (k == 0 && c == lr->last_use) k = 1;  // a call reading a parameter register
            for (int32_t i = 0; i < k; i++) {
                if (call_seen) fputs("  *", f);
                call_seen = false;
                fprintf(f, "\t%d\n", LRA_Cycle(c));
            }
            // Stopping here also keeps uses of a later range of the same TN out of this list.
            if (c == lr->last_use) break;
        }
    }
    if (lr->flags & LLR_LIVE_OUT) fputs("\tlive-out\n", f);
}

void Print_LRA_LR(const LRA_LR *lr) {
    FILE *f = Trace_File;
    if (!lr) {
        fprintf(f, "Print_LRA_LR: input LR is NULL (BB:%d)\n", bb_num());
        return;
    }
    const TN *tn = lr->tn;
    uint16_t fl = lr->flags;
    fprintf(f, "\n* * * * BB:%d -- LRA Live Range for %d-byte tn%d -- cycles %d..%d * * * *\n", bb_num(),
            int(tn->TN_size), int(tn->TN_number), LR_Start(lr), LR_End(lr));
    if (tn->TN_flags & TN_PARM)
        fprintf(f, "\tTN%d is a PARM REG => reg %s\n", int(tn->TN_number),
                valid_row(tn->TN_reg) ? CRDT_Rows[tn->TN_reg].CRDT_name : "");
    if (!lr->def) {
        fputs("\tno defining instruction (it is live in to the BB)\n", f);
    } else {
        fputs("\tLR has defining instruction:\n", f);
        print_ins(lr->def);
    }
    if (!lr->last_use) {
        fputs("\tno lastuse instruction (=> no use at all)\n", f);
    } else {
        fprintf(f, "\tLR has %d uses -- the last one is:\n", int(lr->uses));
        print_ins(lr->last_use);
    }
    Print_TN(tn);
    fputs(fl & LLR_LIVE_OUT ? "\tLR is live out\n" : "\tLR is not live out\n", f);
    if (fl & LLR_THRU_CALL) {
        fputs("\tLR lives through a CALL\n", f);
        fputs("\t\tCall Cycles: ", f);
        BV *calls = &LRA_Block.call_cycles;
        // Walks the cycles strictly between start and end, the bounds Lives_Through_Call uses, so
        // a call that is the last reader is not listed.
        if (calls->words && calls->nbits > 0)
            for (int32_t c = BV_Find_Next(calls, LR_Start(lr) + 1); c >= 0 && c < LR_End(lr);
                 c = BV_Find_Next(calls, c + 1))
                fprintf(f, " %d", c);
        fputc('\n', f);
    } else {
        fputs("\tLR does not live through a CALL\n", f);
    }
    fputs(fl & LLR_COMPLETE ? "\tLR has a complete definition\n" : "\tLR does not yet have complete definition\n", f);
    fputs(fl & LLR_OPEN ? "\tLR is open\n" : "\tLR is not open\n", f);
    fputs(fl & LLR_MEM_IMAGE ? "\tLR value has valid image in memory\n"
                             : "\tLR value does not have a valid image in memory\n",
          f);
    fputs(fl & LLR_RECOMPUTE ? "\tLR value is easy to recompute\n" : "\tLR value is not easy to recompute\n", f);
    fputs(fl & LLR_PARM_DEF ? "\tLR defines (or effectively defs) a PARM_REG TN\n"
                            : "\tLR does not define a PARM_REG TN\n",
          f);
    if (fl & LLR_MOMENTARY) fputs("\tLR has a \"momentary\" lifetime\n", f);
    if (fl & LLR_FORCED) fprintf(f, "\t(forcedreg is TRUE for this LR -- TN%d)\n", int(tn->TN_number));
    if (fl & LLR_ADDR_UPDATE) fputs("\tLR has a hidden address-update-modification\n", f);
    fputc('\t', f);
    // A new range has -1 here, which also passes this test; whether a register is really held is
    // told by LLR_HAS_REG in the text that follows.
    if (lr->reg != 0) {
        fprintf(f, "associated with register %d => ", int(lr->reg));
        Print_Reg(lr->reg);
        fputc(' ', f);
    }
    fputs(fl & LLR_HAS_REG ? "(LR does have a register)\n" : "(LR does not have a register)\n", f);
}

// New_LRA_LR puts records at the front, so following prev from oldest gives creation order. The bb
// argument is not used: the ranges printed are those of LRA_Block.
void Print_LRA_LRs(BB *bb) {
    (void)bb;
    // Oldest first: the order in which building made them.
    for (LRA_LR *lr = LRA_Block.oldest; lr; lr = lr->prev) Print_LRA_LR(lr);
}
