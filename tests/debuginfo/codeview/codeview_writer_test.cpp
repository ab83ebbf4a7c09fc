// The CodeView writer through the hook-script harness and its record text directly: the file's
// signatures, S_OBJNAME and S_COMPILE; a C routine's procedure record, parameters, S_ENDARG and
// locals, its lines and block labels; primitive indices for int and pointer to int; the first
// type record's index; a class with an overloaded method; names cut to 255 characters; numeric
// leaves and padding at every edge; the switch that installs the writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ir/symtab.h"
#include "core/run/outputs.h"
#include "debuginfo/codeview/codeview_internal.h"
#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/stabs/stabs_fixture.h"

namespace codeview_writer_test {

using namespace stabstest;

hookscript::Result run(const std::string &fixture, const std::string &script, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-Xoform=winnt");
    flags.insert(flags.begin(), "-tc194");
    hookscript::Result r = hookscript::run(fixture, script, flags);
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

std::string with_language(std::string header, int language) {
    for (const char *key : {"language 2\n", "lang 2\n"}) {
        size_t at = header.find(key);
        std::string text = key;
        header.replace(at, text.size(), text.substr(0, text.size() - 2) + std::to_string(language) + "\n");
    }
    return header;
}

const std::string Globals = R"(type _pint kind=pointer fetype=45 size=4 align=4 to=int needed
type S kind=struct fetype=40 size=8 align=4 user="S" needed
  field field name=a user="a" ofst=0 type=int
  field field name=b user="b" ofst=4 type=_pint
sym f class=func sclass=static type=int
sym g class=func sclass=defined type=int
sym h class=func sclass=defined type=int
sym vi class=var sclass=defined type=int
sym vp class=var sclass=defined type=_pint
sym vs class=var sclass=defined type=S
)";

const std::string Locals = "  local n class=var sclass=formal form=mem type=int base=stack ofst=8\n"
                           "  local i type=int base=stack ofst=12 scope=1\n  dformal n\n";

const std::string Fixture = Header + Globals + unit("f", 1, Locals) + unit("g", 11) + unit("h", 21);

std::string routine(const std::string &name, int line, const std::string &body = "") {
    std::string l = " " + std::to_string(line) + "\n";
    return "unit " + name + "\nsetup " + name + l + "code .equ .." + name + ",$\nstart " + name + l + "entry " +
           name + l + body + "code blr\nfinish " + std::to_string(line + 5) + "\nend\n";
}

const std::string Script = "line 3\nbegin_file\n" +
                           routine("f", 2, "line 3\ncode nop\nblock_begin 2 4\ncode nop\nblock_end 2 5\n") +
                           routine("g", 12) + routine("h", 22, "block_begin 2 23\nblock_end 2 24\n") + "end_file\n";

// A C file of three routines, exactly: a ".file" from a line given before any routine, but no
// ".line"; the two signatures, S_OBJNAME and S_COMPILE (language 0 for C); the structure as the
// first type record, numbered 0x1000, with its field list naming int as 0x0074 and the pointer
// to int as 0x0474 (neither has a record); the static routine's S_LPROC32 at "[secoff]" of its
// label, its parameter in memory, S_ENDARG and its local; ".line" rows; the block's S_BLOCK32
// and S_END with labels of scope 2 and routine count 0, and those of the third routine with
// count 2; the DEFINED routines' S_GPROC32; ".ef" and the routine's S_END; the globals as
// S_GDATA32 with 0x0074, 0x0474 and the structure's index.
TEST(CodeViewWriter, SmallFileExactly) {
    hookscript::Result r = run(Fixture, Script);
    const std::string want = R"(	.file	"t.c"
	.debug$T
	.ualong	1	# type signature
	.previous
	.debug$S
	.ualong	1	# symbol signature
	.uashort	20,0x9	# S_OBJNAME
	.ualong	0	# signature
	.byte	10,"NONAME.obj"
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.uashort	32,0x1	# S_COMPILE
	.byte	0x41	# processor PowerPC 603 (65)
	.byte	0x0	# language (C)
	.byte	0x0	# flags (0)
	.byte	0x10	# 32 bit mode
	.byte	24,"Quenmar PowerPC 3.5.11  "
	.byte	0x0	# padding
	.previous
	.file	"t.c"
	.debug$T
# Type Index: 0x1000: 4096:
	.uashort	18
	.uashort	0x0005
	.ualong	0x10010002	# count, @fList
	.uashort	0x0000	# property (0)
	.uashort	0x0000,0x0000	# @dlist, @vshape
	.uashort	0x0008	# numeric val
	.byte	1,"S"
	.uashort	0xf1f2
# Type Index: 0x1001: 4097:
	.uashort	22
	.uashort	0x0204
	.ualong	0x00740406	# LF_MEMBER
	.uashort	0x0003	# member attribute bit field (3)
	.uashort	0x0000	# numeric val
	.byte	1,"a"
	.ualong	0x04740406	# LF_MEMBER
	.uashort	0x0003	# member attribute bit field (3)
	.uashort	0x0004	# numeric val
	.byte	1,"b"
	.previous
	.equ ..f,$
	.debug$T
	.previous
	.debug$S
# SYMBOL: f
	.uashort	40,0x204	# S_LPROC32
	.ualong	0	# pParent
	.ualong	0	# pEnd
	.ualong	0	# pNext
	.ualong	f.e-..f	# proc len
	.ualong	..f.body-..f	# debug start
	.ualong	..f.epi-..f	# debug end
	.ualong	[secoff]..f	# offset
	.uashort	[secnum]..f	# segment
	.uashort	0x0	# @proctype
	.byte	0x0	# flags
	.byte	1,"f"
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.previous
	.debug$T
	.previous
	.debug$S
# SYMBOL: n
	.uashort	12,0x20c	# S_REGREL32
	.ualong	0x8	# offset
	.uashort	2	# sp
	.uashort	0x74	# @type
	.byte	1,"n"
	.uashort	2,0xa	# S_ENDARG
# SYMBOL: i
	.uashort	12,0x20c	# S_REGREL32
	.ualong	0xc	# offset
	.uashort	2	# sp
	.uashort	0x74	# @type
	.byte	1,"i"
	.previous
	.section	.text
..f.body:
	.line	3
	nop
	.line	4
..BLKS.2.0:
	.debug$S
	.uashort	24,0x207	# S_BLOCK32
	# S_BLOCK32: block-start on src ln 4
	.ualong	0	# pParent
	.ualong	0	# pEnd
	.ualong	..BLKE.2.0-..BLKS.2.0	# block len
	.ualong	[secoff]..BLKS.2.0	# offset
	.uashort	[secnum]..BLKS.2.0	# segment
	.byte	0x0	# name (null)
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.previous
	.debug$T
	.previous
	.debug$S
	.previous
	nop
..BLKE.2.0:
	.debug$S
	.uashort	2,0x6	# S_END
	.previous
	blr
	.line	7
..f.epi:
	.ef f.e-..f,7
	.debug$S
	.uashort	2,0x6	# S_END
	.previous
	.equ ..g,$
	.debug$T
	.previous
	.debug$S
# SYMBOL: g
	.uashort	40,0x205	# S_GPROC32
	.ualong	0	# pParent
	.ualong	0	# pEnd
	.ualong	0	# pNext
	.ualong	g.e-..g	# proc len
	.ualong	..g.body-..g	# debug start
	.ualong	..g.epi-..g	# debug end
	.ualong	[secoff]..g	# offset
	.uashort	[secnum]..g	# segment
	.uashort	0x0	# @proctype
	.byte	0x0	# flags
	.byte	1,"g"
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.previous
	.debug$T
	.previous
	.debug$S
	.uashort	2,0xa	# S_ENDARG
	.previous
	.section	.text
..g.body:
	blr
	.line	17
..g.epi:
	.ef g.e-..g,17
	.debug$S
	.uashort	2,0x6	# S_END
	.previous
	.equ ..h,$
	.debug$T
	.previous
	.debug$S
# SYMBOL: h
	.uashort	40,0x205	# S_GPROC32
	.ualong	0	# pParent
	.ualong	0	# pEnd
	.ualong	0	# pNext
	.ualong	h.e-..h	# proc len
	.ualong	..h.body-..h	# debug start
	.ualong	..h.epi-..h	# debug end
	.ualong	[secoff]..h	# offset
	.uashort	[secnum]..h	# segment
	.uashort	0x0	# @proctype
	.byte	0x0	# flags
	.byte	1,"h"
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.previous
	.debug$T
	.previous
	.debug$S
	.uashort	2,0xa	# S_ENDARG
	.previous
	.section	.text
..h.body:
	.line	23
..BLKS.2.2:
	.debug$S
	.uashort	24,0x207	# S_BLOCK32
	# S_BLOCK32: block-start on src ln 23
	.ualong	0	# pParent
	.ualong	0	# pEnd
	.ualong	..BLKE.2.2-..BLKS.2.2	# block len
	.ualong	[secoff]..BLKS.2.2	# offset
	.uashort	[secnum]..BLKS.2.2	# segment
	.byte	0x0	# name (null)
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.previous
	.debug$T
	.previous
	.debug$S
	.previous
..BLKE.2.2:
	.debug$S
	.uashort	2,0x6	# S_END
	.previous
	blr
	.line	27
..h.epi:
	.ef h.e-..h,27
	.debug$S
	.uashort	2,0x6	# S_END
	.previous
	.debug$S
# SYMBOL: vi
	.uashort	16,0x202	# S_GDATA32
	.ualong	[secoff]vi	# offset
	.uashort	[secnum]vi	# segment
	.uashort	0x74	# @type
	.byte	2,"vi"
	.byte	0x0	# padding
	.uashort	0x0	# padding
# SYMBOL: vp
	.uashort	16,0x202	# S_GDATA32
	.ualong	[secoff]vp	# offset
	.uashort	[secnum]vp	# segment
	.uashort	0x474	# @type
	.byte	2,"vp"
	.byte	0x0	# padding
	.uashort	0x0	# padding
# SYMBOL: vs
	.uashort	16,0x202	# S_GDATA32
	.ualong	[secoff]vs	# offset
	.uashort	[secnum]vs	# segment
	.uashort	0x1000	# @type
	.byte	2,"vs"
	.byte	0x0	# padding
	.uashort	0x0	# padding
	.previous
)";
    EXPECT_EQ(r.text, want);
}

