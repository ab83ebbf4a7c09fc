// The epilogue of a return block: built anew for each return block from the frame-pop, restore
// and return lists, and written after the block (or replaced by a branch to the common return).
// The restores read the save slots before the frame is popped: the pop's instruction that loads
// the caller's stack pointer into r11 comes first, the one that moves sp comes after them.
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/output/xml_elements.h"
#include "codegen/output/xml_hooks.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/flags.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/run/outputs.h"
#include "core/unit/tn.h"
#include "regalloc/shared/reg_tn.h"
#include "regalloc/shared/reg_usage.h"

namespace {

int32_t reg_row(const char *name) {
    int32_t row = find_reg_named(name);
    return row > 0 ? row : 0;
}

void append(BB *to, CGINS *cg) { Insert_CGINS(to, cg, nullptr, 0); }
void append_copy(BB *to, const CGINS *cg) { append(to, Dup_CGINS(cg)); }

// Under the PE formats the saves are addressed from the caller's stack pointer, so the lists
// keep their own order.
bool restores_before_pop() { return Object_Format != OFORM_WINNT && Object_Format != OFORM_WINCE; }

bool moves_sp(const CGINS *cg) {
    static int32_t sp_row = reg_row("sp");
    return cg->CGINS_res_reg == sp_row;
}

// The copy of sp into r31 that a frame-pointer return starts with.
CGINS *sp_to_r31() {
    int32_t r31 = reg_row("r31"), sp = reg_row("sp");
    CGINS *cg = Gen_CGINS(MOP_oril, nullptr, New_Reg_TN(r31), 4, 0, 2, Sp_TN ? Sp_TN : New_Reg_TN(sp),
                          Gen_Literal_TN(0, 4, 0));
    cg->CGINS_res_reg = int16_t(r31);
    cg->CGINS_opnd_reg[0] = int16_t(sp);
    return cg;
}

bool writes_r0(const CGINS *cg) {
    const TN *res = cg->CGINS_ins->INS_TN;
    if (!R0_TN || !res || (res->TN_flags & TN_DUMMY)) return false;
    return cg->CGINS_res_reg == R0_TN->TN_reg;
}

}  // namespace

void Build_Epilogue(BB *bb) {
    BB *out = Epilogue_Out_BB;
    if (!out) return;
    out->BB_firstCG = out->BB_lastCG = nullptr;
    bool via_fp = (bb->BB_moreflag & BB_MORE_RESTORE_FP) != 0;
    BB *pop = Frame_Pop_BB;
    if (via_fp && pop && pop->BB_firstCG) append(out, sp_to_r31());
    BB *restore = via_fp ? Restore_FP_BB : &Epilogue_BB;
    bool split = restores_before_pop();
    if (pop)
        for (CGINS *cg = pop->BB_firstCG; cg; cg = cg->CGINS_next)
            if (!split || !moves_sp(cg)) append_copy(out, cg);
    if (restore)
        for (CGINS *cg = restore->BB_firstCG; cg; cg = cg->CGINS_next) append_copy(out, cg);
    if (pop && split)
        for (CGINS *cg = pop->BB_firstCG; cg; cg = cg->CGINS_next)
            if (moves_sp(cg)) append_copy(out, cg);
    if (Return_List_BB)
        for (CGINS *cg = Return_List_BB->BB_firstCG; cg; cg = cg->CGINS_next) append_copy(out, cg);
    // The link register still holds the return address where no call came before.
    if (Unit_Is_Leaf || In_After_Call_Set(bb)) return;
    for (CGINS *cg = out->BB_firstCG; cg;) {
        CGINS *next = cg->CGINS_next;
        if (cg->CGINS_ins->INS_opcode == MOP_mtlr || writes_r0(cg)) Remove_CGINS(out, cg, 0);
        cg = next;
    }
}

void Emit_Epilogue(BB *bb) {
    if (Single_Return_Mode()) {
        if (!BB_Is_Last(bb)) {
            Emit_BB(Common_Return_BB);
            return;
        }
        if (!Fakedata_Flag) fprintf(Asm_Out_File, "CLRET.%s:\n", Routine_Name());
    }
    Emit_BB(Epilogue_Out_BB);
    if (Object_Format == OFORM_XML && Fakedata_Flag) Xml_Epilogue_Hook();
}
