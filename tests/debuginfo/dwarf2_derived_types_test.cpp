// The derived-type writers: the exact entries of the file walk for const, volatile and const
// volatile int, a typedef alias and a pointer to it, a hidden alias, enumerations with and
// without constants (one negative); function types with and without a result behind pointers,
// a C++ reference, a pointer to a pointer to a template parameter and a walked typedef; the
// typedef writer's label rule called directly; and the objects vxcasm makes of the walks, as
// llvm-dwarfdump verifies them and gdb reads them back.
#include <gtest/gtest.h>

#include <string>

#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_derived_types.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "dwarf2_capture.h"
#include "tests/debuginfo/dwarf2_routines_test_util.h"
#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/support/test_support.h"

namespace derived_types_test {

using dwtest::lines_match;
using dwtest::section;

const char *const Qual_Fixture = R"(language 2
lang 2
file "t.c"
debug 6
suppress 0
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
qual _cint of=_int const needed tag=2
qual _vint of=_int volatile needed tag=3
qual _cvint of=_int const volatile needed tag=4
qual _myint of=_int q2 user="myint" needed tag=5
type _pmyint kind=pointer fetype=45 size=4 to=_myint needed tag=6
qual _hidden of=_int q2 q4 user="hid" needed tag=7
qual _cvalias of=_int const volatile q2 user="cvint" needed tag=8
type _color kind=scalar fetype=20 btype=I4 size=4 enum user="color" needed tag=9
  enum "RED" 0
  enum "NEG" -5
type _none kind=scalar fetype=20 btype=I4 size=4 enum user="empty" needed tag=10
)";

const char *const Function_Fixture = R"(language 4
lang 4
file "t.cc"
debug 6
suppress 0
type _void kind=scalar fetype=36 size=0 tag=20
type _int kind=scalar fetype=20 btype=I4 size=4 tag=21
type _fv kind=function size=0 ret=_void tag=22
type _fi kind=function size=0 ret=_int tag=23
type _pfv kind=pointer fetype=45 size=4 to=_fv needed tag=24
type _pfi kind=pointer fetype=45 size=4 to=_fi needed tag=25
type _pfv2 kind=pointer fetype=45 size=4 to=_fv needed tag=26
type _tp kind=tmplparam tag=27
type _ptp kind=pointer fetype=45 to=_tp size=4 tag=28
type _pptp kind=pointer fetype=45 to=_ptp size=4 needed tag=29
type _ref kind=pointer fetype=44 size=4 to=_int needed tag=30
typedef "walked" type=_int
)";

std::string walk(const std::string &fixture) {
    hookscript::Result r = hookscript::run(fixture, "begin_file\nend_file\n", {"-Xfsm=1"});
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r.text;
}

// const int: one entry naming int; int itself follows once. volatile int: one entry under its own
// label. const volatile int: the const entry names the volatile entry by its DIE label, and the
// volatile entry, taking that label, names int. The alias myint is a typedef under its own tag,
// and the pointer to it names that label; a hidden alias gets nothing, and a const volatile alias
// only its typedef. The enumerations' sibling references skip their enumerators, which carry no
// labels; the negative constant is a 32-bit word.
TEST(Dwarf2DerivedTypes, QualifiersAliasesAndEnumerations) {
    std::string info = section(walk(Qual_Fixture), ".debug_info");
    std::string why;
    EXPECT_TRUE(lines_match(info, R"(...
..Lt.i2:
..Ld.i3:
|.byte|0x2
|.ualong|..Lt.i1|# DW_AT_type
..Lt.i1:
..Ld.i4:
|.byte|0x3
|.string|"int"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x5|# DW_AT_encoding
..Lt.i3:
..Ld.i5:
|.byte|0x4
|.ualong|..Lt.i1|# DW_AT_type
..Lt.i4:
..Ld.i6:
|.byte|0x2
|.ualong|..Ld.i7|# DW_AT_type
..Ld.i7:
|.byte|0x4
|.ualong|..Lt.i1|# DW_AT_type
..Lt.i5:
..Ld.i8:
|.byte|0x5
|.string|"myint"|# DW_AT_name
|.ualong|..Lt.i1|# DW_AT_type
..Lt.i6:
..Ld.i9:
|.byte|0x6
|.ualong|..Lt.i5|# DW_AT_type
..Lt.i8:
..Ld.i10:
|.byte|0x5
|.string|"cvint"|# DW_AT_name
|.ualong|..Lt.i1|# DW_AT_type
..Lt.i9:
..Ld.i11:
|.byte|0x7
|.ualong|..Ld.i12-..dinfo.b1|# DW_AT_sibling
|.string|"color"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x8
|.string|"RED"|# DW_AT_name
|.ualong|0x0|# DW_AT_const_value
|.byte|0x8
|.string|"NEG"|# DW_AT_name
|.ualong|0xfffffffb|# DW_AT_const_value
|.byte|0x0|# end of children chain
..Lt.i10:
..Ld.i12:
|.byte|0x7
|.ualong|..Ld.i13-..dinfo.b1|# DW_AT_sibling
|.string|"empty"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x0|# end of children chain
..Ld.i13:
|.byte|0x0|# end of children chain
..Ld.i2:
..dinfo.e1:
)",
                            &why))
        << why << info;
}

