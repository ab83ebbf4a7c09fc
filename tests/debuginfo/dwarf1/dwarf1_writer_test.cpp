// The DWARF 1 writer's hooks through the hook-script harness, exactly: the compile unit and its
// line header, a routine with its parameter and locals, a lexical block, a label, line rows,
// the types of the file (a structure with a bit field, an array, an enumeration, a pointer) and
// the unit's end; the unit closed with debug on and types off; nothing for a marked routine or
// a unit without a routine of its own; the switch that installs the writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/stabs/stabs_fixture.h"

namespace dwarf1_writer_test {

using namespace stabstest;

hookscript::Result run(const std::string &fixture, const std::string &script, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-tc193");
    hookscript::Result r = hookscript::run(fixture, script, flags);
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

const std::string Types = R"(type S kind=struct fetype=40 size=8 align=4 user="S" needed
  field field name=a user="a" ofst=0 type=int
  field bitfield name=b user="b" ofst=4 type=int width=3 pos=4 bits=0x4000000
type _pS kind=pointer fetype=45 size=4 align=4 to=S needed
type _int10 kind=array size=40 align=4 of=int zofst=k0 needed
  dim lo=k0 hi=k9 stride=k4
type colour kind=scalar fetype=32 btype=U4 size=4 align=4 user="colour" enum needed
  enum "RED" 0
  enum "BLUE" 4
sym f class=func sclass=defined type=int
sym g class=var sclass=defined type=_int10
)";

const std::string Fixture = Header + Types +
                            unit("f", 1,
                                 "  formal q type=_pS parm=1 byref\n  local i type=int base=stack ofst=8 scope=1\n"
                                 "  local j type=colour base=stack ofst=12 scope=2\n  dformal q\n"
                                 "  label again user=\"again\" more=0x20000000\n");

// The whole output of a small file: the unit (name, language, ":" and the directory, producer,
// low and high pc, statement list) and its line header; the structure with a member and a bit
// field (byte size, bit offset, bit size) and its null entry; the enumeration and its element
// list; the routine with low and high pc, its first row at its own label, its register
// parameter (passed by reference: with the reference modifier) whose pointer type
// follows it, its local at the stack pointer plus 8, the block with its local and a label, the
// rows; the array type after the global that uses it, with its subscript data; the unit's null
// entry, filler, sibling and closing row. Every sibling names the start of the next entry of
// its level, or the null entry that ends it.
TEST(Dwarf1Writer, SmallFileExactly) {
    hookscript::Result r = run(Fixture, "begin_file\n" + open_routine("f", 2) +
                                            "line 3\ncode nop\nblock_begin 2 4\nline 5\ncode nop\nlabel 1\n"
                                            "block_end 2 6\n" + close_routine(7) + "end_file\n");
    const std::string want = R"(..text.b:
	.section	.debug
..D1:
	.uaword	..D1.e-..D1
	.uahalf	0x11
	.uahalf	0x12
	.uaword	..D2
	.uahalf	0x38
	.string	"t.c"
	.uahalf	0x136
	.uaword	0x2
	.uahalf	0x1b8
	.string	":)" + cwd() + R"("
	.uahalf	0x258
	.string	"Quenmar Software -- PowerPC Alpha Release 0.1"
	.uahalf	0x111
	.uaword	..text.b
	.uahalf	0x121
	.uaword	..text.e
	.uahalf	0x106
	.uaword	..line.b
..D1.e:
	.previous
	.section	.line
..line.b:
	.uaword	..line.e-..line.b
	.uaword	..text.b
	.previous
	.section	.debug
..D3:
..T16777200:
	.uaword	..D3.e-..D3
	.uahalf	0x13
	.uahalf	0x12
	.uaword	..D4
	.uahalf	0x38
	.string	"S"
	.uahalf	0xb6
	.uaword	8
..D3.e:
	.previous
	.section	.debug
..D5:
	.uaword	..D5.e-..D5
	.uahalf	0xd
	.uahalf	0x12
	.uaword	..D6
	.uahalf	0x38
	.string	"a"
	.uahalf	0x55
	.uahalf	0x7
	.uahalf	0x23
	.uahalf	6
	.byte	0x4
	.uaword	0
	.byte	0x7
..D5.e:
	.previous
	.section	.debug
..D6:
	.uaword	..D6.e-..D6
	.uahalf	0xd
	.uahalf	0x12
	.uaword	..D7
	.uahalf	0x38
	.string	"b"
	.uahalf	0x55
	.uahalf	0x7
	.uahalf	0xb6
	.uaword	4
	.uahalf	0xc5
	.uahalf	25
	.uahalf	0xd6
	.uaword	3
	.uahalf	0x23
	.uahalf	6
	.byte	0x4
	.uaword	4
	.byte	0x7
..D6.e:
	.previous
	.section	.debug
..D7:
	.uaword	4
	.previous
	.section	.debug
..D4:
..T16777197:
	.uaword	..D4.e-..D4
	.uahalf	0x4
	.uahalf	0x12
	.uaword	..D8
	.uahalf	0x38
	.string	"colour"
	.uahalf	0xb6
	.uaword	4
	.uahalf	0xf4
	.uaword	..D9.e-..D9
..D9:
	.uaword	0
	.string	"RED"
	.uaword	4
	.string	"BLUE"
..D9.e:
..D4.e:
	.previous
	.equ f,$
	.section	.debug
..D8:
	.uaword	..D8.e-..D8
	.uahalf	0x6
	.uahalf	0x12
	.uaword	..D10
	.uahalf	0x38
	.string	"f"
	.uahalf	0x55
	.uahalf	0x7
	.uahalf	0x111
	.uaword	f
	.uahalf	0x121
	.uaword	..D8.pchi
..D8.e:
	.previous
	.section	.line
	.uaword	2
	.uahalf	0xffff
	.uaword	f-..text.b
	.previous
	.section	.debug
..D11:
	.uaword	..D11.e-..D11
	.uahalf	0x5
	.uahalf	0x12
	.uaword	..D12
	.uahalf	0x38
	.string	"q"
	.uahalf	0x83
	.uahalf	5
	.byte	0x2
	.uaword	..T16777199
	.uahalf	0x23
	.uahalf	5
	.byte	0x1
	.uaword	3
..D11.e:
	.previous
	.section	.debug
..D12:
..T16777199:
	.uaword	..D12.e-..D12
	.uahalf	0xf
	.uahalf	0x12
	.uaword	..D13
	.uahalf	0x72
	.uaword	..T16777200
..D12.e:
	.previous
	.section	.debug
..D13:
	.uaword	..D13.e-..D13
	.uahalf	0xc
	.uahalf	0x12
	.uaword	..D14
	.uahalf	0x38
	.string	"i"
	.uahalf	0x55
	.uahalf	0x7
	.uahalf	0x23
	.uahalf	11
	.byte	0x2
	.uaword	1
	.byte	0x4
	.uaword	8
	.byte	0x7
..D13.e:
	.previous
..LN1:
	.section	.line
	.uaword	3
	.uahalf	0xffff
	.uaword	..LN1-..text.b
	.previous
	nop
	.section	.debug
..D14:
	.uaword	..D14.e-..D14
	.uahalf	0xb
	.uahalf	0x12
	.uaword	..D15
	.uahalf	0x111
	.uaword	..D14.pclo
	.uahalf	0x121
	.uaword	..D14.pchi
..D14.e:
	.previous
..D14.pclo:
	.section	.debug
..D16:
	.uaword	..D16.e-..D16
	.uahalf	0xc
	.uahalf	0x12
	.uaword	..D17
	.uahalf	0x38
	.string	"j"
	.uahalf	0x72
	.uaword	..T16777197
	.uahalf	0x23
	.uahalf	11
	.byte	0x2
	.uaword	1
	.byte	0x4
	.uaword	12
	.byte	0x7
..D16.e:
	.previous
..LN2:
	.section	.line
	.uaword	5
	.uahalf	0xffff
	.uaword	..LN2-..text.b
	.previous
	nop
	.section	.debug
..D17:
	.uaword	..D17.e-..D17
	.uahalf	0xa
	.uahalf	0x12
	.uaword	..D18
	.uahalf	0x38
	.string	""
	.uahalf	0x111
	.uaword	..D17.pclo
..D17.e:
	.previous
..D17.pclo:
	.section	.debug
..D18:
	.uaword	4
	.previous
..D14.pchi:
	blr
..LN3:
	.section	.line
	.uaword	7
	.uahalf	0xffff
	.uaword	..LN3-..text.b
	.previous
	.section	.debug
..D15:
	.uaword	4
	.previous
..D8.pchi:
	.section	.debug
..D10:
	.uaword	..D10.e-..D10
	.uahalf	0x7
	.uahalf	0x12
	.uaword	..D19
	.uahalf	0x38
	.string	"g"
	.uahalf	0x72
	.uaword	..T16777198
	.uahalf	0x23
	.uahalf	5
	.byte	0x3
	.uaword	g
..D10.e:
	.previous
	.section	.debug
..D19:
..T16777198:
	.uaword	..D19.e-..D19
	.uahalf	0x1
	.uahalf	0x12
	.uaword	..D20
	.uahalf	0xa3
	.uahalf	..D21.e-..D21
..D21:
	.byte	0x0
	.uahalf	0x8
	.uaword	0,9
	.byte	0x8
	.uahalf	0x55
	.uahalf	0x7
..D21.e:
..D19.e:
	.previous
	.section	.text
..text.e:
	.previous
	.section	.debug
..D20:
	.uaword	4
	.previous
	.section	.debug
..D22:
	.uaword	..D22.e-..D22
	.align	4
..D22.e:
	.previous
	.section	.debug
..D2:
	.previous
	.section	.line
	.uaword	0
	.uahalf	0xffff
	.uaword	..text.e-..text.b
..line.e:
	.previous
)";
    EXPECT_EQ(r.text, want);
}

