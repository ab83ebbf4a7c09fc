// The controls table: rows and their flags, start values, lookup, list queries, printing and
// the value-changed hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/support/memory.h"
#include "core/tcon/tcon_settings.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// A list from "a,(,x,),b:q,-c" notation: ',' separates nodes, ":q" a qualifier, a leading '-'
// the "-" qualifier; "%all" is the shared text.
CTRL_VAL *list_of(const std::string &notation) {
    // tail points at the link to fill next, so nodes append in notation order and the first one
    // needs no special case.
    CTRL_VAL *first = nullptr, **tail = &first;
    size_t i = 0;
    // Empty notation gives a null list. The "<=" lets a trailing comma produce one last empty
    // item: for "a," the second pass starts at i = 2, the size, and takes "". Without a further
    // comma end is the size, so i ends one past it and the loop stops.
    while (i <= notation.size() && !notation.empty()) {
        size_t end = notation.find(',', i);
        if (end == std::string::npos) end = notation.size();
        std::string item = notation.substr(i, end - i);
        const char *qual = nullptr;
        // A lone "-" stays plain text because of the size test. "-(" becomes a "(" node with the
        // "-" qualifier, which negates a whole group.
        if (item.size() > 1 && item[0] == '-') {
            qual = "-";
            item = item.substr(1);
        }
        size_t colon = item.find(':');
        // This runs after the '-' test, so a ":q" qualifier replaces a "-" one. The first ':'
        // splits: "f:12" becomes text "f" with qualifier "12". The qualifier has to be copied
        // before item is cut.
        if (colon != std::string::npos) {
            qual = perm_strdup(item.substr(colon + 1).c_str());
            item = item.substr(0, colon);
        }
        // item dies at the end of the pass, so the node gets a lasting copy of its text. "%all"
        // instead passes the address of the shared text itself, not a copy with equal characters.
        const char *text = item == "%all" ? Ctrl_All_Text : perm_strdup(item.c_str());
        *tail = New_Ctrl_Val(text, qual);
        tail = &(*tail)->next;
        i = end + 1;
    }
    return first;
}

std::string printed(intptr_t value, int32_t row) {
    CaptureFd out(1);
    Print_Control_List(value, row);
    return out.text();
}

// current is one intptr_t for both kinds of row: a plain number, or a pointer to the first node of
// a list. The row number goes along with the value for that reason.
std::string printed_list(int32_t row) { return printed(Control_Table[row].current, row); }

}  // namespace

TEST(Controls, RowsCarryTheirNumbersNamesAndFlags) {
    InProcess ip;
    // Valid rows run from 1 to CONTROL_MAX, and the index stored in a row must equal its position.
    // The rows at both ends, 0 and CONTROL_MAX + 1, have empty names.
    for (int32_t i = 1; i <= CONTROL_MAX; i++) {
        EXPECT_EQ(Control_Table[i].index, i);
        EXPECT_NE(Control_Table[i].name[0], 0) << i;
    }
    EXPECT_STREQ(Control_Table[0].name, "");
    EXPECT_STREQ(Control_Table[CONTROL_MAX + 1].name, "");
    struct Row {
        int32_t row;
        const char *name;
        uint32_t flags;
    };
    // The flag word is compared whole, so an extra bit fails the test just as a lost one does.
    const Row rows[] = {
        {1, "alias", CF_BE | 0x300},
        {9, "c", CF_LIST | 0x400},
        {12, "char", CF_LIST | CF_SINGLE | 0x400},
        {13, "check", CF_LIST | CF_HOOK | 0x400},
        {15, "_cl", CF_LIST | CF_SINGLE},
        {31, "expr", CF_HIDDEN | CF_BE | 0x100},
        {49, "hdrstop", CF_LIST | CF_FREE | CF_BE | CF_HOOK | 0x500},
        {52, "inline", CF_LIST | CF_FREE | CF_BE | 0x100},
        {62, "main", CF_LIST | CF_SINGLE | CF_HOOK},
        {98, "unroll", CF_BE | 0x200},
        {112, "targ", CF_LIST | CF_SINGLE | 0x500},
        {141, "KQ", CF_HOOK | 0x500},
        {152, "redir", CF_LIST | CF_SINGLE | CF_HOOK | 0x500},
    };
    for (const Row &r : rows) {
        EXPECT_STREQ(Control_Table[r.row].name, r.name);
        EXPECT_EQ(Control_Table[r.row].flags, r.flags) << r.name;
    }
    EXPECT_EQ(Control_Table[CTRL_fcols].max, 2147483647);
    EXPECT_EQ(Control_Table[CTRL_cmul].min, 4);
    // The start value 8 differs from the bare value 4, so mixing up the two fields would show
    // here.
    EXPECT_EQ(Control_Table[CTRL_cmul].bare, 4);
    EXPECT_EQ(Control_Table[CTRL_cmul].current, 8);
}

