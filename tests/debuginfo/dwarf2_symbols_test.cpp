// The symbol writer through the hook-script harness: which symbols get an entry and under what
// name, external flag and public name (a table over the filters, in C and in C++); the
// abstract instance of an inline routine and its concrete entry, exactly; the C++ linkage name
// as readelf reads it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/debuginfo/dwarf2_routines_test_util.h"
#include "tests/debuginfo/hook_script/hook_script.h"

namespace symbols_test {

using dwtest::count;
using dwtest::lines_match;
using dwtest::section;

// File-level variables of every storage class and name kind, and a routine f with a formal
// and locals. No symbol has a type, so no type entry stands between the entries (the
// anonymous union's variable gets no entry of its own).
std::string filters_fixture(int language) {
    std::string lang = std::to_string(language);
    return "language " + lang + "\nlang " + lang + R"(
file "t.c"
debug 6
suppress 0
flags chunks
chunk first=1 last=200 line=1 file="t.c"
type AU kind=struct fetype=43 size=4
sym f__Fi class=func sclass=defined user="f"
sym counter class=var sclass=static base=data ofst=0
sym shared class=var sclass=common base=self ofst=0
sym ext_used class=var sclass=extern more=0x400000
sym ext_defined class=var sclass=extern flags=0x80
sym ext_unused class=var sclass=extern
sym defd class=var sclass=defined base=data ofst=4
sym hidden class=var sclass=defined base=data ofst=8 more=0x80
sym nst class=var sclass=defined base=data ofst=12 name="Nst.q"
sym pct class=var sclass=defined base=data ofst=16 name="a%b"
sym opct class=var sclass=defined base=data ofst=20 name="operator%"
sym opcteq class=var sclass=defined base=data ofst=24 name="operator%="
sym lv class=var sclass=defined base=data ofst=28 name="LV.1"
sym anon class=var sclass=defined base=data ofst=32 type=AU
unit f__Fi debug=6 stack=32
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal self parm=1 name="__0this"
  local tmp class=var sclass=local base=stack ofst=8 scope=1 name="t%1"
  local kept class=var sclass=local base=stack ofst=12 scope=1
  dformal self
  lit c0 value=0
  tn r
  block B1 entry=f__Fi lines=1..9 return=r
    ins r = OP_COPY c0 line=1
)";
}

const char *const Filters_Script = "begin_file\nunit f__Fi\nsetup f__Fi 1\nstart f__Fi 1\nentry f__Fi 1\ncode nop\nstmt_label 1\n"
                                   "code blr\nfinish 9\nend\nend_file\n";

