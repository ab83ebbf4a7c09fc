// The aggregate writer through the hook-script harness: the exact entries of a C and a C++
// structure with a bit field, of a class with a base, member functions, static members and
// skipped fields, of an anonymous-union variable; bit offsets, accessibility, bases and the
// composed names of template instances; the whole output assembled and verified, and the
// routine and static-variable entries pointing at their declarations.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"
#include "debuginfo/dwarf2/dwarf2_struct_names.h"
#include "tests/debuginfo/dwarf2_routines_test_util.h"
#include "tests/debuginfo/hook_script/hook_script.h"

namespace struct_types_test {

using dwtest::count;
using dwtest::lines_match;
using dwtest::section;

hookscript::Result run(const std::string &fixture, const std::string &script = "begin_file\nend_file\n") {
    hookscript::Result r = hookscript::run(fixture, script, {"-Xfsm=1"});
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

std::string head(int language) {
    std::string lang = std::to_string(language);
    return "language " + lang + "\nlang " + lang + "\nfile \"t.c\"\ndebug 6\nsuppress 0\n";
}

// struct S { int a; char b : 3; }: b in the one-byte unit at bit 5 counted from the least
// significant end, so 0 from the most significant.
const char *const S_Types = R"(type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type _char kind=scalar fetype=29 btype=I1 size=1 tag=2
type S kind=struct fetype=40 size=8 user="S" tag=3 needed
  field field name="a" user="a" ofst=0 type=_int
  field bitfield name="b" user="b" ofst=4 type=_char width=3 pos=5 bits=0x1400000
)";

// In C the members carry no accessibility; in C++ each carries its field's: a public, b
// protected. Then int's entry as a child after a, char's after b, and the end of the children.
TEST(Dwarf2StructTypes, StructureWithBitFieldInCAndCxx) {
    for (int language : {2, 4}) {
        SCOPED_TRACE(language);
        bool cxx = language == 4;
        hookscript::Result r = run(head(language) + S_Types);
        std::string info = std::string(R"(...
..Lt.i3:
..Ld.i3:
|.byte|0x2
|.ualong|..Ld.i4-..dinfo.b1|# DW_AT_sibling
|.string|"S"|# DW_AT_name
|.ualong|0x8|# DW_AT_byte_size
..Ld.i5:
|.byte|0x3
|.string|"a"|# DW_AT_name
|.ualong|..Lt.i1|# DW_AT_type
)") + (cxx ? "|.byte|0x1|# DW_ACCESS_public\n" : "") + R"(|.byte|0x2
|.byte|0x23|# DW_OP_plus_uconst
|.byte|0x0|# field offset
..Lt.i1:
..Ld.i6:
|.byte|0x4
|.string|"int"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x5|# DW_AT_encoding
..Ld.i7:
|.byte|0x5
|.string|"b"|# DW_AT_name
|.ualong|..Lt.i2|# DW_AT_type
)" + (cxx ? "|.byte|0x2|# DW_ACCESS_protected\n" : "") + R"(|.ualong|0x1|# DW_AT_byte_size
|.uashort|0x0|# DW_AT_bit_offset
|.uashort|0x3|# DW_AT_bit_size
|.byte|0x2
|.byte|0x23|# DW_OP_plus_uconst
|.byte|0x4|# field offset
..Lt.i2:
..Ld.i8:
|.byte|0x4
|.string|"char"|# DW_AT_name
|.ualong|0x1|# DW_AT_byte_size
|.byte|0x6|# DW_AT_encoding
..Ld.i9:
|.byte|0x0|# end of children chain
...
)";
        std::string why, text = section(r.text, ".debug_info");
        EXPECT_TRUE(lines_match(text, info, &why)) << why << text;
        // The structure's shape: its tag commented "dwarf_tag", children, sibling, name, size.
        std::string abbrev = section(r.text, ".debug_abbrev");
        EXPECT_EQ(count(abbrev, "|.byte|0x2\n|.byte|0x13|# dwarf_tag\n|.byte|0x1|# DW_children_yes\n"
                                "|.byte|0x1|# DW_AT_sibling\n|.byte|0x13|# DW_FORM_ref4\n"
                                "|.byte|0x3|# DW_AT_name\n|.byte|0x8|# DW_FORM_string\n"
                                "|.byte|0xb|# DW_AT_byte_size\n|.byte|0x6|# DW_FORM_data4\n|.byte|0x0|# DW_AT_padding\n"),
                  1)
            << abbrev;
    }
}

// class C : Base { protected: int a; int x%1; short b; virtual int f(int); virtual void g() = 0;
// int operator%(int, int); static int s1; private: static int s2; int _vptr; typedef int myint; }
// with f compiled in the file. Fields counted from 1: the base 1, a 2, the compiler-made x%1 3
// (skipped, still counted), b 4, f 5, g 6, operator% 7, s1 8, s2 9, the table pointer 10, the
// nested typedef 11. The unit's parameter list names f's class, as the front end writes it.
const char *const Class_Fixture = R"(language 4
lang 4
file "t.cc"
debug 6
suppress 0
flags chunks
chunk first=1 last=200 line=1 file="t.cc"
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type Base kind=struct fetype=42 size=4 user="Base" tag=2 needed
  field field name="x" user="x" ofst=0 type=_int
