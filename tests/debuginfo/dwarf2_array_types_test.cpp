// The array and string writer: the exact entries of C arrays (one and two dimensions, an array
// of arrays, a char array that stays an array) and of Fortran CHARACTER and adjustable arrays,
// whose bounds held by a formal and by a local are location blocks, never list offsets; an
// assumed-size bound; the objects vxcasm makes, as llvm-dwarfdump verifies and gdb reads them;
// and the stop on a constant bound wider than a word.
#include <gtest/gtest.h>

#include <string>

#include "tests/debuginfo/dwarf2_routines_test_util.h"
#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/support/test_support.h"

namespace array_types_test {

using dwtest::count;
using dwtest::lines_match;
using dwtest::section;

const char *const C_Fixture = R"(language 2
lang 2
file "t.c"
debug 6
suppress 0
const c0 type=I4 value=0
const c1 type=I4 value=1
const c2 type=I4 value=2
const c4 type=I4 value=4
const c9 type=I4 value=9
const c12 type=I4 value=12
type _int kind=scalar fetype=20 btype=I4 size=4 tag=1
type _char kind=scalar fetype=29 btype=I1 size=1 tag=2
type _a10 kind=array of=_int size=40 needed tag=3 zofst=c0
  dim lo=c0 hi=c9 stride=c4
type _a23 kind=array of=_int size=24 needed tag=4 zofst=c0
  dim lo=c0 hi=c1 stride=c12
  dim lo=c0 hi=c2 stride=c4
type _a3 kind=array of=_int size=12 tag=5 zofst=c0
  dim lo=c0 hi=c2 stride=c4
type _a2x3 kind=array of=_a3 size=24 needed tag=6 zofst=c0
  dim lo=c0 hi=c1 stride=c12
type _chars kind=array of=_char size=10 needed tag=7 zofst=c0
  dim lo=c0 hi=c9 stride=c1
)";

// A Fortran unit SUB(N, LEN, A, STR) with a local M: CHARACTER*20 S20 at file level,
// CHARACTER*(LEN) STR, REAL A(N, 0:M) and B(*) (assumed size).
const char *const Fortran_Fixture = R"(language 1
lang 1
file "t.f"
debug 6
suppress 0
type _real kind=scalar fetype=22 btype=R4 size=4 tag=11
type _ch kind=scalar fetype=28 btype=U1 size=1 tag=12
type _int kind=scalar fetype=20 btype=I4 size=4 tag=13
const one type=I4 value=1
const twenty type=I4 value=20
const zero type=I4 value=0
type _c20 kind=array of=_ch size=20 tag=14 zofst=zero
  dim lo=one hi=twenty stride=one
sym s20 class=var sclass=defined base=data ofst=0 type=_c20
sym sub class=func sclass=defined
unit sub debug=6 stack=32
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal n type=_int parm=1
  formal len type=_int parm=2
  local m class=var sclass=local base=stack ofst=8 scope=1 type=_int
  ltype A of=_real size=0 scope=1 zofst=(TK_INT_CONST zero)
  ldim lo=(TK_INT_CONST one) hi=(TK_ID n) stride=(TK_INT_CONST one)
  ldim lo=(TK_INT_CONST zero) hi=(TK_ID m) stride=(TK_INT_CONST one)
  ltype S of=_ch size=0 scope=1 zofst=(TK_INT_CONST zero)
  ldim lo=(TK_INT_CONST one) hi=(TK_ID len) stride=(TK_INT_CONST one)
  ltype B of=_real size=0 scope=1 zofst=(TK_INT_CONST zero)
  ldim lo=(TK_INT_CONST one) hi=(TO_STAR) stride=(TK_INT_CONST one)
  formal a type=1 parm=3
  formal str type=2 parm=4
  formal b type=3 parm=5
  dformal n
  dformal len
  dformal a
  dformal str
  dformal b
  lit c0 value=0
  tn r
  block B1 entry=sub lines=1..9 return=r
    ins r = OP_COPY c0 line=1
)";

const char *const Routine_Script = "begin_file\nunit sub\nsetup sub 1\nstart sub 1\ncode .equ sub,$\nentry sub 1\n"
                                   "code nop\nstmt_label 1\ncode blr\nfinish 9\nend\ntext s20:\nend_file\n";