// Debug on with types off: no type or variable entry, but the unit is closed (its null entry is
// not needed: the routine is its only child), so every label its entry and header name is
// defined. A marked routine and a unit of the species without a routine write nothing.
TEST(Dwarf1Writer, TypesOffClosesTheUnitAndSkippedRoutinesWriteNothing) {
    const std::string body = open_routine("f", 2) + "line 3\ncode nop\nblock_begin 2 4\nlabel 1\nblock_end 2 6\n" +
                             close_routine(7);
    hookscript::Result on = run(Fixture, "mode 1\nbegin_file\nunit f\nmode 1\n" + body.substr(strlen("unit f\n")) + "end_file\n");
    for (const char *p : {"..text.e:\n", "..line.e:\n", "..D2:\n", "\t.string\t\"f\"\n", "..D3.pchi:\n",
                          "\t.uaword\t3\n\t.uahalf\t0xffff\n"})
        EXPECT_NE(on.text.find(p), std::string::npos) << p << "\n" << on.text;
    for (const char *a : {"\"q\"", "\"i\"", "\"S\"", "\"g\""}) EXPECT_EQ(on.text.find(a), std::string::npos) << a;

    struct Row {
        const char *what, *unit_extra, *sym_more;
    } rows[] = {
        {"marked routine", "", " more=0x80"},
        {"species 4", " species=4", ""},
    };
    for (const Row &row : rows) {
        std::string types = Types;
        size_t at = types.find("sym f class=func sclass=defined type=int");
        types.insert(at + strlen("sym f class=func sclass=defined type=int"), row.sym_more);
        std::string fixture = Header + types + unit("f", 1, "  local i type=int base=stack ofst=8 scope=1\n", row.unit_extra);
        hookscript::Result r = run(fixture, "begin_file\n" + body + "end_file\n");
        EXPECT_EQ(r.text.find("\"f\""), std::string::npos) << row.what;
        EXPECT_EQ(r.text.find("..LN"), std::string::npos) << row.what;
        EXPECT_EQ(r.text.find("\t.uahalf\t0xb\n"), std::string::npos) << row.what;
        EXPECT_EQ(r.text.find("\t.uahalf\t0xa\n"), std::string::npos) << row.what;
        EXPECT_NE(r.text.find("..line.e:\n"), std::string::npos) << row.what;
    }
}

