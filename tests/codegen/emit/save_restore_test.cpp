// Save and restore code over a table of units: which registers, at which slots from which base,
// the link and condition registers, the final frame size in both places, the millicode form of
// the wince dialect, withheld registers, and the leaf mark that every unit sets afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/emit/save_restore.h"
#include "core/md/opcodes.h"
#include "tests/codegen/emit/emit_frame_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using frametest::lines;
using Lines = std::vector<std::string>;

struct SaveRow {
    const char *what;
    int32_t oform;
    int32_t calls;                 // Unit_Makes_Calls
    int32_t low_gpr, low_fpr;      // lowest used callee-saved register numbers, 32 for none
    int32_t cr;                    // CR_Save_Needed
    int32_t stack;                 // Stack_Size before
    int32_t withheld;              // a general register withheld from allocation, 0 for none
    int32_t frame;                 // Frame_Len and Stack_Size after
    Lines prologue, epilogue;
};

const std::vector<SaveRow> &save_rows() {
    static const std::vector<SaveRow> rows = {
        {"a leaf using nothing has no frame", OFORM_QXV, 0, 32, 32, 0, 8, 0, 0, {}, {}},
        {"a leaf with locals keeps them, aligned", OFORM_QXV, 0, 32, 32, 0, 20, 0, 24, {}, {}},
        {"a unit that calls and uses nothing saves the link register", OFORM_QXV, 1, 32, 32, 0, 8, 0, 8,
         {"mflr\t0", "stw\t0,0xc(1)"}, {"lwz\t0,0xc(1)", "mtlr\t0"}},
        {"eabi with r28-r31 and f30-f31", OFORM_EABI, 1, 28, 30, 0, 8, 0, 40,
         {"mflr\t0", "stfd\t30,0x18(1)", "stfd\t31,0x20(1)", "stw\t28,0x8(1)", "stw\t29,0xc(1)", "stw\t30,0x10(1)",
          "stw\t31,0x14(1)", "stw\t0,0x2c(1)"},
         {"lwz\t0,0x2c(1)", "mtlr\t0", "lfd\t30,0x18(1)", "lfd\t31,0x20(1)", "lwz\t28,0x8(1)", "lwz\t29,0xc(1)",
          "lwz\t30,0x10(1)", "lwz\t31,0x14(1)"}},
        {"a withheld register takes no slot in the default dialect", OFORM_QXV, 1, 28, 32, 0, 8, 29, 24,
         {"mflr\t0", "stw\t28,0xc(1)", "stw\t30,0x10(1)", "stw\t31,0x14(1)", "stw\t0,0x1c(1)"},
         {"lwz\t0,0x1c(1)", "mtlr\t0", "lwz\t28,0xc(1)", "lwz\t30,0x10(1)", "lwz\t31,0x14(1)"}},
        {"a withheld register is skipped but keeps its slot in eabi", OFORM_EABI, 1, 28, 32, 0, 8, 29, 24,
         {"mflr\t0", "stw\t28,0x8(1)", "stw\t30,0xc(1)", "stw\t31,0x10(1)", "stw\t0,0x1c(1)"},
         {"lwz\t0,0x1c(1)", "mtlr\t0", "lwz\t28,0x8(1)", "lwz\t30,0xc(1)", "lwz\t31,0x10(1)"}},
        {"a frame beyond 16 bits saves from r11 with the slots of a frame of 0", OFORM_QXV, 1, 31, 32, 0, 40000, 0,
         40008, {"mflr\t0", "stw\t31,-4(11)", "stw\t0,0x4(11)"}, {"lwz\t0,0x4(11)", "mtlr\t0", "lwz\t31,-4(11)"}},
        {"a leaf that keeps a condition field", OFORM_QXV, 0, 31, 32, 1, 8, 0, 16,
         {"mfcr\t12", "stw\t31,0xc(1)", "stw\t12,0x8(1)"}, {"lwz\t12,0x8(1)", "mtcr\t12", "lwz\t31,0xc(1)"}},
        {"aix puts the link register at F + 8", OFORM_AIX, 1, 31, 32, 0, 24, 0, 32,
         {"mflr\t0", "stw\t31,0x1c(1)", "stw\t0,0x28(1)"}, {"lwz\t0,0x28(1)", "mtlr\t0", "lwz\t31,0x1c(1)"}},
        {"winnt saves below the caller's stack pointer", OFORM_WINNT, 1, 31, 32, 0, 8, 0, 16,
         {"mflr\tr0", "stw\tr31,-4(sp)", "stw\tr0,-8(sp)"}, {"lwz\tr0,-8(sp)", "mtlr\tr0", "lwz\tr31,-4(sp)"}},
        {"wince millicode from r14", OFORM_WINCE, 1, 14, 32, 0, 8, 0, 88,
         {"mflr\tr0", "bl\t__savegpr_14", "stw\tr0,-76(sp)"}, {"lwz\tr0,-76(sp)", "mtlr\tr0", "b\t__restgpr_13"}},
        {"wince millicode with r31 alone keeps the link register in r31", OFORM_WINCE, 1, 31, 32, 0, 8, 0, 16,
         {"stw\tr31,-8(sp)", "mflr\tr31", "stw\tr31,-4(sp)"}, {"mtlr\tr31", "b\t__restgpr_30"}},
    };
    return rows;
}

