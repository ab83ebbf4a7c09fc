// Instruction and operand text: a table of exact texts over the dialects, half flags, number
// forms and the trace forms, the counting of emitted instructions, the trace printers, the
// register lookup, and the output lines judged by GNU as.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/flags.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/support/ppc_oracle/objects.h"
#include "tests/support/test_support.h"
#include "tests/codegen/test_reg_assign.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// Resets the shared globals both before and after each test, so neither leftovers from an earlier
// test nor a failed one can change the printed text. The unit scope starts TN numbers at 10, which
// is why the expected texts name TN10, TN11 and so on.
struct cgins_text : ::testing::Test {
    UnitScope unit{10};
    // Read during construction, before SetUp overwrites the mask, so TearDown can put back the
    // value the process had.
    uint32_t saved_model = Cur_Model_Mask;
    void SetUp() override {
        CGINS_Reset();
        Emit_Counts_Reset();
        Configure_Reset();
        // Set after Configure_Reset so that these two values stand whatever the reset writes.
        Object_Format = OFORM_QXV;
        Cur_Model_Mask = 0x200;
    }
    void TearDown() override {
        Cur_Model_Mask = saved_model;
        Configure_Reset();
        // Single tests switch these two on. Clearing them here covers a test that ends early.
        Fakedata_Flag = 0;
        Spill_Code_Trace = 0;
        CGINS_Reset();
        Emit_Counts_Reset();
    }
};

// Takes the next TN number of the current unit. Literals take none, so in the expected texts a
// result is numbered right after the register operands: one operand TN10 gives the result TN11.
TN *reg_tn() { return Gen_TN(4, 0); }
TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
TN *sym(const char *text) { return Gen_String_Literal_TN(text, 0); }

// An instruction with registers bound by row (0: none) for the result and operands 0..3.
CGINS *make(int32_t opcode, std::vector<TN *> opnds, std::vector<int16_t> regs = {}, uint32_t flags = 0) {
    CGINS *c = nullptr;
    // Slots past the given operands stay null. At most four operands fit, while the count handed
    // to Gen_CGINS is the full size of the list, so callers must not pass more.
    TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i];
    c = Gen_CGINS(opcode, nullptr, nullptr, 4, 0, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
    // Entry 0 of the row goes to the result and entry i to operand i-1. A short or empty row
    // leaves the remaining registers as Gen_CGINS set them.
    if (!regs.empty()) c->CGINS_res_reg = regs[0];
    for (size_t i = 1; i < regs.size() && i <= 4; i++) c->CGINS_opnd_reg[i - 1] = regs[i];
    c->CGINS_flags = flags;
    return c;
}

// These are register table rows, not machine register numbers: row 1 prints as 3, row 85 as 1, and
// condition row 30 as 0. Row 9 stands for the pair that a trace shows as r3:2.
constexpr int16_t R0 = 84, R3 = 1, R4 = 2, SP = 85, C0 = 30, PAIR_R3 = 9;
// Half flags have one bit per operand. Operand 0 uses bit 16 for high and bit 21 for low, so
// operand 1 uses bits 17 and 22.
constexpr uint32_t HIGH1 = 1u << 17, LOW1 = 1u << 22;

struct TextCase {
    // Names the row in a failure message.
    const char *what;
    int32_t oform;
    // A function rather than a finished instruction, because the instruction must be made inside
    // the row's own fresh unit for its TN numbers to start at 10.
    std::function<CGINS *()> build;
    // In these rows mode 2 prints registers, mode 1 prints TN numbers, and mode 3 prints TN
    // numbers with the bound register in double angle brackets.
    int32_t mode;
    const char *text;
};

}  // namespace

