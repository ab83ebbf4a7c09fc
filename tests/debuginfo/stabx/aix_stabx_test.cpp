// The AIX stabx writer through the hook-script harness, as exact text: a routine's ".function",
// ".bf", relative ".line" records, its parameters and locals, ".bb"/".eb", ".ef"; a header's
// absolute lines between ".bi" and ".ei"; ".bs"/".es" around a static; the type strings with
// the predefined negative numbers, qualifiers, arrays, enumerations and their cross references,
// unions, C++ classes in the 'Y' form, continued entries; and the name decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/stabx/aix_stabx_internal.h"
#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/stabs/stabs_fixture.h"

namespace aix_stabx_test {

using stabstest::Header;
using stabstest::unit;

hookscript::Result run(const std::string &fixture, const std::string &script, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-tc192");
    hookscript::Result r = hookscript::run(fixture, script, flags);
    EXPECT_EQ(r.status, -1) << r.err;
    return r;
}

// The lines of the text from the first that begins with from.
std::string from(const std::string &text, const std::string &first) {
    size_t at = text.find(first);
    return at == std::string::npos ? "" : text.substr(at);
}

// _f: a double parameter in f1 (floating flag), an int local i at 8, a static st based on the
// data section, a nested block with the local j, and lines in t.c and in t.h.
const std::string Routine = Header + R"(sym _f class=func sclass=defined type=int
sym st class=var sclass=static type=int base=data ofst=12 scope=1
)" + unit("_f", 1,
          "  formal d type=double parm=4.1 flags=0x2000\n  local i type=int base=stack ofst=8 scope=1\n"
          "  local j type=int base=stack ofst=12 scope=2\n  dformal d\n");

TEST(AixStabx, RoutineExactly) {
    hookscript::Result r = run(Routine,
                               "begin_file\nunit _f\nsetup _f 3\ncode .equ _f,$\nstart _f 3\nentry _f 3\nline 4\nline 5\n"
                               "line 5\nblock_begin 2 6\nline 202\nline 203\nline 7\nblock_end 2 8\nfinish 9\nend\nend_file\n",
                               {"-Xoform=aix"});
    const std::string want = R"(	.function	.f,.f,16,044,FE..f-.f
	.stabx	"f:F-1",_f,142,4
	.bf	3
	.line	1
	.stabx	"d:R-13",33,131,8
	.stabx	"i:-1",8,129,4
	.line	2
	.line	3
	.bb	4
	.stabx	"j:-1",12,129,4
	.bi	"t.h"
	.line	2
	.line	3
	.ei	"t.h"
	.line	5
	.eb	6
	.line	7
	.ef	9
FE..f:
)";
    std::string got = from(r.text, "\t.function");
    EXPECT_EQ(got.substr(0, want.size()), want) << r.text;
    // The static, a global of the file, at the file's end.
    EXPECT_NE(r.text.find("\t.bs\t.data\n\t.stabx\t\"st:S-1\",.data+12,133,4\n\t.es\n"), std::string::npos)
        << r.text;
    EXPECT_EQ(r.err, "");
}

// A line before ".bf" warns and counts as the first line.
TEST(AixStabx, LineBeforeFirstLineWarns) {
    hookscript::Result r = run(Routine, "begin_file\nunit _f\nsetup _f 3\nline 4\n");
    EXPECT_NE(r.text.find("\t.line\t1\n"), std::string::npos) << r.text;
    EXPECT_NE(r.err.find("Relative line number is negative"), std::string::npos) << r.err;
}

struct TypeRow {
    const char *name;
    std::string types;  // type lines; the variable g of type T is added
    const char *want;   // the entry of g (string, value, class, size), or of the type entry
};

