// The special expansion's case table, one test per row through the generic expansion, and the
// decisions around it: the stop of an unlisted operator, a range check decided at compile time,
// the pinning of a float compare's cror to c0 and c1 with each of its conditions failing once,
// the ".any.int." tree forgotten with the unit, labels unique across units, the unit's
// scheduling switch and the PIC registers marked per block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/codegen/expand/expand_ppc_cases.h"
#include "tests/codegen/joined_lines.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

// Expands single IR instructions and compares the machine instructions they become with expected
// text or fields, then calls the helper decisions of the expansion directly. A special::Scope
// supplies the unit each test works in, and its env supplies the operands. Expansion appends to
// the list from Expand_Head to Expand_Tail, so a test reads that list before it starts another
// expansion. Table rows compare the whole list as text, while later tests look at what text does
// not show: register classes, definitions, trees, lines and per-unit state. The label and
// scheduling tests save the global they change and put it back.
struct expand_cases_special : ::testing::TestWithParam<special::Case> {};

TEST_P(expand_cases_special, Row) {
    const special::Case &c = GetParam();
    special::Scope s;
    CGINS *first = special::Run(c, s);
    // Last_Result is read only after Run has returned, because building the row's instruction is
    // what sets it.
    std::vector<std::string> got = special::Describe(first, s.env, special::Last_Result);
    EXPECT_EQ(got, c.want) << "got:\n" << joined(got) << "want:\n" << joined(c.want);
}

// The row's name becomes the test's name, so it must be unique in the table and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, expand_cases_special, ::testing::ValuesIn(special::Cases()),
                         [](const ::testing::TestParamInfo<special::Case> &i) { return std::string(i.param.name); });

// What the rows cannot show: classes, trees and definitions of what was made.
struct expand_special_details : ::testing::Test {
    special::Scope s;
    // Gives nullptr for a name that is not in the table. The callers dereference the result at
    // once, so they may pass only names of existing rows.
    const special::Case *find(const char *name) {
        for (const special::Case &c : special::Cases())
            if (std::string(c.name) == name) return &c;
        return nullptr;
    }
    // Repeated calls within one test share the fixture's Scope. Read what is needed from the
    // returned first instruction before the next call.
    CGINS *run(const char *name) { return special::Run(*find(name), s); }
};

TEST_F(expand_special_details, ResultsGetTheirClasses) {
    CGINS *first = run("copy_pair_big_endian");
    EXPECT_EQ(get_tn_class(first->CGINS_ins->INS_TN), Pair_Class_Word);
    first = run("getcrfbit_eq_field_0");
    EXPECT_EQ(get_tn_class(first->CGINS_ins->INS_TN), Gpr_Class_Word);
    first = run("cror_ge");
    EXPECT_EQ(get_tn_class(first->CGINS_ins->INS_TN), Crf_Class_Word);
    first = run("ildlit_8_bytes_negative");
    // This row is judged by its last instruction, through Expand_Tail, and not by the first one as
    // the rows above are.
    EXPECT_EQ(get_tn_class(Expand_Tail->CGINS_ins->INS_TN), Pair_Class_Word);
    // The no-op copy of a pair keeps the pair class, not the no-op row's.
    special::Scope other;
    // Only the row's environment is wanted here. The row itself is not built, because the test
    // needs to hold the result TN.
    other.Setup(*find("ncopy"));
    TN *r = Gen_TN(8, 0);
    INS *i = Gen_INS(1);
    i->INS_opcode = OP_NCOPY;
    i->INS_nopnds = 1;
    i->INS_opnd[0] = other.env.p;
    i->INS_TN = r;
    // The class is read from r afterwards and not from an instruction, so the check holds whatever
    // list the no-op copy leaves.
    Expand_CGINS(gen_insch(i, 1, 0));
    EXPECT_EQ(get_tn_class(r), Pair_Class_Word);
}