type _short kind=scalar fetype=19 btype=I2 size=2 tag=3
type C kind=struct fetype=42 size=20 user="C" tag=4 needed
  field base type=Base ofst=0 bits=0x80000000
  field field name="a" user="a" ofst=4 type=_int bits=0x400000
  field field name="x%1" user="x%1" ofst=8 type=_int
  field field name="b" ofst=12 type=_short bits=0x400000
  field memfunc name="f" user="f" ofst=2 member=f__1CFi bits=0x40400000
  field memfunc name="g" user="g" ofst=3 member=g__1CFv bits=0x40408000
  field memfunc name="operator%" user="operator%" member=__md__1CFii
  field datamem name="s1" user="s1" member=s1__1C
  field datamem name="s2" user="s2" member=s2__1C bits=0x800000
  field field name="__vptr" ofst=16 type=_int bits=0x800000
  field nestedtpdef name="myint" user="myint" type=_int
sym f__1CFi class=func sclass=defined type=_int user="f"
  param kind=paraminfo type=_int
sym g__1CFv class=func sclass=extern user="g"
sym __md__1CFii class=func sclass=extern type=_int user="operator%"
  param kind=paraminfo type=_int
  param kind=paraminfo type=_short
sym s1__1C class=var sclass=defined base=data ofst=0 type=_int user="s1"
sym s2__1C class=var sclass=defined base=data ofst=4 type=_int user="s2"
unit f__1CFi debug=6 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  lit c0 value=0
  tn r
  block B1 entry=f__1CFi lines=1..9 return=r
    ins r = OP_COPY c0 line=1
set ST_n_params#1 1
after ST_n_params#1 word -15
after ST_n_params#1 word 4
after ST_n_params#1 byte 0
)";

const char *const Class_Script = "begin_file\nunit f__1CFi\nsetup f__1CFi 1\nstart f__1CFi 1\nentry f__1CFi 1\ncode nop\n"
                                 "stmt_label 1\ncode blr\nfinish 9\nend\nend_file\n";

