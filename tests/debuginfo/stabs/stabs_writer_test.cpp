// The stabs writer's hooks through the hook-script harness, exactly: the file's N_SO pair and
// first types, a routine with its parameters, locals, nested blocks and lines (one N_SLINE per
// new source line, N_SOL on a change of file sharing the next N_SLINE's label), the same with
// types off, include tracking with its own type counter per file, escaped names, and the
// switches that install the writer (or leave the DWARF 2 writer in place).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/stabs/stabs_fixture.h"

namespace stabs_writer_test {

using namespace stabstest;

hookscript::Result run(const std::string &fixture, const std::string &script, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-tc191");
    hookscript::Result r = hookscript::run(fixture, script, flags);
    EXPECT_EQ(r.status, -1) << r.err;
    return r;
}

// The directory entry names the current directory of the run.
std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

const std::string Types = R"(type S kind=struct fetype=40 size=8 align=4 user="S" scope=2 line=3 needed
  field field name=a user="a" ofst=0 type=int
  field field name=b user="b" ofst=4 type=char
type _pS kind=pointer fetype=45 size=4 align=4 to=S needed
sym f class=func sclass=defined type=int
)";

const std::string Fixture = Header + Types +
                            unit("f", 1,
                                 "  formal q type=_pS parm=1\n  local i type=int base=stack ofst=8 scope=1\n"
                                 "  local j type=int base=stack ofst=12 scope=2\n  dformal q\n");

// The register parameter (a pointer to S written before S: a cross reference), the local of the
// routine's scope before its N_LBRAC, S and the local of the inner block before that block's.
TEST(StabsWriter, RoutineWithBlocksAndLinesExactly) {
    hookscript::Result r = run(Fixture, "begin_file\n" + open_routine("f", 2) +
                                            "line 0\nline 3\ncode nop\nblock_begin 2 4\nline 5\ncode nop\nline 5\n"
                                            "line 202\ncode nop\nline 6\nblock_end 2 6\n" +
                                            close_routine(7) + "end_file\n");
    const std::string want = "\t.stabs\t\"" + cwd() + R"(/",0x64,0,0,L$L0
	.stabs	"t.c",0x64,0,0,L$L0
L$L0:
	.stabs	"int:t1=r1;-2147483648;2147483647;",0x80,0,4,0
	.stabs	"char:t2=r2;0;127;",0x80,0,1,0
	.stabs	"short:t3=r1;-32768;32767;",0x80,0,2,0
	.stabs	"double:t4=r1;8;0;",0x80,0,8,0
	.stabs	"f:F1",0x24,0,4,f
	.equ f,$
L$L1:
	.stabn	0x44,0,2,L$L1-f
	.stabs	"q:r5=*6=xsS:",0x40,0,4,3
	.stabs	"i:1",0x80,0,4,8
L$L2:
	.stabn	0xc0,0,1,L$L2-f
L$L3:
	.stabn	0x44,0,3,L$L3-f
	nop
	.stabs	"S:T6=s8a:1,0,32;b:2,32,8;;",0x80,0,8,0
	.stabs	"j:1",0x80,0,4,12
L$L4:
	.stabn	0xc0,0,2,L$L4-f
L$L5:
	.stabn	0x44,0,5,L$L5-f
	nop
	.stabs	"t.h",0x84,0,0,L$L6
L$L6:
	.stabn	0x44,0,2,L$L6-f
	nop
	.stabs	"t.c",0x84,0,0,L$L7
L$L7:
	.stabn	0x44,0,6,L$L7-f
L$L8:
	.stabn	0xe0,0,2,L$L8-f
	blr
L$L9:
	.stabn	0x44,0,7,L$L9-f
L$L10:
	.stabn	0xe0,0,1,L$L10-f
	.stabs	"",0x64,0,0,L$Leof_label
	.push_sect	.text
L$Leof_label:
	.pop_sect
)";
    EXPECT_EQ(r.text, want);
    EXPECT_EQ(r.err, "");
}

