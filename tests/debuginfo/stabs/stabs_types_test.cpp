// Stabs type strings through the hook-script harness: a file's types and global variables as
// the file's end writes them, checked as exact entries: arrays, qualifiers, cross references
// later defined, enumerations continued past the length limit, C++ classes with a base, static
// and virtual members, the members of C made names, the types left out, and the warning for a
// type the front end did not mark as needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/stabs/stabs_fixture.h"

namespace stabs_types_test {

using namespace stabstest;

hookscript::Result file(const std::string &fixture, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-tc191");
    hookscript::Result r = hookscript::run(fixture, "begin_file\nend_file\n", flags);
    EXPECT_EQ(r.status, -1) << r.err;
    return r;
}

// The entry lines of the text, each "STRING",CODE,0,DESC,VALUE.
std::vector<std::string> entries(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find("\t.stabs\t", at)) != std::string::npos) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at + 8, end - at - 8));
        at = end;
    }
    return out;
}

bool has(const std::vector<std::string> &list, const std::string &entry) {
    for (const std::string &e : list)
        if (e == entry) return true;
    return false;
}

void expect_entries(const std::string &text, const std::vector<std::string> &want) {
    std::vector<std::string> got = entries(text);
    for (const std::string &w : want) {
        if (!has(got, w)) ADD_FAILURE() << "no entry " << w << " in\n" << text;
    }
}

// A global variable of each type, in this order.
std::string globals(const std::vector<std::pair<std::string, std::string>> &vars) {
    std::string s;
    for (const auto &v : vars) s += "sym " + v.first + " class=var sclass=defined type=" + v.second + "\n";
    return s;
}

TEST(StabsTypes, ArraysQualifiersPointersAndFunctions) {
    std::string fixture = Header + R"(type _arr kind=array size=40 align=4 of=int zofst=k0 needed
  dim lo=k0 hi=k9 stride=k4
type _row kind=array size=8 align=4 of=int zofst=k0 needed
  dim lo=k0 hi=k1 stride=k4
type _m kind=array size=24 align=4 of=_row zofst=k0 needed
  dim lo=k0 hi=k1 stride=k4
qual _cint of=int const needed
qual _cvint of=int const volatile needed
type _pcint kind=pointer fetype=45 size=4 align=4 to=_cint needed
type _fn kind=function size=0 align=4 ret=short needed
type _pfn kind=pointer fetype=45 size=4 align=4 to=_fn needed
type _ref kind=pointer fetype=44 size=4 align=4 to=double needed
)" + globals({{"ga", "_arr"}, {"gc", "_cint"}, {"gcv", "_cvint"}, {"gpc", "_pcint"}, {"gm", "_m"},
                           {"gf", "_pfn"}, {"gr", "_ref"}, {"gn", "0"}});
    hookscript::Result r = file(fixture);
    expect_entries(r.text, {"\"ga:G5=ar1;0;9;1\",0x20,0,40,0", "\"gc:G1\",0x20,0,0,0", "\"gcv:G1\",0x20,0,0,0",
                            "\"gpc:G6=*1\",0x20,0,4,0", "\"gm:G7=ar1;0;1;8=ar1;0;1;1\",0x20,0,24,0",
                            "\"gf:G9=*10=f3\",0x20,0,4,0", "\"gr:G11=&4\",0x20,0,4,0", "\"gn:G1\",0x20,0,4,0"});
    EXPECT_EQ(r.err, "");
}

