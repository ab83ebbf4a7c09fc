// Register walks over a bound block. A register is named by its register-table row; two rows
// touch the same storage when Regs_Overlap says so, so a pair and its halves meet. A walk that
// meets a partial overlap gives up rather than guess which half matters.
#include "regalloc/shared/reg_walk.h"

#include "codegen/expand/spill_cgins.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "codegen/cgins_text.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"

namespace reg_walk_impl {

// One block's live-out set is cached here and shared by the functions below. The validity flag is
// separate from the block pointer because a null block is also a legal key, whose set is empty.
REGSET Live_Out;
const BB *Live_Out_BB;
bool Live_Out_Valid;

// Row 0 stands for no register, so a 0 returned by Real_Result_Reg or Update_Base_Reg fails here
// and overlaps nothing.
bool valid(int32_t reg) { return reg > 0 && reg < REGSET_BITS; }

bool overlap(int32_t a, int32_t b) { return valid(a) && valid(b) && Regs_Overlap(a, b); }

const OPDT *row_of(const CGINS *cg) { return cg && cg->CGINS_ins ? Opdt_Row(cg->CGINS_ins->INS_opcode) : nullptr; }

// A call reads its arguments from the parameter registers without naming them as operands.
bool call_reads(const CGINS *cg, int32_t reg) {
    // The answer is conservative: a call counts as reading each parameter register, however many
    // arguments it passes.
    if (!valid(reg) || !(CRDT_Rows[reg].CRDT_flags & (CRF_PARM1 | CRF_PARM2))) return false;
    const OPDT *row = row_of(cg);
    return (cg->CGINS_flags & CGF_CALL) || (row && (row->OPDT_props & OPP_CALL));
}

// A read of exactly reg (1), of a register overlapping it (2), or none (0).
int32_t read_kind(const CGINS *cg, int32_t reg) {
    if (call_reads(cg, reg)) return 1;
    int32_t kind = 0;
    int32_t n = cg->CGINS_ins ? cg->CGINS_ins->INS_nopnds : 0;
    for (int32_t k = 0; k < n && k < 4; k++) {
        int32_t r = cg->CGINS_opnd_reg[k];
        // An exact match returns at once and so outranks an overlap seen in an earlier operand:
        // with a pair first and its half reg second, the answer is 1, not 2.
        if (r == reg) return 1;
        if (overlap(r, reg)) kind = 2;
    }
    return kind;
}

// The same for writes: the real result, then the updated base.
int32_t write_kind(const CGINS *cg, int32_t reg) {
    int32_t kind = 0;
    for (int32_t r : {Real_Result_Reg(cg), Update_Base_Reg(cg)}) {
        if (r == reg && valid(r)) return 1;
        if (overlap(r, reg)) kind = 2;
    }
    return kind;
}

}  // namespace reg_walk_impl

using namespace reg_walk_impl;

int32_t Reg_Walk_Partial;

int32_t Real_Result_Reg(const CGINS *cg) {
    if (!cg || !cg->CGINS_ins) return 0;
    const TN *r = cg->CGINS_ins->INS_TN;
    // A literal or dummy result names no storage, so the register field is ignored for it even
    // when it is filled in.
    if (!r || TN_Is_Literal(r) || (r->TN_flags & TN_DUMMY)) return 0;
    return valid(cg->CGINS_res_reg) ? cg->CGINS_res_reg : 0;
}