TEST_F(cgins_text, TextTable) {
    // The half rows belong together. For 0x12348000 the addi low half is signed, -32768, so addis
    // must carry: 0x12350000 - 0x8000 gives the value back. The xoris and ori halves are unsigned,
    // so 0x1234 and 0x8000 combine without a carry. The trace form shows the bare half: 0x1234ffff
    // gives 0x1234, where a carry would give 0x1235.
    const TextCase cases[] = {
        {"addis of a symbol's high half", OFORM_QXV,
         [] { return make(MOP_addis, {reg_tn(), sym("x")}, {R3, R0}, HIGH1); }, 2, "addis\t3,0,ha(x)"},
        {"addis under eabi", OFORM_EABI,
         [] { return make(MOP_addis, {reg_tn(), sym("x")}, {R3, R0}, HIGH1); }, 2, "addis\t3,0,x@ha"},
        {"addi of a symbol's low half", OFORM_QXV,
         [] { return make(MOP_addi, {reg_tn(), sym("x")}, {R3, R4}, LOW1); }, 2, "addi\t3,4,lo(x)"},
        {"addi low half under eabi", OFORM_EABI,
         [] { return make(MOP_addi, {reg_tn(), sym("x")}, {R3, R4}, LOW1); }, 2, "addi\t3,4,x@l"},
        {"high half carries bit 15", OFORM_QXV,
         [] { return make(MOP_addis, {reg_tn(), num(0x12348000)}, {R3, R0}, HIGH1); }, 2, "addis\t3,0,0x1235"},
        {"xoris takes the plain high half", OFORM_QXV,
         [] { return make(MOP_xoriu, {reg_tn(), num(0x12348000)}, {R3, R4}, HIGH1); }, 2, "xoris\t3,4,0x1234"},
        {"ori low half is unsigned", OFORM_QXV,
         [] { return make(MOP_oril, {reg_tn(), num(0x12348000)}, {R3, R4}, LOW1); }, 2, "ori\t3,4,0x8000"},
        {"addi low half is signed", OFORM_QXV,
         [] { return make(MOP_addi, {reg_tn(), num(0x12348000)}, {R3, R4}, LOW1); }, 2, "addi\t3,4,-32768"},
        {"trace has no carry and no sign extension", OFORM_QXV,
         [] { return make(MOP_addi, {reg_tn(), num(0x1234ffff)}, {R3, R4}, HIGH1); }, 1, "addi\tTN11,TN10,0x1234"},
        {"negative numbers in decimal", OFORM_QXV,
         [] { return make(MOP_addi, {reg_tn(), num(-8)}, {R3, R4}); }, 2, "addi\t3,4,-8"},
        {"decimal under format 2", OFORM_WINNT,
         [] { return make(MOP_addi, {reg_tn(), num(16)}, {R3, R4}); }, 2, "addi\tr3,r4,16"},
        {"decimal under format 6", OFORM_WINCE,
         [] { return make(MOP_addi, {reg_tn(), num(16)}, {R3, R4}); }, 2, "addi\tr3,r4,16"},
        {"format 6 high half", OFORM_WINCE,
         [] { return make(MOP_addis, {reg_tn(), sym("x")}, {R3, R0}, HIGH1); }, 2, "addis\tr3,r0,[hia]x"},
        {"format 6 low half of a small-data name", OFORM_WINCE,
         [] { return make(MOP_addi, {reg_tn(), sym("sdata__v")}, {R3, R4}, LOW1); }, 2, "addi\tr3,r4,[lo]v"},
        {"lwz", OFORM_QXV, [] { return make(MOP_l, {reg_tn(), num(16)}, {R3, R4}); }, 2, "lwz\t3,0x10(4)"},
        {"stw", OFORM_QXV, [] { return make(MOP_st, {reg_tn(), reg_tn(), num(-8)}, {0, R3, SP}); }, 2,
         "stw\t3,-8(1)"},
        {"bc", OFORM_QXV, [] { return make(MOP_bc, {reg_tn(), num(12), num(2), sym("L..7")}, {0, C0}); }, 2,
         "bc\t0xc,0x2,L..7"},
        {"bclr", OFORM_QXV, [] { return make(MOP_bclr, {reg_tn(), num(20), num(0)}); }, 2, "bclr\t0x14,0x0"},
        {"cmp", OFORM_QXV, [] { return make(MOP_cmp, {reg_tn(), reg_tn()}, {C0, R3, R4}); }, 2,
         "cmp\t0,0x0,3,4"},
        {"trace with registers and the low flag", OFORM_QXV,
         [] { return make(MOP_addi, {reg_tn(), num(1)}, {R4, R3}, 1u << 21); }, 3,
         "addi\tTN11<<r4>>,TN10L<<r3>>,0x1"},
        {"trace of a pair", OFORM_QXV,
         [] { return make(MOP_oril, {reg_tn(), num(0)}, {PAIR_R3, R3}); }, 3, "ori\tTN11<<r3:2>>,TN10<<r3>>,0x0"},
        {"trace of a bound parameter TN", OFORM_QXV,
         [] {
             // No register row is passed to make, so the r4 in the expected text can come only
             // from the TN itself. The result has no register and prints as a bare TN11.
             TN *p = reg_tn();
             p->TN_flags |= TN_PARM;
             p->TN_reg = R4;
             return make(MOP_oril, {p, num(0)});
         },
         3, "ori\tTN11,TN10<<r4>>,0x0"},
        {"dummy result", OFORM_QXV,
         [] {
             // Gen_CGINS creates the result TN, so the dummy flag can be set only once the
             // instruction exists. The flag puts the $ before TN12 and adds the trailing arrow.
             CGINS *c = make(MOP_cmp, {reg_tn(), reg_tn()});
             c->CGINS_ins->INS_TN->TN_flags |= TN_DUMMY;
             return c;
         },
         1, "cmp\t$TN12,0x0,TN10,TN11\t--> $TN12"},
        {"numeric branch target", OFORM_QXV, [] { return make(MOP_b, {num(5)}); }, 1, "b\t<tmp_label_5>"},
        {"numeric bc target", OFORM_QXV, [] { return make(MOP_bc, {reg_tn(), num(4), num(2), num(9)}); }, 1,
         "bc\t0x4,0x2,<tmp_label_9>"},
        {"IR instruction without a row", OFORM_QXV, [] { return make(OP_IMOD, {reg_tn(), num(3)}); }, 1,
         "OP_IMOD \tTN11 <= [TN10,0x3]"},
        {"xml offset comment", OFORM_XML, [] { return make(MOP_addi, {reg_tn(), num(1)}, {R3, R4}); }, 2,
         "addi\t3,4,0x1\t<!-- 0 -->"},
    };
    for (const TextCase &c : cases) {
        Object_Format = c.oform;
        // Both prefix globals are rewritten for each row, so the prefix of a WINCE row does not
        // carry over into the next. The length 7 is that of "sdata__" and must change along with
        // it.
        Sdata_Prefix = c.oform == OFORM_WINCE ? "sdata__" : nullptr;
        Sdata_Prefix_Len = Sdata_Prefix ? 7 : 0;
        // Must be in place before build runs: it restarts TN numbering at 10, so a row's text does
        // not depend on the rows before it.
        UnitScope fresh(10);
        Emit_Counts_Reset();
        // A mismatch does not stop the loop, so one run reports each row that differs.
        EXPECT_EQ(std::string(sPrint_CGINS(c.build(), c.mode)), c.text) << c.what;
    }
}

