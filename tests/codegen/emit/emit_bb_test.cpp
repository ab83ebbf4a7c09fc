// Block emission on hand-made blocks: conditional branches near and beyond the reach of bc, local
// numeric labels, block labels and their comments, the epilogue's order, assembly-text calls,
// the switch-offset split, the PIC base sequence, the entry lines of each dialect and the
// instruction rewrites of emission (the POWER divide, "__VFE_" stores, trap descriptors, the
// TOC no-op after calls, line-marker comments) and the loop twisting of switch 44. The output goes
// to a temporary file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "debuginfo/hooks.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

constexpr int16_t R0 = 84, R3 = 1, R4 = 2, R11 = 26, R31 = 35, SP = 85, C0 = 30, LR = 89;

TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
TN *sym(const char *text) { return Gen_String_Literal_TN(text, 0); }

// An instruction with registers by row (0: none) for the result and operands 0..3.
CGINS *make(int32_t opcode, std::vector<TN *> opnds, std::vector<int16_t> regs = {}, uint32_t flags = 0) {
    TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i] ? opnds[i] : Gen_TN(4, 0);
    CGINS *c = Gen_CGINS(opcode, nullptr, nullptr, 4, 0, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
    if (!regs.empty()) c->CGINS_res_reg = regs[0];
    for (size_t i = 1; i < regs.size() && i <= 4; i++) c->CGINS_opnd_reg[i - 1] = regs[i];
    c->CGINS_flags = flags;
    return c;
}

BB *block(int32_t num, std::vector<CGINS *> list = {}) {
    BB *bb = Alloc_BB();
    bb->BB_num = bb->BB_id = num;
    for (CGINS *cg : list) Insert_CGINS(bb, cg, nullptr, 0);
    return bb;
}

CGINS *bc(int32_t bo, TN *target) { return make(MOP_bc, {nullptr, num(bo), num(2), target}, {0, C0}); }

struct block_emit : ::testing::Test {
    InProcess ip;
    irtest::UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    void SetUp() override {
        Install_Null_Hooks();
        Configure_Reset();
        Object_Format = OFORM_QXV;
        Cur_Model_Mask = 0x200;
        Asm_Out_File = tmpfile();
        Cur_PU_Name = "f";
    }
    void TearDown() override {
        fclose(Asm_Out_File);
        Asm_Out_File = nullptr;
        Cur_Model_Mask = saved_model;
        BB_Offsets = nullptr;
        Long_Branch_Mode = 0;
        Long_Branch_CGINS = nullptr;
        Epilogue_Out_BB = Frame_Pop_BB = Return_List_BB = Restore_FP_BB = nullptr;
    }
    std::string text() {
        std::string s = irtest::read_back(Asm_Out_File);
        rewind(Asm_Out_File);
        if (ftruncate(fileno(Asm_Out_File), 0) != 0) ADD_FAILURE();
        return s;
    }
};

}  // namespace

namespace {

// Blocks 0, 1 and 2 in this order; block 0 branches by bc to block 2 (true) or falls into 1.
struct LogifChain {
    BB *b0 = block(0), *b1 = block(1), *far = block(2);
    CGINS *br;
    LogifChain(int32_t bo, const char *target) : br(bc(bo, sym(target))) {
        b0->BB_next = b1;
        b1->BB_next = far;
        BB_Count = 3;
        b0->BB_ending_type = BB_LOGIF;
        BB_branch(b0, 0) = far;
        BB_branch(b0, 1) = b1;
        Insert_CGINS(b0, br, nullptr, 0);
    }
};

}  // namespace

// Blocks 0 (the branch) and 1 follow each other; the target sits `distance` bytes after the end
// of block 0 (negative: before its start, for a backward branch).
TEST_F(block_emit, ConditionalBranchReach) {
    struct Row {
        int32_t distance;
        int32_t long_mode;
        int32_t out_of_range;
    };
    // One row per line.
    const Row rows[] = {
        {32765, 1, 0}, {32766, 1, 1}, {40000, 1, 1}, {-32765, 1, 0}, {-32766, 1, 1}, {40000, 0, 0},
    };
    for (const Row &r : rows) {
        LogifChain c(12, "L..2");
        BB *b0 = c.b0;
        int32_t offsets[4] = {0, 100, 100 + r.distance, 200 + r.distance};
        if (r.distance < 0) {
            // The target first: it starts -distance bytes before block 0's end.
            offsets[2] = 0;
            offsets[0] = 0;
            offsets[1] = -r.distance;
        }
        BB_Offsets = offsets;
        Long_Branch_Mode = r.long_mode;
        Long_Branch_CGINS = make(MOP_b, {sym("L..0")});
        EXPECT_EQ(Branch_Out_Of_Range(b0), r.out_of_range) << r.distance;
        int32_t before = Long_Branch_Count;
        Emit_BB(b0);
        std::string want = r.out_of_range ? "\tbc\t0x4,0x2,L..LB." + std::to_string(before + 1) + "\n\tb\tL..2\nL..LB." +
                                                std::to_string(before + 1) + ":\n"
                                          : "\tbc\t0xc,0x2,L..2\n";
        EXPECT_EQ(text(), want) << r.distance;
    }
}

