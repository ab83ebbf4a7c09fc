// Locations through the hook-script harness: the exact text of home locations (blocks and the
// first entries of lists), of the register entries that tracking adds and ends, and of
// ".debug_loc" as the routine's finish writes it; the list test; growth of the tables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/support/test_support.h"

namespace {

// Expected texts are written with '|' for a tab.
std::string loc_tabs(std::string s) {
    for (char &c : s)
        if (c == '|') c = '\t';
    return s;
}

// One routine f with stack, formal and register homes. IR lines are t.c's lines.
const char *const Loc_Fixture = R"(file "t.c"
debug 4
suppress 0
flags chunks
chunk first=1 last=20 line=1 file="t.c"
sym f class=func sclass=defined type=I4
sym gv class=var sclass=defined type=I4 base=data ofst=0
type P kind=pointer to=I4 size=4 align=4
type S kind=struct size=8 align=4
unit f stack=64 framelen=96 debug=4
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  local s type=I4 base=stack ofst=16
  local p type=P base=stack ofst=20
  local agg type=S base=stack ofst=24
  local fm class=var sclass=formal form=mem type=I4 base=formal ofst=8
  local cf class=var sclass=formal form=cform type=I4 ofst=cform:slot
  local slot type=I4 base=stack ofst=40
  local big type=I8 base=stack ofst=48
  local w type=I4 base=stack ofst=28
  local nolist type=S base=stack ofst=32
  local cp name="external%copy%of%a" class=var sclass=local type=I4
  local rv type=I4 base=none
  local nostore type=I4 base=none
  local indata type=I4 base=data ofst=-8
  local v1 type=I4 base=stack ofst=0
  local v2 type=I4 base=stack ofst=4
  local v3 type=I4 base=stack ofst=8
  local v4 type=I4 base=stack ofst=12
  local v5 type=R8 base=stack ofst=56
  local v6 type=R8 base=stack ofst=0
  local v7 type=R8 base=stack ofst=0
  lit k value=1
  tn ts flags=0x400
  tn tw flags=0x400
  tn tbig size=8 flags=0x400
  tn tplain
  tn tdummy flags=0x404
  tn tcopy reg=46
  tn t1 flags=0x400
  tn t2 flags=0x400
  tn t3 flags=0x400
  tn t4 flags=0x400
  tn t5 flags=0x400
  tn t6 flags=0x400
  tn t7 flags=0x400
  tn tg flags=0x400
  block B1 entry=f lines=1..5 return=ts
    ins ts = OP_COPY k sym=s line=1
    ins tw = OP_COPY k sym=w line=1
    ins tbig = OP_COPY k sym=big line=1
    ins tplain = OP_COPY k line=1
    ins tdummy = OP_COPY k sym=s line=1
    ins t1 = OP_COPY k sym=v1 line=1
    ins t2 = OP_COPY k sym=v2 line=1
    ins t3 = OP_COPY k sym=v3 line=1
    ins t4 = OP_COPY k sym=v4 line=1
    ins t5 = OP_COPY k sym=v5 line=1
    ins t6 = OP_COPY k sym=v6 line=1
    ins t7 = OP_COPY k sym=v7 line=1
    ins tg = OP_COPY k sym=gv line=1
)";

// The routine open and tracking on; what a case's script writes follows the marker line.
const char *const Loc_Prefix = R"(begin_file
unit f
mdt_setup
setup f 1
start f 1
entry f 1
tracking 1
text @@
)";

// The text after the marker.
std::string run_case(const std::string &script, const std::vector<std::string> &flags = {"-Xfsm=1"}) {
    hookscript::Result r = hookscript::run(Loc_Fixture, std::string(Loc_Prefix) + script, flags);
    EXPECT_EQ(r.status, -1) << r.err;
    size_t at = r.text.find("@@\n");
    if (at == std::string::npos) return "<no marker>\n" + r.text;
    return r.text.substr(at + 3);
}

struct LOC_CASE {
    const char *name;
    const char *script;
    const char *expected;
};