TEST_F(cgins_text, LongSymbolPrintsWhole) {
    std::string name(3000, 'n');
    // The suffix makes a cut visible: the name is 3004 characters long, and a text that lost its
    // tail would lack "_end".
    name += "_end";
    CGINS *c = make(MOP_bl, {sym(name.c_str())});
    EXPECT_EQ(std::string(sPrint_CGINS(c, 2)), "bl\t" + name);
    EXPECT_EQ(std::string(Sprint_Operand(1, c, 0)), name);
}

TEST_F(cgins_text, SixOperandsGiveMessage1017AndNoText) {
    // The make helper stops at four operands, so the six-operand instruction is built directly and
    // then wrapped by Gen_CGINS_Copy.
    INS *ins = Gen_INS(6);
    ins->INS_opcode = OP_IMOD;  // no row: the operand list form
    for (int i = 0; i < 6; i++) ins->INS_opnd[i] = reg_tn();
    CGINS *c = Gen_CGINS_Copy(ins);
    // Starts non-empty so that the later check for "" proves the call returned and its result was
    // assigned.
    std::string text = "x";
    auto r = mdtest::run_stopping([&] { text = sPrint_CGINS(c, 1); });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(text, "");
    EXPECT_NE(r.err.find("Unimplemented function: Too many operands in sPrint_CGINS"), std::string::npos) << r.err;
}