// The false target is taken when the branch names it; a block that is not a LOGIF never counts.
// (The final branch here has BO 4: inverted, 12.)
TEST_F(block_emit, BranchTargetByLabelText) {
    LogifChain c(4, "L..1");
    BB *b0 = c.b0;
    CGINS *br = c.br;
    int32_t offsets[4] = {0, 8, 40000, 40004};
    BB_Offsets = offsets;
    Long_Branch_Mode = 1;
    EXPECT_EQ(Branch_Out_Of_Range(b0), 0);  // L..1 starts where block 0 ends
    br->CGINS_ins->INS_opnd[3] = sym("L..2");
    EXPECT_EQ(Branch_Out_Of_Range(b0), 1);
    // Only the final branch takes the long form.
    Long_Branch_CGINS = make(MOP_b, {sym("L..0")});
    Insert_CGINS(b0, bc(12, sym("L..2")), br, 1);
    int32_t n = Long_Branch_Count + 1;
    Emit_BB(b0);
    EXPECT_EQ(text(), "\tbc\t0xc,0x2,L..2\n\tbc\t0xc,0x2,L..LB." + std::to_string(n) + "\n\tb\tL..2\nL..LB." +
                          std::to_string(n) + ":\n");
    b0->BB_ending_type = BB_GOTO;
    EXPECT_EQ(Branch_Out_Of_Range(b0), 0);
}

// Local numeric labels: the branch and its target both use "CL.t.n".
TEST_F(block_emit, NumericLabels) {
    BB *bb = block(4, {bc(12, num(7)), make(MOP_b, {num(7)}), make(MOP_label, {num(7)})});
    bb->BB_next = block(5);
    Emit_BB(bb);
    EXPECT_EQ(text(), "\tbc\t0xc,0x2,CL.t.7\n\tb\tCL.t.7\nCL.t.7:\n");
}

TEST_F(block_emit, BlockLabelsAndComment) {
    ST label{};
    int32_t number = 12;
    label.ST_name = reinterpret_cast<char *>(&number);
    label.ST_moreflags = CLASS_LABEL;
    BB *bb = block(3);
    bb->BB_next = block(4);
    bb->BB_flag |= BBF_BRANCH_TARGET;
    bb->BB_ending_type = BB_LOGIF;
    bb->BB_label = &label;
    Label_Base = 10;
    Emit_BB(bb);
    EXPECT_EQ(text(), "L..13:\n");
    label.ST_flags |= 1u << 7;
    Emit_BB(bb);
    EXPECT_EQ(text(), "Lb..12:\nL..13:\n");
    Emit_Label_Comments = 1;
    char user[] = "again";
    label.STL_uname = user;
    Emit_BB(bb);
    EXPECT_EQ(text(), "Lb..12:\t# LABEL: again\nL..13:\t# f:BB3 Lagain NL:0 (LOGIF)\n");
    label.STL_uname = nullptr;
    bb->BB_flag &= ~BBF_BRANCH_TARGET;
    bb->BB_nest = 2;
    Emit_BB(bb);
    EXPECT_EQ(text(), "Lb..12:\nL..13:\t# f:BB3 L12 NL:2 (LOGIF)\n");
    Emit_Label_Comments = 0;
    Label_Base = 0;
    // Profiling's global block labels: not for entry blocks.
    Profile_Block_Labels = 1;
    label.ST_flags = 0;
    Emit_BB(bb);
    EXPECT_EQ(text(), ".BB3_0_0_f:\n\t.globl\t.BB3_0_0_f\n");
    bb->BB_flag |= BBF_ENTRY;
    Emit_Block_Labels(bb);
    EXPECT_EQ(text(), "");
    Profile_Block_Labels = 0;
}

namespace {

// The frame lists of a frame popped through r11: the pop, the ordinary restore list (with the
// link register) and the return.
struct FrameLists {
    BB *pop = block(-1), *restore = &Epilogue_BB, *ret = block(-1), *out = block(-1);
    FrameLists() {
        Epilogue_BB.BB_firstCG = Epilogue_BB.BB_lastCG = nullptr;
        R0_TN = Gen_TN(4, 0);
        R0_TN->TN_flags |= TN_PARM;
        R0_TN->TN_reg = R0;
        Insert_CGINS(pop, make(MOP_l, {nullptr, num(0)}, {R11, SP}), nullptr, 0);
        Insert_CGINS(pop, make(MOP_oril, {nullptr, num(0)}, {SP, R11}), nullptr, 0);
        Insert_CGINS(restore, make(MOP_l, {nullptr, num(4)}, {R0, R11}), nullptr, 0);
        Insert_CGINS(restore, make(MOP_mtlr, {nullptr}, {LR, R0}), nullptr, 0);
        Insert_CGINS(restore, make(MOP_l, {nullptr, num(-4)}, {R31, R11}), nullptr, 0);
        Insert_CGINS(ret, make(MOP_blr, {nullptr, num(0x14), num(0)}, {0, LR}), nullptr, 0);
        Frame_Pop_BB = pop;
        Return_List_BB = ret;
        Epilogue_Out_BB = out;
    }
    ~FrameLists() {
        Epilogue_BB.BB_firstCG = Epilogue_BB.BB_lastCG = nullptr;
        R0_TN = nullptr;
    }
};

}  // namespace

// The restores read the slots before sp moves up; the PE formats keep the lists' order.
TEST_F(block_emit, EpilogueOrder) {
    struct Row {
        int32_t oform;
        int32_t leaf;
        const char *text;
    };
    // One row per line.
    const Row rows[] = {
        {OFORM_QXV, 1, "\tlwz\t11,0x0(1)\n\tlwz\t0,0x4(11)\n\tmtlr\t0\n\tlwz\t31,-4(11)\n\tori\t1,11,0x0\n\tbclr\t0x14,0x0\n"},
        {OFORM_WINCE, 1, "\tlwz\tr11,0(sp)\n\tori\tsp,r11,0\n\tlwz\tr0,4(r11)\n\tmtlr\tr0\n\tlwz\tr31,-4(r11)\n\tbclr\t20,0\n"},
    };
    for (const Row &r : rows) {
        FrameLists lists;
        Object_Format = r.oform;
        Unit_Is_Leaf = r.leaf;
        BB *ret = block(2);
        ret->BB_ending_type = BB_RETURN;
        ret->BB_next = block(3);
        Emit_BB(ret);
        EXPECT_EQ(text(), r.text) << r.oform << " leaf " << r.leaf;
    }
    Unit_Is_Leaf = 0;
}