hookscript::Result run(const std::string &fixture, const std::string &script) {
    hookscript::Result r = hookscript::run(fixture, script, {"-Xfsm=1"});
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

// int[10]: one subrange 0..9 after int's entry. int[2][3] as one type: two subranges in order.
// An array of int[3]: the inner array's entry first, the outer one names it. A char array in C
// stays an array. Row-major ordering throughout; subranges carry no labels and no type.
TEST(Dwarf2ArrayTypes, CArrays) {
    std::string info = section(run(C_Fixture, "begin_file\nend_file\n").text, ".debug_info");
    std::string why;
    EXPECT_TRUE(lines_match(info, R"(...
..Lt.i1:
..Ld.i3:
|.byte|0x2
|.string|"int"|# DW_AT_name
|.ualong|0x4|# DW_AT_byte_size
|.byte|0x5|# DW_AT_encoding
..Lt.i3:
..Ld.i4:
|.byte|0x3
|.ualong|..Ld.i5-..dinfo.b1
|.byte|0x0|# DW_ORD_row_major
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x4
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|0x9|# DW_AT_upper_bound
|.byte|0x0|# end of children chain
..Lt.i4:
..Ld.i5:
|.byte|0x3
|.ualong|..Ld.i6-..dinfo.b1
|.byte|0x0|# DW_ORD_row_major
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x4
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|0x1|# DW_AT_upper_bound
|.byte|0x4
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|0x2|# DW_AT_upper_bound
|.byte|0x0|# end of children chain
..Lt.i5:
..Ld.i6:
|.byte|0x3
|.ualong|..Ld.i7-..dinfo.b1
|.byte|0x0|# DW_ORD_row_major
|.ualong|..Lt.i1|# DW_AT_type
|.byte|0x4
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|0x2|# DW_AT_upper_bound
|.byte|0x0|# end of children chain
..Lt.i6:
..Ld.i7:
|.byte|0x3
|.ualong|..Ld.i8-..dinfo.b1
|.byte|0x0|# DW_ORD_row_major
|.ualong|..Lt.i5|# DW_AT_type
|.byte|0x4
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|0x1|# DW_AT_upper_bound
|.byte|0x0|# end of children chain
..Lt.i2:
..Ld.i8:
|.byte|0x2
|.string|"char"|# DW_AT_name
|.ualong|0x1|# DW_AT_byte_size
|.byte|0x6|# DW_AT_encoding
..Lt.i7:
..Ld.i9:
|.byte|0x3
|.ualong|..Ld.i10-..dinfo.b1
|.byte|0x0|# DW_ORD_row_major
|.ualong|..Lt.i2|# DW_AT_type
|.byte|0x4
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|0x9|# DW_AT_upper_bound
|.byte|0x0|# end of children chain
..Ld.i10:
|.byte|0x0|# end of children chain
...
)",
                            &why))
        << why << info;
}

