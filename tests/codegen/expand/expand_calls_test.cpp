// The call expansion table, one test per row through the generic expansion, and what rows cannot
// show: the unit's call flag, the call flags and extension on the call's result, the aix
// ".extern" line written once, the PIC base kept around a bit-4 callee (up to the reload
// stand-in), the copies into the result registers, pre-allocation set-up and the stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_call.h"
#include "codegen/expand/ppc_pre_alloc.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_node.h"
#include "tests/codegen/expand/expand_calls_cases.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/codegen/joined_lines.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

struct expand_calls : ::testing::TestWithParam<calls::Case> {};

// A row may want no lines at all, as pusharg_one_operand does, and then Describe must return an
// empty list for it.
TEST_P(expand_calls, Row) {
    const calls::Case &c = GetParam();
    mdtest::ShowInternalText show;
    calls::Scope s;
    CGINS *first = calls::Run(c, s);
    std::vector<std::string> got = calls::Describe(first, s);
    EXPECT_EQ(got, c.want) << "got:\n" << joined(got) << "want:\n" << joined(c.want);
}

// Row names serve as test names here too, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, expand_calls, ::testing::ValuesIn(calls::Cases()),
                         [](const ::testing::TestParamInfo<calls::Case> &i) { return std::string(i.param.name); });

// Holds the scope for the tests that build their own sequences. The fixture does not call Setup
// itself; each test does so, directly or through calls::Run, before it uses s.env.
struct expand_calls_details : ::testing::Test {
    calls::Scope s;
    mdtest::ShowInternalText show;
    // Gives null for a name that no row has. The tests dereference the result at once, so the
    // names they pass must be in the table.
    const calls::Case *find(const char *name) {
        for (const calls::Case &c : calls::Cases())
            if (std::string(c.name) == name) return &c;
        return nullptr;
    }
    // The vcall row sets no switches, so a copy of it stands for the defaults: big-endian,
    // hardware floating point, format 4, no guard and no asm statements. Being a copy, it can be
    // changed without touching the table.
    calls::Case plain() { return *find("vcall"); }
    // Expands the list under the settings already in force; it does not set up again, so a test
    // may change a global between Setup and this call.
    std::vector<std::string> expand(std::initializer_list<INS *> list) {
        return calls::Describe(calls::Expand_Cells(s, list), s);
    }
};

TEST_F(expand_calls_details, CallFlagAndExtensionReachTheCallsResult) {
    s.Setup(plain());
    TN *r = Gen_TN(4, 0);
    // The flag and the extension are put on the IR result by hand, so that the test can follow
    // both to the result of the machine call.
    r->TN_flags |= TN_CALL;
    XTN *x = Gen_XTN(r, nullptr);
    EXPECT_EQ(Unit_Makes_Calls, 0);
    CGINS *first = calls::Expand_Cells(s, {calls::Make(OP_CALL, r, {Gen_String_Literal_TN("callee", 0)},
                                                        calls::Call_Tree(s.env.callee))});
    EXPECT_EQ(Unit_Makes_Calls, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->CGINS_ins->INS_opcode, MOP_bl);
    TN *made = first->CGINS_ins->INS_TN;
    // The call does not write r itself. It gets a new TN that takes over the flag and the very
    // same extension, while the value reaches r by the copy from r3 that follows.
    EXPECT_NE(made, r);
    EXPECT_TRUE(made->TN_flags & TN_CALL);
    EXPECT_TRUE(made->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(made->TN_xtn, x);
    // A call result without an extension gets an empty one of its own.
    CGINS *second = calls::Expand_Cells(s, {calls::Make(OP_VCALL, nullptr, {Gen_String_Literal_TN("callee", 0)},
                                                         calls::Call_Tree(s.env.callee))});
    while (second && second->CGINS_ins->INS_opcode != MOP_bl) second = second->CGINS_next;
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->CGINS_ins->INS_TN->TN_flags & TN_HAS_XTN);
    EXPECT_NE(second->CGINS_ins->INS_TN->TN_xtn, nullptr);
}

