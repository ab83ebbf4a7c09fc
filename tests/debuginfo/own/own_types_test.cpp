// Type records of the own format through the hook-script harness, as the file's end writes them
// for the global variables: the first number 256, a qualified type naming its unqualified
// type's number, a self-referring structure, a bit-field followed by a compiler-made padding
// member, a two-dimensional array, an enumeration continued over lines, bool with the extended
// types on and off, and the C++ descriptions of a class, a template instance and references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/debuginfo/own/own_fixture.h"

namespace own_types_test {

using namespace owntest;

hookscript::Result file(const std::string &fixture, std::vector<std::string> flags = {}) {
    flags.insert(flags.begin(), "-tc195");
    hookscript::Result r = hookscript::run(fixture, "begin_file\nend_file\n", flags);
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.err, "");
    return r;
}

// The record lines between the main file's "._file" and its "._endf".
std::string body(const std::string &text) {
    size_t from = text.find("\t._file\t");
    from = text.find('\n', from) + 1;
    size_t to = text.rfind("\t._endf\n");
    return text.substr(from, to - from);
}

const std::string C_Types = R"(qual cint of=int const
type node kind=struct fetype=40 size=8 align=4 user="node"
  field field name=next user="next" ofst=0 type=_pnode
  field field name=v user="v" ofst=4 type=int
type _pnode kind=pointer fetype=45 size=4 align=4 to=node
type bits kind=struct fetype=40 size=4 align=4 user="bits"
  field bitfield name=a user="a" ofst=0 type=int width=3 pos=29 bits=0x4000000
  field field name=%pad user="%pad" ofst=1 type=int
  field field name=b user="b" ofst=2 type=int
type grid kind=array fetype=36 size=48 align=4 of=int zofst=k0
  dim lo=k0 hi=k2 stride=k4
  dim lo=k1 hi=k4 stride=k4
sym gc class=var sclass=defined type=cint
sym gn class=var sclass=defined type=node
sym gbits class=var sclass=static type=bits
sym gg class=var sclass=extern type=grid
sym gb class=var sclass=common type=bool
)";

// The global types are walked first (the structures), then the variables. The padding member's g record has the gap to it (a is bits 0..2 counted from the big end, the
// padding member starts at bit 8), and a's item carries one padding item ending at bit 3. The
// pointer's record comes before its structure's and names the structure's number.
TEST(OwnTypes, CTypesExactly) {
    hookscript::Result r = file(header() + C_Types);
    EXPECT_EQ(body(r.text), R"(	._type	257,P,"",256
	._type	256,S,"node",8,"next",257,0,"v",16,4
	._type	259,g,"",1,3
	._type	260,g,"",0,5
	._type	258,S,"bits",4,"a",259,0,"",260,3,"b",16,2
	._v_x_d	16,gc,gc
	._v_x_d	256,gn,gn
	._v_s_d	,gbits,258,gbits
	._type	261,Z,"grid",16,2
	._type	261,A,"grid",16,1,4
	.extern	gg
	._v_x_r	gg,261
	._v_x_r	gb,28
)");
}

// With the extended types off, bool is the predefined 3.
TEST(OwnTypes, ExtendedTypesOff) {
    hookscript::Result r = file(header() + "sym gb class=var sclass=defined type=bool\n", {"-tc75"});
    EXPECT_EQ(body(r.text), "\t._v_x_d\t3,gb,gb\n");
}

// An enumeration of 40 enumerators is continued on "\t._type\t," lines, none reaching 512
// characters, and every enumerator is there once.
TEST(OwnTypes, LongEnumerationContinues) {
    std::string type = "type colour kind=scalar fetype=20 btype=I4 size=4 align=4 user=\"colour\" enum\n";
    for (int i = 0; i < 40; i++) type += "  enum \"colour_number_" + std::to_string(i) + "\" " + std::to_string(i) + "\n";
    hookscript::Result r = file(header() + type + "sym gcol class=var sclass=defined type=colour\n");
    std::string text = body(r.text);
    ASSERT_EQ(text.rfind("\t._type\t256,N,\"colour\",\"colour_number_0\",0,", 0), 0u) << text;
    int continued = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        EXPECT_LT(end - at, 512u);
        if (text.compare(at, 9, "\t._type\t,") == 0) continued++;
        at = end + 1;
    }
    EXPECT_GE(continued, 1);
    for (int i = 0; i < 40; i++) {
        std::string item = "\"colour_number_" + std::to_string(i) + "\"," + std::to_string(i);
        EXPECT_NE(text.find(item), std::string::npos) << item;
    }
}

}  // namespace own_types_test