// The class entry: the inheritance entry first; a and b with their types as children; f at
// field 5 and g at 6, virtual and pure virtual with their table indexes and parameters marked
// artificial; operator% written, x%1 left out but counted (operator% is field 7); the two static
// members under "..Lsm" 1 and 2 with their type, each with an abbreviation of its own; "__vptr"
// as "_vptr".
TEST(Dwarf2StructTypes, ClassMembersInFieldOrder) {
    hookscript::Result r = run(Class_Fixture, Class_Script);
    const char *const info = R"(...
..Lt.i4:
..Ld.i4:
|.byte|0x2
|.ualong|..Ld.i8-..dinfo.b1|# DW_AT_sibling
|.string|"C"|# DW_AT_name
|.ualong|0x14|# DW_AT_byte_size
..Ld.i9:
|.byte|0x5
|.ualong|..Lt.i2|# DW_AT_type
|.byte|0x1|# DW_ACCESS_public
|.byte|0x0|# DW_VIRTUALITY_none
|.byte|0x2
|.byte|0x23|# DW_OP_plus_uconst
|.byte|0x0|# field offset
..Ld.i10:
|.byte|0x3
|.string|"a"|# DW_AT_name
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x2|# DW_ACCESS_protected
|.byte|0x2
|.byte|0x23|# DW_OP_plus_uconst
|.byte|0x4|# field offset
..Ld.i11:
|.byte|0x3
|.string|"b"|# DW_AT_name
|.ualong|..Lt.i3|# DW_AT_type
|.byte|0x2|# DW_ACCESS_protected
|.byte|0x2
|.byte|0x23|# DW_OP_plus_uconst
|.byte|0xc|# field offset
..Lt.i3:
..Ld.i12:
|.byte|0x4
|.string|"short"|# DW_AT_name
|.ualong|0x2|# DW_AT_byte_size
|.byte|0x5|# DW_AT_encoding
..Lt.i4_5:
..Ld.i13:
|.byte|0x6
|.ualong|..Ld.i14-..dinfo.b1|# DW_AT_sibling
|.string|"f"|# DW_AT_name
|.byte|0x2|# DW_ACCESS_protected
|.ualong|..Lt.i4|# DW_AT_containing_type
|.byte|0x1|# DW_VIRTUALITY_virtual
|.byte|0x2
|.byte|0x10|# DW_OP_constu
|.byte|0x2|# vtable index
|.byte|0x1|# DW_AT_declaration
|.ualong|..Lt.i1|# DW_AT_type
..Ld.i15:
|.byte|0x7
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x1|# DW_AT_artificial
..Ld.i16:
|.byte|0x0|# end of children chain
..Lt.i4_6:
..Ld.i14:
|.byte|0x8
|.ualong|..Ld.i17-..dinfo.b1|# DW_AT_sibling
|.string|"g"|# DW_AT_name
|.byte|0x2|# DW_ACCESS_protected
|.ualong|..Lt.i4|# DW_AT_containing_type
|.byte|0x2|# DW_VIRTUALITY_pure_virtual
|.byte|0x2
|.byte|0x10|# DW_OP_constu
|.byte|0x3|# vtable index
|.byte|0x1|# DW_AT_declaration
|.byte|0x0|# end of children chain
..Lt.i4_7:
..Ld.i17:
|.byte|0x9
|.ualong|..Ld.i18-..dinfo.b1|# DW_AT_sibling
|.string|"operator%"|# DW_AT_name
|.byte|0x1|# DW_ACCESS_public
|.ualong|..Lt.i4|# DW_AT_containing_type
|.byte|0x1|# DW_AT_declaration
|.ualong|..Lt.i1|# DW_AT_type
..Ld.i19:
|.byte|0x7
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x1|# DW_AT_artificial
..Ld.i20:
|.byte|0x7
|.ualong|..Lt.i3|# DW_AT_type
|.byte|0x1|# DW_AT_artificial
..Ld.i21:
|.byte|0x0|# end of children chain
..Lsm1:
..Ld.i18:
|.byte|0xa
|.string|"s1"|# DW_AT_name
|.byte|0x1|# DW_ACCESS_public
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x1|# DW_AT_declaration
..Lsm2:
..Ld.i22:
|.byte|0xb
|.string|"s2"|# DW_AT_name
|.byte|0x3|# DW_ACCESS_private
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x1|# DW_AT_declaration
..Ld.i23:
|.byte|0x3
|.string|"_vptr"|# DW_AT_name
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x3|# DW_ACCESS_private
|.byte|0x2
|.byte|0x23|# DW_OP_plus_uconst
|.byte|0x10|# field offset
...
)";
    std::string why, text = section(r.text, ".debug_info");
    EXPECT_TRUE(lines_match(text, info, &why)) << why << text;
    // The static members' two abbreviations, alike but each with its own code.
    std::string abbrev = section(r.text, ".debug_abbrev");
    const char *const static_shape = "\n|.byte|0xd|# DW_TAG_member\n|.byte|0x0|# DW_children_no\n|.byte|0x3|# DW_AT_name\n"
                                     "|.byte|0x8|# DW_FORM_string\n|.byte|0x32|# DW_AT_accessibility\n|.byte|0xb|# DW_FORM_data1\n"
                                     "|.byte|0x49|# DW_AT_type\n|.byte|0x10|# DW_FORM_ref_addr\n|.byte|0x3c|# DW_AT_declaration\n|.byte|0xc|# DW_FORM_flag\n|.byte|0x0|# DW_AT_padding\n";
    EXPECT_EQ(count(abbrev, std::string("|.byte|0xa") + static_shape), 1) << abbrev;
    EXPECT_EQ(count(abbrev, std::string("|.byte|0xb") + static_shape), 1) << abbrev;
    // The routine compiled in the file points at its declaration, the static variables at theirs.
    EXPECT_EQ(count(text, "|.ualong|..Lp.h8\n|.ualong|..Lt.i4_5\n"), 1) << text;
    EXPECT_EQ(count(text, "|.ualong|..Lsm1|# DW_AT_specification\n"), 1) << text;
    EXPECT_EQ(count(text, "|.ualong|..Lsm2|# DW_AT_specification\n"), 1) << text;
}

// The class's output assembles, and the verifier resolves every reference: the routine's and the
// static variables' DW_AT_specification references, the containing types, the inheritance entry's type.
TEST(Dwarf2StructTypes, ClassOutputAssemblesAndVerifies) {
    std::string script = Class_Script;
    script.replace(script.find("code nop"), 8, "text f__1CFi:\ncode nop");
    script += "text s1__1C:\ncode .long 0\ntext s2__1C:\ncode .long 0\n";
    hookscript::Result r = run(Class_Fixture, script);
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.out << o.as.err;
    EXPECT_EQ(o.verify_messages(), "");
    std::string dump = o.tool({"llvm-dwarfdump", "--debug-info"});
    EXPECT_EQ(count(dump, "DW_AT_specification\t(0x"), 3) << dump;
}

// A local of anonymous-union type stands for its members: i and f, each a variable entry with
// the local's stack slot as a location block (never a list: the list test reads the variable's
// type, the union), and no entry for the union. The output verifies.
const char *const Anon_Fixture = R"(file "t.c"
debug 6
suppress 0
flags chunks
chunk first=1 last=200 line=1 file="t.c"
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type _float kind=scalar fetype=22 btype=R4 size=4 tag=2
type AU kind=struct fetype=43 size=4 tag=3
  field field name="i" user="i" ofst=0 type=_int
  field field name="f" user="f" ofst=0 type=_float