// Each script runs with the routine open and tracking on. Slot 13 comes before the instruction
// it is called for, as the emitter calls it ("write" before "code").
const LOC_CASE Loc_Cases[] = {
    {"stack local from its entry to the routine's end",
     "collecting 1\nlocation s\ncollecting 0\ncode nop\nloc_lists\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|nop
|.push_sect|.text
..Llif.e1:
|.pop_sect
|.push_sect|.debug_loc
# s locations
..Lll.i1:
|.ualong|..Llif.b1
|.ualong|..Llif.e1+4
|.uashort|..Llex.e1-..Llex.b1 # loc expr size
..Llex.b1:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x10
..Llex.e1:
|.ualong|0,0
|.pop_sect
)"},
    {"a variable moving from r5 to r6",
     "location s\nwrite ts r5\ncode li r5,1\nwrite ts r6\ncode mr r6,r5\ncode nop\nloc_lists\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|.push_sect|.text
..Llif.b2:
|.pop_sect
|li r5,1
|.push_sect|.text
..Llif.e2:
|.pop_sect
|.push_sect|.text
..Llif.b3:
|.pop_sect
|mr r6,r5
|nop
|.push_sect|.text
..Llif.e3:
|.pop_sect
|.push_sect|.text
..Llif.e1:
|.pop_sect
|.push_sect|.debug_loc
# s locations
..Lll.i1:
|.ualong|..Llif.b1+4
|.ualong|..Llif.e1+4
|.uashort|..Llex.e1-..Llex.b1 # loc expr size
..Llex.b1:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x10
..Llex.e1:
|.ualong|..Llif.b2+4
|.ualong|..Llif.e2+4
|.uashort|..Llex.e2-..Llex.b2 # loc expr size
..Llex.b2:
|.byte|0x55|# DW_OP_reg0+d2_reg
..Llex.e2:
|.ualong|..Llif.b3+4
|.ualong|..Llif.e3+4
|.uashort|..Llex.e3-..Llex.b3 # loc expr size
..Llex.b3:
|.byte|0x56|# DW_OP_reg0+d2_reg
..Llex.e3:
|.ualong|0,0
|.pop_sect
)"},
    {"an 8-byte variable: recorded in r3, described in r3 and r4 once r4 is written, ended when r3 changes",
     "location big\nwrite tbig r3\ncode li r3,0\nwrite tbig r4\ncode li r4,1\nwrite tw r3\ncode li r3,2\nloc_lists\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|li r3,0
|.push_sect|.text
..Llif.b2:
|.pop_sect
|li r4,1
|.push_sect|.text
..Llif.e2:
|.pop_sect
# No loc list for w
|li r3,2
|.push_sect|.text
..Llif.e1:
|.pop_sect
|.push_sect|.debug_loc
# big locations
..Lll.i1:
|.ualong|..Llif.b1+4
|.ualong|..Llif.e1+4
|.uashort|..Llex.e1-..Llex.b1 # loc expr size
..Llex.b1:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x30
..Llex.e1:
|.ualong|..Llif.b2+4
|.ualong|..Llif.e2+4
|.uashort|..Llex.e2-..Llex.b2 # loc expr size
..Llex.b2:
|.byte|0x53|# DW_OP_reg0+d2_reg-1
|.byte|0x93|# DW_OP_piece
|.byte|0x4
|.byte|0x54|# DW_OP_reg0+d2_reg
|.byte|0x93|# DW_OP_piece
|.byte|0x4
..Llex.e2:
|.ualong|0,0
|.pop_sect
)"},
    {"register 0: DW_OP_reg0 for a 4-byte and for an 8-byte value",
     "location s\nlocation big\nwrite ts r0\nwrite tbig r0\ncode nop\nloc_lists\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|.ualong|..Lll.i2
|.push_sect|.text
..Llif.b2:
|.pop_sect
|.push_sect|.text
..Llif.b3:
|.pop_sect
|.push_sect|.text
..Llif.e3:
|.pop_sect
|.push_sect|.text
..Llif.b4:
|.pop_sect
|nop
|.push_sect|.text
..Llif.e4:
|.pop_sect
|.push_sect|.text
..Llif.e1:
..Llif.e2:
|.pop_sect
|.push_sect|.debug_loc
# s locations
..Lll.i1:
|.ualong|..Llif.b1+4
|.ualong|..Llif.e1+4
|.uashort|..Llex.e1-..Llex.b1 # loc expr size
..Llex.b1:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x10
..Llex.e1:
|.ualong|..Llif.b3+4
|.ualong|..Llif.e3+4
|.uashort|..Llex.e2-..Llex.b2 # loc expr size
..Llex.b2:
|.byte|0x50|# DW_OP_reg0+d2_reg
..Llex.e2:
|.ualong|0,0
# big locations
..Lll.i2:
|.ualong|..Llif.b2+4
|.ualong|..Llif.e2+4
|.uashort|..Llex.e3-..Llex.b3 # loc expr size
..Llex.b3:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x30
..Llex.e3:
|.ualong|..Llif.b4+4
|.ualong|..Llif.e4+4
|.uashort|..Llex.e4-..Llex.b4 # loc expr size
..Llex.b4:
|.byte|0x50|# DW_OP_reg0+d2_reg
..Llex.e4:
|.ualong|0,0
|.pop_sect
)"},
    {"a dedicated TN and a TN without a variable end the entry; a TN with flag bit 2 is ignored",
     "location s\nwrite ts r5\nwrite sp r5\nwrite ts r5\nwrite tdummy r5\nwrite ts r5\nwrite tplain r5\ncode nop\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|.push_sect|.text
..Llif.b2:
|.pop_sect
|.push_sect|.text
..Llif.e2:
|.pop_sect
|.push_sect|.text
..Llif.b3:
|.pop_sect
|.push_sect|.text
..Llif.e3:
|.pop_sect
|nop
)"},
    {"a register taken over by another variable ends the first one's entry",
     "location s\nlocation w\nwrite ts r5\nwrite tw r5\ncode nop\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|.ualong|..Lll.i2
|.push_sect|.text
..Llif.b2:
|.pop_sect
|.push_sect|.text
..Llif.b3:
|.pop_sect
|.push_sect|.text
..Llif.e3:
|.pop_sect
|.push_sect|.text
..Llif.b4:
|.pop_sect
|nop
)"},
    {"a register copy of a formal is valid from the entry-point name",
     "collecting 1\nin_tn external%copy%of%a tcopy\ncopy f external%copy%of%a a\nlocation a\nexternal_copies f\n"
     "collecting 0\nloc_lists\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.e1:
|.pop_sect
|.push_sect|.text
..Llif.e2:
|.pop_sect
|.push_sect|.debug_loc
# a locations
..Lll.i1:
|.ualong|f
|.ualong|..Llif.e1+4
|.uashort|..Llex.e1-..Llex.b1 # loc expr size
..Llex.b1:
|.byte|0x53|# DW_OP_reg0+reg_id
..Llex.e1:
|.ualong|f
|.ualong|..Llif.e2+4
|.uashort|..Llex.e2-..Llex.b2 # loc expr size
..Llex.b2:
|.byte|0x90|# DW_OP_regx
|.byte|0x14
..Llex.e2:
|.ualong|0,0
|.pop_sect
)"},
    {"an entry for a variable without a list is a comment",
     "write tw r7\n",
     R"(# No loc list for w
)"},
    {"formal homes as blocks: in a register, in memory after the frame, of form CFORM",
     "location_block a\nlocation_block fm\nlocation_block cf\n",
     R"(|.ualong|..Lx.e1-..Lx.b1
..Lx.b1:
|.byte|0x53|# DW_OP_reg0+reg_id
..Lx.e1:
|.ualong|..Lx.e2-..Lx.b2
..Lx.b2:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0xe8,0x0
..Lx.e2:
|.ualong|..Lx.e3-..Lx.b3
..Lx.b3:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x28
..Lx.e3:
)"},
    {"local homes: kept in a temporary, without storage (an empty expression), in a data segment",
     "in_tn rv tcopy\nlocation_block rv\nlocation_block nostore\nlocation_block indata\n",
     R"(|.ualong|..Lx.e1-..Lx.b1
..Lx.b1:
|.byte|0x64|# DW_OP_reg0+reg_id
..Lx.e1:
|.ualong|..Lx.e2-..Lx.b2
..Lx.b2:
..Lx.e2:
|.ualong|..Lx.e3-..Lx.b3
..Lx.b3:
|.byte|0x3|# DW_OP_addr
|.ualong|.data-8
..Lx.e3:
)"},
    {"the list test: scalars and pointers of a routine get lists, an aggregate and a global blocks",
     "location p\nlocation agg\nlocation gv\nlocation_block s\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|.ualong|..Lx.e1-..Lx.b1
..Lx.b1:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x18
..Lx.e1:
|.ualong|..Lx.e2-..Lx.b2
..Lx.b2:
|.byte|0x3|# DW_OP_addr
|.ualong|gv
..Lx.e2:
|.ualong|..Lx.e3-..Lx.b3
..Lx.b3:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x10
..Lx.e3:
)"},
    {"without tracking, or with debug output off, slot 13 writes nothing",
     "location s\ntracking 0\nwrite ts r5\ntracking 1\nmode 0\nwrite ts r5\ncode nop\n",
     R"(|.ualong|..Lll.i1
|.push_sect|.text
..Llif.b1:
|.pop_sect
|nop
)"},
};