namespace {

// A call of an assembly-text routine: the TO_CALL names the routine and passes the text's
// constant first; the machine call carries the routine, the text and the arguments.
struct AsmTextCall {
    ST routine{}, text{};
    ND tree_kids[2]{};
    ND tree{};
    std::string bytes;
    AsmTextCall(const char *asm_text) : bytes(asm_text) {
        routine.ST_moreflags = CLASS_FUNC | STM_ASM_TEXT;
        routine.ST_name = const_cast<char *>("asmfn");
        text.ST_moreflags = CLASS_CONST;
        text.ST_name = &bytes[0];
        text.STC_csz = int32_t(bytes.size() + 1);
        tree_kids[0].ND_op = TK_ID;
        tree_kids[0].ND_val = &routine;
        tree_kids[1].ND_op = TK_ID;
        tree_kids[1].ND_val = &text;
        tree.ND_op = TO_CALL;
        tree.ND_header = 2u << 1;
        tree.ND_val = tree_kids;
    }
    CGINS *call(std::vector<TN *> args, std::vector<int16_t> regs, bool with_text) {
        std::vector<TN *> opnds = {sym("asmfn")};
        if (with_text) opnds.push_back(sym("LC..1"));
        opnds.insert(opnds.end(), args.begin(), args.end());
        std::vector<int16_t> r = {0, 0, 0};  // result, routine, text
        r.insert(r.end(), regs.begin(), regs.end());
        CGINS *cg = make(MOP_bl, opnds, r, CGF_CALL);
        cg->CGINS_ins->INS_AST = &tree;
        return cg;
    }
};

}  // namespace

TEST_F(block_emit, AssemblyTextCalls) {
    struct Row {
        const char *text;
        char mark;
        int32_t nargs;  // -1 (the routine alone), 0, 1 (r4), 2 (r4 and -5)
        const char *want;
    };
    // One row per line.
    const Row rows[] = {
        {"\tmr\t%d%,%s%", '%', 1, "\tmr\t4,%s%\n"},
        {"\taddi\t%d%,%s%,%n%", '%', 2, "\taddi\t4,-5,%n%\n"},
        {"\tli\t3,%n%", '%', -1, "\tli\t3,%n%\n"},
        {"\tsync", '%', 2, "\tsync\n"},
        {"\tmr\t%d%,%s%", 0, 2, "\tmr\t%d%,%s%\n"},
        {"\tmr\t@a@,@b@", '@', 2, "\tmr\t4,-5\n"},
        {"\tor\t%a%", '%', 0, "\tor\t%a%\n"},
    };
    for (const Row &r : rows) {
        AsmTextCall a(r.text);
        Set_Control_Value(CTRL_asminsertchar, r.mark);
        std::vector<TN *> args = {Gen_TN(4, 0), num(-5)};
        args.resize(size_t(r.nargs < 0 ? 0 : r.nargs));
        CGINS *cg = a.call(args, {R4, 0}, r.nargs >= 0);
        BB *bb = block(1, {cg});
        bb->BB_next = block(2);
        Emit_BB(bb);
        EXPECT_EQ(text(), r.want) << r.text;
    }
    Set_Control_Value(CTRL_asminsertchar, 0);
}

// A C++ switch table address with an offset: both halves name the table alone and the offset is
// added after the low half, in one addi or, beyond 16 bits, through r0.
TEST_F(block_emit, SwitchOffsetSplit) {
    struct Row {
        int32_t language;
        const char *operand;
        const char *want;
    };
    // One row per line.
    const Row rows[] = {
        {4, "((LCSW3)+8)", "\taddis\t3,0,ha(LCSW3)\n\taddic\t3,3,lo(LCSW3)\n\taddi\t3,3,0x8\n"},
        {5, "LCSW12-40000",
         "\taddis\t3,0,ha(LCSW12)\n\taddic\t3,3,lo(LCSW12)\n\taddis\t0,0,-1\n\tori\t0,0,0x63c0\n\taddc\t3,3,0\n"},
        {3, "LCSW3+8", "\taddis\t3,0,ha(LCSW3+8)\n\taddic\t3,3,lo(LCSW3+8)\n"},
        {4, "LCSW3+0", "\taddis\t3,0,ha(LCSW3+0)\n\taddic\t3,3,lo(LCSW3+0)\n"},
        {4, "LC..3+8", "\taddis\t3,0,ha(LC..3+8)\n\taddic\t3,3,lo(LC..3+8)\n"},
    };
    for (const Row &r : rows) {
        IR_Language = r.language;
        No_Kmac_Flag = 1;
        R0_TN = Gen_TN(4, 0);
        R0_TN->TN_flags |= TN_PARM;
        R0_TN->TN_reg = R0;
        CGINS *hi = make(MOP_addis, {nullptr, sym(r.operand)}, {R3, R0}, CGF_High(1));
        CGINS *lo = make(MOP_ai, {nullptr, sym(r.operand)}, {R3, R3}, CGF_Low(1));
        BB *bb = block(1, {hi, lo});
        bb->BB_next = block(2);
        Emit_BB(bb);
        EXPECT_EQ(text(), r.want) << r.operand;
    }
    R0_TN = nullptr;
    No_Kmac_Flag = 0;
    IR_Language = 3;
}