// Debug on, types off: the routine's entry, its lines and one block pair of depth 1, no
// parameter or local. Debug off in the unit: no routine entry and no line, but the block hooks
// still write their pair.
TEST(StabsWriter, TypesOffAndDebugOff) {
    struct Row {
        const char *script;
        std::vector<std::string> present, absent;
    } rows[] = {
        {"begin_file\nunit f\nmode 1\nsetup f 2\ncode .equ f,$\nstart f 2\nentry f 2\nline 3\ncode nop\n",
         {"\t.stabs\t\"f:F1\",0x24,0,4,f\n", "\t.stabn\t0xc0,0,1,L$L", "\t.stabn\t0x44,0,3,L$L", "\t.stabn\t0xe0,0,1,L$L",
          "\t.stabs\t\"\",0x64,0,0,L$Leof_label\n"},
         {"\"q:", "\"i:", "\"S:"}},
        {"begin_file\nunit f\nmode 0\nsetup f 2\ncode .equ f,$\nstart f 2\nentry f 2\nline 3\ncode nop\n"
         "block_begin 2 4\nblock_end 2 5\n",
         {"\t.stabn\t0xc0,0,1,L$L", "\t.stabn\t0xe0,0,1,L$L"},
         {"f:F", "0x44", "Leof_label"}},
    };
    for (const Row &row : rows) {
        hookscript::Result r = run(Fixture, row.script + close_routine(7) + "end_file\n");
        for (const std::string &p : row.present) {
            if (r.text.find(p) == std::string::npos) ADD_FAILURE() << "no " << p << "\n" << r.text;
        }
        for (const std::string &a : row.absent) {
            if (r.text.find(a) != std::string::npos) ADD_FAILURE() << a << "\n" << r.text;
        }
    }
}

// A C++ routine with ST_moreflags bit 4 gets no line entries until its finish hook; in C the
// bit means nothing to the line entries.
TEST(StabsWriter, SkipLinesOfCxxRoutine) {
    std::string fixture = Header + "sym f class=func sclass=defined type=int more=0x10\n" + unit("f", 1);
    for (const char *language : {"4", "2"}) {
        std::string f = fixture;
        f.replace(f.find("language 2\nlang 2"), 17, std::string("language ") + language + "\nlang " + language);
        hookscript::Result r = run(f, "begin_file\n" + open_routine("f", 2) + "line 3\ncode nop\nline 4\n" + close_routine(5) +
                                          "end_file\n");
        bool cxx = std::string(language) == "4";
        for (int line : {2, 3, 4}) {
            std::string entry = "\t.stabn\t0x44,0," + std::to_string(line) + ",";
            EXPECT_EQ(r.text.find(entry) == std::string::npos, cxx) << language << " line " << line << "\n" << r.text;
        }
        EXPECT_NE(r.text.find("\t.stabn\t0x44,0,5,"), std::string::npos) << r.text;
    }
}

// Under switch 68, what comes from t.h stands between N_BINCL and N_EINCL, entered again for
// each stretch of its entries; type numbers stay unique across the files (references are plain
// numbers, which a reader resolves within the whole file).
TEST(StabsWriter, IncludeTrackingExactly) {
    std::string fixture = Header + R"(type H kind=struct fetype=40 size=4 align=4 user="H" line=202 needed
  field field name=h user="h" ofst=0 type=int
type M kind=struct fetype=40 size=4 align=4 user="M" line=5 needed
  field field name=m user="m" ofst=0 type=H
sym f class=func sclass=defined type=int line=9
sym gh class=var sclass=defined type=H line=203
sym gm class=var sclass=defined type=M line=6
sym gh2 class=var sclass=defined type=int line=204
)" + unit("f", 9);
    fixture.replace(fixture.find("flags chunks"), 12, "flags chunks stlines tylines");
    hookscript::Result r = run(fixture, "begin_file\n" + open_routine("f", 9) + close_routine(10) + "end_file\n",
                               {"-tc68"});
    const std::string body = r.text.substr(r.text.find("\t.stabs\t\"int:"));
    const std::string want = R"(	.stabs	"int:t1=r1;-2147483648;2147483647;",0x80,0,4,0
	.stabs	"char:t2=r2;0;127;",0x80,0,1,0
	.stabs	"short:t3=r1;-32768;32767;",0x80,0,2,0
	.stabs	"double:t4=r1;8;0;",0x80,0,8,0
	.stabs	"t.h",0x82,0,0,0
	.stabs	"H:T5=s4h:1,0,32;;",0x80,0,4,0
	.stabn	0xa2,0,0,0
	.stabs	"M:T6=s4m:5,0,32;;",0x80,0,4,0
	.stabs	"f:F1",0x24,0,4,f
)";
    EXPECT_EQ(body.substr(0, want.size()), want) << r.text;
    const std::string globals = R"(	.stabs	"t.h",0x82,0,0,0
	.stabs	"gh:G5",0x20,0,4,0
	.stabn	0xa2,0,0,0
	.stabs	"gm:G6",0x20,0,4,0
	.stabs	"t.h",0x82,0,0,0
	.stabs	"gh2:G1",0x20,0,4,0
	.stabn	0xa2,0,0,0
	.stabs	"",0x64,0,0,L$Leof_label
)";
    EXPECT_NE(r.text.find(globals), std::string::npos) << r.text;
}