// A call ends the entries of variables in r3-r12 and f0-f13, not those in r14-r31 and f14-f31.
TEST(Locations, CallEndsOnlyCallerSavedRegisters) {
    std::string text = run_case(
        "location v1\nlocation v2\nlocation v3\nlocation v4\nlocation v5\nlocation v6\nlocation v7\n"
        "write t1 r3\nwrite t2 r12\nwrite t3 r14\nwrite t4 r31\nwrite t5 f0\nwrite t6 f13\nwrite t7 f14\n"
        "code nop\nwrite none 0 call\ncode bl g\n");
    size_t from = text.find("\tnop\n"), to = text.find("\tbl g\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Entries 8 to 14 are r3, r12, r14, r31, f0, f13, f14; ended in register-table order.
    EXPECT_EQ(text.substr(from + 5, to - from - 5), loc_tabs(R"(|.push_sect|.text
..Llif.e8:
|.pop_sect
|.push_sect|.text
..Llif.e13:
|.pop_sect
|.push_sect|.text
..Llif.e9:
|.pop_sect
|.push_sect|.text
..Llif.e12:
|.pop_sect
)"));
}

// After a call the register is forgotten: the variable written into it again gets a new entry.
TEST(Locations, VariableWrittenAgainAfterACallGetsANewEntry) {
    std::string text = run_case("location s\nwrite ts r3\nwrite ts r3\nwrite none 0 call\nwrite ts r3\ncode nop\n");
    EXPECT_NE(text.find("..Llif.b2:"), std::string::npos);
    EXPECT_NE(text.find("..Llif.e2:"), std::string::npos);
    EXPECT_NE(text.find("..Llif.b3:"), std::string::npos) << text;
    EXPECT_EQ(text.find("..Llif.b4:"), std::string::npos) << "the second write into r3 adds nothing\n" << text;
}

// Entry and list numbers keep growing over the file; tables grow past their 20-record steps.
TEST(Locations, NumbersRunOverTheFileAndTablesGrow) {
    std::string script;
    for (int i = 0; i < 25; i++) script += "location s\n";
    for (int i = 0; i < 15; i++) script += "write ts r5\nwrite ts r6\n";
    script += "loc_lists\nlocation s\nloc_lists\n";
    std::string text = run_case(script);
    EXPECT_NE(text.find("..Lll.i25:\n"), std::string::npos);
    // Each list has its home; the register entries go to the newest list of s, the 25th.
    EXPECT_NE(text.find(loc_tabs("..Lll.i2:\n|.ualong|..Llif.b2+4\n")), std::string::npos) << text;
    EXPECT_NE(text.find(loc_tabs("..Llex.e55:\n|.ualong|0,0\n|.pop_sect\n")), std::string::npos) << text;
    EXPECT_NE(text.find(loc_tabs("..Lll.i26:\n|.ualong|..Llif.b56+4\n")), std::string::npos) << text;
}

class LocCases : public ::testing::TestWithParam<LOC_CASE> {};

TEST_P(LocCases, ExactText) {
    const LOC_CASE &c = GetParam();
    EXPECT_EQ(run_case(c.script), loc_tabs(c.expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Locations, LocCases, ::testing::ValuesIn(Loc_Cases));

// A whole routine with stack homes (each in a variable entry of abbreviation 99 that has only a
// DW_FORM_data4 location), a move between registers, an 8-byte value in r3 and r4 and
// a call, assembled by vxcasm and by GNU as: the objects agree, and readelf reads the list
// addresses back from the code's layout (li at 0, mr at 4, li at 8 and 12, bl at 16, blr at 20).
TEST(Locations, ListsReadBackByReadelf) {
    std::string readelf = vxtest::require_tool("powerpc-linux-gnu-readelf");
    hookscript::Result r = hookscript::run(Loc_Fixture, R"(begin_file
unit f
mdt_setup
setup f 1
text f:
start f 1
entry f 1
tracking 1
code .push_sect .debug_abbrev
code .byte 0x63,0x34,0x0,0x2,0x6,0x0,0x0
code .pop_sect
code .push_sect .debug_info
collecting 1
code .byte 0x63
location s
code .byte 0x63
location big
collecting 0
code .pop_sect
write ts r5
code li r5,1
write ts r6
code mr r6,r5
write tbig r3
code li r3,0
write tbig r4
code li r4,1
write none 0 call
code bl f
stmt_label 1
code blr
loc_lists
finish 5
end
end_file
)", {"-Xfsm=1"});
    ASSERT_EQ(r.status, -1) << r.err;
    vxtest::TempDir d;
    vxtest::write_file(d.file("t.s"), r.text);
    vxtest::RunResult as = vxtest::run({vxtest::bin_path("vxcasm"), "-o", d.file("t.o"), d.file("t.s")});
    ASSERT_EQ(as.status, 0) << as.out << as.err << r.text;
    EXPECT_EQ(as.out + as.err, "");
    vxtest::RunResult same = vxtest::run({"python3", std::string(VX_SOURCE_DIR) + "/tests/support/gas_object_check.py",
                                          "--build", VX_BUILD_DIR, d.file("t.s")});
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    vxtest::RunResult re = vxtest::run({readelf, "--debug-dump=loc", d.file("t.o")});
    ASSERT_EQ(re.status, 0) << re.err;
    const char *const rows[] = {
        "    00000000 00000000 0000001c (DW_OP_bregx: 1 (r1) 16)\n",
        "    0000000d 00000004 00000008 (DW_OP_reg5 (r5))\n",
        "    00000018 00000008 00000014 (DW_OP_reg6 (r6))\n",
        "    00000023 <End of list>\n",
        "    0000002b 00000000 0000001c (DW_OP_bregx: 1 (r1) 48)\n",
        "    00000038 00000010 00000014 (DW_OP_reg3 (r3); DW_OP_piece: 4; DW_OP_reg4 (r4); DW_OP_piece: 4)\n",
        "    00000048 <End of list>\n",
    };
    std::string want;
    for (const char *row : rows) want += row;
    EXPECT_NE(re.out.find(want), std::string::npos) << re.out;
    // The verifier reads every list; it reports only the unit's sibling reference to its own end
    // and, for each list, that entries are absolute addresses without a unit base.
    vxtest::RunResult v = vxtest::run({vxtest::require_tool("llvm-dwarfdump"), "--verify", d.file("t.o")});
    std::istringstream lines(v.out + v.err);
    int base_reports = 0;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("error:", 0) != 0) continue;
        if (l == "error: Unable to resolve location list offset pair: Base address not defined")
            base_reports++;
        else
            EXPECT_EQ(l.find("error: DW_FORM_ref4 CU offset 0x"), 0u) << l;
    }
    EXPECT_EQ(base_reports, 2) << v.out;
}

// Without comments: no list heading, and the size line keeps only its "#".
TEST(Locations, ListWithoutComments) {
    std::string text = run_case("location s\nloc_lists\n", {"-Xfsm=0"});
    EXPECT_NE(text.find(loc_tabs(R"(|.push_sect|.debug_loc
..Lll.i1:
|.ualong|..Llif.b1+4
|.ualong|..Llif.e1+4
|.uashort|..Llex.e1-..Llex.b1 # 
..Llex.b1:
|.byte|0x92
|.byte|0x1
|.byte|0x10
..Llex.e1:
|.ualong|0,0
|.pop_sect
)")), std::string::npos) << text;
}

// A result written into a register pair ends the entries of the variables held in its halves;
// an 8-byte value in a pair (whose number is the odd first register) is only recorded.
TEST(Locations, RegisterPairEndsItsHalves) {
    std::string text = run_case("location s\nlocation w\nwrite ts r3\nwrite tw r4\ncode nop\nwrite tbig 9\ncode li r3,0\n");
    size_t from = text.find("\tnop\n"), to = text.find("\tli r3,0\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(text.substr(from + 5, to - from - 5), loc_tabs(R"(|.push_sect|.text
..Llif.e3:
|.pop_sect
|.push_sect|.text
..Llif.e4:
|.pop_sect
)")) << text;
}

}  // namespace