// A pointer to a structure and an enumeration member met before their own entries: "xs" and
// "xe" cross references, defined later under the same numbers; a union's cross reference is "xs"
// too; later references are the number alone.
TEST(StabsTypes, CrossReferencesLaterDefined) {
    std::string fixture = Header + R"(type W kind=struct fetype=40 size=12 align=4 user="W" needed
  field field name=e user="e" ofst=0 type=E
  field field name=pu user="pu" ofst=4 type=_pU
  field field name=pw user="pw" ofst=8 type=_pW
type E kind=scalar fetype=20 btype=I4 size=4 align=4 user="E" enum needed
  enum "A" 0
  enum "B" 5
type U kind=struct fetype=41 size=4 align=4 user="U" needed
  field field name=i user="i" ofst=0 type=int
type _pU kind=pointer fetype=45 size=4 align=4 to=U needed
type _pW kind=pointer fetype=45 size=4 align=4 to=W needed
)" + globals({{"gw", "W"}, {"gu", "_pU"}});
    hookscript::Result r = file(fixture);
    std::vector<std::string> got = entries(r.text);
    expect_entries(r.text, {"\"W:T5=s12e:6=xeE:,0,32;pu:7=*8=xsU:,32,32;pw:9=*5,64,32;;\",0x80,0,12,0",
                            "\"U:T8=u4i:1,0,32;;\",0x80,0,4,0", "\"E:T6=eA:0,B:5,;\",0x80,0,4,0",
                            "\"gw:G5\",0x20,0,12,0", "\"gu:G7\",0x20,0,4,0"});
    EXPECT_EQ(r.err, "");
}

// An enumeration whose entry passes the length limit goes on in a new ".stabs" line with the
// same code, description and value; the pieces end with the continuation mark.
TEST(StabsTypes, LongEnumerationContinues) {
    std::string fixture = Header + "type Long kind=scalar fetype=20 btype=I4 size=4 align=4 user=\"Long\" enum needed\n";
    for (int i = 0; i < 40; i++) fixture += "  enum \"enumerator_" + std::to_string(100 + i) + "\" " + std::to_string(i) + "\n";
    hookscript::Result r = file(fixture);
    std::vector<std::string> got, pieces;
    for (const std::string &e : entries(r.text))
        if (e.find("enumerator_") != std::string::npos || e.rfind("\"Long:", 0) == 0) pieces.push_back(e);
    ASSERT_GE(pieces.size(), 3u) << r.text;
    std::string joined;
    for (size_t i = 0; i < pieces.size(); i++) {
        const std::string &p = pieces[i];
        std::string tail = "\",0x80,0,4,0";
        ASSERT_EQ(p.substr(p.size() - tail.size()), tail) << p;
        std::string body = p.substr(1, p.size() - tail.size() - 1);
        if (i + 1 < pieces.size()) {
            ASSERT_EQ(body.substr(body.size() - 2), "\\\\") << p;
            body.resize(body.size() - 2);
        }
        EXPECT_LE(body.size(), 256u) << p;
        joined += body;
    }
    std::string want = "Long:T5=e";
    for (int i = 0; i < 40; i++) want += "enumerator_" + std::to_string(100 + i) + ":" + std::to_string(i) + ",";
    EXPECT_EQ(joined, want + ";");
}

// C: a member whose name the front end made ('%') is written as "__anonymous" n "__" only under
// control c "msvc_ext", never when it is "NO%NAME"; a type whose name holds '%' gets no entry;
// a bit-field's offset counts from the storage unit's far end on this big-endian target.
TEST(StabsTypes, MadeNamesAndBitFields) {
    std::string fixture = Header + R"(type A kind=struct fetype=40 size=12 align=4 user="A" needed
  field field name="x%1" ofst=0 type=int
  field field name="NO%NAME" ofst=4 type=int
  field bitfield name=bf user="bf" ofst=8 type=int width=3 pos=2 bits=0x4000000
type P kind=struct fetype=40 size=4 align=4 name="%tmp" user="a%b" needed
  field field name=i user="i" ofst=0 type=int
)" + globals({{"ga", "A"}});
    struct Row {
        std::vector<std::string> flags;
        std::string want;
    } rows[] = {
        {{}, "\"A:T5=s12bf:1,91,3;;\",0x80,0,12,0"},
        {{"-Xc=msvc_ext"}, "\"A:T5=s12__anonymous1__:1,0,32;bf:1,91,3;;\",0x80,0,12,0"},
    };
    for (const Row &row : rows) {
        hookscript::Result r = file(fixture, row.flags);
        expect_entries(r.text, {row.want});
        EXPECT_EQ(r.text.find("a%b"), std::string::npos) << r.text;
    }
}