// Follows the links in both directions: the result TN names its defining instruction in TN_def,
// and that instruction carries a constant node as its tree.
TEST_F(expand_special_details, ClearedRegisterIsDefinedByItsAddiOverAZeroTree) {
    CGINS *first = run("clear_gpr");
    ASSERT_NE(first, nullptr);
    TN *r = first->CGINS_ins->INS_TN;
    EXPECT_EQ(r->TN_def, first->CGINS_ins);
    ND *tree = first->CGINS_ins->INS_AST;
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->ND_op, TK_INT_CONST);
}

TEST_F(expand_special_details, MadeInstructionsKeepTheirSourceLine) {
    CGINS *first = run("word_pair_40000");
    // Walks the whole list, since an instruction made on the way to the result needs the source
    // cell as much as the first one does.
    for (CGINS *c = first; c; c = c->CGINS_next) {
        ASSERT_NE(c->CGINS_insch, nullptr) << Op_Name(c->CGINS_ins->INS_opcode);
        EXPECT_EQ(c->CGINS_insch->INSCH_line, 1);
    }
}

// Covers the builder's two contracts. A non-null return is an instruction not yet in the list,
// which the caller must place; nullptr means the copy has been appended already. The source is the
// second TN, as the literal case shows.
TEST_F(expand_special_details, CopyBuilderReturnsWhatTheCallerHandsBack) {
    s.Setup(*find("copy_register"));
    CGINS *copy = Gen_Reg_Copy_CGINS(nullptr, s.env.x, s.env.y);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CGINS_ins->INS_opcode, MOP_oril);
    EXPECT_EQ(Expand_Head, nullptr);  // not appended
    CGINS *lit = Gen_Reg_Copy_CGINS(nullptr, Gen_Literal_TN(9, 4, 0), s.env.y);
    // A literal source gives the IR operator OP_ILDLIT, not a machine opcode, so the returned
    // instruction still has to be expanded.
    EXPECT_EQ(lit->CGINS_ins->INS_opcode, OP_ILDLIT);
    // A pair is appended at once, word by word.
    EXPECT_EQ(Gen_Reg_Copy_CGINS(nullptr, s.env.p, s.env.q), nullptr);
    ASSERT_NE(Expand_Head, nullptr);
    // The head's successor being the tail means two instructions, one for each word of the pair.
    EXPECT_EQ(Expand_Head->CGINS_next, Expand_Tail);
}

// ---- stops ----------------------------------------------------------------------------------

struct expand_special_errors : ::testing::Test {
    special::Scope s;
    mdtest::ShowInternalText show;
    // Builds one instruction by hand and expands it under a guard that catches a stop. A status of
    // -1 means that the expansion returned normally. With direct set, the instruction goes
    // straight to Special_Expand; otherwise it takes the usual way through Expand_CGINS.
    mdtest::StopResult expand(int32_t opcode, TN *result, std::vector<TN *> opnds, bool direct) {
        s.Setup(special::Cases()[0]);
        INS *i = Gen_INS(int32_t(opnds.size()));
        i->INS_opcode = int16_t(opcode);
        i->INS_nopnds = int16_t(opnds.size());
        for (size_t k = 0; k < opnds.size(); k++) i->INS_opnd[k] = opnds[k];
        i->INS_TN = result;
        INSCH *cell = gen_insch(i, 1, 0);
        // Only the expansion runs under the guard. The instruction and its cell are made before
        // it, so a stop there would not be taken for the expected one.
        return mdtest::run_stopping([&] {
            if (direct)
                Special_Expand(Gen_CGINS_From_Insch(cell));
            else
                Expand_CGINS(cell);
        });
    }
};

