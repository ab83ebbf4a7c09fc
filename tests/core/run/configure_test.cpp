// Target and dialect configuration over the seven object formats: directives and sections,
// small-data operands, frame segments, floating point, processor family, debug levels,
// section renames, register names, POWER mnemonics and reserved registers.
#include <gtest/gtest.h>

#include <string>

#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/ir/frame_segments.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

// Every test starts and ends with the machine description as built in.
struct ConfigureTest : ::testing::Test {
    InProcess ip;
    // Read when the fixture is constructed, before SetUp and any configuration. TearDown writes it
    // back after Configure_Reset, so this value is the one that stays.
    uint32_t saved_mask = Cur_Model_Mask;
    void SetUp() override { Configure_Reset(); }
    void TearDown() override {
        Configure_Reset();
        Cur_Model_Mask = saved_mask;
    }
};

// Empty text is skipped because the parser answers it with a warning. A failing ASSERT here leaves
// only this helper, and the calling test goes on.
void controls(const std::string &text) {
    if (text.empty()) return;
    ASSERT_EQ(Parse_Control_Assignment(text.c_str(), 0), 0) << text;
}

// Pre_Configure then Configure; the status they end with (-1: returned) and what they reported.
struct ConfigRun {
    int status;
    std::string err;
};
// Parsing comes before the capture starts, so err holds only what the three configuration steps
// report. Controls add up over calls: a test that wants the defaults calls Init_Controls first,
// and one that wants the built-in machine description also calls Configure_Reset.
ConfigRun configure(const std::string &text) {
    controls(text);
    CaptureFd err(2);
    // The steps run in this order and an exit in one skips the rest, so a status of -1 shows that
    // all three ran to their end.
    int st = exit_status_of([] {
        Pre_Configure();
        Configure();
        Apply_Section_Renames();
    });
    return ConfigRun{st, err.text()};
}

// Stores the name straight into the control's slot as a pointer held in an integer. This goes past
// the parser and its check of legal names, so Configure can be given values that an assignment
// would refuse.
void set_name(int32_t row, const char *name) {
    Set_Control_Value(row, reinterpret_cast<intptr_t>(New_Ctrl_Val(name, nullptr)));
}

// Takes a CRDT row, not a register number: r14, for example, is row 52. A withdrawn register must
// be gone from the class sets, the run sets and the kind sets alike, so one remaining bit is
// enough for true.
bool in_any_set(int32_t row) {
    for (int32_t k = 0; k < RCLASS_COUNT; k++)
        if (BV_Bit(RClass_Rows[k].RC_set, row)) return true;
    for (BV &s : MD_Run_Sets)
        if (BV_Bit(&s, row)) return true;
    for (auto &kind : MD_Kind_Sets)
        for (BV &s : kind)
            if (BV_Bit(&s, row)) return true;
    return false;
}

}  // namespace