// The language byte of S_COMPILE by the source language: C++ 1, Fortran 2, C 0.
TEST(CodeViewWriter, CompileLanguage) {
    struct Row {
        int language;
        const char *line;
    } rows[] = {
        {4, "\t.byte\t0x1\t# language (C++)\n"},
        {1, "\t.byte\t0x2\t# language (Fortran)\n"},
        {3, "\t.byte\t0x0\t# language (C)\n"},
        {2, "\t.byte\t0x0\t# language (C)\n"},
    };
    for (const Row &row : rows) {
        hookscript::Result r = run(with_language(Header, row.language) + Globals + unit("f", 1), "begin_file\nend_file\n");
        EXPECT_NE(r.text.find(row.line), std::string::npos) << row.language << "\n" << r.text;
    }
}

// Debug off: no signature, no procedure record and no line, but a block still writes its
// S_BLOCK32, its labels and its S_END.
TEST(CodeViewWriter, BlocksWithDebugOff) {
    hookscript::Result r = run(Fixture, "mode 0\nbegin_file\nunit f\nmode 0\nsetup f 2\nstart f 2\nentry f 2\nline 3\n"
                                        "block_begin 2 4\nblock_end 2 5\nfinish 6\nend\nend_file\n");
    for (const char *p : {"..BLKS.2.0:\n", "..BLKE.2.0:\n", "# S_BLOCK32\n", "# S_END\n"})
        EXPECT_NE(r.text.find(p), std::string::npos) << p << "\n" << r.text;
    for (const char *a : {"signature", "PROC32", "\t.line\t"}) EXPECT_EQ(r.text.find(a), std::string::npos) << a;
}