TEST_F(cgins_text, FakedataWritesNothing) {
    Object_Format = OFORM_XML;
    Fakedata_Flag = 1;
    // The same instruction under the same format prints text and an offset comment in the table
    // above. With the flag set, both must vanish.
    EXPECT_EQ(std::string(sPrint_CGINS(make(MOP_addi, {reg_tn(), num(1)}, {R3, R4}), 2)), "");
}

TEST_F(cgins_text, SpillRemarks) {
    Spill_Code_Trace = 1;
    // All three instructions carry the same flag, bit 28. The opcode picks the word: a store is a
    // spill, a load a restore, and the addi a recompute.
    CGINS *st = make(MOP_st, {reg_tn(), reg_tn(), num(8)}, {0, R3, SP}, 1u << 28);
    CGINS *ld = make(MOP_l, {reg_tn(), num(8)}, {R3, SP}, 1u << 28);
    CGINS *ad = make(MOP_addi, {reg_tn(), num(8)}, {R3, SP}, 1u << 28);
    EXPECT_EQ(std::string(sPrint_CGINS(st, 2)), "stw\t3,0x8(1)\t# spill");
    EXPECT_EQ(std::string(sPrint_CGINS(ld, 2)), "lwz\t3,0x8(1)\t# restore");
    EXPECT_EQ(std::string(sPrint_CGINS(ad, 2)), "addi\t3,1,0x8\t# recompute");
    // The same instruction printed again loses its remark, so the switch is read at print time,
    // not when the instruction is made.
    Spill_Code_Trace = 0;
    EXPECT_EQ(std::string(sPrint_CGINS(st, 2)), "stw\t3,0x8(1)");
}

TEST_F(cgins_text, CountsOnlyRealInstructionsOutsideMode0) {
    const int32_t not_real[] = {OP_NOOP_START, OP_NOOP_STOP, OP_NOOP_INITCALL, OP_NOOP_COPY, OP_ADDR_UPDATE,
                                OP_PRAGMA, MOP_scope, MOP_label, MOP_gdiv_trap_call, MOP_lineno};
    for (int32_t op : not_real) {
        CGINS *c = make(op, {});
        EXPECT_EQ(CGINS_Is_Real_Insn(c), 0) << Op_Name(op);
        // Printed in mode 2, which does count real instructions, so the zero below comes from the
        // opcodes and not from the mode.
        sPrint_CGINS(c, 2);
    }
    EXPECT_EQ(Emitted_Insts, 0);
    CGINS *a = make(MOP_a, {reg_tn(), reg_tn()}, {R3, R3, R4});
    EXPECT_EQ(CGINS_Is_Real_Insn(a), 1);
    // Mode 0 leaves the count at 0. The three prints after it, in modes 2, 1 and 3, add one each
    // although the instruction is the same, so the count follows prints, not distinct
    // instructions.
    sPrint_CGINS(a, 0);
    EXPECT_EQ(Emitted_Insts, 0);
    sPrint_CGINS(a, 2);
    sPrint_CGINS(a, 1);
    sPrint_CGINS(a, 3);
    EXPECT_EQ(Emitted_Insts, 3);
}