// Each shape's abbreviation once, in the order of first use; the pointer's tag byte carries
// "dwarf_tag", the enumeration owns children and the enumerator does not.
TEST(Dwarf2DerivedTypes, AbbreviationsInOrderOfFirstUse) {
    std::string abbrev = section(walk(Qual_Fixture), ".debug_abbrev");
    std::string why;
    EXPECT_TRUE(lines_match(abbrev, R"(...
|.byte|0x2
|.byte|0x26|# DW_TAG_const_type
|.byte|0x0|# DW_children_no
|.byte|0x49|# DW_AT_type
|.byte|0x10|# DW_FORM_ref_addr
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x3
|.byte|0x24|# DW_TAG_base_type
...
|.byte|0x4
|.byte|0x35|# DW_TAG_volatile_type
...
|.byte|0x5
|.byte|0x16|# DW_TAG_typedef
|.byte|0x0|# DW_children_no
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0x49|# DW_AT_type
|.byte|0x10|# DW_FORM_ref_addr
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x6
|.byte|0xf|# dwarf_tag
...
|.byte|0x7
|.byte|0x4|# DW_TAG_enumeration_type
|.byte|0x1|# DW_children_yes
|.byte|0x1|# DW_AT_sibling
|.byte|0x13|# DW_FORM_ref4
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0xb|# DW_AT_byte_size
|.byte|0x6|# DW_FORM_data4
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x8
|.byte|0x28|# DW_TAG_enumerator
|.byte|0x0|# DW_children_no
|.byte|0x3|# DW_AT_name
|.byte|0x8|# DW_FORM_string
|.byte|0x1c|# DW_AT_const_value
|.byte|0x6|# DW_FORM_data4
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x0|# end of abbrev tables
..dabbr.e1:
)",
                            &why))
        << why << abbrev;
}

// A function returning void has no DW_AT_type, and void is described once though two pointers
// reach it; one returning int names int. The reference's tag byte is "dwarf_tag" too. A pointer
// to a pointer to a template parameter gets no entry. The walk's typedef names int without a
// type label of its own, since int's entry defines int's.
TEST(Dwarf2DerivedTypes, FunctionTypesReferencesAndWalkedTypedef) {
    std::string text = walk(Function_Fixture), info = section(text, ".debug_info");
    std::string why;
    EXPECT_TRUE(lines_match(info, R"(...
..Lt.i30:
..Ld.i3:
|.byte|0x2
|.ualong|..Lt.i21|# DW_AT_type
..Lt.i21:
..Ld.i4:
|.byte|0x3
|.string|"int"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x5|# DW_AT_encoding
..Lt.i24:
..Ld.i5:
|.byte|0x4
|.ualong|..Lt.i22|# DW_AT_type
..Lt.i22:
..Ld.i6:
|.byte|0x5
..Lt.i20:
..Ld.i7:
|.byte|0x3
|.string|"void"|# DW_AT_name
|.ualong|0x0|# DW_AT_byte_size
|.byte|0x7|# DW_AT_encoding
..Lt.i25:
..Ld.i8:
|.byte|0x4
|.ualong|..Lt.i23|# DW_AT_type
..Lt.i23:
..Ld.i9:
|.byte|0x6
|.ualong|..Lt.i21|# DW_AT_type
..Lt.i26:
..Ld.i10:
|.byte|0x4
|.ualong|..Lt.i22|# DW_AT_type
..Ld.i11:
|.byte|0x7
|.string|"walked"|# DW_AT_name
|.ualong|..Lt.i21|# DW_AT_type
..Ld.i12:
|.byte|0x0|# end of children chain
..Ld.i2:
..dinfo.e1:
)",
                            &why))
        << why << info;
    std::string abbrev = section(text, ".debug_abbrev");
    EXPECT_TRUE(lines_match(abbrev, R"(...
|.byte|0x2
|.byte|0x10|# dwarf_tag
...
|.byte|0x5
|.byte|0x15|# DW_TAG_subroutine_type
|.byte|0x0|# DW_children_no
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0x6
|.byte|0x15|# DW_TAG_subroutine_type
|.byte|0x0|# DW_children_no
|.byte|0x49|# DW_AT_type
|.byte|0x10|# DW_FORM_ref_addr
...
)",
                            &why))
        << why << abbrev;
}

