// Operations that have no PowerPC sequence here and become calls of run-time routines: 64-bit
// division, modulo and variable shifts, conversions between floating point and 8-byte integers,
// floating remainder and, with software floating point, every floating operation. The rewrite
// into calls is still a stand-in that stops on the first instruction needing it.
#include "codegen/helper_calls.h"

#include "codegen/ppc_expand_check.h"
#include "codegen/ppc_expand_float.h"
#include "core/bb.h"
#include "core/branch_cond.h"
#include "core/configure.h"
#include "core/diag.h"
#include "core/ins.h"
#include "core/opcodes.h"
#include "core/tn.h"

namespace {

bool float_long_conversion(int32_t op) {
    switch (op) {
    case OP_TRUNCDD: case OP_TRUNCUDD: case OP_FLOATDD: case OP_FLOATDUD:
    case OP_TRUNCDS: case OP_TRUNCUDS: case OP_FLOATSD: case OP_FLOATSUD:
        return true;
    default:
        return false;
    }
}

// A LOGIF on a floating condition ("ss==" .. "dd<=") compares through a routine under soft float.
bool soft_float_condition(const BB *bb) {
    if (Hard_Float || bb->BB_ending_type != BB_LOGIF) return false;
    intptr_t c = BB_condition(const_cast<BB *>(bb));
    return c >= 11 && c <= 34;
}

}  // namespace

int32_t Needs_Helper_Call(int32_t op, const INS *ins) {
    const TN *result = ins ? ins->INS_TN : nullptr;
    if (result && (result->TN_flags & TN_DUMMY)) return 0;
    if (op == OP_FREMSSS || op == OP_FREMDDD) return 1;
    // Processor family 1 is the POWER instruction set (control targ "rs6000").
    if ((op == OP_TRUNCSD || op == OP_TRUNCUSD) && Processor_Family == 1) return 1;
    if (!Hard_Float && op >= OP_FLTSS && op <= OP_FMOVQQ_NE0) return op != OP_FABSSS && op != OP_FABSDD;
    if (float_long_conversion(op)) return 1;
    if (!result || (result->TN_flags & TN_FLOAT) || result->TN_size != 8) return 0;
    switch (op) {
    case OP_IDIV: case OP_UDIV: case OP_IMOD: case OP_UMOD:
        return 1;
    case OP_LSHL: case OP_ASHL: case OP_LSHR: case OP_ASHR: {
        // A shift by a literal 0..63 is expanded inline.
        const TN *amount = ins->INS_nopnds > 1 ? ins->INS_opnd[1] : nullptr;
        bool inline_shift = amount && TN_Is_Literal(amount) && (amount->TN_flags & TN_HAS_VALUE) &&
                            amount->TN_litvalue >= 0 && amount->TN_litvalue <= 63;
        return !inline_shift;
    }
    default:
        return 0;
    }
}

// Still missing: the rewrite into run-time routine calls ("Floating point, run-time routines,
// run-time checks and SPE inlining"); until then a unit that needs one stops here, naming it.
void Setup_Helper_Calls() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (ins && Needs_Helper_Call(ins->INS_opcode, ins))
                VX_INTERNAL_ERROR("Setup_Helper_Calls: %s in BB:%d needs a run-time routine (not built yet)",
                                  Op_Name(ins->INS_opcode), int(bb->BB_num));
        }
        if (soft_float_condition(bb))
            VX_INTERNAL_ERROR("Setup_Helper_Calls: LOGIF condition \"%s\" in BB:%d needs a run-time routine "
                              "(not built yet)",
                              Branch_Cond_Name(int32_t(BB_condition(bb))), int(bb->BB_num));
    }
}

// Still missing: the rewrite guard and far-call mode (same issue).
void Reset_Runtime_Call_State() {
    Reset_Trap_Name_Literals();
    Reset_Conversion_Temp();
}

// Still missing: the XTN shared by the routine calls of a unit (same issue); there is none yet.
void Forget_Runtime_Call_XTN() {}