// A class with two overloads of one method: one LF_METHOD with count 2 naming an LF_METHODLIST
// of 10 bytes, whose entries name one LF_MFUNCTION each.
TEST(CodeViewWriter, OverloadedMethod) {
    const std::string types = R"(type C kind=struct fetype=42 size=4 align=4 user="C" needed
  field field name=x user="x" ofst=0 type=int
  field memfunc name="m" user="m" member=_m1 ofst=0
  field memfunc name="m" user="m" member=_m2 ofst=1
sym _m1 class=func sclass=extern type=int user="m"
sym _m2 class=func sclass=extern type=int user="m"
sym vc class=var sclass=defined type=C
sym f class=func sclass=defined type=int
)";
    hookscript::Result r = run(with_language(Header, 4) + types + unit("f", 1), "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t.ualong\t0x00020408\t# LF_METHOD\n"), std::string::npos) << r.text;
    size_t list = r.text.find("\t.uashort\t10\n\t.uashort\t0x0207\n");
    ASSERT_NE(list, std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("\t.uashort\t0x0207\n", list + 20), std::string::npos);
    size_t first = r.text.find("\t.uashort\t0x0009\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.text.find("\t.uashort\t0x0009\n", first + 1), std::string::npos);
}

// A name of 300 characters is cut to its first 255, and the length byte counts characters, not
// the escapes of a quote.
TEST(CodeViewWriter, NamesCutAndEscaped) {
    std::string types = Globals;
    std::string long_name(300, 'n');
    types += "sym " + long_name + " class=var sclass=defined type=int\n";
    types += "type Q kind=struct fetype=40 size=4 align=4 user=\"a\\\"b\" needed\n"
             "  field field name=z user=\"z\" ofst=0 type=int\n"
             "sym vq class=var sclass=defined type=Q\n";
    hookscript::Result r = run(Header + types + unit("f", 1), "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t.byte\t255,\"" + std::string(255, 'n') + "\"\n"), std::string::npos);
    EXPECT_EQ(r.text.find("\t.byte\t300,"), std::string::npos);
    EXPECT_NE(r.text.find("\t.byte\t3,\"a\\\"b\"\n"), std::string::npos) << r.text;
}

