// Control assignments as "-X" writes them: the grammar, the store rules and every message,
// the groups O and F, "+=" and "-=", and the '%' expansions with "%file".
#include <gtest/gtest.h>

#include <string>

#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// The control's value as Print_Control_List writes it.
std::string value(const char *name) {
    // Row 0 means that no control has this name. The "?" returned for it matches no expected
    // value, so a misspelt name in a table fails visibly.
    int32_t row = Find_Control(name);
    return row ? list_text(row) : "?";
}

struct Assign {
    // Tells only whether the text could be parsed: 1 for a syntax error, 0 otherwise. A value that
    // was refused also gives 0, so err has to be checked as well.
    int32_t result;
    std::string err;
};

// The capture starts before the parse and covers one call, so messages of earlier assignments
// never appear in err.
Assign assign(const std::string &text, int32_t mode = 0) {
    CaptureFd err(2);
    int32_t r = Parse_Control_Assignment(text.c_str(), mode);
    return Assign{r, err.text()};
}

const std::string E = "(E); <cmd-line>; ";
const std::string W = "(W); <cmd-line>; ";

}  // namespace

// In list values "+" adds an item, "-" a negated one and ":" a qualifier. A "%" before one of
// these signs makes it plain text, so "a%+b" is a single item. Before a control name it inserts
// that control's value: after reg=2, "x+%reg" gives "x+2". An unknown name is reported and stays
// in the list as typed.
TEST(ControlAssign, TableOfAssignments) {
    struct Row {
        const char *text;
        int32_t result;
        std::string err;
        // Only the controls listed here are compared, so a row says nothing about others that its
        // text may have changed.
        std::vector<std::pair<const char *, const char *>> after;
    };
    // Numbers are summed: "O=2+1" is level 3, and "mopt+=1+2" adds 3 to the default 1 and gives 4.
    // Overlong digits stop at the 64-bit maximum and are then refused, and 4294967297 is refused
    // instead of wrapping to 1. Assignments take effect one by one, so "mopt=2,=3" reports a
    // syntax error but leaves mopt at 2.
    const std::vector<Row> rows = {
        {"mopt=2,reg", 0, "", {{"mopt", "2"}, {"reg", "3"}}},
        {"mopt3", 0, "", {{"mopt", "3"}}},
        {"O", 0, "", {{"alias", "3"}, {"mopt", "4"}, {"reg", "1"}, {"fcm", "2"}, {"xopt", "2"}}},
        {"O5", 0, "", {{"inllev", "3"}, {"xopt", "5"}, {"reg", "3"}}},
        {"O0", 0, "", {{"alias", "0"}, {"mopt", "0"}}},
        {"O=2+1", 0, "", {{"fcm", "2"}, {"mopt", "4"}}},
        {"O6", 0, E + "Out of range value (6) of control-group O. Must be in 0 .. 5\n", {{"mopt", "1"}}},
        {"O=x", 0, E + "Expecting integral values of group O\n", {}},
        {"O=1:5", 0, "", {{"alias", "1"}}},
        {"F=vax132", 0, "", {{"fcols", "132"}, {"ftab", "1"}, {"fblank", "1"}}},
        {"F", 0, "", {{"fcols", "132"}, {"ftab", "2"}, {"fblank", "1"}}},
        {"F=vax132+unix", 0, E + "Multiple values of group F found\n", {{"fcols", "72"}}},
        {"F=bad", 0, E + "Illegal value for control-group F: bad\n", {}},
        {"Z", 0, E + "Unrecognized control-group Z\n", {}},
        {"Z=1", 0, E + "Unrecognized control-group Z\n", {}},
        {"foo=1", 0, E + "Unrecognized or unimplemented -X control or group name: foo\n", {}},
        {"expr=1", 0, E + "Unrecognized or unimplemented -X control or group name: expr\n", {}},
        {"reg=9", 0, E + "Value (9) of control reg out of range. Must be in 0 .. 3\n", {{"reg", "0"}}},
        {"reg=123456789012345678901234567890", 0,
         E + "Value (9223372036854775807) of control reg out of range. Must be in 0 .. 3\n", {}},
        {"fcols=4294967297", 0,
         E + "Value (4294967297) of control fcols out of range. Must be in 0 .. 2147483647\n", {{"fcols", "72"}}},
        {"fcols=2147483647", 0, "", {{"fcols", "2147483647"}}},
        {"reg=x", 0, E + "Control reg takes numeric values\n", {}},
        {"reg=1.5", 1, E + "Syntax error in control control_assignment reg=1.5\n", {{"reg", "0"}}},
        {"mopt+=1", 0, "", {{"mopt", "2"}}},
        {"mopt-=1", 0, "", {{"mopt", "0"}}},
        {"mopt+=1+2", 0, "", {{"mopt", "4"}}},
        {"mopt=1-1+3", 0, "", {{"mopt", "3"}}},
        {"inline=f", 0, "", {{"inline", "f"}}},
        {"inline+=f", 0, "", {{"inline", "()+f"}}},
        {"inline=a-b", 0, "", {{"inline", "a+-b"}}},
        {"inline=a:x+b:7", 0, "", {{"inline", "a:x+b:7"}}},
        {"inline=-a:x", 1, E + "Syntax error in control control_assignment inline=-a:x\n", {{"inline", ""}}},
        {"inline=a-b:x", 0, "", {{"inline", "a+-b"}}},  // a negated node keeps "-"
        {"inline=a:x:y", 1, E + "Syntax error in control control_assignment inline=a:x:y\n", {}},
        {"inline=a:xy z", 0, "", {{"inline", "a:xy z"}}},
        {"inline=a:x=b", 1, E + "Syntax error in control control_assignment inline=a:x=b\n", {}},
        {"inline=a%+b%-c%=d%:e%,f", 0, "", {{"inline", "a+b-c=d:e,f"}}},
        {"inline=%all", 0, "", {{"inline", "%all"}}},
        {"unroll=%reg", 0, "", {{"unroll", "0"}}},
        {"reg=2,unroll=%reg", 0, "", {{"unroll", "2"}}},
        {"inline=%unknown", 0, E + "Unrecognized control name unknown\n", {{"inline", "%unknown"}}},
        {"inline=%none", 0, "", {{"inline", "%none"}}},
        {"reg=2,inline=x+%reg", 0, "", {{"inline", "x+2"}}},
        {"inline=a+b,noinline=%inline", 0, "", {{"noinline", "(a+b)"}}},
        {"c=ansi+knr", 0, "", {{"c", "ansi+knr"}}},
        {"c=bogus", 0, E + "Illegal value for control-variable c: bogus\n", {{"c", "mixed"}}},
        {"char=unsigned", 0, "", {{"char", "unsigned"}}},
        {"char=signed+unsigned", 0, E + "Illegal value for control-variable char: signed+unsigned\n", {}},
        {"char=1+2", 0, E + "Control char can only take single values\n", {}},
        {"targ=ppc-603", 0, E + "Illegal value for control-variable targ: ppc-603\n", {{"targ", "603"}}},
        {"targ=603", 0, "", {{"targ", "603"}}},
        {"oform=eabi", 0, "", {{"oform", "eabi"}}},
        {"entry=my_start", 0, "", {{"entry", "my_start"}}},
        {"entry", 0, "", {{"entry", "WinMainCRTstartup"}}},
        {"endian", 0, "", {{"endian", "little"}}},
        {"kap=sp+mp", 0, "", {{"kap", "sp+mp"}}},
        {"kap=(", 0, "", {{"kap", "("}}},
        {"show", 0, "", {{"show", "%changed"}}},
        {"mopt=2,=3", 1, E + "Syntax error in control control_assignment mopt=2,=3\n", {{"mopt", "2"}}},
        {"mopt=2,", 1, E + "Syntax error in control control_assignment mopt=2,\n", {{"mopt", "2"}}},
        {"=", 1, E + "Syntax error in control control_assignment =\n", {}},
        {"reg=", 1, E + "Syntax error in control control_assignment reg=\n", {}},
        {"reg==1", 1, E + "Syntax error in control control_assignment reg==1\n", {}},
        {"2reg", 1, E + "Syntax error in control control_assignment 2reg\n", {}},
        {"reg*", 1, E + "Syntax error in control control_assignment reg*\n", {}},
        {"reg=1reg", 0, "", {{"reg", "3"}}},
        {"", 0, W + "Empty control-assignment\n", {}},
    };
    for (const Row &r : rows) {
        // A new instance for every row, since rows such as "mopt+=1" count on the default values.
        InProcess ip;
        Assign a = assign(r.text);
        EXPECT_EQ(a.result, r.result) << r.text;
        EXPECT_EQ(a.err, r.err) << r.text;
        for (const auto &kv : r.after) EXPECT_EQ(value(kv.first), kv.second) << r.text << ": " << kv.first;
    }
}