TEST_F(block_emit, PICBaseSequence) {
    R11_Row = R11;
    R12_Row = 27;
    Unit_Is_Leaf = 0;
    EXPECT_EQ(Emit_PIC_Base_Setup(1), 20);
    EXPECT_EQ(text(), "");
    int32_t before = Emitted_Insts;
    EXPECT_EQ(Emit_PIC_Base_Setup(0), 20);
    EXPECT_EQ(Emitted_Insts - before, 5);
    int32_t n = PIC_Label_Count;
    std::string l = "L.PIC." + std::to_string(n);
    EXPECT_EQ(text(), "\tbl\t" + l + "\n" + l + ":\n\taddis\t12,0,ha(" + l + ")\n\taddic\t12,12,lo(" + l +
                          ")\n\tmflr\t11\n\tsubfc\t11,12,11\n");
    Unit_Is_Leaf = 1;
    EXPECT_EQ(Emit_PIC_Base_Setup(0), 28);
    std::string out = text();
    EXPECT_EQ(out.substr(0, 10), "\tmflr\t0\n\tb");
    EXPECT_EQ(out.substr(out.size() - 8), "\tmtlr\t0\n");
    Unit_Is_Leaf = 0;
}

namespace {

// A one-block routine foo: entry and last block, nothing in it.
struct OneBlockRoutine {
    ST foo{};
    BB_ENTRY entry{};
    BB *bb = block(1);
    OneBlockRoutine(int32_t sclass, uint32_t more = 0) {
        foo.ST_name = const_cast<char *>("foo");
        foo.ST_moreflags = CLASS_FUNC | more;
        foo.ST_flags = uint32_t(sclass) << 4;
        entry.BB_entry_name = &foo;
        bb->BB_entry = &entry;
        bb->BB_flag |= BBF_ENTRY;
        bb->BB_ending_type = BB_GOTO;
        Primary_Entry_Sym = &foo;
        Prologue_BB.BB_firstCG = Prologue_BB.BB_lastCG = nullptr;
        Prologue_BB.BB_num = -1;
    }
    ~OneBlockRoutine() { Primary_Entry_Sym = nullptr; }
};

}  // namespace

TEST_F(block_emit, EntryLinesByDialect) {
    struct Row {
        int32_t oform, sclass;
        uint32_t more;
        int32_t ufr;
        const char *want;
    };
    // One row per line.
    const Row rows[] = {
        {OFORM_QXV, SC_DEFINED, 0, 0, "\t.globl\tfoo\nfoo:\n"},
        {OFORM_QXV, SC_STATIC, 0, 0, "foo:\n"},
        {OFORM_QXV, SC_DEFINED, 0, 1, "\t.merge_start foo,G,X\n\t.globl\tfoo\nfoo:\n\t.merge_end\n"},
        {OFORM_QXV, SC_DEFINED, STM_COMDAT, 0, "\t.merge_start\tfoo,G,N\n\t.globl\tfoo\nfoo:\n\t.merge_end\n"},
        {OFORM_QXV, SC_STATIC, STM_COMDAT, 0, "foo:\n"},
        {OFORM_QXV, SC_STATIC, STM_COMDAT, 1, "\t.merge_start foo,G,X\nfoo:\n\t.merge_end\n"},
        {OFORM_EABI, SC_DEFINED, 0, 0, "\t.globl\tfoo\nfoo:\n"},
        {OFORM_EABI, SC_STATIC, 0, 0, "foo:\n"},
        {OFORM_AIX, SC_DEFINED, 0, 0, "foo:\n"},
        {OFORM_AIX, SC_STATIC, 0, 0, "\t.lglobl\tfoo\nfoo:\n"},
        {OFORM_GNU, SC_STATIC, 0, 0, "\t.lglobl\tfoo\nfoo:\n"},
        {OFORM_XML, SC_DEFINED, 0, 0, ""},
        {OFORM_WINNT, SC_DEFINED, 0, 0,
         "\t.pdata\n\t.align\t2\n\t.ualong\t..foo, foo.e, 0,0,foo.b\n\t.reldata\n\t.globl\tfoo\nfoo:\n"
         "\t.ualong\t..foo,.toc\n\t.section\t.text\n\t.align\t2\n..foo:\n\t.function\t..foo\nfoo.b:\nfoo.e:\n"},
        {OFORM_WINNT, SC_STATIC, STM_EXPORTED, 0,
         "\t.pdata\n\t.align\t2\n\t.ualong\t..foo, foo.e, 0,0,foo.b\n\t.reldata\nfoo:\n\t.ualong\t..foo,.toc\n"
         "\t.section\t.drectve,\"iR\"\n\t.byte\t\"-export:foo \"\n\t.section\t.text\n\t.align\t2\n..foo:\n"
         "\t.function\t..foo\nfoo.b:\nfoo.e:\n"},
        {OFORM_WINCE, SC_DEFINED, 0, 0,
         "\t.pdata\n\t.word\tfoo,(((foo.b-foo)>>2) << 24) | (foo.e-foo) | 2\n\t.previous\n\t.globl\tfoo\nfoo:\n"
         "foo.b:\nfoo.e:\n"},
    };
    for (const Row &r : rows) {
        OneBlockRoutine f(r.sclass, r.more);
        Object_Format = r.oform;
        Set_Control_Value(CTRL_ufr, r.ufr);
        Emit_BB(f.bb);
        EXPECT_EQ(text(), r.want) << r.oform << " " << r.sclass << " " << r.more;
    }
    Set_Control_Value(CTRL_ufr, 0);
}