// A type the front end did not mark as needed but a variable refers to: described all the same,
// without a word, in C as in Fortran (int in its place would make the pointer an int).
TEST(StabsTypes, TypeNotNeededIsDescribed) {
    std::string fixture = Header + "type _lazy kind=pointer fetype=45 size=4 align=4 to=int tag=77\n" +
                          globals({{"gl", "_lazy"}});
    std::string fortran = fixture;
    fortran.replace(fortran.find("language 2\nlang 2"), 17, "language 1\nlang 1");
    // Fortran writes one type more: its default char is the 1-byte machine type, not the char.
    const std::pair<std::string, std::string> rows[] = {{fixture, "\"gl:G5=*1\",0x20,0,4,0"},
                                                        {fortran, "\"gl:G6=*1\",0x20,0,4,0"}};
    for (const auto &row : rows) {
        hookscript::Result r = file(row.first);
        expect_entries(r.text, {row.second});
        EXPECT_EQ(r.err, "");
    }
}

// C++: a class with a base, a protected and a private member, a static member, the virtual-table
// pointer and a virtual function: "!1," and the base, "/1" and "/0", ":/2" with the physical
// name, "$vf", the methods with '.' and '*' (index and class), then "~%" and the class.
TEST(StabsTypes, ClassWithVirtualFunctionExactly) {
    std::string fixture = Header + R"(type _vfn kind=function size=0 align=4 ret=int needed
type _vfnp kind=pointer fetype=45 size=4 align=4 to=_vfn needed
type _vfnpp kind=pointer fetype=45 size=4 align=4 to=_vfnp needed
type B kind=struct fetype=42 user="B" size=4 align=4 needed
  field field name="id" user="id" ofst=0 type=int
type C kind=struct fetype=42 user="C" size=16 align=4 needed
  field base name="B" ofst=4 type=B bits=0x80000000
  field field name="__vptr" ofst=0 type=_vfnpp
  field field name="p" user="p" ofst=8 type=int bits=0x400000
  field field name="q" user="q" ofst=12 type=int bits=0x800000
  field datamem name="_ZN1C1nE" user="n" member=_ZN1C1nE
  field memfunc name="_ZN1C1gEv" user="g" member=_ZN1C1gEv ofst=0
  field memfunc name="_ZN1C1vEv" user="v" member=_ZN1C1vEv ofst=2 bits=0x40000000
sym _ZN1C1nE class=var sclass=defined type=int user="n"
sym _ZN1C1gEv class=func sclass=extern type=int user="g"
sym _ZN1C1vEv class=func sclass=extern type=short user="v"
)" + globals({{"gc", "C"}});
    fixture.replace(fixture.find("language 2\nlang 2"), 17, "language 4\nlang 4");
    hookscript::Result r = file(fixture);
    expect_entries(r.text, {"\"B:T5=s4id:/21,0,32;;\",0x80,0,4,0",
                            "\"C:T6=s16!1,0232,5;p:/11,64,32;q:/01,96,32;n:/21:_ZN1C1nE;$vf6:7=*8=*9=f1,0;"
                            "g::10=##1;:_ZN1C1gEv;2A.;v::11=##3;:_ZN1C1vEv;2A*2;6;;~%6;\",0x80,0,16,0"});
}

// An operator member function is written "op$::" with the rest of its name and '.', a static
// member function by its plain type reference and the kind letter '?'.
TEST(StabsTypes, OperatorAndStaticMemberFunctions) {
    std::string fixture = Header + R"(type _sfn kind=function size=0 align=4 ret=int needed
type D kind=struct fetype=42 user="D" size=4 align=4 needed
  field field name="k" user="k" ofst=0 type=int
  field memfunc name="_ZN1DplEi" user="operator+" member=_ZN1DplEi ofst=0
  field memfunc name="_ZN1D1sEv" user="s" member=_ZN1D1sEv ofst=0 bits=0x8000
sym _ZN1DplEi class=func sclass=extern type=int user="operator+"
sym _ZN1D1sEv class=func sclass=extern type=int user="s" functype=_sfn
)" + globals({{"gd", "D"}});
    fixture.replace(fixture.find("language 2\nlang 2"), 17, "language 4\nlang 4");
    hookscript::Result r = file(fixture);
    expect_entries(r.text, {"\"D:T5=s4k:/21,0,32;op$::+.6=##1;:_ZN1DplEi;2A.;s::7=f1:_ZN1D1sEv;2A?;;\",0x80,0,4,0"});
}

}  // namespace stabs_types_test