TEST_F(expand_calls_details, AsmCalleeInAnAsmFileMakesNoUnitCall) {
    calls::Case c = *find("asm_callee_direct");
    calls::Run(c, s);
    // This callee is known to be asm code of the same file, so calling it does not count as a call
    // made by the unit.
    EXPECT_EQ(Unit_Makes_Calls, 0);
    // A bit-5 callee with only its name is not made direct.
    s.Setup(c);
    // Without the second operand the line shows the name alone, but the symbol's bit 5 still keeps
    // the unit's call flag at 0.
    std::vector<std::string> got =
        expand({calls::Make(OP_VCALL, nullptr, {Gen_String_Literal_TN("asm_callee", 0)}, calls::Call_Tree(s.env.asm_callee))});
    EXPECT_EQ(got, (std::vector<std::string>{"MOP_bl _ = asm_callee [call]"}));
    EXPECT_EQ(Unit_Makes_Calls, 0);
}

TEST_F(expand_calls_details, CallWithoutTreeOrKidsMakesAUnitCallAndNoPicLoad) {
    s.Setup(plain());
    // Set after Setup, which would overwrite it with the row's value.
    File_Has_Asm_Stmts = 1;
    ND *bare = calls::Call_Tree(s.env.pic_callee);
    // The mask is 0xFFFE, bits 1 to 15 of the header, where the kid count is kept. The symbol's
    // bit 4 would ask for a load of the PIC base, but with a count of 0 the kid may not be read,
    // so no such load is expected.
    bare->ND_header &= ~(0x7FFFu << 1);  // no kids
    std::vector<std::string> got =
        expand({calls::Make(OP_VCALL, nullptr, {Gen_String_Literal_TN("callee", 0)}, bare),
                calls::Make(OP_VCALL, nullptr, {Gen_String_Literal_TN("callee", 0)})});
    EXPECT_EQ(got, (std::vector<std::string>{"MOP_bl _ = callee [call]", "MOP_bl _ = callee [call]"}));
    EXPECT_EQ(Unit_Makes_Calls, 1);
}

TEST_F(expand_calls_details, PicCalleeLoadsThePicBaseAndStopsAtTheReload) {
    s.Setup(plain());
    // The stop comes in the middle of the expansion, so it is caught here and the instructions
    // made up to then can still be looked at.
    auto out = mdtest::run_stopping([&] {
        calls::Expand_Cells(s, {calls::Make(OP_VCALL, nullptr, {Gen_String_Literal_TN("pic_callee", 0)},
                                            calls::Call_Tree(s.env.pic_callee))});
    });
    EXPECT_NE(out.status, -1);
    // The fixture has no frame, so the reload of the save temporary has no address: the IR
    // builder stops on its symbol (a TK_ID, 0x80).
    EXPECT_NE(out.err.find("BAD TREE 0x80 to Gen_Base_Addr"), std::string::npos)
        << out.err;
    // What was made before the stop is still on the list: the base is loaded from sp + 0 ahead of
    // the call.
    std::vector<std::string> got = calls::Describe(Expand_Head, s);
    EXPECT_EQ(got, (std::vector<std::string>{"MOP_l pic = sp, 0", "MOP_bl _ = pic_callee [call]"}));
    // The save temporary was made for the reload, once per unit.
    EXPECT_NE(TOC_Save_Temp, nullptr);
    // Starting a new unit forgets the temporary, so the next unit that needs one makes its own.
    Power_Pre_Alloc();
    EXPECT_EQ(TOC_Save_Temp, nullptr);
}

TEST_F(expand_calls_details, GnuRegisterCallLoadsTheDescriptorAndStopsAtTheReload) {
    calls::Case c = plain();
    // The format is changed in the copied row and not in the global, because Setup installs it
    // from there.
    c.object_format = OFORM_GNU;
    s.Setup(c);
    auto out = mdtest::run_stopping([&] { calls::Expand_Cells(s, {calls::Make(MAC_REG_CALL, nullptr, {s.env.e->x})}); });
    EXPECT_NE(out.status, -1);
    EXPECT_NE(out.err.find("BAD TREE 0x80 to Gen_Base_Addr"), std::string::npos)
        << "[" << out.err << "]" << out.status;
    // x points to a descriptor of three words: the code address at 0, the new PIC base at 4 and
    // the value for ep at 8. The code address goes through t1 to ctr, and all three loads come
    // before the branch.
    EXPECT_EQ(calls::Describe(Expand_Head, s),
              (std::vector<std::string>{"MOP_l t1 = x, 0", "MOP_l pic = x, 4", "MOP_l ep = x, 8", "MOP_mtctr ctr = t1",
                                        "MOP_bctrl _ = ctr, 20, 30 [call]"}));
}