// A quote, a backslash and a newline in the file name and in a member name are escaped, so that
// the assembler reads the names back as they are.
TEST(StabsWriter, NamesAreEscaped) {
    std::string fixture = Header + R"(type Q kind=struct fetype=40 size=4 align=4 user="Q" needed
  field field name="a\"b" user="a\"b\\c\nd" ofst=0 type=int
sym gq class=var sclass=defined type=Q
)";
    fixture.replace(fixture.find("file \"t.c\""), 10, "file \"x\\\"y\\\\z.c\"");
    hookscript::Result r = run(fixture, "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t.stabs\t\"x\\\"y\\\\z.c\",0x64,0,0,L$L0\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\t.stabs\t\"Q:T5=s4a\\\"b:1,0,32;;\",0x80,0,4,0\n"), std::string::npos) << r.text;
}

// The switches: 191 installs the stabs writer, 192 the AIX one, the lowest switch wins, switches without a writer
// and no switch at all leave the DWARF 2 writer; object format 7 and the IR header's suppress
// word leave no debug text at all.
TEST(StabsWriter, Selection) {
    std::string fixture = Header + "sym f class=func sclass=defined type=int\n" + unit("f", 1);
    std::string plain = hookscript::compile(fixture).text;
    ASSERT_NE(plain.find(".debug_info"), std::string::npos);
    struct Row {
        std::vector<std::string> flags;
        std::string fixture;
        const char *want;  // "stabs", "aix", "dwarf1", "codeview", "dwarf2" or "none"
    } rows[] = {
        {{"-tc191"}, fixture, "stabs"},
        {{"-tc193", "-tc191"}, fixture, "stabs"},
        {{"-tc193"}, fixture, "dwarf1"},
        {{"-tc194", "-Xoform=winnt"}, fixture, "codeview"},
        {{"-tc196"}, fixture, "dwarf2"},
        {{"-tc192", "-tc195"}, fixture, "aix"},
        {{"-tc191", "-Xoform=xml"}, fixture, "none"},
        {{"-tc191"}, std::string(fixture).replace(fixture.find("suppress 0"), 10, "suppress 1"), "none"},
    };
    for (const Row &row : rows) {
        hookscript::Result r = hookscript::compile(row.fixture, row.flags);
        EXPECT_EQ(r.status, 0) << r.err;
        bool stabs = r.text.find(".stabs") != std::string::npos, dwarf = r.text.find(".debug_") != std::string::npos;
        bool aix = r.text.find(".stabx") != std::string::npos;
        bool dwarf1 = r.text.find("\t.section\t.debug\n") != std::string::npos;
        bool cv = r.text.find(".debug$S") != std::string::npos;
        if (dwarf1 || cv) {
            EXPECT_TRUE(!stabs && !dwarf && !aix && dwarf1 != cv) << row.flags[0];
            EXPECT_EQ(dwarf1 ? "dwarf1" : "codeview", std::string(row.want)) << row.flags[0];
            continue;
        }
        std::string what = aix && !stabs && !dwarf ? "aix"
                           : stabs && !dwarf && !aix ? "stabs"
                           : dwarf && !stabs && !aix ? "dwarf2"
                           : !stabs && !dwarf && !aix ? "none" : "several";
        EXPECT_EQ(what, row.want) << row.flags[0];
        if (what == "dwarf2") EXPECT_EQ(r.text, plain) << row.flags[0];
        if (what == "stabs") {
            EXPECT_EQ(r.err, "");
        }
    }
}