TEST_F(cgins_text, TracePrinters) {
    // Bit 26 produces the S in the first column of the block listing. The sequence number follows,
    // right-aligned in five columns, so 12 prints as "S   12" and an unflagged 3 gets a blank in
    // place of the S.
    CGINS *a = make(MOP_a, {reg_tn(), reg_tn()}, {R3, R3, R4}, 1u << 26);
    a->CGINS_seq = 12;
    CGINS *b = make(MOP_a, {reg_tn(), reg_tn()}, {R3, R3, R4});
    b->CGINS_seq = 3;
    BB bb{};
    bb.BB_num = -1;
    // With a null position the instruction goes to the end of the block, so the listing shows a
    // before b, whatever their sequence numbers.
    Insert_CGINS(&bb, a, nullptr, 0);
    Insert_CGINS(&bb, b, nullptr, 0);
    TraceCapture t;
    Print_BB_CGINS(&bb, 1, 2, 0);
    // Mode 1 prints TN numbers. The first instruction took TN10 to TN12, so this one has operands
    // TN13 and TN14 and result TN15.
    Print_CGINS(b, 1, 0);
    EXPECT_EQ(t.text(), "BB:-1:\nS   12  <cg>\taddc\t3,3,4\n     3  <cg>\taddc\t3,3,4\n<cg>\taddc\tTN15,TN13,TN14\n");
}

TEST_F(cgins_text, RegisterLookupAndCaseCompare) {
    // The lookup returns a table row, the same 1 that R3 holds above, not the machine register
    // number.
    EXPECT_EQ(find_reg_named("r3"), 1);
    EXPECT_EQ(find_reg_named("rtoc"), 86);
    mdtest::ShowInternalText show;
    auto r = mdtest::run_stopping([] { find_reg_named("r99"); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("find_reg_named: no reg named \"r99\" found"), std::string::npos) << r.err;
    EXPECT_EQ(Str_Case_Cmp("ABC", "abd"), -1);
    EXPECT_EQ(Str_Case_Cmp("abd", "ABC"), 1);
    EXPECT_EQ(Str_Case_Cmp("MiXeD", "mixed"), 0);
    // When one text is a prefix of the other, the shorter sorts first.
    EXPECT_EQ(Str_Case_Cmp("ab", "abc"), -1);
}

// Every output line of the default and eabi dialects assembles to the instruction it names.
TEST_F(cgins_text, OutputLinesAssembleWithGnuAs) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    std::vector<std::function<CGINS *()>> builds = {
        [] { return make(MOP_addis, {reg_tn(), sym("x")}, {R3, R0}, HIGH1); },
        [] { return make(MOP_addi, {reg_tn(), sym("x")}, {R3, R4}, LOW1); },
        [] { return make(MOP_addis, {reg_tn(), num(0x12348000)}, {R3, R0}, HIGH1); },
        [] { return make(MOP_xoriu, {reg_tn(), num(0x12348000)}, {R3, R4}, HIGH1); },
        [] { return make(MOP_oril, {reg_tn(), num(0x12348000)}, {R3, R4}, LOW1); },
        [] { return make(MOP_addi, {reg_tn(), num(0x12348000)}, {R3, R4}, LOW1); },
        [] { return make(MOP_addi, {reg_tn(), num(-8)}, {R3, R4}); },
        [] { return make(MOP_l, {reg_tn(), num(16)}, {R3, R4}); },
        [] { return make(MOP_st, {reg_tn(), reg_tn(), num(-8)}, {0, R3, SP}); },
        [] { return make(MOP_bc, {reg_tn(), num(12), num(2), sym("L..7")}, {0, C0}); },
        [] { return make(MOP_bclr, {reg_tn(), num(20), num(0)}); },
        [] { return make(MOP_cmp, {reg_tn(), reg_tn()}, {C0, R3, R4}); },
    };
    // The label gives the bc line a target within the source, and x is declared external for the
    // symbol halves.
    std::string source = "\t.extern x\nL..7:\n";
    for (auto &b : builds) source += std::string("\t") + sPrint_CGINS(b(), 2) + "\n";
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("text.s"), source);
    // The default dialect writes forms such as ha(x), so the text goes through gas-compat first,
    // and its output is what the assembler gets.
    vxtest::RunResult t = vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("text.s")});
    // Stops the test here, since without a successful conversion there is no text worth
    // assembling.
    ASSERT_EQ(t.status, 0) << t.err << source;
    ppc_oracle::SECTIONS sections;
    std::string error;
    EXPECT_TRUE(ppc_oracle::Assemble(t.out, &sections, &error)) << error << "\n" << t.out;
    // The eabi forms are GNU as's own.
    Object_Format = OFORM_EABI;
    // Relies on the first two builders being the symbol's high and low halves, the lines whose
    // text differs between the dialects. Keep them first when adding to the list.
    std::string eabi = "\t" + std::string(sPrint_CGINS(builds[0](), 2)) + "\n\t" + sPrint_CGINS(builds[1](), 2) + "\n";
    EXPECT_TRUE(ppc_oracle::Assemble(eabi, &sections, &error)) << error << "\n" << eabi;
}