TEST_F(expand_calls_details, AixWritesTheExternLineOncePerRun) {
    calls::Case c = *find("reg_call_aix");
    FILE *saved = Asm_Out_File;
    // The extern line goes directly to the assembler output and not into the instruction list, so
    // a temporary file takes the place of the output while the calls are expanded.
    FILE *tmp = tmpfile();
    Asm_Out_File = tmp;
    // Set up once for all three calls, since Setup runs Call_Expand_Reset and a second one between
    // them would start the count again.
    s.Setup(c);
    calls::Expand_Cells(s, {calls::Make(MAC_REG_CALL, nullptr, {s.env.e->x})});
    calls::Expand_Cells(s, {calls::Make(MAC_REG_CALL, nullptr, {s.env.e->y})});
    Power_Pre_Alloc();  // a new unit: still the same run
    calls::Expand_Cells(s, {calls::Make(MAC_REG_CALL, nullptr, {s.env.e->x})});
    Asm_Out_File = saved;
    // Three register calls, through two different registers and over two units, leave a single
    // line.
    EXPECT_EQ(irtest::read_back(tmp), "\t.extern\t._ptrgl\n");
    fclose(tmp);
}

TEST_F(expand_calls_details, PreAllocSetsTheGuardOnlyWithBothControls) {
    // The controls outlive the test, so their values are kept here and put back at the end.
    int32_t sfpe = Ctrl_Int(CTRL_sfpe), divgrd = Ctrl_Int(CTRL_divgrd);
    // Each triple is the soft floating control, the divide guard control and the expected switch:
    // only 1 and 1 give 1, and either control alone leaves the guard off.
    for (auto [soft, guard, want] : {std::tuple{1, 1, 1}, {0, 1, 0}, {1, 0, 0}}) {
        Set_Control_Value(CTRL_sfpe, soft);
        Set_Control_Value(CTRL_divgrd, guard);
        // Set by hand so that the check below shows Power_Pre_Alloc clearing it.
        Unit_Makes_Calls = 1;
        Power_Pre_Alloc();
        EXPECT_EQ(Divide_Guard_On, want) << soft << guard;
        EXPECT_EQ(Unit_Makes_Calls, 0);
    }
    Set_Control_Value(CTRL_sfpe, sfpe);
    Set_Control_Value(CTRL_divgrd, divgrd);
}

// ---- copies into the result registers ----------------------------------------------------------

struct ResultRow {
    const char *name;
    int32_t hard_float;
    // The two arguments of Gen_TN for the returned value: its size in bytes, and 1 for a floating
    // value.
    int32_t size, floating;
    std::vector<std::string> want;
};

// Each part in a unit of its own.
TEST(expand_calls_results, ReturnedValuesGoToTheResultRegisters) {
    // The soft_double row differs from double only in hard_float, and that moves the value from f1
    // to the pair that a long long uses.
    const ResultRow rows[] = {
        {"word", 1, 4, 0, {"MOP_oril ret_r3 = v, 0 [copy]"}},
        {"halfword", 1, 2, 0, {"MOP_oril ret_r3 = v, 0 [copy]"}},
        {"long_long", 1, 8, 0, {"MOP_oril ret_r3pH = vH, 0 [copy pair1]", "MOP_oril ret_r3pL = vL, 0 [copy pair2]"}},
        {"double", 1, 8, 1, {"MOP_fmr ret_f1 = v"}},
        {"soft_double", 0, 8, 1, {"MOP_oril ret_r3pH = vH, 0 [copy pair1]", "MOP_oril ret_r3pL = vL, 0 [copy pair2]"}},
    };
    // Only the settings of this row are used; its instructions are never built.
    calls::Case c = calls::Cases()[0];
    for (const ResultRow &r : rows) {
        // Made inside the loop, so each value is copied in a new unit with an empty list and
        // result TNs of its own.
        calls::Scope s;
        c.hard_float = r.hard_float;
        s.Setup(c);
        TN *v = Gen_TN(r.size, r.floating);
        // The class follows from the value's size and kind, and is taken after Setup because the
        // floating mode may decide it.
        set_tn_class(v, TN_Reg_Class_Word(v));
        s.env.names[v] = "v";
        Copy_To_Result_Regs(v, nullptr);
        ASSERT_NE(Expand_Head, nullptr) << r.name;
        // A halfword is returned in a whole register, so the copy must write the 4-byte result TN
        // and not one of 2 bytes.
        if (v->TN_size == 2) {
            EXPECT_EQ(Expand_Head->CGINS_ins->INS_TN->TN_size, 4) << r.name;
        }
        EXPECT_EQ(calls::Describe(Expand_Head, s), r.want) << r.name;
    }
    // The last row left software floating point in c, and the parts below need f1.
    c.hard_float = 1;
    {
        // The value already is the result TN: nothing.
        calls::Scope s;
        s.Setup(c);
        Copy_To_Result_Regs(s.env.ret_r3, nullptr);
        EXPECT_EQ(Expand_Head, nullptr);
    }
    // A second value of another kind goes to its own result TN.
    calls::Scope s;
    s.Setup(c);
    TN *w = Gen_TN(4, 0), *d = Gen_TN(8, 1);
    for (TN *t : {w, d}) set_tn_class(t, TN_Reg_Class_Word(t));
    s.env.names[w] = "w";
    s.env.names[d] = "d";
    Copy_To_Result_Regs(w, d);
    // The first value takes the first result TN of its kind and the second value the second one,
    // which is why the double goes to call_f1 and not to ret_f1.
    EXPECT_EQ(calls::Describe(Expand_Head, s),
              (std::vector<std::string>{"MOP_oril ret_r3 = w, 0 [copy]", "MOP_fmr call_f1 = d"}));
}