struct Dwarf2TypedefCalls : ::testing::Test {
    void SetUp() override {
        Dwarf2_Output_Reset_For_Run();
        Dwarf2_Cu_Number = 1;
        Dwarf2_Reset_Output_State(0);
        Dwarf2_New_Level = 1;
    }
    void TearDown() override { Dwarf2_Output_Reset_For_Run(); }
};

// The label a typedef entry defines: the given number (a negative one spelled with "m"), the
// type's own tag for 0, none when nested. A typedef of a template instance with a dependent
// argument, and of a template parameter, writes nothing.
TEST_F(Dwarf2TypedefCalls, LabelNumberNestedAndTemplates) {
    dwtest::ASM_CAPTURE cap;
    TY i{};
    i.TY_kind = KIND_SCALAR;
    i.TY_fetype = FETYPE_I4;
    i.TY_tag = 7;
    i.TY_qual = TQ_WRITTEN;  // described already: only the typedef is written
    char name[] = "t";
    const struct {
        int32_t label, nested;
        const char *text;
    } rows[] = {
        {12, 0, "..Lt.i12:\n..Ld.i1:\n"},
        {-3, 0, "..Lt.im3:\n..Ld.i2:\n"},
        {0, 0, "..Lt.i7:\n..Ld.i3:\n"},
        {12, 1, "..Ld.i4:\n"},
    };
    for (const auto &row : rows) {
        cap.take();
        Dwarf2_Emit_Typedef(name, &i, row.label, row.nested);
        std::string text = section(cap.take(), ".debug_info");
        EXPECT_EQ(text, std::string(row.text) + "\t.byte\t0x1\n\t.string\t\"t\"\n\t.ualong\t..Lt.i7\n")
            << row.label << " " << row.nested;
    }
    TY param{};
    param.TY_kind = KIND_TMPL_PARAM;
    param.TY_tag = 8;
    TY tmpl{};
    tmpl.TY_kind = KIND_STRUCT;
    tmpl.TY_fetype = FETYPE_CLASS_TMPL;
    tmpl.TY_tag = 9;
    PARAM arg{};
    arg.PARAM_type = &param;
    void *info[4] = {nullptr, &tmpl, &arg, nullptr};
    TY inst{};
    inst.TY_kind = KIND_STRUCT;
    inst.TY_fetype = FETYPE_TMPL_INSTANCE;
    inst.TY_tag = 10;
    inst.TY_info = info;
    cap.take();
    Dwarf2_Emit_Typedef(name, &inst, 0, 0);
    Dwarf2_Emit_Typedef(name, &inst, 0, 1);
    Dwarf2_Emit_Typedef(name, &param, 0, 0);
    EXPECT_EQ(cap.take(), "");
}

// The objects vxcasm makes of both walks: every label defined once (vxcasm refuses a second
// definition) and the verifier content; gdb reads the enumeration and the alias back.
TEST(Dwarf2DerivedTypes, ObjectsVerifyAndReadBack) {
    for (const char *fixture : {Qual_Fixture, Function_Fixture}) {
        dwtest::ASSEMBLED obj(walk(fixture));
        ASSERT_TRUE(obj.ok()) << obj.as.out << obj.as.err;
        EXPECT_EQ(obj.verify_messages(), "");
    }
    dwtest::ASSEMBLED obj(walk(Qual_Fixture));
    std::string gdb = vxtest::run({vxtest::require_tool("gdb-multiarch"), "-batch", "-nx", "-ex", "ptype enum color",
                                   "-ex", "whatis (myint)1", "-ex", "print (enum color)-5", "-ex", "print (int)NEG",
                                   obj.object})
                          .out;
    // Enumerator values are 32-bit words: ptype shows the negative one unsigned, while the value
    // itself converts and prints right.
    EXPECT_EQ(gdb, "type = enum color {RED, NEG = 4294967291}\ntype = myint\n$1 = NEG\n$2 = -5\n");
}

}  // namespace derived_types_test