// Each format starts from default controls and ends with Configure_Reset, so a directive left over
// from one row cannot satisfy the checks of the next.
TEST_F(ConfigureTest, ObjectFormats) {
    struct Row {
        const char *oform;
        int32_t code;
        const char *long_dir, *short_dir;
        const char *text, *rdata, *data, *strings, *bss, *sdata, *sdata2;
        const char *sdata_format, *sdata_offset, *prefix;
        // Expected first_offset of frame segments 1, 3, 4 and 5.
        int32_t first1, first3, first4, first5;
        // The first tells whether segments 9 to 11 are based on SSV_RDATA, the second whether 12
        // and 13 are based on SSV_DATA instead of the near-data symbols. They vary independently:
        // eabi has only the second, wince only the first.
        bool copies_8, copies_7;
        // The section name without its directive word. With ".csect" the tab stays in front, as in
        // "\t.text[PR]"; with ".sect" it is dropped, giving ".text".
        const char *text_name;
    };
    const Row rows[] = {
        {"aix", 1, ".long", ".short", ".csect\t.text[PR]", ".csect\tCLRDATA.[RO]", ".csect\tCLDATA.[RW]",
         ".csect\tCLRDATA.[RO]", ".csect\t.data[BS]", ".csect\t.sdata[BS]", ".csect\t.sdata[BS]", nullptr,
         nullptr, "", 24, 56, 56, 24, true, true, "\t.text[PR]"},
        {"winnt", 2, ".ualong", ".uashort", ".text", ".rdata", ".data", ".rdata", ".bss", ".sdata", ".sdata",
         nullptr, nullptr, "", 24, 56, 56, 24, true, true, ".text"},
        {"qxv", 3, ".long", ".short", ".sect\t.text", ".sect\t.rodata", ".sect\t.data", ".sect\t.rodata1",
         ".sect\t.bss", ".sect\t.sdata", ".sect\t.sdata2[A]", "sdaoff(%s)", "sdaoff(%s+%d)", "sdaoff(", 8, 16,
         8, 8, false, false, ".text"},
        {"eabi", 4, ".long", ".short", ".sect\t.text", ".sect\t.rodata", ".sect\t.data", ".sect\t.rodata1",
         ".sect\t.bss", ".sect\t.sdata", ".sect\t.sdata", "sdaoff(%s)", "sdaoff(%s+%d)", "sdaoff(", 8, 16, 8, 8,
         false, true, ".text"},
        {"gnu", 5, ".long", ".short", ".csect\t.text[PR]", ".csect\t.rdata[RW]", ".csect\t.data[RW]",
         ".csect\t.rdata[RW]", ".csect\t.data[BS]", ".csect\t.sdata[BS]", ".csect\t.sdata[BS]", nullptr, nullptr,
         "", 24, 56, 56, 24, true, true, "\t.text[PR]"},
        {"wince", 6, ".uaword", ".uahalf", ".text", ".rdata", ".data", ".rdata", ".bss", ".sdata", ".sdata",
         "[gprel]%s", "[gprel]%s+%d", "[gprel]", 8, 8, 8, 8, true, false, ".text"},
        {"xml", 7, ".long", ".short", "code", "const", "initvars", "strings", "zerovars", "neardata", "neardata2",
         nullptr, nullptr, "", 24, 56, 56, 24, true, true, "code"},
    };
    for (const Row &r : rows) {
        Init_Controls();
        ConfigRun run = configure(std::string("oform=") + r.oform);
        ASSERT_EQ(run.status, -1) << r.oform << run.err;
        EXPECT_EQ(Object_Format, r.code);
        EXPECT_STREQ(Tcon_Settings.word_dir, r.long_dir) << r.oform;
        EXPECT_STREQ(Tcon_Settings.half_dir, r.short_dir) << r.oform;
        EXPECT_STREQ(Text_Section_Dir, r.text) << r.oform;
        EXPECT_STREQ(Rdata_Section_Dir, r.rdata) << r.oform;
        EXPECT_STREQ(Const_Section_Dir, r.rdata) << r.oform;
        EXPECT_STREQ(Data_Section_Dir, r.data) << r.oform;
        EXPECT_STREQ(String_Section_Dir, r.strings) << r.oform;
        EXPECT_STREQ(Bss_Section_Dir, r.bss) << r.oform;
        EXPECT_STREQ(Sdata_Section_Dir, r.sdata) << r.oform;
        EXPECT_STREQ(Sdata2_Section_Dir, r.sdata2) << r.oform;
        EXPECT_STREQ(Sdata_Format, r.sdata_format) << r.oform;
        EXPECT_STREQ(Sdata_Offset_Format, r.sdata_offset) << r.oform;
        EXPECT_STREQ(Sdata_Prefix, r.prefix) << r.oform;
        // Both prefixes in the table, "sdaoff(" and "[gprel]", are 7 characters long. A format
        // without a small-data operand has the empty prefix and length 0.
        EXPECT_EQ(Sdata_Prefix_Len, r.sdata_format ? 7 : 0);
        EXPECT_STREQ(Text_Section_Name, r.text_name) << r.oform;
        const int32_t firsts[4][2] = {{1, r.first1}, {3, r.first3}, {4, r.first4}, {5, r.first5}};
        for (const auto &f : firsts) {
            EXPECT_EQ(Frame_Segs[f[0]].first_offset, f[1]) << r.oform << " segment " << f[0];
            // Only segments flagged SEGF_ALT have an alternate to compare, and its first offset
            // must move together with that of the segment.
            if (Frame_Segs[f[0]].flags & SEGF_ALT) {
                EXPECT_EQ(Frame_Seg_Alts[f[0]].first_offset, f[1]) << r.oform << " alternate " << f[0];
            }
        }
        // Without the copy the three segments differ: 9 goes to the strings, 10 and 11 to the
        // constants.
        for (int32_t seg : {9, 10, 11})
            EXPECT_EQ(Frame_Segs[seg].base_var, r.copies_8 ? SSV_RDATA : seg == 9 ? SSV_STRING : SSV_CONST)
                << r.oform << " segment " << seg;
        EXPECT_EQ(Frame_Segs[12].base_var, r.copies_7 ? SSV_DATA : SSV_NEAR_DATA) << r.oform;
        EXPECT_EQ(Frame_Segs[13].base_var, r.copies_7 ? SSV_DATA : SSV_NEAR_DATA2) << r.oform;
        // The flags change with the base: 0xA with SSV_DATA and 0x9 with near data, so bit 3 stays
        // while bits 1 and 0 trade places.
        EXPECT_EQ(Frame_Segs[13].flags, r.copies_7 ? 0xAu : 0x9u) << r.oform;
        // Also needed after the last row, because the checks below the loop expect the built-in
        // segments.
        Configure_Reset();
    }
    // The segments as built in, with their alternates.
    EXPECT_EQ(Frame_Segs[3].deferred_var, SSV_FRAME_LEN);
    EXPECT_EQ(Frame_Seg_Alts[1].base_var, SSV_FRAME);
    EXPECT_EQ(Frame_Seg_Alts[5].flags, 0x129u);
    EXPECT_STREQ(Frame_Seg_Titles[5], "Compiler-Generated Temporary Variables");
    EXPECT_STREQ(Seg_Sym_Var_Name(Frame_Segs[8].base_var), "Rdata_Sym");
}

