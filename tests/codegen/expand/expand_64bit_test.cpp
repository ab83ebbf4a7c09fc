// The 8-byte integer expansion's case table, one test per row through the generic expansion,
// and what the rows cannot show: the classes and trees of what is made, and the stop of a shift
// by a count the pair does not have.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/const_nodes.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"
#include "tests/codegen/expand/expand_64bit_cases.h"
#include "tests/codegen/joined_lines.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

// Looks a row up by its name so that a detail test can reuse the table's instruction. A name that
// is not in the table records a failure and yields the first row, so the reference stays valid and
// the test runs on to its own checks.
const special::Case &row(const char *name) {
    for (const special::Case &c : long64::Cases())
        if (std::string(c.name) == name) return c;
    ADD_FAILURE() << "no row " << name;
    return long64::Cases()[0];
}

struct expand_64bit : ::testing::TestWithParam<special::Case> {};

// The scope is made afresh for each row. Describe runs while the scope still lives, because it
// reads the operands' names from s.env.
TEST_P(expand_64bit, Row) {
    const special::Case &c = GetParam();
    special::Scope s;
    CGINS *first = special::Run(c, s);
    std::vector<std::string> got = special::Describe(first, s.env, special::Last_Result);
    EXPECT_EQ(got, c.want) << "got:\n" << joined(got) << "want:\n" << joined(c.want);
}

// The row's name becomes the test's name, so googletest needs it unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, expand_64bit, ::testing::ValuesIn(long64::Cases()),
                         [](const ::testing::TestParamInfo<special::Case> &i) { return std::string(i.param.name); });

struct expand_64bit_details : ::testing::Test {
    special::Scope s;
};

TEST_F(expand_64bit_details, PairsAndWordsGetTheirClasses) {
    CGINS *first = special::Run(row("iadd_pairs"), s);
    EXPECT_EQ(get_tn_class(first->CGINS_ins->INS_TN), Pair_Class_Word);
    // With a literal operand the first instruction yields a single word and the last one the pair,
    // so both ends of the chain are checked.
    first = special::Run(row("iadd_5"), s);
    EXPECT_EQ(get_tn_class(first->CGINS_ins->INS_TN), Gpr_Class_Word);
    EXPECT_EQ(get_tn_class(Expand_Tail->CGINS_ins->INS_TN), Pair_Class_Word);
    first = special::Run(row("bxorn_pairs"), s);
    EXPECT_EQ(get_tn_class(first->CGINS_ins->INS_TN), Pair_Class_Word);
}

TEST_F(expand_64bit_details, MultiplyTreesCastToIntOverTheMacroTree) {
    special::Case c = row("mpy_1000");
    s.Setup(c);
    INS *i = c.build(s.env);
    ND *tree = Make_Int_Const_Node(3, BETYPE_I4);
    // The tree has to be on the instruction before it is expanded, since the loop below looks for
    // its operator under each cast.
    i->INS_AST = tree;
    Expand_CGINS(gen_insch(i, 1, 0));
    int n = 0;
    for (CGINS *cg = Expand_Head; cg; cg = cg->CGINS_next, n++) {
        ND *t = cg->CGINS_ins->INS_AST;
        ASSERT_NE(t, nullptr);
        if (cg->CGINS_ins->INS_opcode == MOP_addi) continue;  // the literal load takes the macro's own tree
        EXPECT_EQ(t->ND_op, TO_TAS_INT) << Op_Name(cg->CGINS_ins->INS_opcode);
        ASSERT_EQ(ND_Kid_Count(t), 1);
        EXPECT_EQ(ND_Kid(t, 0)->ND_op, tree->ND_op);
    }
    // The count takes in the literal loads as well: the continue above still runs the loop's n++.
    EXPECT_EQ(n, 6);
}

TEST_F(expand_64bit_details, ShiftsAndLiteralLogicUseTheAnyIntTree) {
    // Nothing has asked for the shared tree yet, so its pointer must be null before the first
    // expansion.
    EXPECT_EQ(Any_Int_Tree, nullptr);
    CGINS *first = special::Run(row("ashr_40"), s);
    ASSERT_NE(Any_Int_Tree, nullptr);  // made for the unit on first use
    for (CGINS *cg = first; cg; cg = cg->CGINS_next) EXPECT_EQ(cg->CGINS_ins->INS_AST, Any_Int_Tree);
    first = special::Run(row("bor_255"), s);
    for (CGINS *cg = first; cg; cg = cg->CGINS_next) EXPECT_EQ(cg->CGINS_ins->INS_AST, Any_Int_Tree);
}

TEST_F(expand_64bit_details, ShiftOutsideThePairStops) {
    mdtest::ShowInternalText show;
    // The counts lie on both sides of the valid range: 64 is the first one too large, -1 the first
    // one too small, and 100 is well outside.
    for (auto [op, name, n] : {std::tuple<int32_t, const char *, int32_t>{MAC_LSHLIMM64, "MAC_LSHLIMM64", 64},
                               {MAC_LSHRIMM64, "MAC_LSHRIMM64", -1},
                               {MAC_ASHRIMM64, "MAC_ASHRIMM64", 100}}) {
        // Each operator starts from a new set-up, so that what an earlier stop left behind cannot
        // reach it. The row only supplies the settings; its own instruction is not built.
        s.Setup(row("ashr_40"));
        TN *r = Gen_TN(8, 0);
        INS *i = Gen_INS(2);
        i->INS_opcode = int16_t(op);
        i->INS_nopnds = 2;
        i->INS_opnd[0] = s.env.p;
        i->INS_opnd[1] = Gen_Literal_TN(n, 4, 0);
        i->INS_TN = r;
        INSCH *cell = gen_insch(i, 1, 0);
        auto out = mdtest::run_stopping([&] { Special_Expand(Gen_CGINS_From_Insch(cell)); });
        EXPECT_NE(out.status, -1) << name;
        // For the first entry the text is "BB:1: MAC_LSHLIMM64 by 64, outside 0..63".
        std::string want = std::string("BB:1: ") + name + " by " + std::to_string(n) + ", outside 0..63";
        EXPECT_NE(out.err.find(want), std::string::npos) << out.err;
    }
}

}  // namespace