// A current directory that the host cannot give (it was removed): no directory entry, the file
// entry all the same.
TEST(StabsWriter, NoDirectoryEntryWithoutCurrentDirectory) {
    std::string home = cwd();
    char gone[] = "/tmp/stabs_gone_XXXXXX";
    ASSERT_NE(mkdtemp(gone), nullptr);
    ASSERT_EQ(chdir(gone), 0);
    ASSERT_EQ(rmdir(gone), 0);
    hookscript::Result r = run(Fixture, "begin_file\nend_file\n");
    ASSERT_EQ(chdir(home.c_str()), 0);
    EXPECT_EQ(r.text.find("/\",0x64"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.rfind("\t.stabs\t\"t.c\",0x64,0,0,L$L0\nL$L0:\n", 0), 0u) << r.text;
}

// The file's code ends in a data section (its assembler strings come last): the end label is
// still defined in the code section.
TEST(StabsWriter, EndLabelInCodeSection) {
    std::string fixture = Header;
    fixture.replace(fixture.find("flags chunks"), 12, "flags chunks asm\nasm \"\\t.sect\\t.data\\nlast:\\t.long\\t1\\n\"");
    fixture += "sym f class=func sclass=defined type=int\n" + unit("f", 1);
    hookscript::Result r = hookscript::compile(fixture, {"-tc191"});
    size_t at = r.text.find("L$Leof_label:");
    ASSERT_NE(at, std::string::npos) << r.text;
    size_t sect = r.text.rfind("\n\t.push_sect\t.text\n", at);
    EXPECT_EQ(sect + std::string("\n\t.push_sect\t.text\n").size(), at) << r.text;
    EXPECT_LT(r.text.rfind("last:", at), sect);
}

}  // namespace stabs_writer_test

namespace stabs_fortran_test {

using namespace stabstest;

// Fortran: the character function fn with the alternate entry alt, its result variable (the
// local _fn, flag bit 11: written once as the routine's, with the pointer prefix of a character
// result, once under the entry's name, and once more as itself by the entry's walk of the
// unit's variables) and a common block of its scope between N_BCOMM and N_ECOMM; the main
// program main with its N_MAIN "MAIN".
const std::string Fortran = R"(file "t.f"
language 1
lang 1
suppress 0
debug 6
control 48 1
flags chunks
chunk first=1 last=200 line=1 file="t.f"
type int kind=scalar fetype=20 btype=I4 size=4 align=4
type chr kind=scalar fetype=28 btype=U1 size=1 align=1
betype 3 int
fetype 20 int
fetype 28 chr
type blk kind=struct fetype=37 size=8 align=4 scope=1 name="blk_"
  field field name=ca ofst=0 type=int
  field field name=cb ofst=4 type=int
sym fn class=func sclass=defined type=chr
sym alt class=func sclass=defined type=chr
sym main class=func sclass=defined
)" + unit("fn", 1, "  local _fn type=chr base=stack ofst=8 flags=0x800 scope=1\n  entry fn alt\n") +
                            unit("main", 20, "", " species=3");

TEST(StabsFortran, MainAlternateEntryResultAndCommonExactly) {
    hookscript::Result r = hookscript::run(Fortran,
                                           "begin_file\nunit fn\nmdt_setup\nsetup fn 2\ncode .equ fn,$\nstart fn 2\nentry fn 2\n"
                                           "code nop\nentry alt 5\ncode nop\nfinish 9\nend\n"
                                           "unit main\nsetup main 21\ncode .equ main,$\nstart main 21\nentry main 21\n"
                                           "finish 22\nend\nend_file\n",
                                           {"-tc191"});
    EXPECT_EQ(r.status, -1) << r.err;
    const std::string want = R"(	.stabs	"fn:F3",0x24,0,1,fn
L$L1:
	.stabn	0x44,0,2,L$L1-fn
	.stabs	"blk_",0xe2,0,0,0
	.stabs	"ca:V1",0x20,0,0,0
	.stabs	"cb:V1",0x20,0,0,4
	.stabs	"blk_",0xe4,0,0,0
	.stabs	"fn:X4=*3",0xa0,0,1,8
L$L2:
	.stabn	0xc0,0,1,L$L2-fn
	nop
	.stabs	"alt:e3;fn;;",0xa4,0,5,alt
	.stabs	"alt:X5=*3",0xa0,0,1,8
	.stabs	"_fn:X3",0xa0,0,1,8
L$L3:
	.stabn	0x44,0,5,L$L3-fn
)";
    EXPECT_NE(r.text.find(want), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\t.equ main,$\n\t.stabs\t\"MAIN\",0x2a,0,0,0\n\t.stabs\t\"main:F1\",0x24,0,4,main\n"),
              std::string::npos)
        << r.text;
    // Fortran types are written whether or not the front end marked them as needed.
    EXPECT_EQ(r.err, "");
}

}  // namespace stabs_fortran_test