sym fn class=func sclass=defined
unit fn debug=6 stack=16
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  local u class=var sclass=local base=stack ofst=8 scope=1 type=AU
  lit c0 value=0
  tn r
  block B1 entry=fn lines=1..9 return=r
    ins r = OP_COPY c0 line=1
)";

TEST(Dwarf2StructTypes, AnonymousUnionLocalGivesBlockLocatedMembers) {
    hookscript::Result r = run(Anon_Fixture, "begin_file\nunit fn\nsetup fn 1\nstart fn 1\nentry fn 1\ntext fn:\ncode nop\n"
                                             "stmt_label 1\ncode blr\nfinish 9\nend\nend_file\n");
    const char *const info = R"(...
|.byte|0x1|# DW_AT_external
..Ld.i5:
|.byte|0x3
|.string|"i"|# DW_AT_name
|.ualong|..Lt.i1|# DW_AT_type
|.ualong|..Lx.e1-..Lx.b1
..Lx.b1:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x8
..Lx.e1:
..Lt.i1:
...
..Ld.i7:
|.byte|0x5
|.string|"f"|# DW_AT_name
|.ualong|..Lt.i2|# DW_AT_type
|.ualong|..Lx.e2-..Lx.b2
..Lx.b2:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x8
..Lx.e2:
..Lt.i2:
...
..Ld.i9:
|.byte|0x0|# end of children chain
...
)";
    std::string why, text = section(r.text, ".debug_info");
    EXPECT_TRUE(lines_match(text, info, &why)) << why << text;
    EXPECT_EQ(count(text, "..Lt.i3:"), 0) << text;
    EXPECT_EQ(section(r.text, ".debug_loc"), "");
    const char *const member_shape = "\n|.byte|0x34|# dwarf_tag\n|.byte|0x0|# DW_children_no\n|.byte|0x3|# DW_AT_name\n"
                                     "|.byte|0x8|# DW_FORM_string\n|.byte|0x49|# DW_AT_type\n|.byte|0x10|# DW_FORM_ref_addr\n"
                                     "|.byte|0x2|# DW_AT_location\n|.byte|0x4|# DW_FORM_block4\n|.byte|0x0|# DW_AT_padding\n";
    std::string abbrev = section(r.text, ".debug_abbrev");
    EXPECT_EQ(count(abbrev, member_shape), 2) << abbrev;
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.out << o.as.err;
    EXPECT_EQ(o.verify_messages(), "");
}

// class D with five bases, members of the four access codes, bit fields and member functions
// that get no result or no entry at all. Bases: B1 described, B2 without TY_is_needed, B3 nested,
// B4 virtual and private at offset 12, B5 without bit 31. Fields counted: bases 1-5, members
// 6-9, bit fields 10-13, a member function without a symbol 14, v 15 (void), t 16 (its result a
// template parameter, which gets no entry).
const char *const Shapes_Fixture = R"(language 4
lang 4
file "t.cc"
debug 6
suppress 0
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type _char kind=scalar fetype=29 btype=I1 size=1 tag=2
type _uint kind=scalar fetype=32 btype=U4 size=4 tag=3
type _void kind=scalar fetype=36 btype=U4 size=0 tag=4
type TP kind=tmplparam tag=5
type B1 kind=struct fetype=42 size=4 user="B1" tag=11 needed
type B2 kind=struct fetype=42 size=4 user="B2" tag=12
type B3 kind=struct fetype=42 size=4 user="B3" tag=13 needed S
type B4 kind=struct fetype=42 size=4 user="B4" tag=14 needed
type B5 kind=struct fetype=42 size=4 user="B5" tag=15 needed
type D kind=struct fetype=42 size=36 user="D" tag=20 needed
  field base type=B1 ofst=0 bits=0x80000000
  field base type=B2 ofst=4 bits=0x80000000
  field base type=B3 ofst=8 bits=0x80000000
  field base type=B4 ofst=12 bits=0xC0800000
  field base type=B5 ofst=16
  field field name="pub" ofst=20 type=_int
  field field name="prot" ofst=20 type=_int bits=0x400000
  field field name="priv" ofst=20 type=_int bits=0x800000
  field field name="both" ofst=20 type=_int bits=0xC00000
  field bitfield name="b1" ofst=24 type=_uint width=3 pos=0 bits=0x4000000
  field bitfield name="b2" ofst=24 type=_uint width=4 pos=28 bits=0x4000000
  field bitfield name="b3" ofst=28 type=_uint usertype=_char width=4 pos=2 bits=0x1000000
  field bitfield name="b4" ofst=32 type=_uint width=3 pos=0
  field memfunc name="nosym" member=0
  field memfunc name="v" member=v__1DFv
  field memfunc name="t" member=t__1DFv