namespace own_types_test {

// A class with a virtual method at slot 8, a constructor and an operator; a template instance
// with a type and an address argument; reference variables, local (direct, 2) and static
// (deferred, 1). The deferred records stand after the marker routine's label and version line.
TEST(OwnTypes, CxxDescriptions) {
    std::string fixture = header(4) + R"(type _ref kind=pointer fetype=44 size=4 align=4 to=int needed
type S kind=struct fetype=42 user="S" size=8 align=4 needed
  field field name="x" user="x" ofst=4 type=int bits=0x400000
  field memfunc name="_ZN1S4drawEv" user="draw" member=_ZN1S4drawEv ofst=8 bits=0x40000100
  field memfunc name="_ZN1SC1Ev" user="__ct" member=_ZN1SC1Ev ofst=0
  field memfunc name="_ZN1SplEi" user="operator+" member=_ZN1SplEi ofst=0
type VT kind=struct fetype=49 name="V" user="V" size=0 align=4
type V_inst kind=struct fetype=48 name="V<int,&gi>" user="V" size=4 align=4 tmpl=VT needed
  field field name="v" user="v" ofst=0 type=int
  param kind=tmplparam name=none type=int typeparam=1
  param kind=tmplparam name=none type=int typeparam=0 cval=gi flags=0x800
sym _ZN1S4drawEv class=func sclass=extern type=int user="draw"
sym _ZN1SC1Ev class=func sclass=extern type=int user="__ct"
sym _ZN1SplEi class=func sclass=extern type=int user="operator+"
sym gi class=var sclass=defined type=int
sym gs class=var sclass=defined type=S
sym gv class=var sclass=defined type=V_inst
sym gsr class=var sclass=static type=_ref
sym f class=func sclass=defined type=int
)" + unit("f", 1, "  local lr type=_ref base=stack ofst=8 scope=1\n");
    hookscript::Result r = hookscript::run(fixture, "begin_file\n" + open_routine("f", 2) + close_routine(3) + "end_file\n", {"-tc195"});
    EXPECT_EQ(r.err, "");
    const std::string &t = r.text;
    size_t label = t.find("\n__KVDCPP:\n\t._pmisc\t50,7,7,4,\"3.5.11  \"\n");
    ASSERT_NE(label, std::string::npos) << t;
    struct Row {
        const char *text;
        bool deferred;
    } rows[] = {
        {"\t._pmisc\t80,84,111,\"S\",111,4,\"\",0,100,2,\"x\",\"x\",118,8,\"draw\",\"_ZN1S4drawEv\",8,0,"
         "109,512,\"__ct\",\"_ZN1SC1Ev\",0,109,256,\"operator+\",\"_ZN1SplEi\",0\n", true},
        {"\t._pmisc\t80,105,111,\"V\",0,\"V<int,&gi>\",2,\"int\",\"&gi\"\n", true},
        {"\t._pmisc\t80,116,111,\"V\",0,0\n", true},
        {"\t._pmisc\t80,82,1,\"gsr\"\n", true},
        {"\t._v_a_d\tlr,8,", false},
        {"\t._pmisc\t80,82,2,\"lr\"\n", false},
    };
    for (const Row &row : rows) {
        size_t at = t.find(row.text);
        EXPECT_NE(at, std::string::npos) << row.text << "\n" << t;
        if (at != std::string::npos) {
            EXPECT_EQ(at > label, row.deferred) << row.text;
        }
    }
    // The direct reference record follows its variable's record.
    EXPECT_LT(t.find("\t._v_a_d\tlr,8,"), t.find("\t._pmisc\t80,82,2,\"lr\"\n"));
}

}  // namespace own_types_test

namespace own_types_test {

// On a little-endian target bit positions count from the low end: a 3-bit field at position 0
// followed by a padding member at byte 1 leaves a gap of 5. In a union no padding item is
// written.
TEST(OwnTypes, BitFieldsLittleEndianAndInUnion) {
    std::string fixture = header() + R"(type lb kind=struct fetype=40 size=4 align=4 user="lb"
  field bitfield name=a user="a" ofst=0 type=int width=3 pos=0 bits=0x4000000
  field field name=%pad user="%pad" ofst=1 type=int
  field field name=b user="b" ofst=2 type=int
type ub kind=struct fetype=41 size=4 align=4 user="ub"
  field bitfield name=c user="c" ofst=0 type=int width=3 pos=0 bits=0x4000000
  field field name=%pad user="%pad" ofst=1 type=int
sym glb class=var sclass=defined type=lb
sym gub class=var sclass=defined type=ub
)";
    hookscript::Result r = file(fixture, {"-Xendian=little"});
    EXPECT_EQ(body(r.text), R"(	._type	257,g,"",1,3
	._type	258,g,"",0,5
	._type	256,S,"lb",4,"a",257,0,"",258,3,"b",16,2
	._type	260,g,"",1,3
	._type	259,U,"ub",4,"c",260,0
	._v_x_d	256,glb,glb
	._v_x_d	259,gub,gub
)");
}

}  // namespace own_types_test