// The direct call matters: it hands Special_Expand an operator that is not in its own table, which
// is what the message reports.
TEST_F(expand_special_errors, UnlistedOperator) {
    TN *r = Gen_TN(4, 0);
    auto out = expand(OP_IADD, r, {Gen_Literal_TN(1, 4, 0), Gen_Literal_TN(2, 4, 0)}, true);
    EXPECT_NE(out.status, -1);
    std::string want = std::string("BB:1: Unknown opcode to Special_Expand: OP_IADD (") + std::to_string(OP_IADD) + ")";
    EXPECT_NE(out.err.find(want), std::string::npos) << out.err;
}

// The checks and the floating operators that once stopped with "no expansion yet" expand: a
// range check of an index equal to its bound is the trap call alone.
TEST_F(expand_special_errors, RangeCheckOfAnIndexAtItsBoundIsTheTrapCall) {
    TN *r = Gen_TN(4, 0);
    TN *ten = Gen_Literal_TN(10, 4, 0);
    // The operands are index, 0 and bound. An index must be below its bound, and 10 < 10 is false,
    // so the failure is known at compile time.
    auto out = expand(OP_RANGECHK, r, {ten, Gen_Literal_TN(0, 4, 0), ten}, true);
    EXPECT_EQ(out.status, -1) << out.err;
    ASSERT_NE(Expand_Head, nullptr);
    EXPECT_EQ(Expand_Head->CGINS_ins->INS_opcode, MOP_trap_call);
    // With no second instruction there is no compare, branch or label around the trap call.
    EXPECT_EQ(Expand_Head->CGINS_next, nullptr);
}

// The size in the message is that of the result TN, 3 bytes; the literal operand itself has 4.
TEST_F(expand_special_errors, LiteralLoadOfAnOddSizeStops) {
    TN *r = Gen_TN(3, 0);
    auto out = expand(OP_ILDLIT, r, {Gen_Literal_TN(1, 4, 0)}, false);
    EXPECT_NE(out.status, -1);
    EXPECT_NE(out.err.find("BB:1: literal load of 3 bytes"), std::string::npos) << out.err;
}

// ---- Pin_Cror_Fields --------------------------------------------------------------------------

struct pin_cror : ::testing::Test {
    // Sets up a block in which every condition for pinning holds: a float compare, the cror that
    // reads its field, and the branch that tests the cror's result. Each test then spoils one
    // condition and expects the block to stay as it was, so a new condition in Pin_Cror_Fields
    // needs its setup here and a failing test below.
    special::Scope s;
    BB bb{};
    TN *cmp_res = nullptr, *f = nullptr;
    CGINS *cmp = nullptr, *cror = nullptr, *bc = nullptr;
    void SetUp() override {
        s.Setup(special::Cases()[0]);
        // Pinning is refused while this control is 0, so it must be on for the other conditions to
        // be tested at all.
        Set_Control_Value(CTRL_reg, 1);
        bb.BB_num = 1;
        TN *a = Gen_TN(8, 1), *b = Gen_TN(8, 1);
        cmp = Gen_CGINS(MOP_fcmpu, nullptr, nullptr, 4, 0, 2, a, b);
        // No result TN was passed to the builder, so the compare's field is read back from the
        // instruction. The cror must then use this same TN as its input.
        cmp_res = cmp->CGINS_ins->INS_TN;
        f = Gen_TN(4, 0);
        // The literals are the target bit 2 and the source bits 1 and 2, greater and equal in a
        // condition field.
        cror = Gen_CGINS(MOP_cror_e_ge, nullptr, f, 4, 0, 4, cmp_res, lit(2), lit(1), lit(2));
        bc = Gen_CGINS(MOP_bc, nullptr, nullptr, 0, 1, 4, f, lit(12), lit(2), s.env.label);
        // The order counts, because pinning looks at the instructions just before and just after
        // the cror.
        for (CGINS *c : {cmp, cror, bc}) Insert_CGINS(&bb, c, nullptr, 0);
        // Pin_Cror_Fields finds the cror through this global and not by a search of the block.
        PPC_Last_Cror = cror;
    }
    static TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
    // Runs the pinning and tells whether it happened, judged by the cror's result alone. The other
    // fields are then checked against that answer, so a rewrite that stops halfway fails in either
    // branch.
    bool pinned() {
        Pin_Cror_Fields(&bb);
        const INS *c = cror->CGINS_ins, *b = bc->CGINS_ins;
        bool done = c->INS_TN == CR1_TN;
        if (done) {
            EXPECT_EQ(cmp->CGINS_ins->INS_TN, CR0_TN);
            EXPECT_EQ(c->INS_opnd[0], CR0_TN);
            // Bits are numbered across fields, four to a field: bit 2 of c1 is 4 * 1 + 2 = 6. The
            // sources lie in c0 and keep the numbers 1 and 2.
            EXPECT_EQ(c->INS_opnd[1]->TN_litvalue, 6);
            EXPECT_EQ(c->INS_opnd[2]->TN_litvalue, 1);
            EXPECT_EQ(c->INS_opnd[3]->TN_litvalue, 2);
            EXPECT_EQ(b->INS_opnd[0], CR1_TN);
            // The branch must follow the cror to bit 6, or it would test a bit of c0.
            EXPECT_EQ(b->INS_opnd[2]->TN_litvalue, 6);
        } else {
            // The cror's operands and the branch's field are not compared here, since some tests
            // replace them on purpose.
            EXPECT_EQ(cmp->CGINS_ins->INS_TN, cmp_res);
            EXPECT_EQ(b->INS_opnd[2]->TN_litvalue, 2);
        }
        return done;
    }
};