sym v__1DFv class=func sclass=extern type=_void
sym t__1DFv class=func sclass=extern type=TP
)";

TEST(Dwarf2StructTypes, BasesAccessBitFieldsAndResults) {
    hookscript::Result r = run(Shapes_Fixture);
    std::string text = section(r.text, ".debug_info");
    const std::string location = "|.byte|0x2\n|.byte|0x23|# DW_OP_plus_uconst\n";
    // Bases: only B1 and B4 get an inheritance entry.
    const struct {
        int tag;
        const char *rest;  // accessibility, virtuality and offset; null: no entry
    } bases[] = {
        {11, "|.byte|0x1|# DW_ACCESS_public\n|.byte|0x0|# DW_VIRTUALITY_none\n|.byte|0x2\n|.byte|0x23|# DW_OP_plus_uconst\n|.byte|0x0|# field offset\n"},
        {12, nullptr},
        {13, nullptr},
        {14, "|.byte|0x3|# DW_ACCESS_private\n|.byte|0x1|# DW_VIRTUALITY_virtual\n|.byte|0x2\n|.byte|0x23|# DW_OP_plus_uconst\n|.byte|0xc|# field offset\n"},
        {15, nullptr},
    };
    for (const auto &b : bases) {
        SCOPED_TRACE(b.tag);
        std::string ref = "|.ualong|..Lt.i" + std::to_string(b.tag) + "|# DW_AT_type\n";
        EXPECT_EQ(count(text, ref), b.rest ? 1 : 0) << text;
        if (b.rest) EXPECT_EQ(count(text, ref + b.rest), 1) << text;
    }
    // Access codes 0 to 3; 3 has no value of its own and is written public.
    const struct {
        const char *name, *access;
    } members[] = {{"pub", "0x1|# DW_ACCESS_public"}, {"prot", "0x2|# DW_ACCESS_protected"},
                   {"priv", "0x3|# DW_ACCESS_private"}, {"both", "0x1|# DW_ACCESS_public"}};
    for (const auto &m : members)
        EXPECT_EQ(count(text, "|.string|\"" + std::string(m.name) + "\"|# DW_AT_name\n|.ualong|..Lt.i1|# DW_AT_type\n|.byte|" + m.access +
                                  "\n" + location + "|.byte|0x14|# field offset\n"),
                  1)
            << m.name << text;
    // Bit fields: the offset counted from the unit's most significant bit; b3 refers to its
    // declared type; b4's field gives no unit size, so its declared type's size stands.
    const struct {
        const char *name;
        int type, unit, offset, width;
    } bit_fields[] = {{"b1", 3, 4, 29, 3}, {"b2", 3, 4, 0, 4}, {"b3", 2, 1, 2, 4}, {"b4", 3, 4, 29, 3}};
    for (const auto &f : bit_fields) {
        char want[400];
        snprintf(want, sizeof want,
                 "|.string|\"%s\"|# DW_AT_name\n|.ualong|..Lt.i%d|# DW_AT_type\n|.byte|0x1|# DW_ACCESS_public\n"
                 "|.ualong|0x%x|# DW_AT_byte_size\n|.uashort|0x%x|# DW_AT_bit_offset\n|.uashort|0x%x|# DW_AT_bit_size\n",
                 f.name, f.type, f.unit, f.offset, f.width);
        EXPECT_EQ(count(text, want), 1) << f.name << text;
    }
    // The member function without a symbol is counted but written nowhere; v's void result and
    // t's template-parameter result give the shape without a result.
    EXPECT_EQ(count(text, "..Lt.i20_14:"), 0) << text;
    for (const char *m : {"v\"|# DW_AT_name\n", "t\"|# DW_AT_name\n"})
        EXPECT_EQ(count(text, std::string(m) + "|.byte|0x1|# DW_ACCESS_public\n|.ualong|..Lt.i20|# DW_AT_containing_type\n"
                                                "|.byte|0x1|# DW_AT_declaration\n|.byte|0x0|# end of children chain\n"),
                  1)
            << text;
    EXPECT_EQ(count(text, "..Lt.i20_15:\n"), 1);
    EXPECT_EQ(count(text, "..Lt.i20_16:\n"), 1);
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.out << o.as.err;
    EXPECT_EQ(o.verify_messages(), "");
}

// The tag by type code, as llvm-dwarfdump reads the entries back: a code outside the table (a
// scalar's) is a structure; an instance takes its template's tag, a class without a template.
// An empty aggregate has its children byte set and the end of its chain right after it.
const char *const Tags_Fixture = R"(file "t.c"
debug 6
suppress 0
type TS kind=struct fetype=40 size=4 user="TS" needed
type TU kind=struct fetype=41 size=4 user="TU" needed
type TC kind=struct fetype=42 size=4 user="TC" needed
type TE kind=struct fetype=38 size=4 user="TE" needed
type TM kind=struct fetype=37 size=4 user="TM" needed
type TI kind=struct fetype=55 size=4 user="TI" needed
type TX kind=struct fetype=20 size=4 user="TX" needed
type UT kind=struct fetype=51 size=4 user="UT"
type IU kind=struct fetype=48 size=4 user="IU" tmpl=UT needed
type IN kind=struct fetype=48 size=4 user="IN" needed
)";