// A comdat routine under winnt opens a section group that the next own routine closes.
TEST_F(block_emit, WinntComdatGroup) {
    Object_Format = OFORM_WINNT;
    {
        OneBlockRoutine f(SC_DEFINED, STM_COMDAT);
        Primary_Entry_Sym = nullptr;
        Emit_BB(f.bb);
        std::string out = text();
        EXPECT_EQ(out.rfind("\t.new_section    .text,\"crx3\"\n\t.new_section    .pdata\n\t.new_section    .reldata\n"
                            "\t.new_section    .xdata\n\t.comdat .text,2,..foo\n\t.comdat .pdata,5,.text\n",
                            0),
                  0u)
            << out;
        EXPECT_NE(out.find("\t.comdat .reldata,2,foo\n\t.globl\tfoo\n\t.globl\t..foo\n\t.pdata\n"), std::string::npos);
    }
    OneBlockRoutine g(SC_DEFINED);
    Emit_BB(g.bb);
    EXPECT_EQ(text().rfind("\t.new_section    .text,\"crx3\"\n", 0), 0u);
    Emit_BB(g.bb);
    EXPECT_EQ(text().rfind("\t.pdata\n", 0), 0u);
}

TEST_F(block_emit, UfrTwoIsRefused) {
    OneBlockRoutine f(SC_DEFINED);
    Set_Control_Value(CTRL_ufr, 2);
    Set_Trace(TK_WORD4, 4);  // internal errors show their text
    CaptureFd err(2);
    EXPECT_NE(exit_status_of([&] { Emit_BB(f.bb); }), -1);
    EXPECT_NE(err.text().find("-Xufr=2 is UNSUPPORTED"), std::string::npos) << err.text();
    Set_Control_Value(CTRL_ufr, 0);
}

// Output that cannot be written stops the block's emission with message 1034.
TEST_F(block_emit, WriteErrorIs1034) {
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);
    FILE *saved = Asm_Out_File;
    Asm_Out_File = full;
    Asm_File_Name = "/dev/full";
    BB *bb = block(1, {make(MOP_b, {sym("L..2")})});
    bb->BB_next = block(2);
    CaptureFd err(2);
    EXPECT_EQ(exit_status_of([&] { Emit_BB(bb); }), MSG_CANT_WRITE);
    EXPECT_EQ(err.text(), "Could not write to /dev/full\n");
    Asm_Out_File = saved;
    fclose(full);
}

// Rewrites made while the instructions are written.
TEST_F(block_emit, InstructionRewrites) {
    struct Row {
        const char *what;
        int32_t oform, power, vfe;
        std::function<std::vector<CGINS *>()> list;
        const char *want;
    };
    ST extern_fn{}, own_fn{};
    extern_fn.ST_moreflags = own_fn.ST_moreflags = CLASS_FUNC;
    extern_fn.ST_flags = uint32_t(SC_EXTERN) << 4;
    own_fn.ST_flags = uint32_t(SC_DEFINED) << 4;
    ND kids[2]{}, calls[2]{};
    kids[0].ND_op = kids[1].ND_op = TK_ID;
    kids[0].ND_val = &extern_fn;
    kids[1].ND_val = &own_fn;
    for (int i = 0; i < 2; i++) {
        calls[i].ND_op = TO_CALL;
        calls[i].ND_header = 1u << 1;
        calls[i].ND_val = &kids[i];
    }
    auto call = [&](int i, const char *name) {
        CGINS *c = make(MOP_bl, {sym(name)}, {}, CGF_CALL);
        c->CGINS_ins->INS_AST = &calls[i];
        return c;
    };
    // One row per case.
    const Row rows[] = {
        {"POWER: unsigned divide written signed", OFORM_QXV, 1, 0,
         [] { return std::vector<CGINS *>{make(MOP_divu, {nullptr, nullptr}, {R3, R3, R4})}; }, "\tdivw\t3,3,4\n"},
        {"PowerPC keeps divwu", OFORM_QXV, 0, 0,
         [] { return std::vector<CGINS *>{make(MOP_divu, {nullptr, nullptr}, {R3, R3, R4})}; }, "\tdivwu\t3,3,4\n"},
        {"__VFE_ argument store through r11", OFORM_QXV, 0, 1,
         [] {
             return std::vector<CGINS *>{make(MOP_addi, {nullptr, num(24)}, {R3 + 2, SP}),
                                         make(MOP_st, {nullptr, nullptr, num(8)}, {0, R3 + 2, SP}),
                                         make(OP_NOOP_INITCALL, {}), make(MOP_addi, {nullptr, num(4)}, {R3, SP})};
         },
         "\taddi\t11,1,24\n\tstw\t11,8(1)\n\taddi\t3,1,0x4\n"},
        {"__VFE_ mode ends at the first call", OFORM_AIX, 0, 1,
         [&] {
             return std::vector<CGINS *>{call(1, "own"), make(MOP_addi, {nullptr, num(24)}, {R3, SP}),
                                         make(MOP_st, {nullptr, nullptr, num(8)}, {0, R3, SP})};
         },
         "\tbl\town\n\taddi\t3,1,0x18\n\tstw\t3,0x8(1)\n"},
        {"aix: no-op after a call that may change the TOC", OFORM_AIX, 0, 0,
         [&] { return std::vector<CGINS *>{call(0, "ext"), call(1, "own")}; }, "\tbl\text\n\tcror\t15,15,15\n\tbl\town\n"},
        {"winnt: .znop after it", OFORM_WINNT, 0, 0, [&] { return std::vector<CGINS *>{call(0, "ext")}; },
         "\tbl\text\n\t.znop\text\n"},
        {"markers write nothing", OFORM_QXV, 0, 0,
         [] {
             return std::vector<CGINS *>{make(OP_NOOP_START, {}), make(OP_ADDR_UPDATE, {}), make(OP_NOOP_COPY, {}),
                                         make(MOP_lineno, {num(3)}), make(MOP_scope, {num(1)})};
         },
         ""},
    };
    for (const Row &r : rows) {
        Object_Format = r.oform;
        Processor_Family = r.power ? 1 : 2;
        Bb_Emit.vfe_mode = r.vfe;
        Bb_Emit.divide_warned = 0;
        BB *bb = block(1, r.list());
        bb->BB_next = block(2);
        CaptureFd err(2);
        Emit_BB(bb);
        EXPECT_EQ(text(), r.want) << r.what;
        EXPECT_EQ(err.text().find("unsigned divide in func \"f\" done with signed divw instruction") != std::string::npos,
                  r.power != 0)
            << r.what << ": " << err.text();
    }
    Processor_Family = 2;
    Bb_Emit.vfe_mode = 0;
}