namespace stabs_places_test {

using namespace stabstest;
using stabs_types_test::expect_entries;

// Parameters and locals by storage and form: a register parameter without a home (its hardware
// register; a floating one plus 32), one with a home on the debug-formal list (the home's
// offset), one in memory (its offset plus the frame length), a saved local based on itself (N_LCSYM with its own name) and C++'s "__0this" as "this".
TEST(StabsPlaces, ParametersAndLocals) {
    std::string fixture = Header + "sym f class=func sclass=defined type=int\n" +
                          unit("f", 1,
                               "  formal a type=int parm=1\n  formal d type=double parm=4.1 flags=0x2000\n"
                               "  formal h type=int parm=2 flags=0x400\n  local hh type=int base=stack ofst=20 scope=1\n"
                               "  local m class=var sclass=formal form=mem type=int base=formal ofst=4\n"
                               "  local __0this class=var sclass=formal form=mem type=int base=formal ofst=8\n"
                               "  local sv class=var sclass=saved type=short base=self ofst=0 scope=1\n"
                               "  dformal a d h hh m __0this\n",
                               " framelen=64");
    for (const char *language : {"2", "4"}) {
        std::string f = fixture;
        f.replace(f.find("language 2\nlang 2"), 17, std::string("language ") + language + "\nlang " + language);
        hookscript::Result r = hookscript::run(f, "begin_file\n" + open_routine("f", 2) + close_routine(3) + "end_file\n",
                                               {"-tc191"});
        EXPECT_EQ(r.status, -1) << r.err;
        std::string self = std::string(language) == "4" ? "this" : "__0this";
        expect_entries(r.text, {"\"a:r1\",0x40,0,4,3", "\"d:r4\",0x40,0,8,33", "\"h:p1\",0xa0,0,4,20",
                                "\"m:p1\",0xa0,0,4,68", "\"" + self + ":p1\",0xa0,0,4,72",
                                "\"sv:V3\",0x28,0,2,sv"});
    }
}

// C++ anonymous-union variables: one entry per member at the variable's place; a nested one
// (flag word bit 0) nothing.
TEST(StabsPlaces, AnonymousUnionMembers) {
    std::string fixture = Header + R"(type AU kind=struct fetype=43 size=4 align=4 needed
  field field name=ui user="ui" ofst=0 type=int
  field field name=us user="us" ofst=0 type=short
type NU kind=struct fetype=43 size=4 align=4 S needed
  field field name=ni user="ni" ofst=0 type=int
sym f class=func sclass=defined type=int
)" + unit("f", 1, "  local au type=AU base=stack ofst=16 scope=1\n  local nu type=NU base=stack ofst=20 scope=1\n");
    fixture.replace(fixture.find("language 2\nlang 2"), 17, "language 4\nlang 4");
    hookscript::Result r = hookscript::run(fixture, "begin_file\n" + open_routine("f", 2) + close_routine(3) + "end_file\n",
                                           {"-tc191"});
    EXPECT_EQ(r.status, -1) << r.err;
    expect_entries(r.text, {"\"ui:1\",0x80,0,4,16", "\"us:3\",0x80,0,2,16"});
    EXPECT_EQ(r.text.find("\"ni:"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("\"au:"), std::string::npos) << r.text;
}

// void is defined as itself, complex types as ranges of their own number (half the size), a
// pointer to member function as the type of its first pointer member.
TEST(StabsPlaces, SpecialTypes) {
    std::string fixture = Header + R"(type void kind=scalar fetype=36 btype=U4 size=0 align=1 needed
type cplx kind=struct fetype=25 size=8 align=4 name="complex" needed
type _pv kind=pointer fetype=45 size=4 align=4 to=void needed
type _fn kind=function size=0 align=4 ret=int needed
type _pfn kind=pointer fetype=45 size=4 align=4 to=_fn needed
type PMF kind=struct fetype=47 size=8 align=4 needed
  field field name=delta user="delta" ofst=0 type=int
  field field name=fp user="fp" ofst=4 type=_pfn
fetype 36 void
)" + stabs_types_test::globals({{"gv", "_pv"}, {"gc", "cplx"}, {"gp", "PMF"}});
    hookscript::Result r = hookscript::run(fixture, "begin_file\nend_file\n", {"-tc191"});
    EXPECT_EQ(r.status, -1) << r.err;
    expect_entries(r.text, {"\"void:t5=5\",0x80,0,0,0", "\"complex:T6=r6;4;0;\",0x80,0,8,0", "\"gv:G7=*5\",0x20,0,4,0",
                            "\"gc:G6\",0x20,0,8,0", "\"gp:G8=*9=f1\",0x20,0,8,0"});
    EXPECT_EQ(r.err, "");
}

}  // namespace stabs_places_test

