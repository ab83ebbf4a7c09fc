// Machine loads and stores of spill code given base and displacement: the opcode comes from the
// machine type of the home, so a home is reloaded exactly as wide as it was stored. A signed
// byte is reloaded by lbz and extsb (a word load would put the byte into the register's top on
// this big-endian target), so a load is a chain of one or two instructions.
#include "codegen/expand/spill_cgins.h"

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "core/diag/diag.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"

namespace {

struct SPILL_OPS {
    int16_t load, store;
};

// By BETYPE code (0..11); floating rows without hardware floating point are the integer forms.
SPILL_OPS spill_ops(int32_t betype) {
    switch (betype) {
    case BETYPE_I1: return {MOP_lbz, MOP_stb};  // followed by extsb
    case BETYPE_U1: return {MOP_lbz, MOP_stb};
    case BETYPE_I2: return {MOP_lha, MOP_sth};
    case BETYPE_U2: return {MOP_lhz, MOP_sth};
    case BETYPE_I8:
    case BETYPE_U8: return {MOP_ld, MOP_std};
    case BETYPE_R4: return Hard_Float ? SPILL_OPS{MOP_lfs, MOP_stfs} : SPILL_OPS{MOP_l, MOP_st};
    case BETYPE_R8: return Hard_Float ? SPILL_OPS{MOP_lfd, MOP_stfd} : SPILL_OPS{MOP_ld, MOP_std};
    default: return {MOP_l, MOP_st};  // I4, U4 and every type that is not a scalar
    }
}

void note_displacement(const TN *disp) {
    if (disp && TN_Is_Literal(disp) && (disp->TN_flags & TN_HAS_VALUE) &&
        (disp->TN_litvalue < -32768 || disp->TN_litvalue > 32767))
        Large_Offsets_Pending = 1;
}

}  // namespace

CGINS *Gen_Load_CGINS(ND *tree, int32_t type, TN *result, TN *base, TN *disp) {
    if (!result) VX_INTERNAL_ERROR("Gen_Load_CGINS: no result TN");
    note_displacement(disp);
    CGINS *load = Gen_CGINS(spill_ops(type).load, tree, result, result->TN_size, 0, 2, base, disp);
    if (type != BETYPE_I1) return load;
    CGINS *ext = Gen_CGINS(MOP_extsb, tree, result, result->TN_size, 0, 1, result);
    load->CGINS_next = ext;
    ext->CGINS_prev = load;
    return load;
}

CGINS *Gen_Store_CGINS(ND *tree, int32_t type, TN *result, TN *value, TN *base, TN *disp) {
    if (!value) VX_INTERNAL_ERROR("Gen_Store_CGINS: no value TN");
    note_displacement(disp);
    return Gen_CGINS(spill_ops(type).store, tree, result, value->TN_size, 1, 3, value, base, disp);
}

int32_t R0_Reg() { return R0_TN ? R0_TN->TN_reg : find_reg_named("r0"); }

int32_t Is_Move_CGINS(const CGINS *cg) {
    const INS *ins = cg ? cg->CGINS_ins : nullptr;
    if (!ins) return 0;
    if (ins->INS_opcode == MOP_fmr) return 1;
    return ins->INS_opcode == MOP_oril && ins->INS_nopnds >= 2 && Zero_Literal_TN &&
           ins->INS_opnd[1] == Zero_Literal_TN;
}

void Cannot_IRA_Profile() { VX_FATAL_ERROR("Cannot yet do IRA and profiling for this target"); }