TEST_F(pin_cror, AllConditionsHold) { EXPECT_TRUE(pinned()); }

// TN_PARM together with a register makes f count as bound already, so it cannot be moved to c1.
TEST_F(pin_cror, ResultAlreadyBound) {
    f->TN_flags |= TN_PARM;
    f->TN_reg = 31;
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, FirstOperandIsC1) {
    cror->CGINS_ins->INS_opnd[0] = CR1_TN;
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, NoConditionFieldTemporaries) {
    Set_Control_Value(CTRL_reg, 0);
    EXPECT_FALSE(pinned());
}
// The last two arguments say live on entry and live on exit. A value that leaves the block in c1
// would be overwritten by the pinned cror.
TEST_F(pin_cror, C1LiveOnExit) {
    Build_GRB(Gen_TN(4, 0), CR1_TN->TN_reg, &bb, 0, 1);
    EXPECT_FALSE(pinned());
}
// The counterpart of the test above: only the exit flag blocks pinning.
TEST_F(pin_cror, C1LiveOnEntryOnlyDoesNotMatter) {
    Build_GRB(Gen_TN(4, 0), CR1_TN->TN_reg, &bb, 1, 0);
    EXPECT_TRUE(pinned());
}
TEST_F(pin_cror, NextIsNotABranch) {
    bc->CGINS_ins->INS_opcode = MOP_b;
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, BranchTestsAnotherField) {
    bc->CGINS_ins->INS_opnd[0] = cmp_res;
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, PreviousIsNotFcmpu) {
    cmp->CGINS_ins->INS_opcode = MOP_fcmpo;
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, CompareResultBound) {
    cmp_res->TN_flags |= TN_PARM;
    cmp_res->TN_reg = 30;
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, CompareResultIsNotTheCrorInput) {
    cror->CGINS_ins->INS_opnd[0] = Gen_TN(4, 0);
    EXPECT_FALSE(pinned());
}
// Moving the target from bit 2 to bit 6 needs a number to add to, which a string literal does not
// have.
TEST_F(pin_cror, TargetBitIsNotALiteral) {
    cror->CGINS_ins->INS_opnd[1] = Gen_String_Literal_TN("bit", 0);
    EXPECT_FALSE(pinned());
}
TEST_F(pin_cror, NoCrorInTheBlock) {
    PPC_Last_Cror = nullptr;
    EXPECT_FALSE(pinned());
}