TEST(Controls, StartValues) {
    InProcess ip;
    struct Row {
        int32_t row;
        const char *text;
    };
    const Row rows[] = {
        {CTRL_char, "signed"}, {CTRL_oform, "qxv"}, {CTRL_targ, "603"}, {CTRL_endian, "big"},
        {92, "uint"}, {104, "ushort"}, {19, "TQ40"}, {51, "relative"}, {56, "java2"}, {102, "cvm"},
        {CTRL_c, "mixed"}, {97, "used+noautoincl"}, {CTRL_progress, "files"}, {CTRL_entry, "mainCRTstartup"},
        {CTRL_redir, ""}, {CTRL_inline, ""}, {CTRL_alias, "1"}, {CTRL_sinllev, "3"}, {CTRL_diaglimit, "10"},
    };
    // Comparing the printed form puts number rows and list rows through the same check: alias
    // prints "1", and row 97 prints its two nodes joined as "used+noautoincl".
    for (const Row &r : rows) EXPECT_EQ(printed_list(r.row), r.text) << Control_Table[r.row].name;
    // Single names with a value list start as one node copied from the list; their bare value too.
    const CTRL_VAL *c = Ctrl_List(CTRL_char);
    // This has to be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    // For a list row the bare field holds a node pointer as well. endian starts as "big" above,
    // while its bare value is "little".
    EXPECT_STREQ(reinterpret_cast<CTRL_VAL *>(Control_Table[CTRL_endian].bare)->text, "little");
    EXPECT_EQ(Control_Table[CTRL_redir].bare, 0);
    // The bare lists that name every item use the one shared text.
    EXPECT_EQ(reinterpret_cast<CTRL_VAL *>(Control_Table[74].bare)->text, Ctrl_All_Text);
}

TEST(Controls, FindControlSkipsHiddenRowsAndCaches) {
    InProcess ip;
    // Row 31 exists but carries CF_HIDDEN, so the lookup answers 0, the same as for an unknown
    // name.
    EXPECT_EQ(Find_Control("expr"), 0);
    EXPECT_EQ(Find_Control("alias"), 1);
    // The repeated name must give the same row again, and the different name after it must not get
    // the remembered one.
    EXPECT_EQ(Find_Control("alias"), 1);
    EXPECT_EQ(Find_Control("redir"), 152);
    EXPECT_EQ(Find_Control("Alias"), 0);
    // The end row CONTROL_MAX + 1 has an empty name too; an empty search must not return it.
    EXPECT_EQ(Find_Control(""), 0);
    EXPECT_EQ(Find_Control("KR"), CTRL_KR);
}

TEST(Controls, ListLookup) {
    InProcess ip;
    struct Row {
        const char *list;
        const char *name;
        int32_t n;
        int32_t found;
        const char *qual;
    };
    // The last match decides: "x,-x" ends at 0 with qualifier "-", and "-x,x:q" ends at 1 with
    // "q". A "-" on a group turns a match inside it into 0. With n = 0 whole names are compared;
    // with n = 2 the first two characters suffice, so "abd" matches "abc".
    const Row rows[] = {
        {"a,(,x,)", "x", 0, 1, nullptr},
        {"a,-(,x,)", "x", 0, 0, nullptr},
        {"a,%all", "zzz", 0, 1, nullptr},
        {"x,-x", "x", 0, 0, "-"},
        {"-x,x:q", "x", 0, 1, "q"},
        {"abc", "abd", 2, 1, nullptr},
        {"abc", "abd", 0, 0, nullptr},
        {"x,(,y,)", "x", 0, 1, nullptr},       // a group without the name leaves the earlier match
        {"x,-(,x,)", "x", 0, 0, nullptr},
        {"(,(,x,)", "x", 0, 1, nullptr},       // unbalanced: the groups close at the end
        {"),x", "x", 0, 0, nullptr},           // a ')' ends the outermost walk
        {"", "x", 0, 0, nullptr},
    };
    for (const Row &r : rows) {
        // -1 is not an expected result in the table, so a lookup that leaves found unwritten
        // fails.
        int32_t found = -1;
        const char *qual = nullptr;
        Control_List_Lookup(list_of(r.list), r.name, r.n, &found, &qual);
        EXPECT_EQ(found, r.found) << r.list << " / " << r.name;
        // The qualifier is checked just for the rows that expect one; a null in the table makes no
        // claim about it.
        if (r.qual) {
            EXPECT_STREQ(qual, r.qual) << r.list;
        }
    }
    // A list nested far deeper than any stack could follow.
    CTRL_VAL *deep = New_Ctrl_Val("x", nullptr);
    // Each pass puts another "(" in front, and no ")" follows, so 200000 groups are still open
    // when the list ends at "x". A lookup that recursed once per group would run out of stack.
    for (int i = 0; i < 200000; i++) deep = New_Ctrl_Val("(", nullptr, deep);
    int32_t found = 0;
    const char *qual = nullptr;
    Control_List_Lookup(deep, "x", 0, &found, &qual);
    EXPECT_EQ(found, 1);
}