// Numeric leaves at every edge, and type-record padding of 0 to 3 bytes.
TEST(CodeViewWriter, NumericLeavesAndPadding) {
    struct Row {
        int64_t value;
        const char *text;
        int32_t bytes;
    } rows[] = {
        {0x7fff, "\t.uashort\t0x7fff\t# numeric val\n", 2},
        {0x8000, "\t.uashort\t0x8002\t# numeric index\n\t.uashort\t0x8000\t# numeric val\n", 4},
        {0xffff, "\t.uashort\t0x8002\t# numeric index\n\t.uashort\t0xffff\t# numeric val\n", 4},
        {0x10000, "\t.uashort\t0x8004\t# numeric index\n\t.ualong\t0x00010000\t# numeric val\n", 6},
        {-1, "\t.uashort\t0x8000\t# numeric index\n\t.byte\t-1\t# numeric val\n", 3},
        {-5, "\t.uashort\t0x8000\t# numeric index\n\t.byte\t-5\t# numeric val\n", 3},
        {-127, "\t.uashort\t0x8000\t# numeric index\n\t.byte\t-127\t# numeric val\n", 3},
        {-128, "\t.uashort\t0x8001\t# numeric index\n\t.uashort\t-128\t# numeric val\n", 4},
        {-32768, "\t.uashort\t0x8001\t# numeric index\n\t.uashort\t-32768\t# numeric val\n", 4},
        {-32769, "\t.uashort\t0x8003\t# numeric index\n\t.ualong\t-32769\t# numeric val\n", 6},
    };
    for (const Row &row : rows) {
        CV_RECORD r;
        CV_Put_Numeric_Leaf(r, row.value);
        EXPECT_EQ(r.text, row.text) << row.value;
        EXPECT_EQ(r.bytes, row.bytes) << row.value;
    }
    const char *pads[] = {"", "\t.byte\t0xf3\n\t.uashort\t0xf1f2\n", "\t.uashort\t0xf1f2\n", "\t.byte\t0xf1\n"};
    for (int32_t used = 0; used < 4; used++) {
        CV_RECORD r;
        r.bytes = used;
        CV_Put_Padding(r);
        EXPECT_EQ(r.text, pads[used]) << used;
        EXPECT_EQ(r.bytes % 4, 0);
    }
    CV_RECORD empty;
    CV_Put_Name(empty, "");
    EXPECT_EQ(empty.text, "\t.byte\t0\t# name length is 0\n");
}