// Register 28 is the pair that covers the single registers 26 and 27, so asking for either half
// must find it. For 26 the cell of a comes first but is live on entry only and is passed over.
// Register 25 overlaps nothing, and a null block gives nullptr.
TEST(find_exit_binding, FirstOverlappingLiveOutCell) {
    special::Scope s;
    BB bb{};
    TN *a = Gen_TN(4, 0), *b = Gen_TN(8, 0);
    Build_GRB(a, 26, &bb, 1, 0);       // r11 on entry only
    GRB *pair = Build_GRB(b, 28, &bb, 0, 1);  // the pair r11:r12 on exit
    EXPECT_EQ(Find_Exit_Binding(&bb, 27), pair);
    EXPECT_EQ(Find_Exit_Binding(&bb, 26), pair);
    EXPECT_EQ(Find_Exit_Binding(&bb, 25), nullptr);
    EXPECT_EQ(Find_Exit_Binding(nullptr, 26), nullptr);
}

// ---- per-unit state ----------------------------------------------------------------------------

TEST(any_int_tree, MadePerUnitAndForgottenWithItsMemory) {
    special::Scope s;
    Make_Any_Int_Sym();
    ASSERT_NE(Any_Int_Tree, nullptr);
    EXPECT_EQ(Any_Int_Tree->ND_op, TK_ID);
    const ST *sym = static_cast<const ST *>(Any_Int_Tree->ND_val);
    EXPECT_STREQ(sym->ST_name, ".any.int.");
    EXPECT_EQ(ST_Class(sym), CLASS_VAR);
    EXPECT_EQ(sym->ST_type, Be_Type_Tbl[BETYPE_I4]);
    // The tree lives in the unit's memory, so releasing that memory must also clear the global, or
    // the next unit would use a freed node.
    pu_release();
    EXPECT_EQ(Any_Int_Tree, nullptr);
}

// Expands the same row in two units and carries the counter across by hand. It starts at 40, so
// the first unit's label is 41 and the second goes on to 42. Equal numbers would define one label
// twice in a single assembly file.
TEST(local_labels, NeverReusedAcrossUnits) {
    const special::Case *tail = nullptr;
    for (const special::Case &c : special::Cases())
        if (std::string(c.name) == "cmp64_tail_c3") tail = &c;
    ASSERT_NE(tail, nullptr);
    int32_t saved = Local_Label_Counter;
    std::vector<int32_t> labels;
    int32_t counter = 40;
    for (int unit = 0; unit < 2; unit++) {
        special::Scope s;
        s.Setup(*tail);
        // Set after Setup, so that nothing done there can replace the carried value.
        Local_Label_Counter = counter;
        special::Last_Result = nullptr;
        INS *i = tail->build(s.env);
        Expand_CGINS(gen_insch(i, 1, 0));
        // Relies on this row ending with its label instruction, whose operand 0 is the label
        // number.
        labels.push_back(Expand_Tail->CGINS_ins->INS_opnd[0]->TN_litvalue);
        counter = Local_Label_Counter;
    }
    Local_Label_Counter = saved;
    EXPECT_EQ(labels, (std::vector<int32_t>{41, 42}));
}

