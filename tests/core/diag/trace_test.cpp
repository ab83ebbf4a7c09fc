// The "-t" mini-language: what each option sets, its numbers (hexadecimal, octal, sums), the
// range checks that keep every write inside its table, and Trace_On with the filters.
#include <gtest/gtest.h>

#include <string>

#include "core/diag/diag.h"
#include "core/run/phase.h"
#include "core/diag/trace.h"
#include "tests/core/vxcgen_in_process.h"

namespace {

// Feeds option strings to Parse_Trace_Flag and reads back what they changed, in Trace_State,
// TM_TABLE and Src_Ranges, or asks Trace_On and Source_Point_Selected for the resulting answer.
// The helper trace() captures descriptor 2 while it parses its arguments in order and returns the
// text printed, so an empty string means that no option was complained about. The tables are
// global: each test holds an InProcess before it parses, and later calls within a test build on
// what earlier ones set.
std::string trace(std::initializer_list<const char *> args) {
    CaptureFd err(2);
    for (const char *a : args) Parse_Trace_Flag(a);
    return err.text();
}

TEST(ParseTraceNumber, Forms) {
    struct Row {
        const char *text;
        int32_t value;
        const char *rest;
    };
    // The rest column pins where reading stops, since callers go on from there. A sign is taken as
    // part of a sum only if a number follows: "0X10-1" is 16 - 1 = 15, while "5-x" yields 5 and
    // leaves "-x" unread.
    const Row rows[] = {
        {"42", 42, ""},
        {"0x1F,", 31, ","},
        {"0X10-1", 15, ""},
        {"017", 15, ""},
        {"3+4", 7, ""},
        {"0-5", -5, ""},
        {"5-x", 5, "-x"},
        {"08", 0, "8"},  // octal stops at 8
    };
    for (const Row &r : rows) {
        InProcess ip;
        const char *p = r.text;
        EXPECT_EQ(Parse_Trace_Number(&p), r.value) << r.text;
        EXPECT_STREQ(p, r.rest) << r.text;
    }
    InProcess ip;
    CaptureFd err(2);
    // Text with no number yields 0 and also moves the pointer to the end, so a caller cannot read
    // the same bad text again.
    const char *p = "x12";
    EXPECT_EQ(Parse_Trace_Number(&p), 0);
    EXPECT_STREQ(p, "");
    EXPECT_EQ(err.text(), "(E); <cmd-line>; expected a number in -t* flag instead of 'x12'\n");
}

TEST(ParseTraceFlag, KindsSwitchesAndDumps) {
    InProcess ip;
    // Options act from left to right, so -tc0-13 must come after -tc12,13: it is read as the sum 0
    // - 13 = -13, and a negative switch number clears that switch.
    EXPECT_EQ(trace({"-tt5,2,8", "-tr3,30", "-ts0", "-td0x100", "-ti4", "-tc12,13", "-tc0-13", "-tC7"}), "");
    // The values after the kind are bit masks joined by OR: 2 | 8 = 10. Trace_On then returns the
    // bits in common with its argument, so 2 gives 2 and 4 gives 0.
    EXPECT_EQ(Trace_State.kind[5], 10u);
    EXPECT_EQ(Trace_On(5, 2), 2);
    EXPECT_EQ(Trace_On(5, 4), 0);
    EXPECT_EQ(Trace_On(TK_DUMP_BBS, 30), 1);
    EXPECT_EQ(Trace_On(TK_DUMP_SYMS, 0), 1);
    EXPECT_EQ(Trace_On(TK_WORD3, 0x100), 0x100);
    EXPECT_EQ(Trace_On(TK_WORD4, 4), 4);
    EXPECT_EQ(Trace_On(TK_SWITCH, 12), 1);
    EXPECT_EQ(Trace_On(TK_SWITCH, 13), 0);  // 0-13 turns it off again
    trace({"-tc7", "-tC7"});
    EXPECT_EQ(Trace_On(TK_SWITCH, 7), 0);
    trace({"-tc5tt5,1"});  // a 't' lets another letter follow
    EXPECT_EQ(Trace_On(TK_SWITCH, 5), 1);
    EXPECT_EQ(Trace_On(5, 1), 1);
}

TEST(ParseTraceFlag, OutOfRangeValuesChangeNothing) {
    InProcess ip;
    // A copy of the whole state lets the comparison below catch a stray write to any table, not
    // just to the one an option names.
    TRACE_STATE before = Trace_State;
    // For switches the message shows the number after its sign is dropped, so -tc0-300 reports
    // 300, while -ts0-1 reports -1 as it stands. Kind 31 is reported as a pass, kind -8 as a kind.
    EXPECT_EQ(trace({"-tC300", "-tc0-300", "-tt0-6,300", "-tc200", "-tr31", "-ts0-1", "-tt31,1", "-tt0-8,1"}),
              "Illegal trace pass (300)\n"
              "Illegal trace pass (300)\n"
              "Illegal trace pass (300)\n"
              "Illegal trace pass (200)\n"
              "Illegal trace pass (31)\n"
              "Illegal trace pass (-1)\n"
              "Illegal trace pass (31)\n"
              "Illegal trace kind (-8)\n");
    EXPECT_EQ(memcmp(&before, &Trace_State, sizeof before), 0);
    CaptureFd err(2);
    // Queries check their range as well: a bad number prints the message and answers 0 instead of
    // reading outside the table.
    EXPECT_EQ(Trace_On(TK_SWITCH, 200), 0);
    EXPECT_EQ(Trace_On(TK_SWITCH, -1), 0);
    EXPECT_EQ(Trace_On(31, 1), 0);
    EXPECT_EQ(Trace_On(-8, 1), 0);
    Clear_Trace(TK_SWITCH, 1000);
    Clear_Trace(TK_BLOCKS, 1);
    EXPECT_EQ(err.text(),
              "Illegal trace pass (200)\nIllegal trace pass (-1)\nIllegal trace pass (31)\n"
              "Illegal trace kind (-8)\nIllegal trace pass (1000)\nIllegal trace kind (-5)\n");
    EXPECT_EQ(Msg_Error_Count, 0);  // printed, never counted
}

TEST(ParseTraceFlag, MalformedOptions) {
    InProcess ip;
    EXPECT_EQ(trace({"-tt5"}), "Unrecognized flag: -tt5\n");
    EXPECT_EQ(trace({"-tq1"}), "Unrecognized flag: -tq1\n");
    EXPECT_EQ(trace({"-tc5x"}), "Unrecognized flag: -tc5x\n");
    // Two messages come from one option: the number reader complains first, then the option as a
    // whole is rejected.
    EXPECT_EQ(trace({"-tt,1"}), "(E); <cmd-line>; expected a number in -t* flag instead of ',1'\n"
                                 "Unrecognized flag: -tt,1\n");
    EXPECT_EQ(trace({"-tg", "-tl99"}), "");
}

TEST(ParseTraceFlag, TuningParameters) {
    InProcess ip;
    // The second option works on the value left by the first, 6 + 2 = 8.
    EXPECT_EQ(trace({"-tm37=6", "-tm37+=2"}), "");
    EXPECT_EQ(TM_TABLE[37].value, 8);
    EXPECT_EQ(TM_TABLE[37].set, 1);
    EXPECT_EQ(TM_Value(37, 99), 8);
    // Parameter 36 was not set, so TM_Value hands back the default given by its caller.
    EXPECT_EQ(TM_Value(36, 99), 99);
    // Taken from left to right, 0x0F~3 is 0x0C and |0x40 makes it 0x4C. The assigning forms start
    // from the stored value: 12 & 4 = 4, 7 ~ 1 = 6 and 1 | 6 = 7.
    trace({"-tm1,-3", "-tm2=0x0F~3|0x40", "-tm3=5", "-tm3-=1", "-tm4=12", "-tm4&=4", "-tm5=7", "-tm5~=1",
           "-tm6=1", "-tm6|=6", "-tm63=1"});
    EXPECT_EQ(TM_TABLE[1].value, -3);
    EXPECT_EQ(TM_TABLE[2].value, 0x4C);
    EXPECT_EQ(TM_TABLE[3].value, 4);
    EXPECT_EQ(TM_TABLE[4].value, 4);
    EXPECT_EQ(TM_TABLE[5].value, 6);
    EXPECT_EQ(TM_TABLE[6].value, 7);
    // 63 is the last valid index; 64 and -1 are refused below.
    EXPECT_EQ(TM_TABLE[63].value, 1);
    EXPECT_EQ(trace({"-tm64=1"}), "(E); <cmd-line>; too large value of compiler parameter:64\n");
    EXPECT_EQ(trace({"-tm0-1=1"}), "(E); <cmd-line>; too large value of compiler parameter:-1\n");
    EXPECT_EQ(trace({"-tm3*=1"}), "Unrecognized flag: -tm3*=1\n");
    // Only the two range errors count; the unrecognized flag is printed without being counted.
    EXPECT_EQ(Error_Count, 2);
}

TEST(ParseTraceFlag, SourceRanges) {
    InProcess ip;
    // The option splits into a level digit, a file prefix and a line range: 2, "x.c" and 10 to 20.
    EXPECT_EQ(trace({"-tp2x.c10-20"}), "");
    ASSERT_NE(Src_Ranges, nullptr);
    EXPECT_STREQ(Src_Ranges->prefix, "x.c");
    EXPECT_EQ(Src_Ranges->level, 2);
    EXPECT_EQ(Src_Ranges->first_line, 10);
    EXPECT_EQ(Src_Ranges->last_line, 20);
    EXPECT_EQ(Src_Range_Selected, 1);
    // The directory part is dropped before the prefix is compared, so this query fails on its
    // level 1 alone; the same point at level 2 is selected.
    EXPECT_EQ(Source_Point_Selected("dir/x.c", 15, 1), 0);
    EXPECT_EQ(Source_Point_Selected("dir/x.c", 15, 2), 1);
    EXPECT_EQ(Source_Point_Selected("dir/x.c", 21, 2), 0);
    EXPECT_EQ(Source_Point_Selected("y.c", 15, 2), 0);
    // New ranges go to the head of the list, so the later q.c comes first and ab follows it. A
    // single line number serves as both ends of the range.
    trace({"-tpab,", "-tpq.c7"});
    EXPECT_STREQ(Src_Ranges->prefix, "q.c");
    EXPECT_EQ(Src_Ranges->first_line, 7);
    EXPECT_EQ(Src_Ranges->last_line, 7);
    EXPECT_STREQ(Src_Ranges->next->prefix, "ab");
    EXPECT_EQ(Src_Ranges->next->first_line, -1);
    EXPECT_EQ(Src_Ranges->next->last_line, 32767);
    EXPECT_EQ(Source_Point_Selected("abc.c", 1, 0), 1);
    EXPECT_EQ(Source_Point_Selected("d/ab", 99999, 0), 0);
    EXPECT_EQ(trace({"-tp2-x.c", "-tpx.c1-2-3", "-tpx.c5y", "-tpx.c5-"}),
              "(E); <cmd-line>; invalid -tp option: -tp2-x.c\n"
              "(E); <cmd-line>; invalid -tp option: -tpx.c1-2-3\n"
              "(E); <cmd-line>; invalid -tp option: -tpx.c5y\n"
              "(E); <cmd-line>; invalid -tp option: -tpx.c5-\n");
    trace({"-tpbig99999999"});
    // Line numbers too big for the range are cut to 32767 rather than rejected.
    EXPECT_EQ(Src_Ranges->first_line, 32767);
}

// Lets the address of a plain int32_t pass for a block: the hook reads the number from the first
// four bytes and needs nothing else of BB.
int32_t bb_number(const BB *bb) { return *reinterpret_cast<const int32_t *>(bb); }

TEST(TraceOn, BlockAndUnitFilters) {
    InProcess ip;
    Trace_BB_Number = bb_number;
    trace({"-tt3,0x40", "-tb7", "-tffoo", "-tfbar", "-tc9"});
    int32_t b7 = 7, b8 = 8;
    const BB *bb7 = reinterpret_cast<const BB *>(&b7), *bb8 = reinterpret_cast<const BB *>(&b8);
    Cur_PU_Name = "foo";
    // The block filter lets 7 through and stops 8; the call without a block below is not subject
    // to it.
    EXPECT_EQ(Trace_On(3, 0x40, bb7), 0x40);
    EXPECT_EQ(Trace_On(3, 0x40, bb8), 0);
    EXPECT_EQ(Trace_On(3, 0x40), 0x40);
    Cur_PU_Name = "bar";
    EXPECT_EQ(Trace_On(3, 0x40), 0x40);
    Cur_PU_Name = "baz";
    EXPECT_EQ(Trace_On(3, 0x40), 0);
    EXPECT_EQ(Trace_On(TK_SWITCH, 9), 1);  // numbered switches ignore the unit filter
    Cur_PU_Name = nullptr;
    // With no current unit the unit filter does not apply.
    EXPECT_EQ(Trace_On(3, 0x40), 0x40);
    // The hook is global, so it is cleared here rather than left pointing at bb_number.
    Trace_BB_Number = nullptr;
}

TEST(TraceOn, FullFiltersKeepOldEntries) {
    InProcess ip;
    CaptureFd err(2);
    // Two entries too many here and one below give the three messages expected; the unit filter
    // prints the same wording as the block filter.
    for (int i = 0; i < TRACE_FILTER_MAX + 2; i++) Set_Trace(TK_BLOCKS, i);
    for (int i = 0; i < TRACE_FILTER_MAX + 1; i++) Set_Trace(TK_UNITS, "u");
    EXPECT_EQ(Trace_State.block_count, TRACE_FILTER_MAX);
    EXPECT_EQ(Trace_State.unit_count, TRACE_FILTER_MAX);
    EXPECT_EQ(Trace_State.blocks[TRACE_FILTER_MAX - 1], TRACE_FILTER_MAX - 1);
    EXPECT_EQ(err.text(), "Too many BBs specified for tracing -- extras ignored\n"
                          "Too many BBs specified for tracing -- extras ignored\n"
                          "Too many BBs specified for tracing -- extras ignored\n");
}

TEST(PostPhaseDumps, HeadersAndRangeChecks) {
    InProcess ip;
    trace({"-tr7", "-ts7"});
    CaptureFd out(1);
    CaptureFd err(2);
    Post_Phase_Dumps("compress_BB", 7);
    // Pass 10 is valid but not selected, so it prints nothing on either descriptor.
    Post_Phase_Dumps("Optimizer", 10);
    // Pass 31 is reported twice because the symbol dump and the block dump are each asked about
    // separately.
    Post_Phase_Dumps("x", 31);
    // Outside a unit the dumps have no blocks and empty tables, but each ends with its summary.
    const char *tail = "Cur_Pu = (null). SIZE: Data=0 Rdata=0 Stack=0 Frame=0 Res_sp=0 Cur_Pu_Scope=0\n";
    EXPECT_EQ(out.text(), std::string("\n-ts7 dump, Stab & Types after compress_BB\n"
                                      "------- DUMP ST 3 () ---------\n"
                                      "------- DUMP LABELS () ---------\n") +
                              tail + "------- DUMP TYPES 3 () ---------\n\n-tr7 dump, BB's after compress_BB\n" + tail);
    EXPECT_EQ(err.text(), "Illegal trace pass (31)\nIllegal trace pass (31)\n");
}

}  // namespace