int32_t Update_Base_Reg(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    if (!row || !(row->OPDT_flags & OPF_UPDATE) || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return 0;
    // The base is operand 1 of a store but operand 0 of a load. An update form writes it back,
    // which is a second write beside the instruction's result.
    int32_t k = (row->OPDT_props & OPP_STORE) ? 1 : 0;
    const INS *ins = cg->CGINS_ins;
    if (k >= ins->INS_nopnds || !ins->INS_opnd[k] || TN_Is_Literal(ins->INS_opnd[k])) return 0;
    return valid(cg->CGINS_opnd_reg[k]) ? cg->CGINS_opnd_reg[k] : 0;
}

int32_t Reg_Written_By(const CGINS *cg, int32_t reg) { return cg && write_kind(cg, reg) ? 1 : 0; }
int32_t Reg_Read_By(const CGINS *cg, int32_t reg) { return cg && read_kind(cg, reg) ? 1 : 0; }

// With IRA on, the callee's recorded set decides; otherwise each register outside the
// call-preserved set counts as clobbered. An invalid register is reported clobbered, the cautious
// answer.
int32_t Call_Clobbers_Reg(const CGINS *cg, int32_t reg) {
    if (!Is_Clobbering_Call(cg)) return 0;
    if (!valid(reg)) return 1;
    if (IRA_On) return BV_Bit(IRA_Regs_Used_By_Call(cg->CGINS_ins ? cg->CGINS_ins->INS_AST : nullptr), reg) ? 1 : 0;
    if (!Call_Preserved_Regs.words) Build_Call_Preserved_Regs();
    return BV_Bit(&Call_Preserved_Regs, reg) ? 0 : 1;
}

int32_t Sp_Reg() { return Sp_TN && Sp_TN->TN_reg > 0 ? Sp_TN->TN_reg : find_reg_named("sp"); }
int32_t Reg_Is_Volatile(int32_t) { return 0; }
int32_t Reg_Is_Special(int32_t reg) { return valid(reg) && (CRDT_Rows[reg].CRDT_flags & CRF_DEDICATED) ? 1 : 0; }
int32_t Reg_Components(int32_t reg) { return valid(reg) ? CRDT_Rows[reg].CRDT_ncomp : 0; }

// The cache is keyed by block address only. Without this reset, a block whose live-out records
// change would keep getting its old set.
void LRA_Live_Out_Regs_Reset() {
    Live_Out_BB = nullptr;
    Live_Out_Valid = false;
}

// The result points at the shared set, so a call for another block overwrites what an earlier
// caller still holds.
const REGSET *LRA_Live_Out_Regs(BB *bb) {
    if (!Live_Out.words) REGSET_Init(&Live_Out);
    if (Live_Out_Valid && Live_Out_BB == bb) return &Live_Out;
    BV_Clear_All(&Live_Out);
    for (const GRB *g = bb ? bb->BB_grb : nullptr; g; g = g->GRB_next) {
        if (!(g->GRB_flags & GRB_LIVE_OUT) || !valid(g->GRB_reg)) continue;
        BV_Set_Bit(&Live_Out, g->GRB_reg);
        const CRDT &row = CRDT_Rows[g->GRB_reg];
        // A live-out pair marks its halves too, but a live-out half does not mark the pair.
        for (int32_t i = 0; i < row.CRDT_ncomp && i < 4; i++)
            if (valid(row.CRDT_comp[i])) BV_Set_Bit(&Live_Out, row.CRDT_comp[i]);
    }
    Live_Out_BB = bb;
    Live_Out_Valid = true;
    return &Live_Out;
}

// This reads the cached set without checking whose it is, so LRA_Live_Out_Regs must have been
// called for def's own block first; with no valid set the answer is 0. It then walks back from the
// block's end to def, and a write that may change reg means def's value does not leave the block.
int32_t Multi_Comp_Reg_Live_Out(CGINS *def, int32_t reg) {
    if (!valid(reg) || !Live_Out.words || !Live_Out_Valid || !BV_Bit(&Live_Out, reg)) return 0;
    if (!def) return 0;
    CGINS *last = def;
    while (last->CGINS_next) last = last->CGINS_next;
    for (CGINS *c = last; c && c != def; c = c->CGINS_prev) {
        if (Call_Clobbers_Reg(c, reg)) return 0;
        if (Update_Base_Reg(c) && overlap(Update_Base_Reg(c), reg)) return 0;
        int32_t r = Real_Result_Reg(c);
        if (!overlap(r, reg)) continue;
        if (r == reg) return 0;
        // A part of reg copied onto itself keeps the whole value in place.
        bool self_copy = Is_Move_CGINS(c) && c->CGINS_opnd_reg[0] == r && Reg_Components(r) < Reg_Components(reg);
        if (!self_copy) return 0;
        // Only the trace depends on this test; after a harmless self-copy the walk goes on to look
        // for other writes.
        if (LRA_Trace(0x8000)) {
            FILE *f = Trace_File;
            fputs("def of multi-comp reg ", f);
            fPrint_Reg(f, reg);
            fputs(" is followed by a self-copy of a\n\tpartial-reg ", f);
            fPrint_Reg(f, r);
            fputs(", so multi-comp reg may be considered as live-out\n DEF: ", f);
            Print_CGINS_With_Regs(def, 0);
            fputs("COPY: ", f);
            Print_CGINS_With_Regs(c, 0);
        }
    }
    return 1;
}

// The insert test has to precede the write test: an insert also writes the register it reads, so
// the other order would end the walk at the very instruction being sought.
int32_t Def_Reg_Pinned(CGINS *def) {
    int32_t reg = Real_Result_Reg(def);
    if (!reg) return 0;
    for (CGINS *c = def->CGINS_next; c; c = c->CGINS_next) {
        const OPDT *row = row_of(c);
        // The pinned operand of an insert form is its first: the result register is read there.
        if (row && (row->OPDT_props & OPP_INSERT) && c->CGINS_ins->INS_nopnds > 0 && overlap(c->CGINS_opnd_reg[0], reg))
            return 1;
        if (write_kind(c, reg) || Call_Clobbers_Reg(c, reg)) return 0;
    }
    return 0;
}

// The count takes in cg's own read and the reads between it and the point where the walk stops,
// but not reads by the stopping instruction. If cg and one instruction between it and the
// definition read reg, the count is 2. It is stored even when no definition is found.
CGINS *Find_Reg_Def_Before(CGINS *cg, int32_t reg, int32_t *count) {
    int32_t n = 0;
    CGINS *found = nullptr;
    if (cg && valid(reg)) {
        if (read_kind(cg, reg)) n++;
        for (CGINS *c = cg->CGINS_prev; c; c = c->CGINS_prev) {
            // This comes before the write test, so a call that clobbers reg is not returned as its
            // definition, even if its result is in reg.
            if (Call_Clobbers_Reg(c, reg)) break;
            int32_t w = write_kind(c, reg);
            // Only an instruction whose own result is reg defines it; an updated base or a
            // register overlapping reg ends the walk without a definition.
            if (w) {
                if (Real_Result_Reg(c) == reg && Update_Base_Reg(c) != reg) found = c;
                break;
            }
            if (read_kind(c, reg)) n++;
        }
    }
    if (count) *count = n;
    return found;
}

// Returns the last exact read before reg is overwritten, and counts such reads. Callers need to
// check Reg_Walk_Partial as well: when it is set, the walk stopped at an overlap and later uses
// may exist.
CGINS *Find_Reg_Use_After(CGINS *from, int32_t reg, int32_t *count) {
    int32_t n = 0;
    CGINS *last = nullptr;
    Reg_Walk_Partial = 0;
    for (CGINS *c = from && valid(reg) ? from->CGINS_next : nullptr; c; c = c->CGINS_next) {
        // Reads are examined before clobbers and writes because an instruction takes its operands
        // before it changes them. One that adds 1 to reg in place is counted as a use and then
        // ends the walk.
        int32_t r = read_kind(c, reg);
        if (r == 2) {
            Reg_Walk_Partial = 1;
            break;
        }
        if (r) {
            n++;
            last = c;
        }
        if (Call_Clobbers_Reg(c, reg)) break;
        int32_t w = write_kind(c, reg);
        if (w == 2) Reg_Walk_Partial = 1;
        if (w) break;
    }
    if (count) *count = n;
    return last;
}

// Both end points are excluded. If to is null or does not follow from, the walk runs to the end of
// the block.
int32_t Reg_Clobbered_Between(CGINS *from, CGINS *to, int32_t reg) {
    for (CGINS *c = from ? from->CGINS_next : nullptr; c && c != to; c = c->CGINS_next)
        if (write_kind(c, reg) || Call_Clobbers_Reg(c, reg)) return 1;
    return 0;
}

int32_t Reg_Referenced_By(const CGINS *cg, int32_t reg) {
    return cg && valid(reg) && (read_kind(cg, reg) || write_kind(cg, reg)) ? 1 : 0;
}

int32_t Reg_Free_Between(int32_t reg, CGINS *from, CGINS *to) {
    // Any call ends the free range, even one known to leave reg alone, and so does a mere read.
    for (CGINS *c = from ? from->CGINS_next : nullptr; c && c != to; c = c->CGINS_next)
        if ((c->CGINS_flags & CGF_CALL) || Is_Clobbering_Call(c) || Reg_Referenced_By(c, reg)) return 0;
    return 1;
}

// A call's implicit read of a parameter register counts as a reference, but its clobbering of a
// register does not; callers that care must test Call_Clobbers_Reg too.
CGINS *Next_Ref_Of_Reg(int32_t reg, CGINS *from) {
    for (CGINS *c = from ? from->CGINS_next : nullptr; c; c = c->CGINS_next)
        if (Reg_Referenced_By(c, reg)) return c;
    return nullptr;
}

// The lowest matching row with exactly two components wins. Failure is -1, not 0.
int32_t Pair_Of_Component(int32_t reg) {
    if (!valid(reg)) return -1;
    for (int32_t p = 1; p < CRDT_ROW_COUNT; p++) {
        const CRDT &row = CRDT_Rows[p];
        if (row.CRDT_ncomp == 2 && (row.CRDT_comp[0] == reg || row.CRDT_comp[1] == reg)) return p;
    }
    return -1;
}

// A first half searches forward and a second half backward, for a flagged instruction with the
// same result TN. Unflagged writers of that TN are skipped.
CGINS *Find_Paired_Mate(CGINS *move) {
    if (!move || !(move->CGINS_flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)) || !move->CGINS_ins) return nullptr;
    bool forward = (move->CGINS_flags & CGF_PAIR_FIRST) != 0;
    const TN *r = move->CGINS_ins->INS_TN;
    for (CGINS *c = forward ? move->CGINS_next : move->CGINS_prev; c; c = forward ? c->CGINS_next : c->CGINS_prev) {
        if (!c->CGINS_ins || c->CGINS_ins->INS_TN != r || !(c->CGINS_flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)))
            continue;
        // The mate of a first half is a second half and the other way round.
        bool first = (c->CGINS_flags & CGF_PAIR_FIRST) != 0;
        // The first flagged candidate settles it: meeting another half of the same kind means the
        // pairing is broken, so the search does not look past it.
        return first != forward ? c : nullptr;
    }
    return nullptr;
}