// Debug off: nothing at all.
TEST(Dwarf1Writer, DebugOffWritesNothing) {
    hookscript::Result r = run(Fixture, "mode 0\nbegin_file\n" + open_routine("f", 2) + "line 3\ncode nop\n"
                               "block_begin 2 4\nblock_end 2 6\n" + close_routine(7) + "end_file\n");
    EXPECT_EQ(r.text.find(".section"), std::string::npos) << r.text;
}

// Names with a quote, a backslash and a newline come back unchanged from the assembler.
TEST(Dwarf1Writer, NamesAreEscaped) {
    std::string types = Types;
    size_t at = types.find("user=\"S\"");
    types.replace(at, strlen("user=\"S\""), "user=\"a\\\"b\\\\c\\nd\"");
    hookscript::Result r = run(Header + types + unit("f", 1), "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t.string\t\"a\\\"b\\\\c\\012d\"\n"), std::string::npos) << r.text;
}

}  // namespace dwarf1_writer_test

namespace dwarf1_writer_test {

// Blocks nested 35 deep: the sibling stack grows past its 15 and 30 slots and the scope stack
// past 10; every level is closed by its null entry and every label an entry names is defined.
TEST(Dwarf1Writer, DeepNesting) {
    std::string body;
    for (int k = 0; k < 35; k++) body += "block_begin " + std::to_string(100 + k) + " 3\nlabel 1\n";
    for (int k = 34; k >= 0; k--) body += "block_end " + std::to_string(100 + k) + " 4\n";
    hookscript::Result r = run(Fixture, "begin_file\n" + open_routine("f", 2) + body + close_routine(7) + "end_file\n");
    size_t nulls = 0;
    for (size_t at = r.text.find("\t.uaword\t4\n"); at != std::string::npos; at = r.text.find("\t.uaword\t4\n", at + 1))
        nulls++;
    EXPECT_GE(nulls, 35u + 2u);
    for (size_t at = r.text.find(".pchi\n"); at != std::string::npos; at = r.text.find(".pchi\n", at + 1)) {
        size_t start = r.text.rfind("..D", at);
        std::string label = r.text.substr(start, at + 5 - start);
        EXPECT_NE(r.text.find(label + ":\n"), std::string::npos) << label;
    }
}

// Without the switch the DWARF 2 writer stays.
TEST(Dwarf1Writer, WithoutTheSwitchDwarf2Stays) {
    hookscript::Result r = hookscript::run(Fixture, "begin_file\n" + open_routine("f", 2) + close_routine(7) + "end_file\n");
    EXPECT_EQ(r.text.find("\t.section\t.debug\n"), std::string::npos);
    EXPECT_NE(r.text.find(".debug_info"), std::string::npos) << r.text;
}

}  // namespace dwarf1_writer_test