// ---- stops ----------------------------------------------------------------------------------

TEST_F(expand_calls_details, TwoValuesOfOneKindStop) {
    s.Setup(plain());
    // Two words both belong in r3, so the second copy would overwrite the first value.
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    auto out = mdtest::run_stopping([&] { Copy_To_Result_Regs(a, b); });
    EXPECT_NE(out.status, -1);
    EXPECT_NE(out.err.find("BB:1: two returned values on one result register"), std::string::npos) << out.err;
    // The clash is found before any copy is made, so the list is still empty.
    EXPECT_EQ(Expand_Head, nullptr);
}

TEST_F(expand_calls_details, SecondValueOfACallStops) {
    s.Setup(plain());
    auto out = mdtest::run_stopping([&] {
        // OP_CALL2 asks for a call's second value, for which there is no register; the expansion
        // stops and does not hand out the first value's register.
        calls::Expand_Cells(s, {calls::Make(OP_CALL2, Gen_TN(4, 0), {Gen_String_Literal_TN("callee", 0)})});
    });
    EXPECT_NE(out.status, -1);
    EXPECT_NE(out.err.find("no second result register for OP_CALL2 in BB:1"), std::string::npos) << out.err;
}

TEST_F(expand_calls_details, MalformedArgumentLocationsStop) {
    struct Row {
        const char *where;
        // When it is not 0, the location is given as a numeric literal in place of the text.
        int32_t number;  // 0: the text
        const char *want;
    };
    s.Setup(plain());
    // The number of a TN that does exist but is no parameter register. It is known only at run
    // time, so its row has a null want and the message is put together in the loop.
    int32_t not_parm = s.env.e->x->TN_number;
    // The text rows fail in turn for a missing second part, for a character after the second
    // number, and for a first number that is not negative. The last row names a number that no TN
    // here has.
    const Row rows[] = {
        {"-3", 0, "BB:1: malformed argument location \"-3\""},
        {"-3,16x", 0, "BB:1: malformed argument location \"-3,16x\""},
        {"3,16", 0, "BB:1: malformed argument location \"3,16\""},
        {"", -not_parm, nullptr},
        {"", -100000, "BB:1: argument location \"-100000\" names no parameter register"},
    };
    for (const Row &r : rows) {
        // Each row needs a new set-up, since the one before it ended in a stop. x has to get the
        // same number every time for not_parm to stay right.
        s.Setup(plain());
        TN *w = r.number ? Gen_Literal_TN(r.number, 4, 0) : Gen_String_Literal_TN(r.where, 0);
        auto out = mdtest::run_stopping(
            [&] { calls::Expand_Cells(s, {calls::Make(OP_PUSHARG, nullptr, {s.env.e->x, Gen_Literal_TN(0, 4, 0), w})}); });
        EXPECT_NE(out.status, -1) << r.where << r.number;
        std::string want = r.want ? r.want : "BB:1: argument location \"" + std::to_string(r.number) +
                                                  "\" names no parameter register";
        EXPECT_NE(out.err.find(want), std::string::npos) << out.err;
    }
}

}  // namespace
