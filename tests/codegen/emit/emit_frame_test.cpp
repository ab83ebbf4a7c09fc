// The frame code of the function start: the allocation by frame size, the winnt stack probes,
// the variable-argument saves, the order of the r11 copy, allocation and saves in the prologue
// and of the frame pop, the blocks that may follow a call, the frame-length literals, the offset
// estimate with its long-branch choice, the section lines and the jump tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/emit/emit_function.h"
#include "codegen/emit/save_restore.h"
#include "core/md/opcodes.h"
#include "tests/codegen/emit/emit_frame_fixture.h"

namespace {

using frametest::lines;
using Lines = std::vector<std::string>;

struct emit_frame : frametest::FrameUnit {
    // The save code of a unit that uses r31 (and r30.. from low), as register usage makes it.
    void saves_from(int32_t low) {
        std::vector<uint8_t> v(90, 0);
        for (int32_t n = low; n < 32; n++) v[size_t(Gpr_Row(n))] = 1;
        Gen_Save_Restore(v.data(), 90);
    }
    BB *block(int16_t ending) {
        BB *bb = New_BB();
        bb->BB_ending_type = ending;
        return bb;
    }
    void fill(BB *bb, int32_t count) {
        for (int32_t i = 0; i < count; i++)
            Append_CGINS_To_BB(bb, Frame_Insn(MOP_addi, Gpr_Row(3), {Reg_Opnd(Gpr_Row(3)), Lit_Opnd(1)}));
    }
};

TEST_F(emit_frame, AllocationByFrameSize) {
    struct Row {
        int32_t leaf, size;
        Lines code;
    };
    const Row rows[] = {
        {0, 16, {"stwu\t1,-16(1)"}},
        {0, 32760, {"stwu\t1,-32760(1)"}},
        {0, 32764, {"stwu\t1,-32764(1)"}},
        {1, 32768, {"stwu\t1,-32768(1)"}},
        {0, 32768, {"addis\t12,0,-1", "ori\t12,12,0x8000", "stwux\t1,1,12"}},
        {0, 40000, {"addis\t12,0,-1", "ori\t12,12,0x63c0", "stwux\t1,1,12"}},
        {0, 65536, {"addis\t12,0,-1", "stwux\t1,1,12"}},
        {0, 0x12345, {"addis\t12,0,-2", "ori\t12,12,0xdcbb", "stwux\t1,1,12"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size);
        Unit_Is_Leaf = row.leaf;
        BB bb{};
        Build_Frame_Alloc(&bb, row.size);
        EXPECT_EQ(lines(&bb), row.code);
    }
}

TEST_F(emit_frame, DisplacementFitsAfterTheReservedArea) {
    struct Row {
        int32_t oform, leaf, float_candidate, size, fits;
    };
    const Row rows[] = {
        {OFORM_QXV, 0, 0, 32764, 1}, {OFORM_QXV, 0, 0, 32765, 0}, {OFORM_EABI, 0, 1, 32764, 1},
        {OFORM_AIX, 0, 0, 32760, 1}, {OFORM_AIX, 0, 0, 32761, 0}, {OFORM_QXV, 1, 1, 32768, 1},
        {OFORM_QXV, 1, 0, 32769, 0}, {OFORM_AIX, 1, 0, 32768, 1}, {OFORM_AIX, 1, 1, 32764, 1},
        {OFORM_AIX, 1, 1, 32765, 0}, {OFORM_QXV, 0, 0, 0x7fffffff, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.oform << " leaf " << row.leaf << " size " << row.size);
        Object_Format = row.oform;
        Unit_Is_Leaf = row.leaf;
        GRA_Float_Candidate = row.float_candidate;
        EXPECT_EQ(Frame_Disp_Fits(row.size), row.fits);
    }
}

TEST_F(emit_frame, StackProbesOnePerPage) {
    std::vector<std::string> long_walk = {"addi\t12,1,-32768"};
    for (int32_t d = 0x7000; d >= -0x7000; d -= 0x1000) {
        char text[32];
        snprintf(text, sizeof text, d < 0 ? "lwz\t0,%d(12)" : "lwz\t0,0x%x(12)", d);
        long_walk.push_back(text);
    }
    long_walk.push_back("lwzu\t0,-32768(12)");
    long_walk.push_back("lwz\t0,-4096(12)");
    struct Row {
        int32_t size;
        Lines code;
    };
    const Row rows[] = {
        {4096, {}},
        {4097, {"lwz\t0,-4096(1)"}},
        {8193, {"lwz\t0,-4096(1)", "lwz\t0,-8192(1)"}},
        {40960, {"addi\t12,1,-32768", "lwz\t0,0x7000(12)", "lwz\t0,0x6000(12)", "lwz\t0,0x5000(12)",
                 "lwz\t0,0x4000(12)", "lwz\t0,0x3000(12)", "lwz\t0,0x2000(12)", "lwz\t0,0x1000(12)", "lwz\t0,0x0(12)",
                 "lwz\t0,-4096(12)"}},
        // Seventeen pages: the sixteenth load moves r12 down.
        {69633, long_walk},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size);
        BB bb{};
        Build_Stack_Probes(&bb, row.size);
        EXPECT_EQ(lines(&bb), row.code);
    }
}

TEST_F(emit_frame, VarargsSavesGolden) {
    ST save{};
    save.ST_base = Stack_Sym;
    save.ST_ofst = 24;
    Reg_Save_Sym = &save;
    BB gprs{}, fprs{};
    Build_Varargs_Saves(&gprs, &fprs);
    EXPECT_EQ(Varargs_Label, nullptr);
    EXPECT_EQ(gprs.BB_firstCG, nullptr);

    fn.ST_moreflags |= 1u << 8;
    Build_Varargs_Saves(&gprs, &fprs);
    ASSERT_NE(Varargs_Label, nullptr);
    EXPECT_STREQ(Varargs_Label, "L..VS.1");
    EXPECT_EQ(lines(&gprs), (Lines{"stw\t3,0x18(1)", "stw\t4,0x1c(1)", "stw\t5,0x20(1)", "stw\t6,0x24(1)",
                                   "stw\t7,0x28(1)", "stw\t8,0x2c(1)", "stw\t9,0x30(1)", "stw\t10,0x34(1)"}));
    EXPECT_EQ(lines(&fprs), (Lines{"stfd\t1,0x38(1)", "stfd\t2,0x40(1)", "stfd\t3,0x48(1)", "stfd\t4,0x50(1)",
                                   "stfd\t5,0x58(1)", "stfd\t6,0x60(1)", "stfd\t7,0x68(1)", "stfd\t8,0x70(1)"}));
    // A save area outside the stack segment is addressed from r31; software floating point
    // has no floating saves; the label counts on through the run.
    save.ST_base = Frame_Sym;
    Hard_Float = 0;
    BB gprs2{}, fprs2{};
    Build_Varargs_Saves(&gprs2, &fprs2);
    EXPECT_STREQ(Varargs_Label, "L..VS.2");
    EXPECT_EQ(lines(&gprs2).front(), "stw\t3,0x18(31)");
    EXPECT_EQ(fprs2.BB_firstCG, nullptr);
    Reg_Save_Sym = nullptr;
}

// The saves are addressed from the allocated frame or from r11, so the r11 copy and the
// allocation come first; the pop sets r11 before the restores and moves sp after them.
TEST_F(emit_frame, FunctionStartPutsTheFrameAroundTheSaves) {
    struct Row {
        const char *what;
        int32_t oform, stack, debug_mode;
        Lines prologue, varargs, pop, ret;
    };
    const Row rows[] = {
        {"a small frame", OFORM_QXV, 8, 0, {"stwu\t1,-16(1)", "mflr\t0", "stw\t31,0xc(1)", "stw\t0,0x14(1)"}, {},
         {"addi\t1,1,0x10"}, {"bclr\t0x14,0x0"}},
        {"a frame beyond 16 bits", OFORM_QXV, 40000, 0,
         {"ori\t11,1,0x0", "addis\t12,0,-1", "ori\t12,12,0x63b8", "stwux\t1,1,12", "mflr\t0", "stw\t31,-4(11)",
          "stw\t0,0x4(11)"},
         {}, {"lwz\t11,0x0(1)", "ori\t1,11,0x0"}, {"bclr\t0x14,0x0"}},
        {"a frame pointer", OFORM_QXV, 8, 0x8,
         {"ori\t11,1,0x0", "stwu\t1,-16(1)", "mflr\t0", "stw\t31,-4(11)", "stw\t0,0x4(11)"}, {"ori\t31,1,0x0"},
         {"addi\t11,31,0x10", "ori\t1,11,0x0"}, {"bclr\t0x14,0x0"}},
        {"winnt saves before it allocates", OFORM_WINNT, 8, 0, {"mflr\tr0", "stw\tr31,-4(sp)", "stw\tr0,-8(sp)"},
         {"stwu\tsp,-16(sp)"}, {"addi\tsp,sp,16"}, {"bclr\t20,0"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        clear_lists();
        Object_Format = row.oform;
        Stack_Size = row.stack;
        Symbolic_Debug_Mode = row.debug_mode;
        saves_from(31);
        Emit_Function_Start();
        EXPECT_EQ(lines(&Prologue_BB), row.prologue);
        EXPECT_EQ(lines(Varargs_Save_BB), row.varargs);
        EXPECT_EQ(lines(Frame_Pop_BB), row.pop);
        EXPECT_EQ(lines(Return_List_BB), row.ret);
        EXPECT_EQ(lines(Restore_FP_BB), lines(&Epilogue_BB));
    }
    EXPECT_EQ(written(), "\t.sect\t.text\n\t.align\t4\n\t.sect\t.text\n\t.align\t4\n\t.sect\t.text\n\t.align\t4\n");
}

TEST_F(emit_frame, LeafWithoutSavesHasNoFrameCode) {
    Unit_Makes_Calls = 0;
    saves_from(32);
    Return_Point_Flag = 1;
    Emit_Function_Start();
    EXPECT_EQ(Frame_Len, 0);
    EXPECT_EQ(Prologue_BB.BB_firstCG, nullptr);
    EXPECT_EQ(Frame_Pop_BB->BB_firstCG, nullptr);
    EXPECT_EQ(lines(Return_List_BB), Lines{"bclr\t0x14,0x0"});
    // Single-return mode: the other returns branch to the common label.
    EXPECT_EQ(lines(Common_Return_BB), Lines{"b\tCLRET.f"});
}

TEST_F(emit_frame, MillicodeEpilogueHasNoReturnInstruction) {
    Object_Format = OFORM_WINCE;
    saves_from(14);
    Emit_Function_Start();
    EXPECT_EQ(Return_List_BB->BB_firstCG, nullptr);
}

// Two returns, one of them after a call: only that one reloads the link register.
TEST_F(emit_frame, AfterACallSetFollowsTheFlowFromCallingBlocks) {
    Set_Control_Value(CTRL_reg, 1);
    Set_Control_Value(CTRL_retpts, 0);
    entry->BB_ending_type = BB_LOGIF;
    BB *call = block(BB_GOTO);
    BB *quiet = block(BB_RETURN);
    BB *after = block(BB_RETURN);
    BB_branch(entry, 0) = call;
    BB_branch(entry, 1) = quiet;
    call->BB_flag |= 1u << 5;
    BB_goto(call) = after;
    Build_After_Call_Set();
    EXPECT_EQ(In_After_Call_Set(entry), 0);
    EXPECT_EQ(In_After_Call_Set(call), 1);
    EXPECT_EQ(In_After_Call_Set(quiet), 0);
    EXPECT_EQ(In_After_Call_Set(after), 1);
    // A goto that only falls through does not carry the call on.
    call->BB_flag |= 1u << 10;
    Build_After_Call_Set();
    EXPECT_EQ(In_After_Call_Set(after), 0);
    // Every block when all returns call, when the unit is a leaf, or without register allocation.
    after->BB_flag |= 1u << 5;
    quiet->BB_flag |= 1u << 5;
    Build_After_Call_Set();
    EXPECT_EQ(In_After_Call_Set(entry), 1);
    quiet->BB_flag &= ~(1u << 5);
    Set_Control_Value(CTRL_reg, 0);
    Build_After_Call_Set();
    EXPECT_EQ(In_After_Call_Set(quiet), 1);
}

// Of two returns, the one no call reaches leaves the link register alone.
TEST_F(emit_frame, OnlyTheReturnAfterACallReloadsTheLinkRegister) {
    Set_Control_Value(CTRL_reg, 1);
    Set_Control_Value(CTRL_retpts, 0);
    entry->BB_ending_type = BB_LOGIF;
    BB *call = block(BB_RETURN);
    BB *quiet = block(BB_RETURN);
    BB_branch(entry, 0) = call;
    BB_branch(entry, 1) = quiet;
    call->BB_flag |= 1u << 5;
    Emit_Unit_Regs_Setup();
    saves_from(31);
    Emit_Function_Start();
    Build_Epilogue(call);
    EXPECT_EQ(lines(Epilogue_Out_BB), (Lines{"lwz\t0,0x14(1)", "mtlr\t0", "lwz\t31,0xc(1)", "addi\t1,1,0x10",
                                             "bclr\t0x14,0x0"}));
    Build_Epilogue(quiet);
    EXPECT_EQ(lines(Epilogue_Out_BB), (Lines{"lwz\t31,0xc(1)", "addi\t1,1,0x10", "bclr\t0x14,0x0"}));
}

// The whole prologue of a variable-argument routine: frame, saves, the general argument
// registers, and the floating ones behind the branch on CR bit 6 that callers set.
TEST_F(emit_frame, VarargsPrologueGolden) {
    ST save{};
    save.ST_base = Stack_Sym;
    save.ST_ofst = 8;
    Reg_Save_Sym = &save;
    fn.ST_moreflags |= 1u << 8;
    Stack_Size = 8 + 32 + 64;
    saves_from(32);
    Emit_Function_Start();
    Emit_Prologue();
    Reg_Save_Sym = nullptr;
    EXPECT_EQ(written(),
              "\t.sect\t.text\n\t.align\t4\n"
              "\tstwu\t1,-104(1)\n\tmflr\t0\n\tstw\t0,0x6c(1)\n"
              "\tstw\t3,0x8(1)\n\tstw\t4,0xc(1)\n\tstw\t5,0x10(1)\n\tstw\t6,0x14(1)\n"
              "\tstw\t7,0x18(1)\n\tstw\t8,0x1c(1)\n\tstw\t9,0x20(1)\n\tstw\t10,0x24(1)\n"
              "\tbc\t4,6,L..VS.1\n"
              "\tstfd\t1,0x28(1)\n\tstfd\t2,0x30(1)\n\tstfd\t3,0x38(1)\n\tstfd\t4,0x40(1)\n"
              "\tstfd\t5,0x48(1)\n\tstfd\t6,0x50(1)\n\tstfd\t7,0x58(1)\n\tstfd\t8,0x60(1)\n"
              "L..VS.1:\n");
}

TEST_F(emit_frame, FrameLengthLiterals) {
    ST len{};
    char name[] = "F";
    len.ST_name = name;
    Frame_Len_Sym = &len;
    struct Row {
        const char *text;
        int32_t matched, value;
    };
    const Row rows[] = {
        {"F", 1, 96},        {"((F)-8)", 1, 88},  {"((F)+16)", 1, 112}, {"((F)*2)", 1, 192}, {"((F)/5)", 1, 19},
        {"((F)%7)", 1, 5},   {"((F)/0)", 0, 0},   {"((F)%0)", 0, 0},    {"((G)-8)", 0, 0},   {"((F)-8", 0, 0},
        {"((F)-)", 0, 0},    {"(F)-8", 0, 0},     {"((F)-8)x", 0, 0},   {"((F)^8)", 0, 0},   {"FF", 0, 0},
        {"((F)-99999999999)", 0, 0}, {"", 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        int32_t value = 0;
        EXPECT_EQ(Frame_Len_Literal_Value(row.text, 96, &value), row.matched);
        if (row.matched) {
            EXPECT_EQ(value, row.value);
        }
    }
    // The estimate resolves them in the instructions.
    Frame_Len = 96;
    CGINS *load = Frame_Insn(MOP_l, Gpr_Row(3), {Reg_Opnd(Frame_Regs().sp), Text_Opnd("((F)-8)")});
    Append_CGINS_To_BB(entry, load);
    Estimate_BB_Offsets();
    EXPECT_STREQ(sPrint_CGINS(load, CGT_OUTPUT0), "lwz\t3,0x58(1)");
    Frame_Len_Sym = nullptr;
}

TEST_F(emit_frame, OffsetEstimateAndTheLongBranchChoice) {
    Init_Frame_Pseudo_BBs();
    // The entry adds its prologue, the return its pop, restores and return instruction.
    fill(&Prologue_BB, 2);
    fill(Return_List_BB, 1);
    fill(entry, 3);
    entry->BB_ending_type = BB_GOTO;
    BB *middle = block(BB_GOTO);
    BB *last = block(BB_RETURN);
    fill(middle, 4);
    fill(last, 1);
    Estimate_BB_Offsets();
    EXPECT_EQ(BB_Offsets[entry->BB_num], 0);
    EXPECT_EQ(BB_Offsets[middle->BB_num], 20);
    EXPECT_EQ(BB_Offsets[last->BB_num], 36);
    EXPECT_EQ(BB_Offsets[BB_Count], 44);
    EXPECT_EQ(Long_Branch_Mode, 0);
    // 0x7ffc bytes still reach every target; 0x8000 asks for the long-branch check.
    fill(middle, (0x7ffc - 44) / 4);
    Estimate_BB_Offsets();
    EXPECT_EQ(BB_Offsets[BB_Count], 0x7ffc);
    EXPECT_EQ(Long_Branch_Mode, 0);
    fill(middle, 1);
    Estimate_BB_Offsets();
    EXPECT_EQ(BB_Offsets[BB_Count], 0x8000);
    EXPECT_EQ(Long_Branch_Mode, 1);
    ASSERT_NE(Long_Branch_CGINS, nullptr);
    EXPECT_EQ(Long_Branch_CGINS->CGINS_ins->INS_opcode, MOP_b);
}

TEST_F(emit_frame, JumpTablesInTheReadOnlySection) {
    Label_Base = 100;
    BB *sw = block(BB_VARGOTO);
    BB *a = block(BB_RETURN);
    BB *b = block(BB_RETURN);
    ST table{};
    char name[] = "LCSW1";
    table.ST_name = name;
    BB *targets[] = {a, b, a};
    BB_vargoto(sw) = Gen_TN(4, 0);
    BB_vargoto_cnt(sw) = 3;
    BB_vargoto_branches(sw) = targets;
    BB_vargoto_listvar(sw) = &table;
    // A goto through the stack pointer has no table.
    BB *through_sp = block(BB_VARGOTO);
    BB_vargoto(through_sp) = Sp_TN;
    BB_vargoto_listvar(through_sp) = &table;
    Emit_Jump_Tables();
    std::string la = "L.." + std::to_string(a->BB_num + 100), lb = "L.." + std::to_string(b->BB_num + 100);
    EXPECT_EQ(written(), "\t.sect\t.rodata\n\t.align\t8\n\t.align\t4\nLCSW1:\n\t.long\t" + la + "\n\t.long\t" + lb +
                             "\n\t.long\t" + la + "\n\t.sect\t.text\n");
}

}  // namespace