// The steps share one set of controls and depend on their order. In particular diag=0 has to come
// last, because it silences the warnings that the steps before it check.
TEST(ControlAssign, FixedControlsRefuseChanges) {
    InProcess ip;
    EXPECT_EQ(assign("reg=1", CTRL_MODE_FIXED).err, "");
    Assign a = assign("reg=2");
    EXPECT_EQ(a.err, W + "Attempt to change XX value of reg. Ignored.\n");
    EXPECT_EQ(value("reg"), "1");
    EXPECT_EQ(assign("reg=1").err, "");  // the same value is no change
    // Fixed lists too, and the fix holds even when the value did not change.
    assign("mopt=1", CTRL_MODE_FIXED);
    EXPECT_EQ(assign("mopt=3").err, W + "Attempt to change XX value of mopt. Ignored.\n");
    assign("inline=a+b", CTRL_MODE_FIXED);
    EXPECT_EQ(assign("inline=b+a").err, "");  // any order is the same list
    // Order does not matter in a fixed list, but a qualifier does: the added "q" makes this a
    // different value.
    EXPECT_EQ(assign("inline=a+b:q").err, W + "Attempt to change XX value of inline. Ignored.\n");
    assign("c=ansi+knr", CTRL_MODE_FIXED);
    EXPECT_EQ(assign("c=knr+ansi+knr").err, "");  // control c is compared by names only
    // With -w first the warning is not printed.
    assign("diag=0");
    EXPECT_EQ(assign("reg=2").err, "");
    // Silencing the warning does not lift the fix; the new value is still refused.
    EXPECT_EQ(value("reg"), "1");
}