namespace stabs_bounds_test {

using namespace stabstest;

// Array bounds of a unit's own array types (Fortran), in both writers: a constant, a local ("T" and its
// offset), a parameter in memory ("A" and its offset plus the frame length), a parameter in a
// register with its home on the debug-formal list ("A" and the home's offset), the assumed size
// ("J1" in stabs, "J" in the AIX form).
TEST(StabsBounds, BoundTexts) {
    std::string fixture = Header + "sym f class=func sclass=defined type=int\n" +
                          unit("f", 1,
                               "  local n type=int base=stack ofst=16 scope=1\n"
                               "  local m class=var sclass=formal form=mem type=int base=formal ofst=4\n"
                               "  formal h type=int parm=1 flags=0x400\n"
                               "  local LS.0123456789.h type=int base=stack ofst=28 scope=2\n"
                               "  ltype a1 of=int size=40 align=4 scope=1 zofst=(TK_INT_CONST k0)\n"
                               "  ldim lo=(TK_ID n) hi=(TK_ID m)\n"
                               "  ltype a2 of=int size=40 align=4 scope=1 zofst=(TK_INT_CONST k0)\n"
                               "  ldim lo=(TK_INT_CONST k1) hi=(TO_STAR)\n"
                               "  ltype a3 of=int size=40 align=4 scope=1 zofst=(TK_INT_CONST k0)\n"
                               "  ldim lo=(TK_INT_CONST k0) hi=(TK_ID h)\n"
                               "  local v1 type=a1 base=stack ofst=32 scope=1\n"
                               "  local v2 type=a2 base=stack ofst=36 scope=1\n"
                               "  local v3 type=a3 base=stack ofst=40 scope=1\n"
                               "  dformal h LS.0123456789.h\n",
                               " framelen=64");
    // Fortran, whose types need no mark of the front end (the unit's own array types have none).
    fixture.replace(fixture.find("language 2\nlang 2"), 17, "language 1\nlang 1");
    struct Row {
        const char *flag;
        std::vector<std::string> want;
    } rows[] = {
        {"-tc191", {"v1:6=ar1;T16;A68;1", "v2:7=ar1;1;J1;1", "v3:8=ar1;0;A28;1"}},
        {"-tc192", {"v1:1=ar-29;T16;A68;-29", "v2:2=ar-29;1;J;-29", "v3:3=ar-29;0;A28;-29"}},
    };
    for (const Row &row : rows) {
        hookscript::Result r = hookscript::run(
            fixture, "begin_file\nunit f\nmdt_setup\n" + open_routine("f", 2).substr(7) + close_routine(3) + "end_file\n",
            {row.flag});
        EXPECT_EQ(r.status, -1) << r.err;
        for (const std::string &w : row.want) {
            if (r.text.find("\"" + w + "\"") == std::string::npos) ADD_FAILURE() << row.flag << ": no " << w << "\n" << r.text;
        }
    }
}

}  // namespace stabs_bounds_test