TEST_F(cgins_text, IrBlockAndRegisterDumps) {
    BB bb{};
    bb.BB_num = -1;
    TN *a = reg_tn(), *b = reg_tn();
    INS *ir = Make_INS(nullptr, OP_IMOD, nullptr, 4, 1, 0, 2, a, b);
    // The block holds only the IR chain, no CGINS list. Passing 0 as the second argument of
    // Print_BB_CGINS selects this chain, where the trace test passes 1 for the other.
    bb.BB_firstINSCH = gen_insch(ir, 1, 0);
    CGINS *c = make(MOP_a, {a, b}, {R3, R4, R0});
    TraceCapture t;
    Print_BB_CGINS(&bb, 0, 2, 0);
    Print_CGINS_With_Regs(c, 0);
    std::string text = t.text();
    // Cuts the capture at the first register entry, so the block dump before it is compared
    // exactly. Register entries print as row and name, so row 1 appears as {1,r3}.
    EXPECT_EQ(text.substr(0, text.find("{1,r3}")), "BB:-1:\n<cg>\tOP_IMOD \t <= [TN10,TN11]\n");
    // The result register, the instruction in IR form, then each operand register.
    EXPECT_NE(text.find("{1,r3}"), std::string::npos) << text;
    EXPECT_NE(text.find("{2,r4}{84,r0}\n"), std::string::npos) << text;
}

TEST_F(cgins_text, TestRegisterAssignment) {
    TN *a = reg_tn(), *b = reg_tn(), *bound = reg_tn();
    bound->TN_flags |= TN_PARM;
    // Bound to the stack pointer beforehand. The assignment must keep it, which shows as the base
    // 1 in the lwz line.
    bound->TN_reg = SP;
    BB bb{};
    CGINS *add = make(MOP_a, {a, b});
    // Uses the result of the add as its operand, so the same TN must print as the same register,
    // 5, in both lines.
    CGINS *addi = make(MOP_ai, {add->CGINS_ins->INS_TN, num(-4)});
    CGINS *ld = make(MOP_l, {bound, num(8)});
    CGINS *pair = make(MOP_gprcombine, {a, addi->CGINS_ins->INS_TN});
    TN *q = pair->CGINS_ins->INS_TN;
    // On a pair operand the half flags choose a register: bit 16 gives the first, 9, and bit 21
    // the second, 10.
    CGINS *hi = make(MOP_oril, {q, num(0)}, {}, 1u << 16);
    CGINS *lo = make(MOP_oril, {q, num(0)}, {}, 1u << 21);
    // Registers are handed out along this order, so moving an instruction changes the expected
    // numbers. The pair takes 9 and 10 and leaves 8 free, the next result fills 8, and the last
    // one gets 11.
    for (CGINS *c : {add, addi, ld, pair, hi, lo}) Insert_CGINS(&bb, c, nullptr, 0);
    Test_Assign_Registers(bb.BB_firstCG);
    std::string text;
    for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) text += std::string(sPrint_CGINS(c, 2)) + "\n";
    // Distinct registers per TN, the bound one kept, the pair's halves in byte order.
    EXPECT_EQ(text, "addc\t5,3,4\naddic\t6,5,-4\nlwz\t7,0x8(1)\ngprcombine\t9,3,6\nori\t8,9,0x0\nori\t11,10,0x0\n");
}