// Trap calls note the trailer's descriptor of their routine; unknown names count as the collector's.
TEST_F(block_emit, TrapCallDescriptors) {
    const char *names[] = {"__zerocheck_trap", "my_trap"};
    for (const char *name : names) {
        BB *bb = block(1, {make(MOP_trap_call, {sym(name), num(0)})});
        bb->BB_next = block(2);
        Emit_BB(bb);
        EXPECT_EQ(text(), std::string("\tbl\t") + name + "\n");
    }
    EXPECT_EQ(Trap_Descs[0], nullptr);
    EXPECT_EQ(Trap_Descs[1], nullptr);
    ASSERT_NE(Trap_Descs[2], nullptr);
    ASSERT_NE(Trap_Descs[3], nullptr);
    EXPECT_STREQ(Trap_Descs[3]->name, "__gc_make_gray");
}

// Line markers under fsm and -Flc: a comment per marker, "(no code)" when none follows.
TEST_F(block_emit, LineMarkerComments) {
    Fsm_Value = 1;
    Flc_Flag = 1;
    BB *bb = block(1, {make(MOP_lineno, {num(3)}), make(MOP_lineno, {num(4)}),
                       make(MOP_addi, {nullptr, num(1)}, {R3, R3}), make(MOP_lineno, {num(5)})});
    bb->BB_next = block(2);
    Emit_BB(bb);
    std::string out = text();
    EXPECT_NE(out.find("(seq:3) (no code)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(seq:4) \n\taddi\t3,3,0x1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(seq:5) (no code)\n"), std::string::npos) << out;
    Fsm_Value = 0;
    Flc_Flag = 0;
}

// The xml description under -fakedata has no instruction text, yet counts the instructions.
TEST_F(block_emit, XmlFakedataWritesNoInstructions) {
    Object_Format = OFORM_XML;
    Fakedata_Flag = 1;
    BB *bb = block(1, {make(MOP_addi, {nullptr, num(1)}, {R3, R3}), bc(12, num(3)), make(MOP_label, {num(3)}),
                       make(MOP_b, {sym("L..4")})});
    bb->BB_next = block(2);
    int32_t before = Emitted_Insts;
    Emit_BB(bb);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(Emitted_Insts - before, 3);
    Fakedata_Flag = 0;
}

// Of two return blocks only the one that a call may precede restores the link register.
TEST_F(block_emit, EpilogueLinkRegisterAfterCallsOnly) {
    FrameLists lists;
    Unit_Is_Leaf = 0;
    Set_Control_Value(CTRL_retpts, 0);
    Set_Control_Value(CTRL_reg, 1);
    BB *test = block(0), *called = block(1), *plain = block(2);
    test->BB_next = called;
    called->BB_next = plain;
    First_BB = test;
    BB_Count = 3;
    test->BB_ending_type = BB_LOGIF;
    BB_branch(test, 0) = called;
    BB_branch(test, 1) = plain;
    called->BB_ending_type = plain->BB_ending_type = BB_RETURN;
    called->BB_flag |= 1u << 5;  // holds a call
    Build_After_Call_Set();
    Emit_BB(called);
    EXPECT_EQ(text(), "\tlwz\t11,0x0(1)\n\tlwz\t0,0x4(11)\n\tmtlr\t0\n\tlwz\t31,-4(11)\n\tori\t1,11,0x0\n\tbclr\t0x14,0x0\n");
    Emit_BB(plain);
    EXPECT_EQ(text(), "\tlwz\t11,0x0(1)\n\tlwz\t31,-4(11)\n\tori\t1,11,0x0\n\tbclr\t0x14,0x0\n");
    After_Call_Set_Reset();
    First_BB = nullptr;
}

namespace {

std::vector<std::string> *Hook_Calls = nullptr;
void rec(const std::string &s) {
    if (Hook_Calls) Hook_Calls->push_back(s);
}
void h_start(ST *, int32_t line) { rec("routine_start " + std::to_string(line)); }
void h_entry(ST *, int32_t line) { rec("routine_entry " + std::to_string(line)); }
void h_finish(int32_t line) { rec("routine_finish " + std::to_string(line)); }
void h_end() { rec("routine_end"); }
void h_line(int32_t line) { rec("line " + std::to_string(line)); }
void h_begin(int32_t scope, int32_t line) { rec("block_begin " + std::to_string(scope) + " " + std::to_string(line)); }
void h_bend(int32_t scope, int32_t line) { rec("block_end " + std::to_string(scope) + " " + std::to_string(line)); }
void h_label(BB *bb) { rec("label BB" + std::to_string(bb->BB_num)); }
void h_stmt(BB *, CGINS *cg) { rec(std::string("stmt_label ") + Op_Name(cg->CGINS_ins->INS_opcode)); }

}  // namespace

