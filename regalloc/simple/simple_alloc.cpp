// The simple binder's shared state and its small queries: the free-register set, the owner
// table, taking and releasing registers (a pair comes back once both halves are free), the
// per-unit set-up, and the machine-list questions the other binder files ask.
#include "regalloc/simple/simple_alloc.h"

#include "codegen/cgins.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/spill_cgins.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/simple/simple_internal.h"

// Keeps the simple binder's record of which register holds which TN. A binding is recorded three
// ways: a cleared bit in the free set, an entry in the owner table and the register number in
// TN_aux1. Taking and releasing a register update all three, so a binding changed elsewhere must
// keep them in step. Unit set-up clears the owners and the TNs' registers, while the free set is
// left as it was. The remaining functions only read the machine list, the block record and the
// register tables.
REGSET Simple_Free_Regs;
TN *Simple_Reg_Owner[90];
int64_t Simple_Cycle_Limit = 2147483639;
SIMPLE_BLOCK Simple_Block;
REGSET Simple_Parm_Overlap;
REGSET Simple_Volatile_Regs;

namespace {

// A null words pointer marks a set not yet initialised, so repeated calls keep the contents of
// sets already in use.
void ensure_sets() {
    if (!Simple_Free_Regs.words) REGSET_Init(&Simple_Free_Regs);
    if (!Simple_Parm_Overlap.words) REGSET_Init(&Simple_Parm_Overlap);
    if (!Simple_Volatile_Regs.words) REGSET_Init(&Simple_Volatile_Regs);
    if (!Simple_Block.non_parm_regs.words) REGSET_Init(&Simple_Block.non_parm_regs);
}

bool allocatable(int32_t reg) { return reg > 0 && reg < REGSET_BITS && BV_Bit(&Allocatable_Regs, reg); }

}  // namespace

int32_t Simple_TN_Reg(const TN *tn) { return tn ? int32_t(tn->TN_aux1) : 0; }
void Simple_Set_TN_Reg(TN *tn, int32_t reg) {
    if (tn) tn->TN_aux1 = reg;
}

void Simple_Take_Reg(int32_t reg, TN *tn) {
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) return;
    ensure_sets();
    // Keeps only registers that share no storage with reg: taking a pair removes its halves, and
    // taking a half removes the pair. The register's own bit is cleared separately, so the result
    // does not depend on its own row. Only reg gets an owner entry, not its components or the
    // pairs around it.
    BV_And_With(&Simple_Free_Regs, CRDT_Rows[reg].CRDT_non_overlap);
    BV_Clear_Bit(&Simple_Free_Regs, reg);
    Simple_Reg_Owner[reg] = tn;
    Simple_Set_TN_Reg(tn, reg);
}

void Simple_Release_Reg(int32_t reg, TN *tn) {
    if (!allocatable(reg)) return;
    ensure_sets();
    BV_Set_Bit(&Simple_Free_Regs, reg);
    const CRDT &row = CRDT_Rows[reg];
    // Releasing a pair also frees its halves, except a half that has an owner of its own.
    for (int32_t k = 0; k < row.CRDT_ncomp && k < 4; k++)
        if (row.CRDT_comp[k] > 0 && allocatable(row.CRDT_comp[k]) && !Simple_Reg_Owner[row.CRDT_comp[k]])
            BV_Set_Bit(&Simple_Free_Regs, row.CRDT_comp[k]);
    // Pairs whose halves are both free again.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        const CRDT &p = CRDT_Rows[r];
        // For a pair P of A and B, releasing A while B is still taken leaves P out, since B's bit
        // is clear; releasing B later finds both bits set and brings P back. This scan must follow
        // the steps above, which set the bits it tests.
        if (r == reg || p.CRDT_ncomp < 2 || !allocatable(r) || Simple_Reg_Owner[r]) continue;
        bool all = true;
        for (int32_t k = 0; k < p.CRDT_ncomp && k < 4 && all; k++)
            all = p.CRDT_comp[k] > 0 && BV_Bit(&Simple_Free_Regs, p.CRDT_comp[k]);
        if (all) BV_Set_Bit(&Simple_Free_Regs, r);
    }
    if (Simple_Reg_Owner[reg] == tn || !tn) Simple_Reg_Owner[reg] = nullptr;
    // A TN that has since moved to another register keeps that newer assignment.
    if (tn && Simple_TN_Reg(tn) == reg) Simple_Set_TN_Reg(tn, 0);
}

void Simple_Unit_Setup() {
    ensure_sets();
    if (Strict_Binding_Mode) {
        BV_Clear_All(&Simple_Parm_Overlap);
        Parm_Regs_Set(&Simple_Parm_Overlap);
    }
    for (TN *&owner : Simple_Reg_Owner) owner = nullptr;
    // Regular TNs are cleared here and the lower numbers in the next loop; neither touches numbers
    // 0 and 1. With First_Regular_TN at 1, this loop starts at 2 and the next one does nothing.
    for (int32_t n = First_Regular_TN > 2 ? First_Regular_TN : 2; n < Current_TN && n <= TN_Table_Capacity; n++)
        if (TN_Table[n]) TN_Table[n]->TN_aux1 = 0;
    for (int32_t n = 2; n < First_Regular_TN && n <= TN_Table_Capacity; n++)
        if (TN_Table[n]) TN_Table[n]->TN_aux1 = 0;
}

int32_t Simple_Cycle(const CGINS *cg) { return cg ? int32_t(cg->CGINS_seq) : -1; }

int32_t Simple_Uses(const CGINS *cg, const TN *tn) {
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (ins->INS_opnd[k] == tn) return 1;
    return 0;
}