namespace own_types_test {

// Language 6: byte, long and (with the extended types on) boolean and char get typedef pairs
// over their predefined numbers, and the marker routine is "__KVDJAVA"; with -tc75 boolean and
// char keep the numbers 3 and 22 and the marker is "__KVDCPP".
TEST(OwnTypes, JavaBaseTypes) {
    std::string fixture = header(6) + R"(type i1 kind=scalar fetype=18 btype=I1 size=1 align=1 needed
type il kind=scalar fetype=33 btype=I4 size=4 align=4 needed
type wc kind=scalar fetype=54 btype=U2 size=2 align=2 needed
fetype 18 i1
fetype 33 il
fetype 54 wc
sym gy class=var sclass=defined type=i1
sym gz class=var sclass=defined type=bool
sym gw class=var sclass=defined type=wc
)";
    hookscript::Result on = file(fixture);
    EXPECT_EQ(body(on.text).substr(0, body(on.text).find("\t._f_s_d")), R"(	._type	256,T,"_J_byte",2
	._type	257,T,"byte",256
	._type	258,T,"_J_long",8
	._type	259,T,"long",258
	._type	260,T,"_J_boolean",28
	._type	261,T,"boolean",260
	._type	262,T,"_J_char",27
	._type	263,T,"char",262
	._v_x_d	257,gy,gy
	._v_x_d	261,gz,gz
	._v_x_d	263,gw,gw
)");
    EXPECT_NE(on.text.find("\t._f_s_d\t\"__KVDJAVA\",0,0\n"), std::string::npos) << on.text;
    hookscript::Result off = file(fixture, {"-tc75"});
    EXPECT_EQ(body(off.text).substr(0, body(off.text).find("\t._f_s_d")), R"(	._type	256,T,"_J_byte",2
	._type	257,T,"byte",256
	._type	258,T,"_J_long",8
	._type	259,T,"long",258
	._v_x_d	257,gy,gy
	._v_x_d	3,gz,gz
	._v_x_d	22,gw,gw
)");
    EXPECT_NE(off.text.find("\t._f_s_d\t\"__KVDCPP\",0,0\n"), std::string::npos) << off.text;
}

// Which symbols give records, and which: names with '%' or '.' none; "__0this" of C++ as this;
// SAVED with an empty first item; EXTERN its ".extern" line and a COMMON record.
TEST(OwnTypes, SymbolRecordsByClass) {
    std::string fixture = header(4) + R"(sym f class=func sclass=defined type=int
sym gext class=var sclass=extern type=int
sym "g%x" class=var sclass=defined type=int
sym "g.y" class=var sclass=defined type=int
)" + unit("f", 1, "  local __0this class=var sclass=formal form=mem type=int base=formal ofst=4\n"
                  "  local sv class=var sclass=saved type=int base=stack ofst=0 scope=1\n"
                  "  dformal __0this\n");
    fixture.replace(fixture.find(" stack=32"), 9, " stack=32 framelen=16");
    hookscript::Result r = hookscript::run(fixture, "begin_file\n" + open_routine("f", 2) + close_routine(3) + "end_file\n",
                                           {"-tc195"});
    const std::string &t = r.text;
    for (const char *want : {"\t._v_a_d\tthis,20,16\n", "\t._v_s_d\t,sv,16,sv\n",
                             "\t.extern\tgext\n\t._v_x_r\tgext,16\n"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
    for (const char *absent : {"g%x", "g.y", "__0this"}) EXPECT_EQ(t.find(absent), std::string::npos) << absent;
}

}  // namespace own_types_test

namespace own_types_test {

// Anonymous-union variables: one record per member at the variable's place, a nested union's
// members in order, a member without a name as "<noname>"; a static one with its empty first
// item. The union type itself gets no record.
TEST(OwnTypes, AnonymousUnionVariables) {
    std::string fixture = header(4) + R"(type inner kind=struct fetype=43 size=4 align=4
  field field name=c user="c" ofst=0 type=int
type au kind=struct fetype=43 size=4 align=4
  field field name=a user="a" ofst=0 type=int
  field field ofst=0 type=bool
  field field name=in ofst=0 type=inner
sym f class=func sclass=defined type=int
sym gu class=var sclass=defined type=au
)" + unit("f", 1, "  local lu type=au base=stack ofst=8 scope=1\n"
                  "  local su class=var sclass=saved type=au base=stack ofst=0 scope=1\n");
    hookscript::Result r = hookscript::run(fixture, "begin_file\n" + open_routine("f", 2) + close_routine(3) + "end_file\n",
                                           {"-tc195"});
    const std::string &t = r.text;
    EXPECT_NE(t.find("\t._v_a_d\ta,8,16\n\t._v_a_d\t<noname>,8,28\n\t._v_a_d\tc,8,16\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\t._v_s_d\t,su,16,a\n\t._v_s_d\t,su,28,<noname>\n\t._v_s_d\t,su,16,c\n"), std::string::npos) << t;
    EXPECT_EQ(t.find(",U,"), std::string::npos) << t;
    EXPECT_EQ(t.find("gu"), std::string::npos) << t;  // a DEFINED union variable writes nothing
}

}  // namespace own_types_test