// The dedicated registers are kept as CRDT rows: 87 is r13 and 86 is rtoc, which is r2. A value of
// 0 means that there is no such base.
TEST_F(ConfigureTest, NearDataAndSmallDataBases) {
    ConfigRun run = configure("gnum=8");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(Near_Data_Limit, 8);
    EXPECT_EQ(MD_Dedicated.near_data, 87);
    EXPECT_EQ(MD_Dedicated.near_data2, 86);
    // Drops gnum=8, which could not stand beside wince, as the last case shows. The machine
    // description is not reset here, so the second run works on what the first one left.
    Init_Controls();
    run = configure("oform=wince");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(MD_Dedicated.near_data, 0);  // r2 met the missing PID base: both dropped
    EXPECT_EQ(MD_Dedicated.near_data2, 0);
    Init_Controls();
    // No picreg is given, yet the message speaks of PIC: wince switches it on by itself, and a
    // nonzero small-data limit then ends the run.
    run = configure("oform=wince,gnum=4");
    EXPECT_EQ(run.status, MSG_INTERNAL);
    EXPECT_NE(run.err.find("PIC && Near_Data both on"), std::string::npos) << run.err;
}

TEST_F(ConfigureTest, FloatingPointFamilyAndDebugLevels) {
    struct Row {
        const char *controls;
        const char *targ;
        int32_t hard_float, family;
        uint32_t mask;
        int32_t debug;
    };
    // The debug bits of fp and g are combined: fp=2 gives 0x18, g gives 0x6, and both together
    // 0x1E. Family 1 goes with mask 0x100 and family 2 with 0x200. The ppc401 row loses hardware
    // floating point without sfpe being set.
    const Row rows[] = {
        {"", nullptr, 1, 2, 0x200, 0},
        {"sfpe=1", nullptr, 0, 2, 0x200, 0},
        {"", "ppc401", 0, 2, 0x200, 0},
        {"", "rs6000", 1, 1, 0x100, 0},
        {"fp=1", nullptr, 1, 2, 0x200, 0x8},
        {"fp=2", nullptr, 1, 2, 0x200, 0x18},
        {"g=1", nullptr, 1, 2, 0x200, 0x6},
        {"fp=2,g", nullptr, 1, 2, 0x200, 0x1E},
    };
    for (const Row &r : rows) {
        Init_Controls();
        // With return points switched off by request, the flag checked below can come only from
        // the debug mode. The bits of g (0x6) raise it, those of fp (0x8 and 0x18) do not.
        controls("retpts=0");
        controls(r.controls);
        // Stored after the text controls and past the parser, so Configure sees the target name
        // exactly as the table has it.
        if (r.targ) set_name(CTRL_targ, r.targ);
        ConfigRun run = configure("");
        ASSERT_EQ(run.status, -1) << run.err;
        EXPECT_EQ(Hard_Float, r.hard_float) << r.controls << r.targ;
        EXPECT_EQ(Processor_Family, r.family) << r.controls;
        EXPECT_EQ(Cur_Model_Mask, r.mask) << r.controls;
        EXPECT_EQ(Symbolic_Debug_Mode, r.debug) << r.controls;
        EXPECT_EQ(Max_Symbolic_Debug_Mode, r.debug) << r.controls;
        EXPECT_EQ(Return_Point_Flag, (r.debug & 7) ? 1 : 0) << r.controls;
        Configure_Reset();
    }
}

