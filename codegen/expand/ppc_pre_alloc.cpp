// The PowerPC step before register allocation of each unit. It gives an entry block that the
// routine branches back to an entry block of its own in front, clears the call state of the
// previous unit, turns alloca's "decrement the stack pointer, then store the back chain" into one
// store-with-update, and, with PIC registers, makes the r11 TN that carries the PIC base into
// every entry block.
#include "codegen/expand/ppc_pre_alloc.h"

#include "codegen/cgins_text.h"
#include "codegen/expand/entry_blocks.h"
#include "codegen/expand/helper_calls.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_call.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_tn.h"
#include "regalloc/shared/reg_usage.h"

int32_t Far_Call_Mode = 0;
int32_t &PIC_Regs_Switch = PIC_Regs_Needed;
TN *PIC_Reg_TN = nullptr;

namespace {

bool is_literal_value(const TN *t) { return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE); }

// 1 when no cell strictly between from and to defines tn.
bool not_redefined(const TN *tn, const INSCH *from, const INSCH *to) {
    for (const INSCH *c = from->INSCH_next; c && c != to; c = c->INSCH_next)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == tn) return false;
    return true;
}

// The store's displacement is the added amount itself or a copy of it made before the store.
bool same_amount(TN *disp, TN *amount, INSCH *store, BB *bb) {
    if (disp == amount) return true;
    INSCH *d = Find_Prev_Def(disp, store, bb);
    if (!d || d->INSCH_ins->INS_opcode != OP_COPY || d->INSCH_ins->INS_nopnds < 1) return false;
    return d->INSCH_ins->INS_opnd[0] == amount && not_redefined(amount, d, store);
}

// One COPY into Sp_TN at cell: merged with its arithmetic before and its store after when they
// match; returns the cell after which the walk goes on.
INSCH *merge_at(BB *bb, INSCH *copy) {
    INS *ci = copy->INSCH_ins;
    INSCH *arith = copy->INSCH_prev, *store = copy->INSCH_next;
    if (!arith || !store || ci->INS_nopnds < 1) return copy;
    INS *ai = arith->INSCH_ins, *si = store->INSCH_ins;
    TN *s = ci->INS_opnd[0];
    if (ai->INS_TN != s || ai->INS_nopnds != 2 || ai->INS_opnd[0] != Sp_TN) return copy;
    if (si->INS_opcode != OP_STORE || si->INS_nopnds != 3 || si->INS_opnd[1] != Sp_TN) return copy;
    TN *amount = ai->INS_opnd[1], *disp = si->INS_opnd[2];
    bool match = false;
    if (ai->INS_opcode == OP_ISUB || ai->INS_opcode == OP_USUB) {
        // The negation is taken unsigned: a decrement of INT32_MIN must not overflow.
        match = is_literal_value(amount) && is_literal_value(disp) &&
                uint32_t(disp->TN_litvalue) == 0u - uint32_t(amount->TN_litvalue);
    } else if (ai->INS_opcode == OP_IADD || ai->INS_opcode == OP_UADD) {
        match = amount && !TN_Is_Literal(amount) && disp && same_amount(disp, amount, store, bb);
    }
    if (!match) return copy;
    INS *update = Copy_INS(si);
    update->INS_opcode = OP_STORE_UPDATE;
    store->INSCH_ins = update;
    Delete_INSCH(bb, arith);
    Delete_INSCH(bb, copy);
    INS *addr = Make_INS(TN_Def_Tree(Sp_TN), OP_ADDR_UPDATE, Sp_TN, Sp_TN->TN_size, 1, 0, 1, Sp_TN);
    return Insert_INS(bb, addr, store, 0);
}

void merge_stack_adjustments() {
    if (!Sp_TN) return;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_COPY && c->INSCH_ins->INS_TN == Sp_TN)
                c = merge_at(bb, c);
}

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

// Some block calls in far-call mode, or some instruction reads PIC_Base_Text_TN.
bool pic_registers_needed() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins) continue;
            if (Far_Call_Mode && is_call(ins->INS_opcode)) return true;
            for (int32_t k = 0; PIC_Base_Text_TN && k < ins->INS_nopnds; k++)
                if (ins->INS_opnd[k] == PIC_Base_Text_TN) return true;
        }
    return false;
}

// The PIC base arrives in r11: bound live on entry to every entry block and copied there into
// PIC_Base_Text_TN.
void bind_pic_register() {
    int32_t r11 = find_reg_named("r11");
    PIC_Reg_TN = New_Reg_TN(r11);
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (!(bb->BB_flag & BBF_ENTRY)) continue;
        Build_GRB(PIC_Reg_TN, r11, bb, 1, 0);
        if (PIC_Base_Text_TN)
            Insert_INS_In_BB(bb,
                             Make_INS(PIC_Base_Text_Tree, OP_COPY, PIC_Base_Text_TN, PIC_Base_Text_TN->TN_size, 1, 0,
                                      1, PIC_Reg_TN),
                             1);
    }
}

}  // namespace

void Power_Pre_Alloc() {
    // First, so that both allocators and the PIC base set-up below see the entry blocks that
    // take the arguments, each entered once.
    Separate_Entry_Loop_Heads();
    Call_Unit_Reset();
    if (PU_Calls_Alloca && (Object_Format == 3 || Object_Format == 4 || Object_Format == 7)) merge_stack_adjustments();
    Reset_Runtime_Call_State();
    PIC_Regs_Switch = 0;
    PIC_Reg_TN = nullptr;
    if (Ctrl_Int(CTRL_picreg) == 1 && pic_registers_needed()) {
        PIC_Regs_Switch = 1;
        bind_pic_register();
    }
    Divide_Guard_On = Ctrl_Int(CTRL_sfpe) > 0 && Ctrl_Int(CTRL_divgrd) > 0;
}

int32_t Is_PIC_Base_TN(const TN *tn) { return tn && (tn == PIC_Base_TN || tn == PIC_Base_Text_TN); }

void Mark_PIC_Regs_Used() {
    Mark_Reg_Used(find_reg_named("r11"));
    // The condition register is then saved through r12 (global detection kept a compare in a
    // callee-saved field).
    if (CR_Save_Needed) Mark_Reg_Used(find_reg_named("r12"));
}