// The debug writer's hooks in their order over a routine of two blocks, the second one labelled
// by the user and ending the routine; floating results set the trailer's flag.
TEST_F(block_emit, DebugHooksInOrder) {
    std::vector<std::string> calls;
    Hook_Calls = &calls;
    Dbg_Hooks.routine_start = h_start;
    Dbg_Hooks.routine_entry = h_entry;
    Dbg_Hooks.routine_finish = h_finish;
    Dbg_Hooks.routine_end = h_end;
    Dbg_Hooks.line = h_line;
    Dbg_Hooks.block_begin = h_begin;
    Dbg_Hooks.block_end = h_bend;
    Dbg_Hooks.label = h_label;
    Dbg_Hooks.stmt_label = h_stmt;
    OneBlockRoutine f(SC_DEFINED);
    f.entry.BB_entry_line = 10;
    f.entry.BB_end_line = 20;
    First_BB = f.bb;
    Insert_CGINS(f.bb, make(MOP_scope, {num(2)}), nullptr, 0);
    Insert_CGINS(f.bb, make(MOP_lineno, {num(11)}), nullptr, 0);
    Insert_CGINS(f.bb, make(MOP_addi, {nullptr, num(1)}, {R3, R3}), nullptr, 0);
    Insert_CGINS(f.bb, make(MOP_scope, {num(-2)}), nullptr, 0);
    ST label{};
    char user[] = "out";
    label.STL_uname = user;
    BB *last = block(2, {make(MOP_lineno, {num(12)}), make(MOP_addi, {nullptr, num(2)}, {R3, R3})});
    last->BB_label = &label;
    last->BB_ending_type = BB_RETURN;
    f.bb->BB_next = last;
    Epilogue_Out_BB = block(-1);
    Return_List_BB = block(-1, {make(MOP_blr, {nullptr, num(0x14), num(0)}, {0, LR})});
    TN *fl = Gen_TN(8, 1);
    Insert_INS_In_BB(last, Make_INS(nullptr, OP_COPY, fl, 8, 1, 0, 1, fl), 0);
    Fltused_Flag = 0;
    Emit_BB(f.bb);
    Emit_BB(last);
    EXPECT_EQ(Fltused_Flag, 1);
    const std::vector<std::string> want = {
        "routine_start 10", "routine_entry 10", "block_begin 2 0", "line 11", "block_end 2 0", "label BB2",
        "line 12", "routine_finish 20", "stmt_label MOP_blr", "routine_end",
    };
    EXPECT_EQ(calls, want);
    EXPECT_EQ(text(), "\t.globl\tfoo\nfoo:\n\taddi\t3,3,0x1\n\taddi\t3,3,0x2\n\tbclr\t0x14,0x0\n");
    Hook_Calls = nullptr;
    First_BB = nullptr;
    Install_Null_Hooks();
}

// The TOC save of an entry block is written whole, or through r0 when its displacement does not
// fit 16 bits.
TEST_F(block_emit, TocSaveSplitWhenFar) {
    R0_Row = R0;
    struct Row {
        int32_t disp;
        const char *want;
    };
    // One row per line.
    const Row rows[] = {
        {20, "\tstw\t2,0x14(1)\n"},
        {40000, "\taddis\t0,0,0x0\n\tori\t0,0,0x9c40\n\tstwx\t2,1,0\n"},
    };
    for (const Row &r : rows) {
        Emit_Split_Insn(make(MOP_st, {nullptr, nullptr, num(r.disp)}, {0, 86, SP}, CGF_SPILL));
        EXPECT_EQ(text(), r.want) << r.disp;
    }
}

namespace {

constexpr int16_t C1 = 31;

// Block 3 of blocks 3 and 4: "addic 3,3,1", "cmpi c0,3,10" and "bc 12,gt,L..3" looping to itself,
// 12 bytes long by the offset table; switch 44 on. The trace goes to a file of its own.
struct SelfLoop {
    BB *loop = block(3), *next = block(4);
    CGINS *add = make(MOP_ai, {nullptr, num(1)}, {R3, R3});
    CGINS *cmp = make(MOP_cmpi, {nullptr, num(10)}, {C0, R3});
    CGINS *br = make(MOP_bc, {nullptr, num(12), num(1), sym("L..3")}, {0, C0});
    int32_t offsets[6] = {0, 0, 0, 0, 12, 16};
    FILE *trace = tmpfile();
    FILE *saved_trace = Trace_File;
    SelfLoop() {
        for (CGINS *cg : {add, cmp, br}) Insert_CGINS(loop, cg, nullptr, 0);
        loop->BB_next = next;
        loop->BB_flag |= BBF_BRANCH_TARGET;
        loop->BB_ending_type = BB_LOGIF;
        BB_branch(loop, 0) = loop;
        BB_branch(loop, 1) = next;
        BB_Count = 5;
        BB_Offsets = offsets;
        Set_Trace(TK_SWITCH, 44);
        Trace_File = trace;
    }
    ~SelfLoop() {
        Trace_File = saved_trace;
        fclose(trace);
        Trace_Reset();
    }
    std::string traced() { return irtest::read_back(trace); }
};

std::string twisted(int32_t n) {
    std::string k = std::to_string(n);
    return "L..3:\n\tb\tCLX." + k + "\nCLY." + k + ":\n\tbc\t0x4,0x1,CLZ." + k + "\nCLX." + k +
           ":\n\taddic\t3,3,0x1\n\tcmpi\t0,0x0,3,0xa\n\tb\tCLY." + k + "\nCLZ." + k + ":\n";
}

const char *const Untwisted = "L..3:\n\taddic\t3,3,0x1\n\tcmpi\t0,0x0,3,0xa\n\tbc\t0xc,0x1,L..3\n";

}  // namespace

