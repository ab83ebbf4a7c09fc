// The bit-field rows of the special expansion, one test per row through the generic expansion,
// and the stops: a field of width 0, one reaching past bit 31, a negative position, a width
// or position that is not a literal, and rotations or mask bits outside 0..31 each stop with an
// internal error naming the operator and the block, never an rlwinm of a wrong field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "tests/codegen/expand/expand_bitfield_rows.h"
#include "tests/codegen/joined_lines.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

struct expand_bitfields : ::testing::TestWithParam<special::Case> {};

TEST_P(expand_bitfields, Row) {
    const special::Case &c = GetParam();
    special::Scope s;
    CGINS *first = special::Run(c, s);
    std::vector<std::string> got = special::Describe(first, s.env, special::Last_Result);
    EXPECT_EQ(got, c.want) << "got:\n" << joined(got) << "want:\n" << joined(c.want);
    // Every word made is a general register.
    for (CGINS *cg = first; cg; cg = cg->CGINS_next)
        EXPECT_EQ(get_tn_class(cg->CGINS_ins->INS_TN), Gpr_Class_Word) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, expand_bitfields, ::testing::ValuesIn(special::Bitfield_Cases()),
                         [](const ::testing::TestParamInfo<special::Case> &i) { return std::string(i.param.name); });

struct Bad {
    const char *name;
    int32_t opcode;
    std::vector<int32_t> values;  // literal operands after x; INT32_MIN: a register
    const char *text;
};

struct expand_bitfields_errors : ::testing::TestWithParam<Bad> {};

TEST_P(expand_bitfields_errors, StopsNamingOperatorAndBlock) {
    const Bad &b = GetParam();
    special::Scope s;
    mdtest::ShowInternalText show;
    s.Setup(special::Bitfield_Cases()[0]);
    INS *i = Gen_INS(int32_t(b.values.size()) + 1);
    i->INS_opcode = int16_t(b.opcode);
    i->INS_nopnds = int16_t(b.values.size() + 1);
    i->INS_opnd[0] = s.env.x;
    for (size_t k = 0; k < b.values.size(); k++)
        i->INS_opnd[k + 1] = b.values[k] == INT32_MIN ? s.env.y : Gen_Literal_TN(b.values[k], 4, 0);
    i->INS_TN = Gen_TN(4, 0);
    INSCH *cell = gen_insch(i, 1, 0);
    mdtest::StopResult out = mdtest::run_stopping([&] { Special_Expand(Gen_CGINS_From_Insch(cell)); });
    EXPECT_NE(out.status, -1) << b.name;
    EXPECT_NE(out.err.find(b.text), std::string::npos) << out.err;
    EXPECT_EQ(Expand_Head, nullptr) << b.name << ": nothing is made";
}

INSTANTIATE_TEST_SUITE_P(
    Table, expand_bitfields_errors,
    ::testing::Values(
        Bad{"clr_width_0", OP_CLR, {0, 8}, "BB:1: OP_CLR of a bit field of width 0 at bit 8 outside the word"},
        Bad{"exts_past_bit_31", OP_EXTS, {8, 25}, "BB:1: OP_EXTS of a bit field of width 8 at bit 25 outside the word"},
        Bad{"extu_33", OP_EXTU, {33, 0}, "BB:1: OP_EXTU of a bit field of width 33 at bit 0 outside the word"},
        Bad{"mak_negative_position", OP_MAK, {8, -1}, "BB:1: OP_MAK of a bit field of width 8 at bit -1"},
        Bad{"set_1_32", OP_SET, {1, 32}, "BB:1: OP_SET of a bit field of width 1 at bit 32 outside the word"},
        Bad{"set_width_in_a_register", OP_SET, {INT32_MIN, 0}, "BB:1: operand 2 of OP_SET is not a numeric literal"},
        Bad{"clr_position_missing", OP_CLR, {8}, "BB:1: operand 3 of OP_CLR is not a numeric literal"},
        Bad{"mask_bit_32", MAC_MASK_BIT, {32}, "BB:1: operand 2 of MAC_MASK_BIT is 32, not a bit number 0..31"},
        Bad{"rlinm_end_32", OP_RLINM, {0, 0, 32}, "BB:1: operand 4 of OP_RLINM is 32, not a bit number 0..31"}),
    [](const ::testing::TestParamInfo<Bad> &i) { return std::string(i.param.name); });

}  // namespace