TEST(AixStabx, TypeStringsExactly) {
    const TypeRow rows[] = {
        {"struct", R"(type T kind=struct fetype=40 size=8 align=4 needed
  field field name=a user="a" ofst=0 type=int
  field field name=b user="b" ofst=4 type=char
)", "\t.stabx\t\"T:T1=s8a:-1,0,32;b:-2,32,8;;\",0,140,8\n"},
        {"const", "qual T of=int const needed\n", "\t.stabx\t\"g:G1=k-1\",0,128,0\n"},
        {"const volatile", "qual T of=int const volatile needed\n", "\t.stabx\t\"g:G1=k2=B-1\",0,128,0\n"},
        {"array", "type T kind=array size=40 align=4 of=int zofst=k0 needed\n  dim lo=k0 hi=k9 stride=k4\n",
         "\t.stabx\t\"g:G1=ar-1;0;9;-1\",0,128,40\n"},
        {"enum", "type T kind=scalar fetype=20 btype=I4 size=4 align=4 user=\"E\" enum needed\n  enum \"A\" 0\n  enum \"B\" 5\n",
         "\t.stabx\t\"T:T1=eA:0,B:5,;\",0,140,4\n"},
        {"cross references", R"(type T kind=struct fetype=40 size=8 align=4 needed
  field field name=e user="e" ofst=0 type=_e
  field field name=pu user="pu" ofst=4 type=_pU
type _e kind=scalar fetype=20 btype=I4 size=4 align=4 enum needed
  enum "A" 0
type U kind=struct fetype=41 size=4 align=4 needed
  field field name=i user="i" ofst=0 type=int
type _pU kind=pointer fetype=45 size=4 align=4 to=U needed
)", "\t.stabx\t\"T:T1=s8e:2=xeTenum1:,0,32;pu:3=*4=xsU:,32,32;;\",0,140,8\n\t.stabx\t\"Tenum1:T2=eA:0,;\",0,140,4\n"
            "\t.stabx\t\"U:T4=u4i:-1,0,32;;\",0,140,4\n"},
    };
    for (const TypeRow &row : rows) {
        std::string fixture = Header + row.types + "sym g class=var sclass=defined type=T\n";
        hookscript::Result r = run(fixture, "begin_file\nend_file\n");
        EXPECT_NE(r.text.find(row.want), std::string::npos) << row.name << "\n" << r.text;
        EXPECT_EQ(r.err, "") << row.name;
    }
}

// C++: a class of size 8 with a public base B at offset 0 and a public int x at offset 4.
TEST(AixStabx, ClassExactly) {
    std::string fixture = Header + R"(type B kind=struct fetype=42 size=4 align=4 needed
  field field name=id user="id" ofst=0 type=int
type C kind=struct fetype=42 size=8 align=4 needed
  field base name="B" ofst=0 type=B bits=0x80000000
  field field name=x user="x" ofst=4 type=int
sym g class=var sclass=defined type=C
)";
    fixture.replace(fixture.find("language 2\nlang 2"), 17, "language 4\nlang 4");
    hookscript::Result r = run(fixture, "begin_file\nend_file\n");
    EXPECT_NE(r.text.find("\t.stabx\t\"C:T2=Y8cu0:1(u:x:-1,32,32;;\",0,140,8\n"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\t.stabx\t\"B:T1=Y4c(u:id:-1,0,32;;\",0,140,4\n"), std::string::npos) << r.text;
}

// An enumeration past 255 estimated characters goes on in a new ".stabx" line after two
// backslashes, with the same value, class and size.
TEST(AixStabx, LongEnumerationContinues) {
    std::string fixture = Header + "type Long kind=scalar fetype=20 btype=I4 size=4 align=4 enum needed\n";
    for (int i = 0; i < 30; i++) fixture += "  enum \"enumerator_" + std::to_string(100 + i) + "\" " + std::to_string(i) + "\n";
    hookscript::Result r = run(fixture, "begin_file\nend_file\n");
    std::string joined;
    size_t at = r.text.find("\t.stabx\t\"Long:");
    ASSERT_NE(at, std::string::npos) << r.text;
    int pieces = 0;
    while (true) {
        size_t end = r.text.find('\n', at);
        std::string line = r.text.substr(at + 9, end - at - 9);
        const std::string tail = "\",0,140,4";
        ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        std::string body = line.substr(0, line.size() - tail.size());
        pieces++;
        if (body.size() >= 2 && body.substr(body.size() - 2) == "\\\\") {
            joined += body.substr(0, body.size() - 2);
            at = end + 1;
            continue;
        }
        joined += body;
        break;
    }
    EXPECT_GE(pieces, 2);
    std::string want = "Long:T1=e";
    for (int i = 0; i < 30; i++) want += "enumerator_" + std::to_string(100 + i) + ":" + std::to_string(i) + ",";
    EXPECT_EQ(joined, want + ";");
}

// Packed numbers of generated names, and texts that end inside a number: the decoding stops.
TEST(AixStabx, DecodeNameNumber) {
    struct Row {
        const char *text;
        int32_t n;
        const char *rest;  // null: the text ends inside the number
    } rows[] = {
        {"Cxy", 2, "xy"}, {"c", 28, ""}, {"0B!", 53, "!"}, {"8C42z", 42, "z"}, {"8B42z", 4, "2z"}, {"8", 0, nullptr},
        {"8C4", 0, nullptr}, {"00", 0, nullptr}, {"", 0, nullptr},
    };
    for (const Row &row : rows) {
        int32_t n = -1;
        const char *rest = Decode_Name_Number(row.text, &n);
        if (!row.rest) {
            EXPECT_EQ(rest, nullptr) << row.text;
            continue;
        }
        ASSERT_NE(rest, nullptr) << row.text;
        EXPECT_EQ(n, row.n) << row.text;
        EXPECT_STREQ(rest, row.rest) << row.text;
    }
}