hookscript::Result run(const std::string &fixture, const std::string &script) {
    hookscript::Result r = hookscript::run(fixture, script, {"-Xfsm=1"});
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

// Each row: the name written (none: no entry), the external flag that follows it (-1: none,
// a formal), whether ".debug_pubnames" names the symbol's assembler name, and the language
// (0 both, 3 C only, 4 C++ only).
TEST(Dwarf2Symbols, FiltersNamesFlagsAndPublicNames) {
    const struct {
        const char *name;       // as DW_AT_name writes it; null: no entry
        const char *asm_name;   // the public name, when there is one
        int external;
        int language;
    } rows[] = {
        {"counter", "counter", 0, 0},        // STATIC: not external, but a public name
        {"shared", "shared", 1, 0},          // COMMON
        {"ext_used", "ext_used", 1, 0},      // EXTERN the code refers to
        {"ext_defined", "ext_defined", 1, 0},  // EXTERN with ST_flags bit 7
        {nullptr, "ext_unused", 0, 0},       // a mere declaration
        {"defd", "defd", 1, 0},              // DEFINED
        {nullptr, "hidden", 0, 0},           // ST_moreflags bit 7
        {nullptr, "Nst.q", 0, 0},
        {"operator%", "operator%", 1, 0},
        {"operator%=", "operator%=", 1, 0},
        {nullptr, "anon", 0, 0},             // anonymous union: its members stand for it
        {"kept", nullptr, 0, 0},             // LOCAL: no public name
        {"__0this", nullptr, -1, 3},         // a formal: no flag, no public name
        {"this", nullptr, -1, 4},
    };
    for (int language : {3, 4}) {
        SCOPED_TRACE(language);
        hookscript::Result r = run(filters_fixture(language), Filters_Script);
        std::string info = section(r.text, ".debug_info"), pub = section(r.text, ".debug_pubnames");
        for (const auto &row : rows) {
            if (row.language && row.language != language) continue;
            SCOPED_TRACE(row.name ? row.name : row.asm_name);
            if (row.name) {
                std::string name = "|.string|\"" + std::string(row.name) + "\"|# DW_AT_name\n";
                EXPECT_EQ(count(info, name), 1) << info;
                if (row.external >= 0)
                    EXPECT_EQ(count(info, name + "|.byte|0x" + std::to_string(row.external) + "|# DW_AT_external\n"), 1);
                else
                    EXPECT_EQ(count(info, name + "|.byte|0x0|# DW_AT_external\n") + count(info, name + "|.byte|0x1|# DW_AT_external\n"), 0);
            }
            if (row.asm_name)
                EXPECT_EQ(count(pub, "|.string|\"" + std::string(row.asm_name) + "\"|# external name\n"), row.name ? 1 : 0) << pub;
        }
        // Compiler-made names (with '%', or "LV." first) are written empty in a plain entry:
        // the local "t%1" and the globals "a%b" and "LV.1"; the globals keep their public names.
        EXPECT_EQ(count(info, "|.string|\"\"|# DW_AT_name\n"), 3) << info;
        EXPECT_EQ(count(pub, "|.string|\"a%b\"|# external name\n") + count(pub, "|.string|\"LV.1\"|# external name\n"), 2);
        // The routine: its public name, and for C++ its linkage name.
        EXPECT_EQ(count(pub, "|.string|\"f__Fi\"|# external name\n"), 1);
        EXPECT_EQ(count(info, "|.string|\"f__Fi\"|# DW_AT_MIPS_linkage_name\n"), language == 4 ? 1 : 0);
        EXPECT_EQ(count(section(r.text, ".debug_abbrev"), "|.byte|0x87,0x40|# DW_AT_MIPS_linkage_name\n|.byte|0x8|# DW_FORM_string\n"),
                  language == 4 ? 1 : 0);
    }
}

// An inline routine (ST_qxvflags bit 26, id 7) compiled with code, its formal and local
// numbered 71 and 72: the abstract instance, its members labelled by their numbers without
// locations, a member with a compiler-made name and one without a number left out; directly
// after it the concrete entry, named only by its origin, and the concrete members.
const char *const Inline_Fixture = R"(file "t.c"
debug 6
suppress 0
flags chunks
chunk first=1 last=200 line=1 file="t.c"
sym inl class=func sclass=defined qxv=0x4000000 id=7 more=0x4000
sym skipped class=func sclass=static qxv=0x4000000 id=8
unit inl debug=6 stack=32
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal p parm=1 id=71
  local q class=var sclass=local base=stack ofst=8 scope=1 id=72
  local t class=var sclass=local base=stack ofst=12 scope=1 id=73 name="t%9"
  local u class=var sclass=local base=stack ofst=16 scope=1
  dformal p
  lit c0 value=0
  tn r
  block B1 entry=inl lines=1..9 return=r
    ins r = OP_COPY c0 line=1
unit skipped debug=6 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  lit c0 value=0
  tn r
  block B1 entry=skipped lines=11..19 return=r
    ins r = OP_COPY c0 line=11
)";

TEST(Dwarf2Symbols, AbstractInstanceThenConcreteEntry) {
    hookscript::Result r = run(Inline_Fixture, "begin_file\nunit inl\nsetup inl 1\nstart inl 1\ncode .equ inl,$\nentry inl 1\n"
                                               "code nop\nstmt_label 1\ncode blr\nfinish 9\nend\n"
                                               "unit skipped\nno_code skipped\nno_code skipped\nend_file\n");
    const char *const info = R"(...
|.ualong|..dmacro.b|# "DW_AT_macro_info"
..Lil.l7:
..Ld.i3:
|.byte|0x2
|.ualong|..Ld.i4-..dinfo.b1
|.string|"inl"|# DW_AT_name
|.byte|0x1|# DW_AT_external
|.byte|0x3|# DW_AT_inline
..Lil.l71:
..Ld.i5:
|.byte|0x3
|.string|"p"|# DW_AT_name
..Lil.l72:
..Ld.i6:
|.byte|0x4
|.string|"q"|# DW_AT_name
|.byte|0x0|# DW_AT_external
..Ld.i7:
|.byte|0x0|# end of children chain
..Ld.i4:
|.byte|0x5
|.ualong|..Ld.i8-..dinfo.b1
|.ualong|..Lp.linl
|.ualong|..Lp.h4
|.byte|0x1
|.byte|0x51|# DW_AT_frame_base
# inl
|.ualong|..Lil.l7|# DW_AT_abstract_origin
..Ld.i9:
|.byte|0x6
...
# p
|.ualong|..Lil.l71|# DW_AT_abstract_origin
..Ld.i10:
|.byte|0x7
...
# q
|.ualong|..Lil.l72|# DW_AT_abstract_origin
..Ld.i11:
|.byte|0x0|# end of children chain
..Lil.l8:
..Ld.i8:
|.byte|0x2
|.ualong|..Ld.i12-..dinfo.b1
|.string|"skipped"|# DW_AT_name
|.byte|0x0|# DW_AT_external
|.byte|0x1|# DW_AT_inline
|.byte|0x0|# end of children chain
..Ld.i12:
|.byte|0x0|# end of children chain
..Ld.i2:
..dinfo.e1:
)";
    std::string why;
    EXPECT_TRUE(lines_match(section(r.text, ".debug_info"), info, &why)) << why << section(r.text, ".debug_info");
    // The abstract instance's shape, then the concrete subprogram's: sibling, pcs, frame base
    // and the origin, no name.
    const char *const abbrev = R"(...