TEST_F(ConfigureTest, CachedSettings) {
    Set_Trace(6, 1);
    ConfigRun run = configure("divgrd=1,switchintext=1,KQ=2,fltfold=0,prof=5");
    ASSERT_EQ(run.status, -1) << run.err;
    EXPECT_EQ(Trace_State.kind[6], 0x32u);  // groups 0x30 and 0x2 switched on, the user's 0x1 off
    EXPECT_EQ(Divide_Guard_Flag, 1);
    EXPECT_EQ(Switch_In_Text_Flag, 1);
    EXPECT_EQ(Tcon_Settings.kq, 0);  // only KQ 1 holds doubles as single
    EXPECT_EQ(Tcon_Settings.fltfold, 0);
    EXPECT_EQ(Profile_Level, 5);
    EXPECT_EQ(Ipa_Switch_50_Off, 1);
    EXPECT_EQ(Tcon_Settings.big_endian, 1);
    Init_Controls();
    // The request switchintext=1 gave 1 above, but ends as 0 once little endian and eabi are
    // added. The test does not separate which of the two decides it.
    run = configure("endian=little,switchintext=1,oform=eabi");
    EXPECT_EQ(Tcon_Settings.big_endian, 0);
    EXPECT_EQ(Switch_In_Text_Flag, 0);
}

TEST_F(ConfigureTest, SymbolPatternAndBadObjectFormat) {
    ConfigRun run = configure("_sympfx=_x_");
    // The prefix is put in front of "%s", which makes the control's text part of a printf format.
    EXPECT_STREQ(Sym_Pattern, "_x_%s");
    Init_Controls();
    set_name(CTRL_oform, "vms");  // only the IR file can name such a format
    run = configure("");
    EXPECT_EQ(run.status, MSG_INTERNAL);
    // A process status keeps only its low eight bits, so a caller of the program would see 25
    // instead of the full message number.
    EXPECT_EQ(run.status & 0xFF, 25);
    EXPECT_NE(run.err.find("Pre_Configure has no valid oform"), std::string::npos) << run.err;
}