// Fixing a group fixes the controls it sets. O2 puts mopt at 3 and sched at 2, and each of them
// then answers as if it had been fixed by name.
TEST(ControlAssign, GroupLevelsAreFixedWithModeOne) {
    InProcess ip;
    assign("O2", CTRL_MODE_FIXED);
    EXPECT_EQ(value("mopt"), "3");
    EXPECT_EQ(assign("mopt=1").err, W + "Attempt to change XX value of mopt. Ignored.\n");
    EXPECT_EQ(assign("sched=2").err, "");  // already 2: no change, no warning
    EXPECT_EQ(value("mopt"), "3");
}

TEST(ControlAssign, FileValues) {
    InProcess ip;
    vxtest::TempDir dir;
    std::string long_name(3000, 'n');
    // Covers the line forms the reader must handle: a comment and a blank line, which add no item,
    // a carriage return, which is dropped, a name of 3000 characters, which must not be cut, and a
    // last line without a newline.
    vxtest::write_file(dir.file("names.txt"), "# a comment\nalpha\r\n\n" + long_name + "\nlast");
    Assign a = assign("inline=%file:" + dir.file("names.txt"));
    EXPECT_EQ(a.err, "");
    // The names come in file order, joined by "+" and put in parentheses as an inserted list.
    EXPECT_EQ(value("inline"), "(alpha+" + long_name + "+last)");
    a = assign("pstat=%file:" + dir.file("names.txt"));
    EXPECT_EQ(value("pstat"), "(alpha+" + long_name + "+last)");
    std::string missing = dir.file("missing.txt");
    a = assign("inline=%file:" + missing);
    EXPECT_EQ(a.err, E + "Could not open file '" + missing + "'\n");
    // A file that cannot be opened is reported, but the item is still stored, with its text as
    // typed.
    EXPECT_EQ(value("inline"), "%file:" + missing);
    // The file name runs to the end of the text, a drive letter's ':' and ',' included.
    a = assign("inline=%file:C:" + dir.file("x,y"));
    EXPECT_EQ(a.err, E + "Could not open file 'C:" + dir.file("x,y") + "'\n");
    // With nothing after the colon the text is rejected by the grammar, before any file is looked
    // for.
    EXPECT_EQ(assign("inline=%file:").err, E + "Syntax error in control control_assignment inline=%file:\n");
}