|.byte|0x2
|.byte|0x2e|# DW_TAG_subprogram
|.byte|0x1|# DW_children_yes
|.byte|0x1|# DW_AT_sibling
|.byte|0x13|# DW_FORM_ref4
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0x3f|# DW_AT_external
|.byte|0xc|# DW_FORM_flag
|.byte|0x20|# DW_AT_inline
|.byte|0xb|# DW_FORM_data1
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
...
|.byte|0x5
|.byte|0x2e|# dwarf_tag
|.byte|0x1|# DW_children_yes
|.byte|0x1|# DW_AT_sibling
|.byte|0x13|# DW_FORM_ref4
|.byte|0x11|# DW_AT_low_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x12|# DW_AT_high_pc
|.byte|0x1|# DW_FORM_addr
|.byte|0x40|# DW_AT_frame_base
|.byte|0xa|# DW_FORM_block1
|.byte|0x31|# DW_AT_abstract_origin
|.byte|0x10|# DW_FORM_ref_addr
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
...
)";
    EXPECT_TRUE(lines_match(section(r.text, ".debug_abbrev"), abbrev, &why)) << why;
    // The concrete routine still has its address tuple and public name.
    EXPECT_EQ(count(section(r.text, ".debug_aranges"), "|.ualong|inl\n|.ualong|..Lst.i1-inl+4\n"), 1);
    EXPECT_EQ(count(section(r.text, ".debug_pubnames"), "|.ualong|..Ld.i4-..dinfo.b1\n|.string|\"inl\"|# external name\n"), 1);
}

// A C++ routine without variables, assembled: readelf reads the two-byte attribute code as the
// linkage name and finds the routine's range and public name where the code has them.
TEST(Dwarf2Symbols, LinkageNameAndRangesReadBack) {
    const std::string fixture = R"(language 4
lang 4
file "t.cc"
debug 6
suppress 0
flags chunks
chunk first=1 last=200 line=1 file="t.cc"
sym g__Fv class=func sclass=defined user="g"
unit g__Fv debug=6 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  lit c0 value=0
  tn r
  block B1 entry=g__Fv lines=1..9 return=r
    ins r = OP_COPY c0 line=1
)";
    hookscript::Result r = run(fixture, "begin_file\nunit g__Fv\nsetup g__Fv 1\ncode nop\nstart g__Fv 1\ncode .equ g__Fv,$\n"
                                        "entry g__Fv 1\ncode nop\ncode nop\nstmt_label 1\ncode blr\nfinish 9\nend\nend_file\n");
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.err << o.as.out << r.text;
    EXPECT_EQ(o.verify_messages(), "");
    std::string info = o.tool({"powerpc-linux-gnu-readelf", "--debug-dump=info"});
    for (const char *piece : {"DW_AT_MIPS_linkage_name: g__Fv", "DW_AT_name        : g", "DW_AT_low_pc      : 0x4",
                              "DW_AT_high_pc     : 0x10", "DW_AT_frame_base  : 1 byte block: 51 	(DW_OP_reg1 (r1))"})
        EXPECT_NE(info.find(piece), std::string::npos) << piece << "\n" << info;
    std::string ranges = o.tool({"powerpc-linux-gnu-readelf", "--debug-dump=aranges"});
    EXPECT_NE(ranges.find("    00000004 0000000c"), std::string::npos) << ranges;
    std::string names = o.tool({"powerpc-linux-gnu-readelf", "--debug-dump=pubnames"});
    EXPECT_NE(names.find("g__Fv"), std::string::npos) << names;
}

}  // namespace symbols_test