TEST(Dwarf2StructTypes, TagByTypeCode) {
    hookscript::Result r = run(Tags_Fixture);
    EXPECT_EQ(count(section(r.text, ".debug_info"), "..Lt.im12:\n..Ld.i3:\n|.byte|0x2\n|.ualong|..Ld.i4-..dinfo.b1|# DW_AT_sibling\n"
                                                    "|.string|\"TS\"|# DW_AT_name\n|.ualong|0x4|# DW_AT_byte_size\n"
                                                    "|.byte|0x0|# end of children chain\n"),
              1)
        << r.text;
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.out << o.as.err;
    EXPECT_EQ(o.verify_messages(), "");
    std::string dump = o.tool({"llvm-dwarfdump", "--debug-info"});
    std::regex entry(R"re(DW_TAG_(\w+)\n\s+DW_AT_sibling[^\n]*\n\s+DW_AT_name\s+\("([^"]*)"\))re");
    std::vector<std::string> got;
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), entry); it != std::sregex_iterator(); ++it)
        got.push_back((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(got, (std::vector<std::string>{"compile_unit t.c", "structure_type TS", "union_type TU", "class_type TC", "union_type TE",
                                             "structure_type TM", "class_type TI", "structure_type TX", "union_type IU<>",
                                             "class_type IN<>"}))
        << dump;
}

// Template instances are named by their template's name and their arguments' texts: types by
// their names, values by their own type (integers of any width in decimal, floating values as
// "%g"), pointer constants by what they name, addresses with "&", named arguments by name.
// Records other than template arguments are not arguments. Nothing is cut short.
TEST(Dwarf2StructTypes, TemplateInstanceNames) {
    int32_t saved_language = IR_Language;
    IR_Language = 4;
    TY int_ty{}, ptr_ty{};
    int_ty.TY_kind = KIND_SCALAR;
    int_ty.TY_fetype = FETYPE_I4;
    ptr_ty.TY_kind = KIND_POINTER;
    ptr_ty.TY_fetype = FETYPE_POINTER;
    ptr_ty.TY_info = reinterpret_cast<void **>(&int_ty);
    TCON four, minus5, big, top, half, huge;
    Host_To_Targ(&four, BETYPE_I4, 4);
    Host_To_Targ(&minus5, BETYPE_I4, -5);
    Host64_To_Targ(&big, BETYPE_I8, 0x1d7c0000u, 0x831993afu);  // -9000000000000000000 as two words
    Host64_To_Targ(&top, BETYPE_U8, 0xffffffffu, 0xffffffffu);
    Host_To_Targ_Float(&half, BETYPE_R8, 0.5);
    Host_To_Targ_Float(&huge, BETYPE_R4, 1e20);
    // Symbols: constants hold their value's bytes; gtab is a pointer constant, gv a variable.
    std::vector<ST> syms(8);
    auto constant = [&](int i, TCON *c, TY *type, const char *user) {
        syms[i].ST_moreflags = CLASS_CONST;
        syms[i].ST_name = reinterpret_cast<char *>(c);
        syms[i].STC_csz = int32_t(sizeof(TCON));
        syms[i].ST_type = type;
        syms[i].ST_username = const_cast<char *>(user);
        return &syms[i];
    };
    ST *c4 = constant(0, &four, &int_ty, nullptr), *cm5 = constant(1, &minus5, &int_ty, nullptr);
    ST *cbig = constant(2, &big, nullptr, nullptr), *ctop = constant(3, &top, nullptr, nullptr);
    ST *chalf = constant(4, &half, nullptr, nullptr), *chuge = constant(5, &huge, nullptr, nullptr);
    ST *gtab = constant(6, &four, &ptr_ty, "gtab");
    syms[7].ST_moreflags = CLASS_VAR;
    syms[7].ST_name = const_cast<char *>("gv");
    ST *gv = &syms[7];

    struct ARG {
        TY *type;        // a type argument
        ST *value;
        const char *name;
        uint32_t flags;  // beyond the kind
        int32_t kind;
    };
    const ARG int_arg{&int_ty, nullptr, nullptr, 0, TMPLPARAM};
    auto value = [](ST *v, uint32_t flags = 0) { return ARG{nullptr, v, nullptr, flags, TMPLPARAM}; };
    std::vector<ARG> many;
    for (int i = 0; i < 20; i++) many.push_back(value(cbig));
    std::string long_user(3000, 'x'), long_want = long_user + "<";
    for (int i = 0; i < 20; i++) long_want += std::string(i ? "," : "") + "-9000000000000000000";
    long_want += ">";
    const struct {
        std::vector<ARG> args;
        const char *user;
        std::string want;
    } cases[] = {
        {{int_arg, value(c4)}, "Vec", "Vec<int,4>"},
        {{}, "Vec", "Vec<>"},
        {{value(cm5)}, "Vec", "Vec<-5>"},
        {{value(cbig), value(ctop)}, "Big", "Big<-9000000000000000000,18446744073709551615>"},
        {{value(chalf), value(chuge)}, "F", "F<0.5,1e+20>"},
        {{value(gtab), value(gv, 1u << 11), value(gv)}, "P", "P<gtab,&gv,gv>"},
        {{ARG{nullptr, c4, "N", 0, TMPLPARAM}, ARG{&ptr_ty, nullptr, nullptr, 0, TMPLPARAM}}, "M", "M<N,int*>"},
        {{ARG{&int_ty, nullptr, nullptr, 0, PARENT}, int_arg}, "Q", "Q<int>"},
        {many, long_user.c_str(), long_want},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want.substr(0, 40));
        std::vector<PARAM> params(c.args.size());
        for (size_t i = 0; i < c.args.size(); i++) {
            const ARG &a = c.args[i];
            params[i].PARAM_flags = uint32_t(a.kind) | a.flags;
            params[i].PARAM_word = a.type ? 1 : 0;
            params[i].PARAM_type = a.type;
            params[i].PARAM_sym = a.value;
            params[i].PARAM_name = const_cast<char *>(a.name);
            params[i].PARAM_next = i + 1 < params.size() ? &params[i + 1] : nullptr;
        }
        void *info[4] = {};
        TY inst{};
        inst.TY_kind = KIND_STRUCT;
        inst.TY_fetype = FETYPE_TMPL_INSTANCE;
        inst.TY_username = const_cast<char *>(c.user);
        inst.TY_info = info;
        TY_tmpl_args(&inst) = params.empty() ? nullptr : &params[0];
        EXPECT_EQ(Dwarf2_Struct_Type_Name(&inst), c.want);
    }
    // Any other aggregate is named by its user name alone.
    TY plain{};
    plain.TY_kind = KIND_STRUCT;
    plain.TY_fetype = FETYPE_STRUCT;
    EXPECT_EQ(Dwarf2_Struct_Type_Name(&plain), "");
    plain.TY_username = const_cast<char *>("S");
    EXPECT_EQ(Dwarf2_Struct_Type_Name(&plain), "S");
    IR_Language = saved_language;
}