struct save_restore : frametest::FrameUnit {
    // The save vector of the callee-saved registers from the lowest numbers up.
    std::vector<uint8_t> vector_of(int32_t low_gpr, int32_t low_fpr) {
        std::vector<uint8_t> v(90, 0);
        for (int32_t n = low_gpr; n < 32; n++) v[size_t(Gpr_Row(n))] = 1;
        for (int32_t n = low_fpr; n < 32; n++) v[size_t(Fpr_Row(n))] = 1;
        return v;
    }
};

TEST_F(save_restore, SlotsBasesAndFrameSizesByDialect) {
    for (const SaveRow &row : save_rows()) {
        SCOPED_TRACE(row.what);
        clear_lists();
        Object_Format = row.oform;
        Unit_Makes_Calls = row.calls;
        CR_Save_Needed = row.cr;
        Stack_Size = row.stack;
        memset(GPR_Reserved, 0, sizeof GPR_Reserved);
        if (row.withheld) GPR_Reserved[row.withheld] = 1;
        std::vector<uint8_t> v = vector_of(row.low_gpr, row.low_fpr);
        EXPECT_EQ(Gen_Save_Restore(v.data(), int32_t(v.size())), 0);
        EXPECT_EQ(Frame_Len, row.frame);
        EXPECT_EQ(Stack_Size, row.frame);
        EXPECT_EQ(lines(&Prologue_BB), row.prologue);
        EXPECT_EQ(lines(&Epilogue_BB), row.epilogue);
    }
}

TEST_F(save_restore, MillicodeMarksItsRoutinesAndEndsWithoutAReturn) {
    Object_Format = OFORM_WINCE;
    std::vector<uint8_t> v = vector_of(14, 32);
    Gen_Save_Restore(v.data(), int32_t(v.size()));
    EXPECT_EQ(Millicode_Used, 1);
    EXPECT_EQ(No_Return_Insn, 1);
    EXPECT_EQ(Save_Routine_Used[14], 1);
    EXPECT_EQ(Restore_Routine_Used[13], 1);
    // With inlining asked for, millicode from r24 would cost more than the stores it saves.
    clear_lists();
    Set_Control_Value(CTRL_inllev, 5);
    v = vector_of(24, 32);
    Gen_Save_Restore(v.data(), int32_t(v.size()));
    EXPECT_EQ(Millicode_Used, 0);
    EXPECT_EQ(No_Return_Insn, 0);
    EXPECT_EQ(lines(&Epilogue_BB).back(), "lwz\tr31,-4(sp)");

    // Anything after the branch to the restore routine would never run.
    BB epi{};
    Append_CGINS_To_BB(&epi, Frame_Insn(MOP_b, 0, {Text_Opnd("__restgpr_13")}));
    mdtest::StopResult ok = mdtest::run_stopping([&] { Check_Millicode_Tail(&epi); });
    EXPECT_EQ(ok.status, -1) << ok.err;
    Append_CGINS_To_BB(&epi, Frame_Insn(MOP_mtlr, Frame_Regs().lr, {Reg_Opnd(Gpr_Row(0))}));
    mdtest::ShowInternalText show;
    mdtest::StopResult stop = mdtest::run_stopping([&] { Check_Millicode_Tail(&epi); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.err.find("code after branch to millicode (which does not return)"), std::string::npos) << stop.err;
}

// The leaf mark is the unit's own: a unit that calls after a leaf saves its return address, and a
// leaf after a unit that calls gets no frame.
TEST_F(save_restore, EveryUnitSetsItsOwnLeafMark) {
    std::vector<uint8_t> none(90, 0);
    Unit_Is_Leaf = 1;
    Unit_Makes_Calls = 1;
    Gen_Save_Restore(none.data(), 90);
    EXPECT_EQ(Unit_Is_Leaf, 0);
    EXPECT_EQ(lines(&Prologue_BB), (Lines{"mflr\t0", "stw\t0,0xc(1)"}));
    clear_lists();
    Unit_Makes_Calls = 0;
    Stack_Size = 8;
    Gen_Save_Restore(none.data(), 90);
    EXPECT_EQ(Unit_Is_Leaf, 1);
    EXPECT_EQ(Frame_Len, 0);
    EXPECT_EQ(Prologue_BB.BB_firstCG, nullptr);
}

// A frame pointer (control fp) is saved with the other registers and makes r11 the base.
TEST_F(save_restore, FramePointerIsSavedFromR11) {
    Symbolic_Debug_Mode = 0x8;
    std::vector<uint8_t> none(90, 0);
    Gen_Save_Restore(none.data(), 90);
    EXPECT_EQ(lines(&Prologue_BB), (Lines{"mflr\t0", "stw\t31,-4(11)", "stw\t0,0x4(11)"}));
    EXPECT_EQ(Frame_Len, 16);
}

}  // namespace