// The instruction under test sits in the second block, behind a harmless 4-byte add in the first,
// so the check must follow BB_next. Both size and operator count: a 4-byte add and an 8-byte
// multiply leave scheduling on.
TEST(check_long_add_sched, EightByteAddOrSubtractTurnsSchedulingOff) {
    struct Row {
        int32_t opcode;
        int32_t size;
        int32_t sched;
    };
    intptr_t saved = Ctrl_Int(CTRL_sched);
    for (Row row : {Row{OP_UADD, 8, 0}, Row{OP_ISUB, 8, 0}, Row{OP_IADD, 4, 1}, Row{OP_IMPY, 8, 1}}) {
        special::Scope s;
        // Each row starts with scheduling on, since an earlier row may have turned it off.
        Set_Control_Value(CTRL_sched, 1);
        BB first{}, second{};
        first.BB_next = &second;
        TN *r = Gen_TN(row.size, 0);
        INS *plain = Make_INS(nullptr, OP_IADD, Gen_TN(4, 0), 4, 1, 0, 2, Gen_TN(4, 0), Gen_TN(4, 0));
        INS *i = Make_INS(nullptr, row.opcode, r, row.size, 1, 0, 2, Gen_TN(row.size, 0), Gen_TN(row.size, 0));
        first.BB_firstINSCH = first.BB_lastINSCH = gen_insch(plain, 1, 0);
        second.BB_firstINSCH = second.BB_lastINSCH = gen_insch(i, 2, 0);
        Check_Long_Add_Sched(&first);
        EXPECT_EQ(Ctrl_Int(CTRL_sched), row.sched) << Op_Name(row.opcode) << " " << row.size;
    }
    Set_Control_Value(CTRL_sched, saved);
}

TEST(rclass_pic_regs, BlockSetupMarksR11AndR12WhilePicRegistersAreNeeded) {
    special::Scope s;
    BB bb{};
    Init_Reg_Usage();
    CGP_BB_Setup(&bb, 1);
    // The setup without the PIC flag comes first and must mark neither register, so the marks seen
    // later come from the flag.
    EXPECT_EQ(Reg_Used[26] + Reg_Used[27], 0);
    PIC_Regs_Needed = 1;
    CGP_BB_Setup(&bb, 1);
    // Cleared before the first check, so the flag does not leak into later tests.
    PIC_Regs_Needed = 0;
    int32_t marked = 0;
    // Counts the marks over the whole table, so that a third register marked by mistake is noticed
    // too.
    for (int32_t r = 0; r < REG_USED_COUNT; r++) marked += Reg_Used[r] != 0;
    EXPECT_EQ(marked, 2);
    EXPECT_NE(Reg_Used[26], 0);  // r11
    EXPECT_NE(Reg_Used[27], 0);  // r12
    Init_Reg_Usage();
}

// A null TN answers 0, which is also the number of c0, so a caller cannot tell the two apart by
// the result.
TEST(cr_field_queries, HardwareNumbersOfBoundFields) {
    special::Scope s;
    s.Setup(special::Cases()[0]);
    EXPECT_EQ(CR_Field_Of_TN(s.env.c6), 6);
    EXPECT_EQ(CR_Field_Of_TN(s.env.c3), 3);
    EXPECT_EQ(CR_Field_Of_TN(s.env.c), 0);
    EXPECT_EQ(CR_Field_Of_TN(nullptr), 0);
    CGINS *cmp = Gen_CGINS(MOP_cmpl, nullptr, s.env.c6, 4, 0, 2, s.env.x, s.env.y);
    EXPECT_EQ(Compare_Result_Reg_Word(cmp), 6);
    cmp->CGINS_ins->INS_TN = s.env.c;
    EXPECT_EQ(Compare_Result_Reg_Word(cmp), 0);
    // The result is the same field that gave 6 for the compare, but the opcode is no compare, so
    // the answer is 0. Operand 0 is read whatever the opcode is.
    CGINS *other = Gen_CGINS(MOP_a, nullptr, s.env.c6, 4, 0, 2, s.env.c3, s.env.y);
    EXPECT_EQ(Compare_Result_Reg_Word(other), 0);
    EXPECT_EQ(CGINS_Opnd0_Hw_Reg(other), 3);
    EXPECT_EQ(TN_Reg_Class_Word(s.env.p), Pair_Class_Word);
    EXPECT_EQ(TN_Reg_Class_Word(s.env.f), Fpr_Class_Word);
    EXPECT_EQ(TN_Reg_Class_Word(s.env.x), Gpr_Class_Word);
}

}  // namespace