// The exit test first: the branch to CLX, CLY, the inverted branch to CLZ, CLX, the body ending
// in the branch back to CLY, and CLZ after the block; two instructions more than before, one trace
// line, and the next twist of the run takes the next number.
TEST_F(block_emit, LoopTwisting) {
    SelfLoop off;
    Clear_Trace(TK_SWITCH, 44);
    Emit_BB(off.loop);
    EXPECT_EQ(text(), Untwisted);
    SelfLoop l;
    int32_t n = Loop_Twist_Count + 1, before = Emitted_Insts;
    Emit_BB(l.loop);
    EXPECT_EQ(text(), twisted(n));
    EXPECT_EQ(Emitted_Insts - before, 5);
    EXPECT_EQ(l.traced(), "Loop twisting done in BB: 3\n");
    SelfLoop again;
    Emit_BB(again.loop);
    EXPECT_EQ(text(), twisted(n + 1));
    Emit_BB_Reset();
    SelfLoop fresh;
    Emit_BB(fresh.loop);
    EXPECT_EQ(text(), twisted(1));
    // The unit's last block: CLZ still closes it.
    SelfLoop last;
    last.loop->BB_next = nullptr;
    BB_branch(last.loop, 1) = nullptr;
    BB_Count = 4;
    Emit_BB(last.loop);
    EXPECT_EQ(text(), twisted(2));
}

// Loops that stay as they are, each one change away from the twisted block; and changes that
// still twist (a compare into c1 or a store after the c0 compare).
TEST_F(block_emit, LoopTwistingLeftAlone) {
    struct Row {
        const char *what;
        std::function<void(SelfLoop &)> change;
        bool twists;
    };
    const Row rows[] = {
        {"switch 44 off", [](SelfLoop &) { Clear_Trace(TK_SWITCH, 44); }, false},
        {"not its own target",
         [](SelfLoop &l) {
             BB_branch(l.loop, 0) = l.next;
             l.br->CGINS_ins->INS_opnd[3] = sym("L..4");
         },
         false},
        {"branch label of another block", [](SelfLoop &l) { l.br->CGINS_ins->INS_opnd[3] = sym("L..4"); }, false},
        {"not a LOGIF block", [](SelfLoop &l) { l.loop->BB_ending_type = BB_GOTO; }, false},
        {"compare and branch on c1",
         [](SelfLoop &l) { l.cmp->CGINS_res_reg = l.br->CGINS_opnd_reg[0] = C1; },
         false},
        {"bdnz", [](SelfLoop &l) { l.br->CGINS_ins->INS_opnd[1] = num(16); }, false},
        {"summary-overflow bit", [](SelfLoop &l) { l.br->CGINS_ins->INS_opnd[2] = num(3); }, false},
        {"0x8000 bytes long", [](SelfLoop &l) { l.offsets[4] = 0x8000; }, false},
        {"0x7fff bytes long", [](SelfLoop &l) { l.offsets[4] = 0x7fff; }, true},
        {"no offset table", [](SelfLoop &) { BB_Offsets = nullptr; }, false},
        {"no compare", [](SelfLoop &l) { Remove_CGINS(l.loop, l.cmp, 0); }, false},
        {"a record form in place of the compare",
         [](SelfLoop &l) {
             Remove_CGINS(l.loop, l.cmp, 0);
             l.add->CGINS_ins->INS_opcode = MOP_aicc;
         },
         false},
        {"a record form after the compare",
         [](SelfLoop &l) { Insert_CGINS(l.loop, make(MOP_andcc, {nullptr, nullptr}, {R4, R4, R3}), l.br, 1); },
         false},
        {"cror after the compare",
         [](SelfLoop &l) {
             Insert_CGINS(l.loop, make(MOP_cror_e_ge, {nullptr, num(0), num(0), num(2)}, {C0, C0}), l.br, 1);
         },
         false},
        {"a call after the compare",
         [](SelfLoop &l) { Insert_CGINS(l.loop, make(MOP_bl, {sym("g")}, {}, CGF_CALL), l.br, 1); },
         false},
        {"a compare into c1 after it",
         [](SelfLoop &l) { Insert_CGINS(l.loop, make(MOP_cmpi, {nullptr, num(0)}, {C1, R4}), l.br, 1); },
         true},
        {"a store after it",
         [](SelfLoop &l) { Insert_CGINS(l.loop, make(MOP_st, {nullptr, nullptr, num(8)}, {0, R3, SP}), l.br, 1); },
         true},
    };
    for (const Row &r : rows) {
        SelfLoop l;
        r.change(l);
        int32_t n = Loop_Twist_Count;
        Emit_BB(l.loop);
        std::string out = text();
        EXPECT_EQ(Loop_Twist_Count - n, r.twists ? 1 : 0) << r.what << "\n" << out;
        EXPECT_EQ(out.find("CLX.") != std::string::npos, r.twists) << r.what << "\n" << out;
        EXPECT_EQ(l.traced().empty(), !r.twists) << r.what;
    }
}
