// The aggregate writer through the hook-script harness: the exact entries of a C and a C++
// structure with a bit field, of a class with a base, member functions, static members and
// skipped fields, of an anonymous-union variable; bit offsets, accessibility, bases and the
// composed names of template instances; the whole output assembled and verified, and the
// routine and static-variable entries pointing at their declarations.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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

}  // namespace struct_types_test