// CHARACTER*20: a string entry of byte size 20 and nothing else. CHARACTER*(LEN): the string
// length as LEN's home (register 4) in a block. A(N, 0:M): column-major, the subranges in record
// order, N's home (register 3) and M's stack slot as blocks. B(*): the unknown upper bound left
// out (a subrange of its own shape). The bounds start no location list: the two scalar formals have one each.
TEST(Dwarf2ArrayTypes, FortranStringsAndAdjustableBounds) {
    std::string text = run(Fortran_Fixture, Routine_Script).text, info = section(text, ".debug_info");
    std::string why;
    EXPECT_TRUE(lines_match(info, R"(...
..Lt.i1:
..Ld.i9:
|.byte|0x5
|.ualong|..Ld.i10-..dinfo.b1
|.byte|0x1|# DW_ORD_col_major
|.ualong|..Lt.i11|# DW_AT_type
|.byte|0x6
|.ualong|0x1|# DW_AT_lower_bound
|.ualong|..Lx.e1-..Lx.b1
..Lx.b1:
|.byte|0x53|# DW_OP_reg0+reg_id
..Lx.e1:
|.byte|0x6
|.ualong|0x0|# DW_AT_lower_bound
|.ualong|..Lx.e2-..Lx.b2
..Lx.b2:
|.byte|0x92|# DW_OP_bregx
|.byte|0x1
|.byte|0x8
..Lx.e2:
|.byte|0x0|# end of children chain
..Ld.i10:
...
..Lt.i2:
..Ld.i12:
|.byte|0x8
|.ualong|..Lx.e4-..Lx.b4
..Lx.b4:
|.byte|0x54|# DW_OP_reg0+reg_id
..Lx.e4:
..Ld.i13:
...
..Lt.i3:
..Ld.i14:
|.byte|0x5
|.ualong|..Ld.i15-..dinfo.b1
|.byte|0x1|# DW_ORD_col_major
|.ualong|..Lt.i11|# DW_AT_type
|.byte|0x9
|.ualong|0x1|# DW_AT_lower_bound
|.byte|0x0|# end of children chain
..Ld.i15:
...
..Lt.i14:
..Ld.i4:
|.byte|0xa
|.ualong|0x14|# DW_AT_byte_size
..Ld.i17:
...
)",
                            &why))
        << why << info;
    EXPECT_EQ(count(section(text, ".debug_loc"), "..Lll.i"), 2) << section(text, ".debug_loc");
    std::string abbrev = section(text, ".debug_abbrev");
    EXPECT_TRUE(lines_match(abbrev, R"(...
|.byte|0x6
|.byte|0x21|# DW_TAG_subrange_type
|.byte|0x0|# DW_children_no
|.byte|0x22|# DW_AT_lower_bound
|.byte|0x6|# DW_FORM_data4
|.byte|0x2f|# DW_AT_upper_bound
|.byte|0x4|# DW_FORM_block4
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
...
|.byte|0x8
|.byte|0x12|# DW_TAG_string_type
|.byte|0x0|# DW_children_no
|.byte|0x19|# DW_AT_string_length
|.byte|0x4|# DW_FORM_block4
...
|.byte|0x9
|.byte|0x21|# DW_TAG_subrange_type
|.byte|0x0|# DW_children_no
|.byte|0x22|# DW_AT_lower_bound
|.byte|0x6|# DW_FORM_data4
|.byte|0x0|# DW_AT_padding
|.byte|0x0|# DW_FORM_none
|.byte|0xa
|.byte|0x12|# DW_TAG_string_type
|.byte|0x0|# DW_children_no
|.byte|0xb|# DW_AT_byte_size
|.byte|0x6|# DW_FORM_data4
...
)",
                            &why))
        << why << abbrev;
}

// Both objects assemble and verify without a report (a list offset inside a block would
// misalign every entry after it); gdb reads the Fortran string's type back.
TEST(Dwarf2ArrayTypes, ObjectsVerifyAndReadBack) {
    dwtest::ASSEMBLED c(run(C_Fixture, "begin_file\nend_file\n").text);
    ASSERT_TRUE(c.ok()) << c.as.out << c.as.err;
    EXPECT_EQ(c.verify_messages(), "");
    dwtest::ASSEMBLED f(run(Fortran_Fixture, Routine_Script).text);
    ASSERT_TRUE(f.ok()) << f.as.out << f.as.err;
    // The unit has no base address, so the verifier reports each of the formals' two lists once.
    const std::string base = "error: Unable to resolve location list offset pair: Base address not defined\n";
    EXPECT_EQ(f.verify_messages(), base + base);
    std::string gdb = vxtest::run({vxtest::require_tool("gdb-multiarch"), "-batch", "-nx", "-ex", "set language fortran",
                                   "-ex", "ptype s20", f.object})
                          .out;
    EXPECT_EQ(gdb, "type = character*20\n");
}

// A constant bound of an 8-byte type stops the run with the conversion's message and a
// nonzero status, in an array and in a string length alike; no bound is cut to a word.
TEST(Dwarf2ArrayTypes, EightByteConstantBoundStops) {
    const struct {
        const char *language, *element;
    } rows[] = {{"2", "_int"}, {"1", "_ch"}};
    for (const auto &row : rows) {
        std::string fixture = std::string("language ") + row.language + "\nlang " + row.language + R"(
file "t.c"
debug 6
suppress 0
const c0 type=I4 value=0
const big type=I8 value=9
type _int kind=scalar fetype=20 btype=I4 size=4
type _ch kind=scalar fetype=28 btype=U1 size=1
type _a kind=array of=)" + row.element + R"( size=40 needed zofst=c0
  dim lo=c0 hi=big stride=c0
sym v class=var sclass=defined base=data ofst=0 type=_a
)";
        hookscript::Result r = hookscript::run(fixture, "begin_file\nend_file\n");
        EXPECT_NE(r.status, -1) << row.language;
        EXPECT_NE(r.status, 0) << row.language;
        EXPECT_NE(r.err.find("Bad type of const to Targ_To_Host: BETYPE_I8\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.text.find("DW_AT_upper_bound"), std::string::npos);
    }
}

}  // namespace array_types_test