// Settling may clear unroll, depending on kap and the flag z. With z at 0, "sp" or "mp" clears it
// and "kapc" does not; with z at 1, "kapc" clears it and "sp" does not. One matching name is
// enough, as "retry+sp" shows.
TEST(ControlAssign, SettleControls) {
    struct Row {
        const char *kap;
        int32_t z;
        int32_t unroll;
    };
    const Row rows[] = {
        {"kap=sp", 0, 0}, {"kap=mp", 0, 0}, {"kap=no", 0, 5}, {"kap=kapc", 0, 5},
        {"kap=sp", 1, 5}, {"kap=kapc", 1, 0}, {"kap=mpkapc", 1, 0}, {"kap=retry+sp", 0, 0},
    };
    for (const Row &r : rows) {
        InProcess ip;
        Kap_Z_Flag = r.z;
        // Any nonzero value would do here: it makes a cleared unroll stand out from one left
        // alone.
        assign("unroll=5");
        assign(r.kap);
        Settle_Controls();
        EXPECT_EQ(Ctrl_Int(CTRL_unroll), r.unroll) << r.kap << " z " << r.z;
    }
    // After settlement control messages go to the guarded hooks: neither printed nor counted.
    InProcess ip;
    Settle_Controls();
    Assign a = assign("reg=9");
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(Error_Count, 0);
}

TEST(ControlAssign, SettlementLeavesUnmarkedRowsAlone) {
    // No row is ever marked, so the steps for marked rows do not act.
    InProcess ip;
    // Taken before diag=0 is parsed, so the later comparison covers both the assignment and the
    // settling.
    int32_t threshold = Msg_Print_Threshold;
    std::string err;
    {
        CaptureFd e(2);
        Parse_Control_Assignment("progress=%all,alnref=3,diag=0", 0);
        Settle_Controls();
        err = e.text();
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(Progress_Bits, 1);
    EXPECT_EQ(Msg_Print_Threshold, threshold);
    // Rows are numbered from 1 up to and including CONTROL_MAX.
    for (int32_t row = 1; row <= CONTROL_MAX; row++)
        EXPECT_EQ(Control_Table[row].flags & (CF_MARK4 | CF_MARK8), 0u) << Control_Table[row].name;
}

// One refused value and one syntax error count as one error each. The valid "mopt=2" in front of
// the second does not lessen it.
TEST(ControlAssign, ErrorsBeforeSettlementAreCounted) {
    InProcess ip;
    assign("reg=9");
    assign("mopt=2,=3");
    EXPECT_EQ(Error_Count, 2);
    EXPECT_EQ(Worst_Severity, WORST_ERROR);
}

// The alphabet has no "d", "a" or "f", so no text can spell "diag" and silence the messages, or
// "%file" and reach the file system.
TEST(ControlAssign, RandomTextsNeverBreakTheParser) {
    // Texts from the characters the grammar cares about either store or give a message.
    const char alphabet[] = "regmoptinlcO5F=+-:,%()0129 _x";
    // A fixed seed gives the same 2000 texts on every run, so a failure can be repeated.
    uint32_t seed = 777;
    // The comma operator first advances the seed and then returns bits 16 to 30 of it, because the
    // low bits of such a generator repeat after few steps.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 2000; round++) {
        InProcess ip;
        std::string text;
        // Lengths run from 0 to 23, so the empty text occurs too. The "- 1" keeps the terminating
        // zero of the alphabet out of the texts.
        for (int n = int(next() % 24); n > 0; n--) text += alphabet[next() % (sizeof alphabet - 1)];
        Assign a = assign(text, int32_t(next() % 8));
        EXPECT_TRUE(a.result == 0 || a.result == 1) << text;
        // Only this direction is checked: a result of 0 may still come with a message about a
        // refused value.
        if (a.result == 1) {
            EXPECT_NE(a.err.find("Syntax error in control control_assignment"), std::string::npos) << text;
        }
    }
}