// A renamed section also gets attributes that depend on its kind: [AX] for text, [W] for bss, [AW]
// for data and [A] for strings and constants.
TEST_F(ConfigureTest, SectionRenames) {
    ConfigRun run = configure("rentext=t1,renbss=b1,rendata=d1,renstrs=s1,rencons=c1");
    ASSERT_EQ(run.status, -1) << run.err;
    EXPECT_STREQ(Text_Section_Dir, ".sect\tt1[AX]");
    EXPECT_STREQ(Bss_Section_Dir, ".sect\tb1[W]");
    EXPECT_STREQ(Data_Section_Dir, ".sect\td1[AW]");
    EXPECT_STREQ(String_Section_Dir, ".sect\ts1[A]");
    EXPECT_STREQ(Const_Section_Dir, ".sect\tc1[A]");
    // The constant and read-only data directives are equal in all seven formats, but rencons
    // changes only the first. Code that treats the two as one would fail here.
    EXPECT_STREQ(Rdata_Section_Dir, ".sect\t.rodata");
    EXPECT_STREQ(Text_Section_Name, "t1[AX]");
    Init_Controls();
    // This format has no ".sect" word in its directives, so the directive and the section name
    // come out the same.
    run = configure("oform=winnt,rentext=tx");
    EXPECT_STREQ(Text_Section_Dir, "tx[AX]");
    EXPECT_STREQ(Text_Section_Name, "tx[AX]");
}

TEST_F(ConfigureTest, RegisterNames) {
    struct Row {
        const char *name;
        int32_t row;
        const char *numbers, *names;
    };
    // The second column is the CRDT row, which is unrelated to the register number: sp is row 85
    // and prints as "1". Condition registers print the bare number in both styles, so "c9" is "9"
    // either way.
    const Row rows[] = {
        {"r3", 1, "3", "r3"}, {"sp", 85, "1", "sp"}, {"rtoc", 86, "2", "rtoc"}, {"f1", 13, "1", "f1"},
        {"c0", 30, "0", "0"}, {"c9", 34, "9", "9"}, {"l8", 89, "8", "l8"}, {"r31", 35, "31", "r31"},
        {"f31", 61, "31", "f31"}, {"r0", 84, "0", "r0"}, {"r13", 87, "13", "r13"},
    };
    // Bare numbers are printed only in the DEFAULT pass. Clearing the flag, KR=1, winnt and wince
    // each bring the names back on their own.
    enum { DEFAULT, MINUS_KR, KR_1, WINNT, WINCE, COUNT };
    for (int way = DEFAULT; way < COUNT; way++) {
        Init_Controls();
        // Assigned in every pass, so that the 0 of MINUS_KR does not reach the passes after it.
        Reg_Number_Flag = way == MINUS_KR ? 0 : 1;
        if (way == KR_1) controls("KR=1");
        if (way == WINNT) controls("oform=winnt");
        if (way == WINCE) controls("oform=wince");
        ConfigRun run = configure("");
        ASSERT_EQ(run.status, -1) << run.err;
        for (const Row &r : rows) {
            // Ties the row index to the register before its printed form is compared. If the rows
            // of the table move, the test stops here instead of reporting wrong names.
            ASSERT_STREQ(CRDT_Rows[r.row].CRDT_name, r.name);
            EXPECT_STREQ(Asm_Reg_Name(r.row), way == DEFAULT ? r.numbers : r.names) << r.name << " way " << way;
        }
        // Row 0 names no register, and 90 lies just past the highest row listed above. Both give
        // an empty string, not a null pointer.
        EXPECT_STREQ(Asm_Reg_Name(0), "");
        EXPECT_STREQ(Asm_Reg_Name(90), "");
        Configure_Reset();
    }
    // The fixture's SetUp and TearDown do not set this flag themselves, so the test puts it back
    // to the value the other passes use.
    Reg_Number_Flag = 1;
}