// A class with a table pointer, a destructor and an overloaded operator: property 0x0006, a
// table shape named by the class record and by the LF_VFUNCTAB item's pointer; the same class
// as a base of a second class gives that one no LF_VFUNCTAB of its own.
TEST(CodeViewWriter, ClassProperties) {
    const std::string types = R"(type C kind=struct fetype=42 size=8 align=4 user="C" needed
  field field name="%vfptr" ofst=0 type=int
  field field name=x user="x" ofst=4 type=int
  field memfunc name="~C" user="~C" member=_d ofst=0 bits=0x40000000
  field memfunc name="operator+" user="operator+" member=_p ofst=1
type D kind=struct fetype=42 size=12 align=4 user="D" needed
  field base name=none ofst=0 type=C bits=0x80000000
  field field name="%vfptr" ofst=0 type=int
  field field name=y user="y" ofst=8 type=int
sym _d class=func sclass=extern type=int user="~C"
sym _p class=func sclass=extern type=int user="operator+" more=0x200000
sym vc class=var sclass=defined type=C
sym vd class=var sclass=defined type=D
sym f class=func sclass=defined type=int
)";
    hookscript::Result r = run(with_language(Header, 4) + types + unit("f", 1), "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t.uashort\t0x0006\t# property (6)\n"), std::string::npos) << r.text;
    size_t vfunctab = 0, shapes = 0;
    for (size_t at = r.text.find("# LF_VFUNCTAB"); at != std::string::npos; at = r.text.find("# LF_VFUNCTAB", at + 1)) vfunctab++;
    for (size_t at = r.text.find("\t.uashort\t0x000a\n\t.uashort"); at != std::string::npos;
         at = r.text.find("\t.uashort\t0x000a\n\t.uashort", at + 1))
        shapes++;
    EXPECT_EQ(vfunctab, 1u) << r.text;
    EXPECT_EQ(shapes, 2u) << r.text;
    EXPECT_NE(r.text.find("# ptr to virtual function table index"), std::string::npos);
}

// A structure whose type code maps to no composite leaf is an internal error, not a record.
TEST(CodeViewWriter, UnknownCompositeLeaf) {
    const std::string types = R"(type Z kind=struct fetype=25 size=8 align=4 user="Z" needed
  field field name=x user="x" ofst=0 type=int
sym vz class=var sclass=defined type=Z
sym f class=func sclass=defined type=int
)";
    hookscript::Result r = hookscript::run(Header + types + unit("f", 1), "begin_file\nend_file\n", {"-tc194"});
    EXPECT_NE(r.status, -1);
    // The report names the writer's source; the text itself is shown only under a trace word.
    EXPECT_NE(r.err.find("codeview_types"), std::string::npos) << r.err;
}

// The index table by tag: tags beyond its first 1024 rows and beyond twice that (growth to tag
// plus 100), a global type's negative number, and a tag beyond the table read as 0.
TEST(CodeViewWriter, IndexTableGrowth) {
    CV_Types_Reset();
    struct Row {
        uint32_t tag;
        int32_t index;
    } rows[] = {{5, 0x1000}, {1500, 0x1001}, {5000, 0x1002}, {0xfffff0, 0x1003}, {2047, 0x1004}};
    std::vector<TY> types(sizeof rows / sizeof rows[0]);
    for (size_t k = 0; k < types.size(); k++) {
        types[k] = TY{};
        types[k].TY_tag = rows[k].tag;
        EXPECT_EQ(CV_Type_Index(&types[k]), 0);
        CV_Set_Type_Index(&types[k], rows[k].index);
    }
    for (size_t k = 0; k < types.size(); k++) EXPECT_EQ(CV_Type_Index(&types[k]), rows[k].index) << rows[k].tag;
    TY far{};
    far.TY_tag = 200000;
    EXPECT_EQ(CV_Type_Index(&far), 0);
    CV_Types_Reset();
}

// Without the switch the DWARF 2 writer stays.
TEST(CodeViewWriter, WithoutTheSwitchDwarf2Stays) {
    hookscript::Result r = hookscript::run(Fixture, "begin_file\n" + routine("f", 2) + "end_file\n", {"-Xoform=winnt"});
    EXPECT_EQ(r.text.find(".debug$"), std::string::npos);
    EXPECT_NE(r.text.find(".debug_info"), std::string::npos) << r.text;
}

}  // namespace codeview_writer_test