int32_t Simple_Refers_To(const CGINS *cg, const TN *tn) { return cg->CGINS_ins->INS_TN == tn || Simple_Uses(cg, tn); }

int32_t Simple_Is_Copy(const CGINS *cg) {
    // The copy flag alone is not enough: a source operand and a result must both exist, so a
    // caller given 1 can read them.
    if (cg->CGINS_ins->INS_nopnds < 1 || !cg->CGINS_ins->INS_TN) return 0;
    return (cg->CGINS_flags & CGF_COPY) || cg->CGINS_ins->INS_opcode == OP_COPY || Is_Move_CGINS(cg);
}

int32_t Simple_Is_Zero_TN(const TN *tn) {
    return tn && (tn == Zero_TN || tn == Zero_I8_TN || tn == Zero_R4_TN || tn == Zero_R8_TN);
}

int32_t Simple_Is_Asm_Call(const CGINS *cg) {
    if (Asmreg_On || !File_Has_Asm_Stmts) return 0;
    const ND *tree = cg->CGINS_ins->INS_AST;
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return 0;
    const ND *callee = ND_Kid(tree, 0);
    if (callee->ND_op != TK_ID || !callee->ND_val) return 0;
    return (static_cast<const ST *>(callee->ND_val)->ST_moreflags & (1u << 5)) != 0;
}

int32_t Simple_Pair_Component(int32_t reg, bool high) {
    if (reg <= 0 || reg >= CRDT_ROW_COUNT || CRDT_Rows[reg].CRDT_ncomp < 2) return reg;
    // Component 0 is the high half on a big-endian target and the low half otherwise, so asking
    // for the high half on little-endian picks component 1. A single register, or a pair lacking
    // that component, gives back reg itself.
    if (!Tcon_Settings.big_endian) high = !high;
    int32_t c = CRDT_Rows[reg].CRDT_comp[high ? 0 : 1];
    return c > 0 ? c : reg;
}

// The halves are matched by their shared result TN: the search runs forward from a first half and
// backward from a second, stopping at the nearest match. An instruction with neither flag has no
// mate.
CGINS *Simple_Pair_Mate(CGINS *cg) {
    TN *res = cg->CGINS_ins->INS_TN;
    if (cg->CGINS_flags & CGF_PAIR_FIRST) {
        for (CGINS *c = cg->CGINS_next; c; c = c->CGINS_next)
            if ((c->CGINS_flags & CGF_PAIR_SECOND) && c->CGINS_ins->INS_TN == res) return c;
    } else if (cg->CGINS_flags & CGF_PAIR_SECOND) {
        for (CGINS *c = cg->CGINS_prev; c; c = c->CGINS_prev)
            if ((c->CGINS_flags & CGF_PAIR_FIRST) && c->CGINS_ins->INS_TN == res) return c;
    }
    return nullptr;
}

CGINS *Simple_Prev_Def(CGINS *cg, const TN *tn) {
    for (CGINS *c = cg ? cg->CGINS_prev : nullptr; c; c = c->CGINS_prev) {
        if (c->CGINS_ins->INS_TN != tn) continue;
        // A definition made by two instructions is reported by its first, so the caller sees where
        // the value starts to be written. If no first half is found, the second stands for the
        // definition.
        if (c->CGINS_flags & CGF_PAIR_SECOND) {
            CGINS *first = Simple_Pair_Mate(c);
            if (first) return first;
        }
        return c;
    }
    return nullptr;
}

SIMPLE_ENTRY *Simple_Find_Entry(const TN *tn) {
    for (SIMPLE_ENTRY &e : Simple_Block.entries)
        if (e.tn == tn) return &e;
    return nullptr;
}

int32_t Simple_Call_Between(const CGINS *def) {
    const CGINS *call = Simple_Block.call_marker;
    if (!call) return 0;
    // No definition counts as one before the call. With the call at cycle 12, a definition at 8
    // gives 1, while one at 12 or later, or the call itself, gives 0.
    return !def || (def != call && Simple_Cycle(def) < Simple_Cycle(call)) ? 1 : 0;
}

int32_t Simple_TN_Class(const TN *tn) {
    // The class expansion gave the TN (from the machine row that made it) is the one its
    // instructions accept; a TN expansion did not class falls back to its rclass.
    if (!(tn->TN_flags & TN_PARM) && TN_Class_Map.values && tn->TN_number > 0 && tn->TN_number < TN_Class_Capacity) {
        uint32_t desc = uint32_t(TN_Class_Map.values[tn->TN_number]);
        uint32_t rclass = Desc_Value(desc);
        // The mapped class is used only if it describes a register class in range that has a
        // register set and is not composite; otherwise the TN's cached rclass decides.
        if (Desc_Kind(desc) == DESC_REG && rclass > 0 && rclass < RCLASS_COUNT && RClass_Rows[rclass].RC_set &&
            !(RClass_Rows[rclass].RC_flags & RCF_COMPOSITE))
            return int32_t(rclass);
    }
    return TN_Rclass_Cached(tn);
}

int32_t Simple_Special_Class(const TN *tn) {
    int32_t rclass = Simple_TN_Class(tn);
    if (rclass <= 0 || rclass >= RCLASS_COUNT || !RClass_Rows[rclass].RC_set) return 0;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        if (!BV_Bit(RClass_Rows[rclass].RC_set, r)) continue;
        // One register with the GPR flag or either of these type bits makes the whole class
        // ordinary. The answer is 1 only when the scan finds none.
        if ((CRDT_Rows[r].CRDT_flags & CRF_GPR) || (CRDT_Rows[r].CRDT_types & ((1u << 9) | (1u << 10)))) return 0;
    }
    return 1;
}