// A routine's name loses the prefix that the dialect gives the names of code, and only that: the
// '.' of the code entry (or a '_') under aix, the '_' of an external-name format that begins with
// one; a name without the prefix is written whole, so that one-letter routines keep their end
// labels apart. Each row compiles the IR file.
TEST(AixStabx, RoutineNameKeepsAllButItsPrefix) {
    struct Row {
        std::vector<std::string> flags;
        std::string name, function;
    } rows[] = {
        {{"-Xoform=aix"}, "_f", "\t.function\t.f,.f,16,044,FE..f-.f\n"},
        {{"-Xoform=aix"}, ".f", "\t.function\t.f,.f,16,044,FE..f-.f\n"},
        {{"-Xoform=aix"}, "f", "\t.function\t.f,.f,16,044,FE..f-.f\n"},
        {{}, "f", "\t.function\tf,f,16,044,FE..f-f\n"},
        {{}, "_f", "\t.function\t_f,_f,16,044,FE.._f-_f\n"},
        {{"-X_sympfx=_"}, "_f", "\t.function\tf,f,16,044,FE..f-f\n"},
    };
    for (const Row &row : rows) {
        std::string fixture = Header + "sym " + row.name + " class=func sclass=defined type=int\n" + unit(row.name, 1);
        std::vector<std::string> flags = row.flags;
        flags.insert(flags.begin(), "-tc192");
        hookscript::Result r = hookscript::compile(fixture, flags);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.text.find(row.function), std::string::npos) << row.name << "\n" << r.text;
        std::string label = row.function.substr(row.function.find("FE.."));
        label = "\n" + label.substr(0, label.find('-')) + ":\n";
        EXPECT_NE(r.text.find(label), std::string::npos) << row.name << "\n" << r.text;
    }
}

}  // namespace aix_stabx_test

namespace aix_stabx_fortran_test {

// The Fortran function fn with its alternate entry alt: its result variable (the local _fn) once
// among the routine's variables with the routine's type, and again at the entry under the
// entry's name with the entry's type; the common block between ".bc"
// and ".ec".
TEST(AixStabx, FortranResultAndCommon) {
    std::string fixture = R"(file "t.f"
language 1
lang 1
suppress 0
debug 6
control 48 1
flags chunks
chunk first=1 last=200 line=1 file="t.f"
type int kind=scalar fetype=20 btype=I4 size=4 align=4
type chr kind=scalar fetype=28 btype=U1 size=1 align=1
type r8 kind=scalar fetype=23 btype=R8 size=8 align=8
betype 3 int
fetype 20 int
fetype 28 chr
fetype 23 r8
type blk kind=struct fetype=37 size=8 align=4 scope=1 name="blk_"
  field field name=ca ofst=0 type=int
  field field name=cb ofst=4 type=int
sym fn class=func sclass=defined type=chr
sym alt class=func sclass=defined type=r8
)" + stabstest::unit("fn", 1, "  local _fn type=chr base=stack ofst=8 flags=0x800 scope=1\n  entry fn alt\n");
    hookscript::Result r = hookscript::run(fixture,
                                           "begin_file\nunit fn\nmdt_setup\nsetup fn 2\ncode .equ fn,$\nstart fn 2\n"
                                           "entry fn 2\nentry alt 5\nfinish 9\nend\nend_file\n",
                                           {"-tc192"});
    EXPECT_EQ(r.status, -1) << r.err;
    // The default dialect puts no prefix on the names of code: the routine and the entry keep
    // their whole names.
    const std::string want = R"(	.function	fn,fn,16,044,FE..fn-fn
	.stabx	"fn:F-2",fn,142,1
	.bf	2
	.line	1
	.bc	"blk_"
	.stabx	"ca:V-29",0,136,0
	.stabx	"cb:V-29",4,136,0
	.ec
	.stabx	"fn:X1=*-2",8,130,1
	.stabx	"alt:X-13",8,130,8
)";
    EXPECT_NE(r.text.find(want), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\nFE..fn:\n"), std::string::npos) << r.text;
}

}  // namespace aix_stabx_fortran_test
