// The run-time checks: a table of range, null and zero checks expanded through the generic
// expansion (literals decided at compile time, the exchanged compare of a literal index, the
// literal beyond cmpli's field loaded first, the 8-byte operand tested by both words), the
// trap-name literal shared within a unit and made afresh in the next, and the checks fixture
// assembled by GNU as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_check.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/codegen/expand/expand_ppc_cases.h"
#include "tests/codegen/joined_lines.h"
#include "tests/support/test_support.h"

namespace {

// Builds range, null and zero checks by hand, expands each and compares the result with the
// expected compare, branch, trap call and label. Small builders make the IR instruction and note
// its result for the text form, and the table holds functions, so the operands are made only when
// a row runs inside its own unit. Later tests look at the trap call's name operand, which is
// shared by pointer within a unit and must not outlive it. The last test expands a whole fixture
// and passes it to the assembler.
TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

// Only builds the instruction; the caller wraps it in a cell and expands it. Last_Result is set
// here so that the printed text can show the result as R, which means the check built last decides
// what R stands for.
INS *check(int32_t opcode, TN *result, std::initializer_list<TN *> opnds) {
    INS *i = Gen_INS(int32_t(opnds.size()));
    i->INS_opcode = int16_t(opcode);
    i->INS_nopnds = int16_t(opnds.size());
    int32_t k = 0;
    for (TN *t : opnds) i->INS_opnd[k++] = t;
    i->INS_TN = result;
    special::Last_Result = result;
    return i;
}

// Operands are the index, a lower limit of 0 and the bound. The expected code has one unsigned
// compare for both ends: a negative index read as unsigned is larger than any positive bound, so
// it fails the same test.
INS *range(TN *v, TN *b) { return check(OP_RANGECHK, Gen_TN(4, 0), {v, lit(0), b}); }

// Several rows end in this same call, either alone when the failure is decided at compile time or
// behind a branch.
const char *const Trap_Range = "MOP_trap_call _ = __rangecheck_trap, r0";

// The four instructions of a range check that cannot be decided early. The branch jumps over the
// trap when the given bit is set: bit 0, less, for index against bound, and bit 1, greater, when
// the operands are exchanged. So 2 < y is tested as y > 2.
std::vector<std::string> compared(const std::string &cmp, int32_t bit) {
    return {cmp, "MOP_bc _ = t1, 13, " + std::to_string(bit) + ", 1", Trap_Range, "MOP_label _ = 1"};
}

// The immediate field of cmpli holds 0 to 65535, so larger literals are loaded first. 65536 is 1
// << 16 and needs addis alone; 100000 is 65536 + 34464 and 70000 is 65536 + 4464, so both need an
// oril for the low half. In the null and zero checks the branch skips the trap when bit 2, equal,
// is clear.
const std::vector<special::Case> &Check_Cases() {
    // A static inside the function is built at first use, which comes early: the instantiation
    // below reads the table while the program's globals are still being set up. No TN may be made
    // at that point, so rows hold functions and not finished instructions.
    static const std::vector<special::Case> cases = {
        {"range_literal_below_literal_bound", [](special::Env &) { return range(lit(3), lit(10)); }, {}},
        {"range_literal_at_literal_bound", [](special::Env &) { return range(lit(10), lit(10)); }, {Trap_Range}},
        {"range_negative_literal_index", [](special::Env &e) { return range(lit(-1), e.y); }, {Trap_Range}},
        {"range_against_bound_zero", [](special::Env &e) { return range(e.x, lit(0)); }, {Trap_Range}},
        {"range_against_negative_bound", [](special::Env &e) { return range(e.x, lit(-5)); }, {Trap_Range}},
        {"range_registers", [](special::Env &e) { return range(e.x, e.y); }, compared("MOP_cmpl t1 = x, y", 0)},
        {"range_bound_100", [](special::Env &e) { return range(e.x, lit(100)); }, compared("MOP_cmpli t1 = x, 100", 0)},
        {"range_bound_65535", [](special::Env &e) { return range(e.x, lit(65535)); },
         compared("MOP_cmpli t1 = x, 65535", 0)},
        {"range_bound_65536_loaded",
         [](special::Env &e) { return range(e.x, lit(65536)); },
         {"MOP_addis t1 = r0, 1", "MOP_cmpl t2 = x, t1", "MOP_bc _ = t2, 13, 0, 1", Trap_Range, "MOP_label _ = 1"}},
        {"range_bound_100000_loaded",
         [](special::Env &e) { return range(e.x, lit(100000)); },
         {"MOP_addis t1 = r0, 1", "MOP_oril t2 = t1, 34464", "MOP_cmpl t3 = x, t2", "MOP_bc _ = t3, 13, 0, 1",
          Trap_Range, "MOP_label _ = 1"}},
        {"range_literal_index_exchanged", [](special::Env &e) { return range(lit(2), e.y); },
         compared("MOP_cmpli t1 = y, 2", 1)},
        {"range_literal_index_zero_exchanged", [](special::Env &e) { return range(lit(0), e.y); },
         compared("MOP_cmpli t1 = y, 0", 1)},
        {"range_literal_index_70000_exchanged_and_loaded",
         [](special::Env &e) { return range(lit(70000), e.y); },
         {"MOP_addis t1 = r0, 1", "MOP_oril t2 = t1, 4464", "MOP_cmpl t3 = y, t2", "MOP_bc _ = t3, 13, 1, 1",
          Trap_Range, "MOP_label _ = 1"}},
        {"range_bound_as_second_of_two_operands",
         [](special::Env &e) { return check(OP_RANGECHK, Gen_TN(4, 0), {e.x, e.y}); },
         compared("MOP_cmpl t1 = x, y", 0)},
        {"nullchk_register",
         [](special::Env &e) { return check(OP_NULLCHK, Gen_TN(4, 0), {e.x}); },
         {"MOP_cmpi t1 = x, 0", "MOP_bc _ = t1, 5, 2, 1", "MOP_trap_call _ = __nullcheck_trap, r0", "MOP_label _ = 1",
          "MOP_ai R = x, 0"}},
        {"nullchk_with_the_hook_operand",
         [](special::Env &e) { return check(OP_NULLCHK, Gen_TN(4, 0), {e.x, lit(0)}); },
         {"MOP_cmpi t1 = x, 0", "MOP_bc _ = t1, 5, 2, 1", "MOP_trap_call _ = __nullcheck_trap, 0", "MOP_label _ = 1",
          "MOP_ai R = x, 0"}},
        {"nullchk_literal_zero",
         [](special::Env &) { return check(OP_NULLCHK, Gen_TN(4, 0), {lit(0)}); },
         {"MOP_trap_call _ = __nullcheck_trap, r0", "MOP_addi R = r0, 0"}},
        {"nullchk_literal_nonzero", [](special::Env &) { return check(OP_NULLCHK, Gen_TN(4, 0), {lit(4096)}); },
         {"MOP_addi R = r0, 4096"}},
        {"zerochk_register",
         [](special::Env &e) { return check(OP_ZEROCHK, Gen_TN(4, 0), {e.y}); },
         {"MOP_cmpi t1 = y, 0", "MOP_bc _ = t1, 5, 2, 1", "MOP_trap_call _ = __zerocheck_trap, r0", "MOP_label _ = 1",
          "MOP_ai R = y, 0"}},
        {"zerochk_pair_tests_both_words",
         [](special::Env &e) { return check(OP_ZEROCHK, Gen_TN(8, 0), {e.p}); },
         {"MOP_or t1 = pH, pL", "MOP_cmpi t2 = t1, 0", "MOP_bc _ = t2, 5, 2, 1",
          "MOP_trap_call _ = __zerocheck_trap, r0", "MOP_label _ = 1", "MOP_oril RH = pH, 0 [copy pair1]",
          "MOP_oril RL = pL, 0 [copy pair2]"}},
        {"zerochk_pair_little_endian_copies_the_low_word_first",
         [](special::Env &e) { return check(OP_ZEROCHK, Gen_TN(8, 0), {e.p}); },
         {"MOP_or t1 = pH, pL", "MOP_cmpi t2 = t1, 0", "MOP_bc _ = t2, 5, 2, 1",
          "MOP_trap_call _ = __zerocheck_trap, r0", "MOP_label _ = 1", "MOP_oril RL = pL, 0 [copy pair1]",
          "MOP_oril RH = pH, 0 [copy pair2]"},
         0},
        {"zerochk_dummy_result_receives_nothing",
         [](special::Env &e) {
             // A result marked TN_DUMMY is read by nobody, so the expansion ends at the label. The
             // same check with an ordinary result goes on to copy the tested value into it.
             TN *r = Gen_TN(4, 0);
             r->TN_flags |= TN_DUMMY;
             return check(OP_ZEROCHK, r, {e.y});
         },
         {"MOP_cmpi t1 = y, 0", "MOP_bc _ = t1, 5, 2, 1", "MOP_trap_call _ = __zerocheck_trap, r0",
          "MOP_label _ = 1"}},
    };
    return cases;
}

struct expand_checks : ::testing::TestWithParam<special::Case> {};

TEST_P(expand_checks, Row) {
    const special::Case &c = GetParam();
    // Each row gets its own Scope, so no operand or instruction of an earlier row is left in the
    // list.
    special::Scope s;
    CGINS *first = special::Run(c, s);
    std::vector<std::string> got = special::Describe(first, s.env, special::Last_Result);
    EXPECT_EQ(got, c.want) << "got:\n" << joined(got) << "want:\n" << joined(c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, expand_checks, ::testing::ValuesIn(Check_Cases()),
                         [](const ::testing::TestParamInfo<special::Case> &i) { return std::string(i.param.name); });

// Returns a reference, so the fallback for an unknown name is a static that outlives the call. It
// is an empty case, with nothing to run.
const special::Case &row(const char *name) {
    for (const special::Case &c : Check_Cases())
        if (std::string(c.name) == name) return c;
    static special::Case none{};
    return none;
}

// Looks at the current list only and stops at the first trap call. Operand 0 is the routine's
// name; nullptr means that the list has no trap call.
TN *trap_name_operand() {
    for (CGINS *c = Expand_Head; c; c = c->CGINS_next)
        if (c->CGINS_ins->INS_opcode == MOP_trap_call) return c->CGINS_ins->INS_opnd[0];
    return nullptr;
}

TEST(expand_checks_literals, OneNameLiteralPerRoutineWithinAUnit) {
    special::Scope s;
    special::Run(row("range_registers"), s);
    TN *first = trap_name_operand();
    // A second check in the same unit: the block state starts again, the unit does not.
    INS *i = range(s.env.y, s.env.x);
    // Without this the first check would still head the list, and trap_name_operand would find its
    // call again, comparing the literal with itself.
    CG_Expand_Setup(&s.block, 0);
    Expand_CGINS(gen_insch(i, 1, 0));
    TN *second = trap_name_operand();
    ASSERT_NE(first, nullptr);
    // Compares pointers, not text: both checks must use the very same TN.
    EXPECT_EQ(first, second);
    // Appended to the same list without a new setup, so the list now holds two trap calls. A null
    // check of literal 0 is decided at once and makes its call without a compare.
    Expand_CGINS(gen_insch(check(OP_NULLCHK, Gen_TN(4, 0), {lit(0)}), 1, 0));
    TN *null_name = nullptr;
    // Has no early exit and so keeps the last trap call, the null check's, where trap_name_operand
    // would return the range check's.
    for (CGINS *c = Expand_Head; c; c = c->CGINS_next)
        if (c->CGINS_ins->INS_opcode == MOP_trap_call) null_name = c->CGINS_ins->INS_opnd[0];
    ASSERT_NE(null_name, nullptr);
    EXPECT_NE(null_name, first);
    EXPECT_STREQ(null_name->TN_litstring, "__nullcheck_trap");
}

// The literal of a unit lives in the unit's memory: the next unit names the routine by a literal
// of its own dictionary, with or without the reset of the pre-allocation set-up.
TEST(expand_checks_literals, NextUnitMakesItsOwnLiteral) {
    // Runs once without and once with the reset, because a remembered literal must not be reused
    // in a new unit in either case.
    for (bool reset : {false, true}) {
        {
            // The inner braces end the first unit before the second begins, so a pointer kept from
            // it would refer to memory already given up.
            special::Scope s;
            special::Run(row("range_registers"), s);
            ASSERT_NE(trap_name_operand(), nullptr);
        }
        if (reset) Reset_Trap_Name_Literals();
        special::Scope s;
        special::Run(row("range_registers"), s);
        TN *name = trap_name_operand();
        ASSERT_NE(name, nullptr);
        // Asking for the same string again gives the entry already in this unit's dictionary, so
        // equal pointers show that the operand belongs to this unit. The text alone could match by
        // chance in a stale literal.
        EXPECT_EQ(name, Gen_String_Literal_TN("__rangecheck_trap", 0)) << "reset " << reset;
        EXPECT_STREQ(name->TN_litstring, "__rangecheck_trap");
    }
}

TEST(expand_checks_gas, ChecksFixtureAssemblesWithoutAMessage) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    ExpansionRun run = Run_Fixture_Expansion(Expand_Fixture_Text("checks.ir"));
    // Has to be fatal, since after a stop the blocks would not be worth assembling or counting.
    ASSERT_TRUE(run.expanded) << run.status << "\n" << run.err;
    std::vector<std::string> where;
    std::string src = Gas_Source(run.blocks, &where);
    EXPECT_EQ(Gas_Messages(src), "") << src;
    // Counts the calls over all blocks and is compared with 13 at the end, so a check that is
    // dropped or expanded twice shows up even when the assembler accepts the code.
    int traps = 0;
    for (const RecordedBlock &b : run.blocks)
        for (const RecordedInsn &i : b.insns) {
            EXPECT_EQ(i.class_error, "") << "BB:" << b.num << " " << i.out;
            if (i.opcode == MOP_trap_call) traps++;
            // The literals the field cannot hold never reach cmpli.
            if (i.opcode == MOP_cmpli) {
                // Fatal on purpose, because the next two lines index operand 1.
                ASSERT_EQ(i.opnds.size(), 2u);
                EXPECT_GE(i.opnds[1].value, 0);
                EXPECT_LE(i.opnds[1].value, 65535);
            }
        }
    // B1: three decided failures; B2: five compares; B3: four checks of registers and one of 0.
    EXPECT_EQ(traps, 3 + 5 + 5);
}

}  // namespace