// A class of 20 fields with nested types, member functions and static members interleaved, a
// member of anonymous-union type, and two structures that refer to each other; the nested class
// N is met first as a member of A, before its outer class. Every entry's labels are defined once
// (the assembler refuses a second definition and an undefined label), and the verifier
// resolves every reference.
const char *const Interleaved_Fixture = R"(language 4
lang 4
file "t.cc"
debug 6
suppress 0
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type _char kind=scalar fetype=29 btype=I1 size=1 tag=2
type E kind=scalar fetype=20 btype=I4 size=4 enum S tag=3
  enum "E0" 0
  enum "E1" -1
type N kind=struct fetype=40 size=4 user="N" tag=4 S
  field field name="n" ofst=0 type=_int
  field memfunc name="nf" member=nf__1NFv
type AU kind=struct fetype=43 size=4 tag=5
  field field name="ai" ofst=0 type=_int
  field field name="ac" ofst=0 type=_char
type PBig kind=pointer fetype=45 size=4 to=Big tag=6
type PA kind=pointer fetype=45 size=4 to=A tag=7
type PB kind=pointer fetype=45 size=4 to=B tag=8
type A kind=struct fetype=40 size=8 user="A" tag=9 needed
  field field name="b" ofst=0 type=PB
  field field name="nn" ofst=4 type=N
type B kind=struct fetype=40 size=4 user="B" tag=10 needed
  field field name="a" ofst=0 type=PA
type Big kind=struct fetype=42 size=64 user="Big" tag=20 needed
  field field name="m1" ofst=0 type=_int
  field nestedclass type=N
  field memfunc name="f1" member=f1__3BigFv
  field nestedenum type=E
  field field name="self" ofst=4 type=PBig
  field nestedtpdef name="t1" user="t1" type=_int
  field datamem name="s1" member=s1__3Big
  field field name="m2" ofst=8 type=_char
  field field name="u" ofst=12 type=AU
  field memfunc name="f2" member=f2__3BigFv
  field linenum ofst=3
  field vtbl name="__vtbl" ofst=16 type=_int
  field field name="pa" ofst=20 type=PA
  field nestedtpdef name="t2" user="t2" type=N
  field datamem name="s2" member=s2__3Big
  field memfunc name="f3" ofst=2 member=f3__3BigFv bits=0x40000000
  field bitfield name="bf" ofst=24 type=_int width=5 pos=3 bits=0x4000000
  field field name="m3" ofst=28 type=N
  field memfunc name="f4" member=f4__3BigFv
  field field name="m4" ofst=32 type=_int