TEST_F(ConfigureTest, PowerMnemonics) {
    const int32_t divisions[] = {MOP_divs, MOP_divscc, MOP_divs_guarded, MOP_divu, MOP_divu_guarded};
    ConfigRun run = configure("oform=aix");
    ASSERT_EQ(run.status, -1) << run.err;
    // Under aix the unsigned and the guarded divisions also read "divs"; only the form that sets
    // the condition register differs, by its dot.
    const char *const power[] = {"divs", "divs.", "divs", "divs", "divs"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(Opdt_Row(divisions[i])->OPDT_mnemonic, power[i]);
    const struct {
        int32_t op;
        const char *m;
    } others[] = {{MOP_st, "st"}, {MOP_stu, "stu"}, {MOP_l, "l"}, {MOP_lx, "lx"}, {MOP_a, "a"},
                  {MOP_acc, "a."}, {MOP_si, "si"}, {MOP_andiu, "andiu."}, {MOP_sraicc, "srai."},
                  {MOP_oriu, "oriu"}, {MOP_mulscc, "muls."}, {MOP_sfcc, "sf."}};
    for (const auto &o : others) EXPECT_STREQ(Opdt_Row(o.op)->OPDT_mnemonic, o.m);
    // The mnemonics are changed in the opcode table itself, so the reset has to restore them: "st"
    // becomes "stw" again.
    Configure_Reset();
    EXPECT_STREQ(Opdt_Row(MOP_st)->OPDT_mnemonic, "stw");
    Init_Controls();
    // This trace bit holds back only the divisions. They keep their PowerPC names under aix,
    // unsigned ones included, while the store still turns into "st".
    Set_Trace(21, 0x200);
    run = configure("oform=aix");
    const char *const ppc[] = {"divw", "divw.", "divw", "divwu", "divwu"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(Opdt_Row(divisions[i])->OPDT_mnemonic, ppc[i]);
    EXPECT_STREQ(Opdt_Row(MOP_st)->OPDT_mnemonic, "st");
    Configure_Reset();
    Init_Controls();
    run = configure("oform=eabi");
    EXPECT_STREQ(Opdt_Row(MOP_divs)->OPDT_mnemonic, "divw");  // other formats keep PowerPC
}

TEST_F(ConfigureTest, ListedRegisters) {
    EXPECT_EQ(MD_Kind_Counts[0][2], 28);
    // Of the four items only 14 takes effect. r31 stays available, and neither "abc" nor the
    // out-of-range 40 stops the run.
    ConfigRun run = configure("disreg=14+31+abc+40");
    ASSERT_EQ(run.status, -1) << run.err;
    EXPECT_EQ(GPR_Reserved[14], 1);
    EXPECT_EQ(GPR_Reserved[31], 0);
    // Row 52 is r14 itself and row 88 the pair that begins at r13. Reserving a register must also
    // withdraw every pair that contains it, or the allocator could still hand it out as half of a
    // pair.
    for (int32_t row : {52, 88}) {
        EXPECT_FALSE(in_any_set(row)) << row;
        EXPECT_EQ(CRDT_Rows[row].CRDT_flags & CRF_ALLOC, 0) << row;
    }
    EXPECT_TRUE(BV_Bit(RClass_Rows[1].RC_set, 35));  // r31 stays
    EXPECT_TRUE(BV_Bit(&MD_Kind_Sets[0][2], 51));     // r15 stays
    EXPECT_FALSE(BV_Bit(RClass_Rows[2].RC_set, 88));  // the r13 pair overlaps r14
    // Two rows were withdrawn but the count falls only from 28 to 27, because the pair is not part
    // of it.
    EXPECT_EQ(MD_Kind_Counts[0][2], 27);
    // Reserve_GPR takes a register number and returns its CRDT row. The repeated call must not
    // lower the count again.
    EXPECT_EQ(Reserve_GPR(14), 52);  // a second time: the same row
    EXPECT_EQ(MD_Kind_Counts[0][2], 27);
    // A withdrawn request and a reservable register named twice.
    Configure_Reset();
    Init_Controls();
    // The minus item cancels the earlier 20, and 21 counts once although it is named twice, so 28
    // again becomes 27. The qualifier x does not keep 21 from being reserved.
    run = configure("disreg=20-20+21+21:x");
    EXPECT_EQ(GPR_Reserved[20], 0);
    EXPECT_EQ(GPR_Reserved[21], 1);
    EXPECT_EQ(MD_Kind_Counts[0][2], 27);
}

TEST_F(ConfigureTest, PicAndPidRegisters) {
    ConfigRun run = configure("picreg=14");
    ASSERT_EQ(run.status, -1) << run.err;
    EXPECT_EQ(PIC_Flag, 1);
    // The base is stored as a CRDT row, so picreg=14 shows up as 52 here and in MD_Dedicated.
    EXPECT_EQ(PIC_Base_Reg, 52);
    EXPECT_EQ(MD_Dedicated.pic_base, 52);
    EXPECT_EQ(GPR_Reserved[14], 1);
    Configure_Reset();
    Init_Controls();
    // The value 1 does not mean r1. It switches PIC on without a base register of its own, and the
    // dedicated base becomes row 86, rtoc.
    run = configure("picreg=1");
    EXPECT_EQ(PIC_Flag, 1);
    EXPECT_EQ(PIC_Base_Reg, 0);
    EXPECT_EQ(MD_Dedicated.pic_base, 86);
    // These end the run with status 1 and no output, unlike the clashes below, which print an
    // internal message. The value 1 is fine for picreg but refused for pidreg.
    const struct {
        int32_t row, value;
    } bad[] = {{CTRL_picreg, 5}, {CTRL_picreg, 31}, {CTRL_pidreg, 1}, {CTRL_pidreg, 12}};
    for (const auto &b : bad) {
        Configure_Reset();
        Init_Controls();
        Set_Control_Value(b.row, b.value);  // 31 can come only from the IR file
        // The empty text parses nothing, so the value stored just above is what Configure meets.
        run = configure("");
        EXPECT_EQ(run.status, 1) << b.value;
        EXPECT_EQ(run.err, "") << b.value;
    }
    Configure_Reset();
    Init_Controls();
    run = configure("picreg=14,gnum=8");
    EXPECT_EQ(run.status, MSG_INTERNAL);
    EXPECT_NE(run.err.find("PIC && Near_Data both on"), std::string::npos) << run.err;
    Configure_Reset();
    Init_Controls();
    run = configure("pidreg=20,gnum=8");
    EXPECT_NE(run.err.find("PID && Near_Data both on"), std::string::npos) << run.err;
    Configure_Reset();
    Init_Controls();
    // Row 46 is r20. It is neither small-data base, so r13 (row 87) keeps its role, and romabs is
    // accepted next to PID.
    run = configure("pidreg=20,romabs=1");
    ASSERT_EQ(run.status, -1) << run.err;
    EXPECT_EQ(PID_Flag, 1);
    EXPECT_EQ(PID_Base_Reg, 46);
    EXPECT_EQ(Romabs_Flag, 1);
    EXPECT_EQ(MD_Dedicated.near_data, 87);
    // A base register that is a small-data base drops both small-data bases.
    Configure_Reset();
    Init_Controls();
    // Only r13 is taken, yet the base on r2 goes as well: the two are kept or dropped as a pair.
    run = configure("picreg=13");
    EXPECT_EQ(MD_Dedicated.near_data, 0);
    EXPECT_EQ(MD_Dedicated.near_data2, 0);
}

// General registers run from 0 to 31, so 32 and -1 are the nearest numbers outside. The lookup
// must end with the internal message and not return a row that a caller would go on to use.
TEST_F(ConfigureTest, ReserveGprOfANumberNoRowHas) {
    for (int32_t n : {32, -1, 255}) {
        CaptureFd err(2);
        int st = exit_status_of([n] { Reserve_GPR(n); });
        EXPECT_EQ(st, MSG_INTERNAL) << n;
        EXPECT_NE(err.text().find("could not find gpr %r" + std::to_string(n) + " in CRDT"), std::string::npos)
            << err.text();
    }
}

TEST_F(ConfigureTest, SoftwareFloatingPoint) {
    ConfigRun run = configure("sfpe=1");
    ASSERT_EQ(run.status, -1) << run.err;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        // Class bit 0x4 selects the rows that software floating point has to withdraw. The loop
        // starts at 1 because row 0 names no register.
        if (!(CRDT_Rows[r].CRDT_classes & 0x4)) continue;
        EXPECT_FALSE(in_any_set(r)) << CRDT_Rows[r].CRDT_name;
        EXPECT_EQ(CRDT_Rows[r].CRDT_flags & CRF_ALLOC, 0);
    }
    EXPECT_EQ(MD_Kind_Counts[1][2], 0);
    // Class 3 is not emptied but rebuilt on general registers. A 4-byte real now maps to class 1,
    // the single registers, and an 8-byte real to class 2, which holds the pairs. Row 1 in its set
    // is r3; after the reset row 13, f1, is back.
    EXPECT_EQ(RClass_Rows[3].RC_flags, 0x80000003u);
    EXPECT_EQ(Class_For_Type(3, BETYPE_R4), 1);
    EXPECT_EQ(Class_For_Type(3, BETYPE_R8), 2);
    EXPECT_TRUE(BV_Bit(RClass_Rows[3].RC_set, 1));
    EXPECT_TRUE(BV_Bit(RClass_Rows[3].RC_set, 9));
    Configure_Reset();
    EXPECT_EQ(RClass_Rows[3].RC_flags, 0x70000000u);
    EXPECT_TRUE(BV_Bit(RClass_Rows[3].RC_set, 13));
    EXPECT_EQ(MD_Kind_Counts[1][2], 32);
}

TEST_F(ConfigureTest, FunctionDescriptorsAndTOC) {
    ConfigRun run = configure("oform=aix");
    EXPECT_EQ(TOC_Flag, 0);  // cleared before flag parsing ends
    // Noting a name again returns the same record and adds to its flags: the first call sets one
    // bit, the second the other, which makes 3.
    FUNC_DESC *d = Note_Func_Desc(".f", 0, 1);
    EXPECT_EQ(Note_Func_Desc(".f", 1, 0), d);
    EXPECT_EQ(d->flags, 3);
    Add_TOC("x", 1);
    // Unlike the descriptors, a repeated TOC name changes nothing: the record keeps flags 1
    // instead of gaining 2, and no second one is linked.
    Add_TOC("x", 2);
    EXPECT_EQ(TOC_Recs->flags, 1);
    EXPECT_EQ(TOC_Recs->next, nullptr);
    CaptureFd out(1);
    // The list is emptied even though nothing is written for it.
    Flush_TOC(stdout);
    Emit_Desc_Ref(stdout, d, 0);
    Emit_Func_Descs(stdout, 1);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(TOC_Recs, nullptr);
    // Flushed or reset, the lists start again: a name noted before is new to them.
    Add_TOC("x", 4);
    ASSERT_NE(TOC_Recs, nullptr);
    EXPECT_EQ(TOC_Recs->flags, 4);
    Configure_Reset();
    EXPECT_EQ(Func_Descs, nullptr);
    // A new record, with flags 0 where the one before the reset had reached 3. Were the name still
    // known from before, the old flags would show here.
    FUNC_DESC *again = Note_Func_Desc(".f", 0, 0);
    EXPECT_EQ(again->flags, 0);
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(Note_Func_Desc(".f", 0, 1), again);
}