TEST(Controls, PrintControlList) {
    InProcess ip;
    struct Row {
        const char *list;
        const char *text;
    };
    // A '+' goes between neighbours but not after "(" or before ")". The "-" qualifier is printed
    // in front of its item, another one behind it after a ':'.
    const Row rows[] = {
        {"a,-b", "a+-b"},
        {"a,(,x,y,),b", "a+(x+y)+b"},
        {"-(,x,)", "-(x)"},
        {"f:12,g", "f:12+g"},
        {"%all", "%all"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(printed(reinterpret_cast<intptr_t>(list_of(r.list)), CTRL_inline), r.text) << r.list;
    EXPECT_EQ(printed(-7, CTRL_reg), "-7");
}

TEST(Controls, ShowControlsPrintsTheOptimisationControls) {
    InProcess ip;
    CaptureFd out(1);
    Show_Controls();
    // The text is compared in full, so it changes whenever a control joins the listing or a listed
    // start value changes.
    EXPECT_EQ(out.text(),
              "CONTROL alias = 1\nCONTROL callmod = 1\nCONTROL cih = 0\nCONTROL constp = 0\n"
              "CONTROL copyp = 0\nCONTROL deflib = 1\nCONTROL fcm = 0\nCONTROL flow = 0\n"
              "CONTROL fltfold = 2\nCONTROL inllev = 0\nCONTROL ivrep = 0\nCONTROL mopt = 1\n"
              "CONTROL reg = 0\nCONTROL sched = 0\nCONTROL sinllev = 3\nCONTROL unroll = 0\n"
              "CONTROL xopt = 0\nCONTROL zone = 0\n");
}

TEST(Controls, IpaNeededAndDebugLevel) {
    InProcess ip;
    EXPECT_EQ(Ipa_Needed(), 0);
    // Each value is the lowest one tested that needs IPA: the loop also sets value - 1 and expects
    // 0, so reg = 3 needs it and reg = 2 does not.
    const struct {
        int32_t row, value;
    } needs[] = {{CTRL_reg, 3}, {CTRL_callmod, 2}, {CTRL_alias, 4}, {CTRL_flex, 2}};
    for (const auto &n : needs) {
        // Start values are restored for each row, as the value left by the row before could
        // otherwise influence the answer.
        Init_Controls();
        Set_Control_Value(n.row, n.value);
        EXPECT_EQ(Ipa_Needed(), 1) << Control_Table[n.row].name;
        Set_Control_Value(n.row, n.value - 1);
        EXPECT_EQ(Ipa_Needed(), 0);
    }
    // The two levels add their bits: fp = 2 gives 0x18, g = 1 gives 0x6, and fp = 2 with g = 2
    // gives 0x1E, which is both together. The row {0, 1} follows {2, 0} and expects 0x6, so the
    // bits must be derived afresh and not collected.
    const struct {
        int32_t fp, g, bits;
    } levels[] = {{0, 0, 0}, {1, 0, 0x8}, {2, 0, 0x18}, {0, 1, 0x6}, {2, 2, 0x1E}};
    for (const auto &l : levels) {
        Set_Control_Value(CTRL_fp, l.fp);
        Set_Control_Value(CTRL_g, l.g);
        Derive_Debug_Level();
        EXPECT_EQ(Symbolic_Debug_Mode, l.bits);
        EXPECT_EQ(Max_Symbolic_Debug_Mode, l.bits);
    }
}

TEST(Controls, HookEffects) {
    InProcess ip;
    CaptureFd err(2);
    EXPECT_EQ(Parse_Control_Assignment("check=divide+array", 0), 0);
    EXPECT_EQ(Check_Divide_Flag, 1);
    EXPECT_EQ(Check_Array_Flag, 1);
    EXPECT_EQ(Check_Ptr_Flag, 0);
    // Without a value the control takes its bare value, which also switches on the pointer check
    // that "divide+array" left off.
    EXPECT_EQ(Parse_Control_Assignment("check", 0), 0);
    EXPECT_EQ(Check_Ptr_Flag, 1);

    EXPECT_EQ(Default_Volatile_Flag, 0);
    Parse_Control_Assignment("defvol=stat", 0);
    EXPECT_EQ(Default_Volatile_Bits, 2);
    EXPECT_EQ(Default_Volatile_Flag, 1);
    Parse_Control_Assignment("defvol", 0);
    // 5 does not contain the bit 2 set by "stat", so a new assignment replaces the old bits and
    // does not add to them.
    EXPECT_EQ(Default_Volatile_Bits, 5);

    Parse_Control_Assignment("retpts=0", 0);
    EXPECT_EQ(Return_Point_Flag, 0);
    // retpts is still 0 here. The hook reads Symbolic_Debug_Mode when it is called, so it has to
    // run again after the mode changes: 0x2 raises the flag, 0x8 alone does not.
    Symbolic_Debug_Mode = 0x2;
    Control_Value_Changed(CTRL_retpts);
    EXPECT_EQ(Return_Point_Flag, 1);
    Symbolic_Debug_Mode = 0x8;
    Control_Value_Changed(CTRL_retpts);
    EXPECT_EQ(Return_Point_Flag, 0);

    Set_Control_Value(CTRL_vms, reinterpret_cast<intptr_t>(list_of("quote,7")));
    EXPECT_EQ(Control_Value_Changed(CTRL_vms), 0);
    EXPECT_EQ(Vms_Bits, 0xF);
    // "recl" contributes the 2, then "bogus" ends the walk with result 1. The 0xF from the list
    // before is gone, so the bits start from zero on each call.
    Set_Control_Value(CTRL_vms, reinterpret_cast<intptr_t>(list_of("recl,bogus,param")));
    EXPECT_EQ(Control_Value_Changed(CTRL_vms), 1);
    EXPECT_EQ(Vms_Bits, 2);  // the rest of the list is not read
    EXPECT_EQ(Parse_Control_Assignment("vms=%all", 0), 0);
    EXPECT_EQ(Vms_Bits, 0xF);

    // KQ: only the value 1 sets the flag.
    for (int32_t v : {1, 2, 0}) {
        Set_Control_Value(CTRL_KQ, v);
        Control_Value_Changed(CTRL_KQ);
        EXPECT_EQ(Tcon_Settings.kq, v == 1 ? 1 : 0) << v;
    }
    Set_Control_Value(CTRL_KR, 1);
    Control_Value_Changed(CTRL_KR);
    EXPECT_EQ(Reg_Names_Flag, 1);
    Set_Control_Value(CTRL_KR, 0);
    Control_Value_Changed(CTRL_KR);
    EXPECT_EQ(Reg_Names_Flag, 0);
    Reg_Number_Flag = 0;  // "-KR" was given
    Control_Value_Changed(CTRL_KR);
    EXPECT_EQ(Reg_Names_Flag, 1);
    Parse_Control_Assignment("Kspe=2", 0);
    EXPECT_EQ(Kspe_Flag, 2);
    // err has captured since the start of the test, so this also proves that the other assignments
    // printed nothing.
    EXPECT_EQ(err.text(), "(E); <cmd-line>; Illegal value for control-variable vms: bogus\n");
}

TEST(Controls, RedirMovesDiagnostics) {
    InProcess ip;
    vxtest::TempDir dir;
    {
        CaptureFd out(1);
        CaptureFd err(2);
        // The value is stored directly because the command line refuses "stdout", as the end of
        // this test shows.
        Set_Control_Value(CTRL_redir, reinterpret_cast<intptr_t>(list_of("stdout")));
        EXPECT_EQ(Control_Value_Changed(CTRL_redir), 0);
        Ctrl_Warning("to standard output");
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(out.text(), "(W); <cmd-line>; to standard output\n");
    }
    {
        std::string file = dir.file("diag.txt");
        // The path goes through list_of, so it must not contain a ',' or ':', which would split
        // it.
        Set_Control_Value(CTRL_redir, reinterpret_cast<intptr_t>(list_of(file)));
        EXPECT_EQ(Control_Value_Changed(CTRL_redir), 0);
        Ctrl_Warning("into the file");
        // The file is read back through a separate open, so text still in the stdio buffer would
        // be missed without the flush.
        fflush(Diag_File);
        EXPECT_EQ(vxtest::read_file(file), "(W); <cmd-line>; into the file\n");
    }
    {
        CaptureFd err(2);
        std::string bad = dir.file("no/such/dir/d.txt");
        Set_Control_Value(CTRL_redir, reinterpret_cast<intptr_t>(list_of(bad)));
        EXPECT_EQ(Control_Value_Changed(CTRL_redir), 1);
        // Diagnostics went to the file of the block before. After the failed open they must be
        // back on stderr, where the error about the failure itself is then expected.
        EXPECT_EQ(Diag_File, stderr);
        EXPECT_EQ(err.text(), "(E); <cmd-line>; could not open diagnostic file \"" + bad + "\"\n");
    }
    // From the command line only "stderr" is a value of redir.
    CaptureFd err(2);
    // The result is 0 even though the value is refused, so the message is what shows the refusal.
    EXPECT_EQ(Parse_Control_Assignment("redir=stdout", 0), 0);
    EXPECT_EQ(err.text(), "(E); <cmd-line>; Illegal value for control-variable redir: stdout\n");
}