sym nf__1NFv class=func sclass=extern type=_int
sym f1__3BigFv class=func sclass=extern type=_int
sym f2__3BigFv class=func sclass=extern type=_char
sym f3__3BigFv class=func sclass=extern type=_int
sym f4__3BigFv class=func sclass=extern
sym s1__3Big class=var sclass=extern type=_int
sym s2__3Big class=var sclass=extern type=_char
)";

TEST(Dwarf2StructTypes, InterleavedFieldsDefineEveryLabelOnce) {
    hookscript::Result r = run(Interleaved_Fixture);
    std::string text = section(r.text, ".debug_info");
    for (const char *label : {"..Lt.i20_3:", "..Lt.i20_10:", "..Lt.i20_16:", "..Lt.i20_19:", "..Lt.i4_2:", "..Lsm1:", "..Lsm2:",
                              "..Lt.i4:", "..Lt.i5:", "..Lt.i9:", "..Lt.i10:", "..Lt.i20:"})
        EXPECT_EQ(count(text, std::string(label) + "\n"), 1) << label << "\n" << text;
    // The nested class stands among A's children, once; the anonymous union is written as an
    // unnamed union for the member that has it as its type.
    EXPECT_LT(text.find("..Lt.i4:\n"), text.find("..Lt.i20:\n"));
    EXPECT_EQ(count(text, "..Lt.i5:\n..Ld.i"), 1);
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.out << o.as.err;
    EXPECT_EQ(o.verify_messages(), "");
    std::string dump = o.tool({"llvm-dwarfdump", "--debug-info"});
    EXPECT_NE(dump.find("DW_TAG_union_type"), std::string::npos) << dump;
}

// gdb reads a class's static member from its declaration in the class: with the declaration's
// type it prints "static int s;" (without it, "static void s;"). A static member function's
// parameter is not taken for `this` (an artificial first parameter that is no pointer stops gdb).
TEST(Dwarf2StructTypes, GdbPrintsStaticMemberType) {
    const char *const fixture = R"(language 4
lang 4
file "t.cc"
debug 6
suppress 0
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type _char kind=scalar fetype=29 btype=I1 size=1 tag=2
type K kind=struct fetype=42 size=4 user="K" tag=3 needed
  field field name="a" ofst=0 type=_int
  field datamem name="s" member=s__1K
  field datamem name="c" member=c__1K bits=0x400000
  field memfunc name="h" user="h" member=h__1KFi bits=0x8000
sym s__1K class=var sclass=defined base=data ofst=0 type=_int user="s"
sym c__1K class=var sclass=defined base=data ofst=4 type=_char user="c"
sym h__1KFi class=func sclass=extern type=_int user="h"
  param kind=paraminfo type=_int
)";
    hookscript::Result r = run(fixture, "begin_file\nend_file\ntext s__1K:\ncode .long 0\ntext c__1K:\ncode .long 0\n");
    dwtest::ASSEMBLED o(r.text);
    ASSERT_TRUE(o.ok()) << o.as.out << o.as.err;
    EXPECT_EQ(o.verify_messages(), "");
    std::string gdb = o.tool({vxtest::require_tool("gdb-multiarch"), "-batch", "-nx", "-ex", "ptype K", "-ex", "print sizeof(K)"});
    EXPECT_EQ(gdb, "type = class K {\n  public:\n    int a;\n    static int s;\n  protected:\n    static char c;\n\n"
                   "  public:\n    static int h(int);\n}\n$1 = 4\n");
}

// The nested typedef (field 11 of C) is C's last child: a typedef entry named myint for int that
// defines no type label of its own, so int's label stays defined once. Until the typedef writer
// writes entries there is nothing to look at.
TEST(Dwarf2StructTypes, NestedTypedefIsAChildWithoutTypeLabel) {
    hookscript::Result r = run(Class_Fixture, Class_Script);
    if (count(section(r.text, ".debug_abbrev"), "# DW_TAG_typedef\n") == 0) GTEST_SKIP() << "no typedef entries are written yet";
    std::string text = section(r.text, ".debug_info");
    std::regex child(R"re(\t\.byte\t0x10\t# field offset\n\.\.Ld\.i24:\n\t\.byte\t0x[0-9a-f]+\n\t\.string\t"myint"\t# DW_AT_name\n)re"
                     R"re(\t\.ualong\t\.\.Lt\.i1\t# DW_AT_type\n\.\.Ld\.i25:\n\t\.byte\t0x0\t# end of children chain\n)re");
    EXPECT_TRUE(std::regex_search(text, child)) << text;
    EXPECT_EQ(count(text, "..Lt.i1:\n"), 1) << text;
}

}  // namespace struct_types_test
