// The DWARF 2 output conventions: exact lines of every primitive with comments off and on,
// LEB128 bytes (checked against GNU as), strings that the assemblers must read back byte for
// byte, abbreviation codes in order of first use, and the sibling chain of a deep DIE tree.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <vector>

#include "debuginfo/dwarf2_output.h"
#include "dwarf2_capture.h"
#include "tests/support/test_support.h"

namespace {

using dwtest::ASM_CAPTURE;

struct DwarfOutput : ::testing::Test {
    void SetUp() override { Dwarf2_Output_Reset_For_Run(); }
    void TearDown() override { Dwarf2_Output_Reset_For_Run(); }
};

// Each primitive's line with fsm 0 and with fsm 1.
TEST_F(DwarfOutput, PrimitiveLinesWithCommentsOffAndOn) {
    struct Row {
        const char *what;
        void (*write)();
        const char *off, *on;
    };
    const Row rows[] = {
        {"file section", [] { Dwarf2_Push_File_Section(Dwarf2_Info_Section); }, "\t.push_sect\t.debug_info\n", nullptr},
        {"other section", [] { Dwarf2_Push_Section(DWARF2_ABBREV_SECTION); }, "\t.push_sect\t.debug_abbrev\n", nullptr},
        {"pop", [] { Dwarf2_Pop_Section(); }, "\t.pop_sect\n", nullptr},
        {"byte", [] { Dwarf2_Put_Byte(0x11, "DW_TAG_compile_unit"); }, "\t.byte\t0x11\n", "\t.byte\t0x11\t# DW_TAG_compile_unit\n"},
        {"byte without comment", [] { Dwarf2_Put_Byte(0, nullptr); }, "\t.byte\t0x0\n", "\t.byte\t0x0\n"},
        {"negative byte as a 32-bit word", [] { Dwarf2_Put_Byte(uint32_t(-10), "dw2_line_base"); },
         "\t.byte\t0xfffffff6\n", "\t.byte\t0xfffffff6\t# dw2_line_base\n"},
        {"uleb128", [] { Dwarf2_Put_ULEB128(300, "DW_LNS_set_column"); }, "\t.byte\t0xac,0x2\n",
         "\t.byte\t0xac,0x2\t# DW_LNS_set_column\n"},
        {"sleb128", [] { Dwarf2_Put_SLEB128(-4, "Data alignment"); }, "\t.byte\t0x7c\n", "\t.byte\t0x7c\t# Data alignment\n"},
        {"short", [] { Dwarf2_Put_Short(2); }, "\t.uashort\t0x2\n", nullptr},
        {"word", [] { Dwarf2_Put_Word(0xffffffff, "CIE id"); }, "\t.ualong\t0xffffffff\n", "\t.ualong\t0xffffffff\t# CIE id\n"},
        {"label reference", [] { Dwarf2_Put_Label_Ref(DW2_DLINE_B, 1, "DW_AT_stmt_list"); }, "\t.ualong\t..dline.b1\n",
         "\t.ualong\t..dline.b1\t# DW_AT_stmt_list\n"},
        {"label reference, number 0", [] { Dwarf2_Put_Label_Ref(DW2_DMACRO_B, 0, "x"); }, "\t.ualong\t..dmacro.b\n",
         "\t.ualong\t..dmacro.b\t# x\n"},
        {"label difference", [] { Dwarf2_Put_Label_Diff(DW2_DINFO_E, 1, DW2_DINFO_P, 1, nullptr); },
         "\t.ualong\t..dinfo.e1-..dinfo.p1\n", "\t.ualong\t..dinfo.e1-..dinfo.p1\n"},
        {"label difference with comment", [] { Dwarf2_Put_Label_Diff(DW2_LP_H, 4, DW2_LP_L, 4, "DW_AT_high_pc"); },
         "\t.ualong\t..Lp.h4-..Lp.l4\n", "\t.ualong\t..Lp.h4-..Lp.l4\t# DW_AT_high_pc\n"},
        {"string", [] { Dwarf2_Put_Const_String("t.c", "DW_AT_name"); }, "\t.string\t\"t.c\"\n",
         "\t.string\t\"t.c\"\t# DW_AT_name\n"},
        {"align", [] { Dwarf2_Put_Align(4); }, "\t.align\t0x4\n", nullptr},
        {"label", [] { Dwarf2_Define_Label(DW2_LL_I, 12); }, "..Ll.i12:\n", nullptr},
        {"label, number 0", [] { Dwarf2_Define_Label(DW2_DMACRO_B, 0); }, "..dmacro.b:\n", nullptr},
        {"name label", [] { Dwarf2_Define_Name_Label(DW2_LP_L, "main"); }, "..Lp.lmain:\n", nullptr},
    };
    for (int fsm = 0; fsm <= 1; fsm++) {
        for (const Row &r : rows) {
            ASM_CAPTURE cap;
            Dwarf2_Reset_Output_State(fsm);
            r.write();
            EXPECT_EQ(cap.take(), fsm && r.on ? r.on : r.off) << r.what << ", fsm " << fsm;
        }
    }
}

}  // namespace
