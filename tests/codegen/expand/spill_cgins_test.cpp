// Spill loads and stores by machine type over every BETYPE row with and without hardware
// floating point: the signed byte's lbz + extsb chain, the flag for displacements beyond 16 bits,
// the DUMMY store result; and the small machine queries beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/spill_cgins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/util_fixture.h"

namespace {

using utiltest::describe_chain;

// Drives the spill generators from a table and compares the instruction text they build. A row
// gives the machine type, the Hard_Float setting, the expected load chain and the store's opcode
// name. The fixture fixes the value's number at 9, so the expected strings can be written out in
// advance. The later tests cover a caller-supplied store result, the large displacement flag, move
// recognition, the r0 lookup and the stop on IRA with profiling.
struct SpillRow {
    int32_t betype;
    int32_t hard_float;
    std::vector<std::string> load;  // with result TN9, base sp, displacement 24
    std::string store;              // of value TN9
};

// Rows differ by Hard_Float where it changes the answer: BETYPE_R8 expects MOP_lfd with it and
// MOP_ld without. BETYPE_BAD and BETYPE_R16 both expect the plain word forms MOP_l and MOP_st.
const std::vector<SpillRow> &spill_rows() {
    static const std::vector<SpillRow> rows = {
        {BETYPE_BAD, 1, {"MOP_l TN9 = sp, 24"}, "MOP_st"},
        {BETYPE_I1, 1, {"MOP_lbz TN9 = sp, 24", "MOP_extsb TN9 = TN9"}, "MOP_stb"},
        {BETYPE_I1, 0, {"MOP_lbz TN9 = sp, 24", "MOP_extsb TN9 = TN9"}, "MOP_stb"},
        {BETYPE_U1, 1, {"MOP_lbz TN9 = sp, 24"}, "MOP_stb"},
        {BETYPE_I2, 1, {"MOP_lha TN9 = sp, 24"}, "MOP_sth"},
        {BETYPE_U2, 1, {"MOP_lhz TN9 = sp, 24"}, "MOP_sth"},
        {BETYPE_I4, 1, {"MOP_l TN9 = sp, 24"}, "MOP_st"},
        {BETYPE_U4, 0, {"MOP_l TN9 = sp, 24"}, "MOP_st"},
        {BETYPE_I8, 1, {"MOP_ld TN9 = sp, 24"}, "MOP_std"},
        {BETYPE_U8, 0, {"MOP_ld TN9 = sp, 24"}, "MOP_std"},
        {BETYPE_R4, 1, {"MOP_lfs TN9 = sp, 24"}, "MOP_stfs"},
        {BETYPE_R4, 0, {"MOP_l TN9 = sp, 24"}, "MOP_st"},
        {BETYPE_R8, 1, {"MOP_lfd TN9 = sp, 24"}, "MOP_stfd"},
        {BETYPE_R8, 0, {"MOP_ld TN9 = sp, 24"}, "MOP_std"},
        {BETYPE_R16, 1, {"MOP_l TN9 = sp, 24"}, "MOP_st"},
    };
    return rows;
}

struct spill_cgins : ::testing::Test {
    utiltest::UtilUnit u;
    TN *value = nullptr;
    void SetUp() override {
        while (Current_TN < 9) Gen_TN(4, 0);
        // Gen_TN hands out Current_TN as the next number, so the loop above stops at 9 and this TN
        // becomes the TN9 named in the table.
        value = Gen_TN(4, 0);
        ASSERT_EQ(value->TN_number, 9);
        // The flag is a global that outlives a test, so it is cleared before the checks for 0.
        Large_Offsets_Pending = 0;
    }
    TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
};

TEST_F(spill_cgins, EveryMachineTypeWithAndWithoutFloatingHardware) {
    for (const SpillRow &row : spill_rows()) {
        SCOPED_TRACE(std::string(Type_Code_Name(row.betype)) + (row.hard_float ? " hard" : " soft"));
        Hard_Float = row.hard_float;
        CGINS *load = Gen_Load_CGINS(nullptr, row.betype, value, Sp_TN, lit(24));
        EXPECT_EQ(describe_chain(load), row.load);
        EXPECT_EQ(load->CGINS_prev, nullptr);
        if (load->CGINS_next) {
            EXPECT_EQ(load->CGINS_next->CGINS_prev, load);
        }
        // In the signed byte chain both lbz and extsb write the value itself, so no temporary
        // appears between them.
        for (CGINS *c = load; c; c = c->CGINS_next) EXPECT_EQ(c->CGINS_ins->INS_TN, value);

        CGINS *store = Gen_Store_CGINS(nullptr, row.betype, nullptr, value, Sp_TN, lit(24));
        // With a null result the store makes its own TN, the newest one by then, hence Current_TN
        // - 1. If the count stands at 11 afterwards, the signed byte row expects "MOP_stb TN10 =
        // TN9, sp, 24".
        EXPECT_EQ(describe_chain(store), std::vector<std::string>{row.store + " TN" + std::to_string(Current_TN - 1) +
                                                                  " = TN9, sp, 24"});
        const TN *dummy = store->CGINS_ins->INS_TN;
        EXPECT_TRUE(dummy->TN_flags & TN_DUMMY);
        EXPECT_EQ(dummy->TN_size, value->TN_size);
        // Displacement 24 fits in a signed 16-bit field, so neither the load nor the store may
        // raise the flag.
        EXPECT_EQ(Large_Offsets_Pending, 0);
    }
}

TEST_F(spill_cgins, AStoreKeepsTheResultItIsGiven) {
    TN *result = Gen_TN(4, 0);
    result->TN_flags |= TN_DUMMY | TN_STORE;
    CGINS *store = Gen_Store_CGINS(nullptr, BETYPE_I4, result, value, Sp_TN, lit(8));
    EXPECT_EQ(store->CGINS_ins->INS_TN, result);
}

TEST_F(spill_cgins, DisplacementsBeyondSixteenBitsSetTheLargeOffsetFlag) {
    struct Case {
        TN *disp;
        bool pending;
    };
    // The cases sit on both sides of the signed 16-bit limits: 32767 and -32768 fit, while -32769
    // and 40000 do not. A string literal such as lo(x) leaves the flag clear.
    for (const Case &c : {Case{lit(32767), false}, Case{lit(-32768), false}, Case{lit(40000), true},
                          Case{lit(-32769), true}, Case{Gen_String_Literal_TN("lo(x)", 0), false}}) {
        Large_Offsets_Pending = 0;
        Gen_Load_CGINS(nullptr, BETYPE_I4, value, Sp_TN, c.disp);
        EXPECT_EQ(Large_Offsets_Pending, c.pending ? 1 : 0) << utiltest::tn_name(c.disp);
        // Cleared again so that the store has to raise the flag itself and cannot pass on what the
        // load left.
        Large_Offsets_Pending = 0;
        Gen_Store_CGINS(nullptr, BETYPE_I1, nullptr, value, Sp_TN, c.disp);
        EXPECT_EQ(Large_Offsets_Pending, c.pending ? 1 : 0) << utiltest::tn_name(c.disp);
    }
}

TEST_F(spill_cgins, MovesAreFmrAndOriWithTheZeroLiteral) {
    BB bb{};
    CG_Expand_Setup(&bb, 0);
    TN *a = Gen_TN(4, 0), *b = Gen_TN(8, 1);
    struct Case {
        CGINS *cg;
        int32_t move;
    };
    // An ori counts as a move when its second operand is Zero_Literal_TN. A literal 1, a missing
    // second operand, or another opcode with the same zero operand gives 0.
    for (const Case &c : {Case{Gen_CGINS(MOP_fmr, nullptr, b, 8, 0, 1, b), 1},
                          Case{Gen_CGINS(MOP_oril, nullptr, a, 4, 0, 2, value, Zero_Literal_TN), 1},
                          Case{Gen_CGINS(MOP_oril, nullptr, a, 4, 0, 2, value, lit(1)), 0},
                          Case{Gen_CGINS(MOP_oril, nullptr, a, 4, 0, 1, value), 0},
                          Case{Gen_CGINS(MOP_a, nullptr, a, 4, 0, 2, value, Zero_Literal_TN), 0}})
        EXPECT_EQ(Is_Move_CGINS(c.cg), c.move) << Op_Name(c.cg->CGINS_ins->INS_opcode);
}

TEST_F(spill_cgins, R0IsTheRowOfTheUnitsR0Temporary) {
    EXPECT_EQ(R0_Reg(), find_reg_named("r0"));
    TN *saved = R0_TN;
    TN *r0 = Gen_TN(4, 0);
    // Row 7 stands apart from the real r0 row, which shows that the answer follows R0_TN and is
    // not a fixed register.
    r0->TN_reg = 7;
    R0_TN = r0;
    EXPECT_EQ(R0_Reg(), 7);
    // R0_TN is global, so the old pointer goes back for later tests.
    R0_TN = saved;
}

TEST(spill_cgins_stop, IraWithProfilingIsFatal) {
    // The call is expected to stop the program, so it runs through run_stopping, which hands back
    // a status and the error text to check.
    auto out = mdtest::run_stopping([] { Cannot_IRA_Profile(); });
    EXPECT_NE(out.status, -1);
    EXPECT_NE(out.err.find("Cannot yet do IRA and profiling for this target"), std::string::npos) << out.err;
}

}  // namespace
