// Base-type entries and type names: the encoding and the built-in and Fortran names of every
// type code, the name rule's order (own names, pointers, built-in names, compiler-made and
// generated names), the exact entry text with its one shared abbreviation, and the entries of a
// file's type walk as GNU readelf and llvm-dwarfdump read them from vxcasm's object.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "debuginfo/dwarf2/dwarf2_base_types.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_types.h"
#include "dwarf2_capture.h"
#include "tests/debuginfo/hook_script/hook_script.h"
#include "tests/support/test_support.h"

namespace {

using dwtest::ASM_CAPTURE;

// Sets the source language for its lifetime; the name counter starts again.
struct BtLanguage {
    int32_t saved;
    explicit BtLanguage(int32_t language) : saved(IR_Language) {
        IR_Language = language;
        Dwarf2_Base_Types_Reset();
    }
    ~BtLanguage() {
        IR_Language = saved;
        Dwarf2_Base_Types_Reset();
    }
};

TY bt_scalar(int32_t code, int32_t btype = 0) {
    TY t{};
    t.TY_kind = KIND_SCALAR;
    t.TY_fetype = uint8_t(code);
    t.TY_btype = uint8_t(btype);
    t.TY_size = 4;
    return t;
}

// "~" stands for a generated "~_nameless<n>" name, null for no name.
struct BtCodeRow {
    int32_t code;
    int32_t encoding;
    const char *c_name;
    const char *fortran_name;
};

const BtCodeRow Bt_Code_Rows[] = {
    {0, 0, "~", "~"},
    {1, 6, "~", "~"}, {2, 5, "~", "~"}, {3, 5, "~", "~"}, {4, 5, "~", "~"},
    {5, 8, "~", "~"}, {6, 7, "~", "~"}, {7, 7, "~", "~"}, {8, 7, "~", "~"},
    {9, 4, "~", "~"}, {10, 4, "~", "~"}, {11, 0, "~", "~"},
    {12, 0, nullptr, nullptr}, {13, 0, nullptr, nullptr}, {14, 0, nullptr, nullptr},
    {15, 8, "logical*1", "logical*1"}, {16, 7, "logical*2", "logical*2"}, {17, 7, "logical*4", "logical*4"},
    {18, 6, "signed char", "char"}, {19, 5, "short", "integer*2"}, {20, 5, "int", "integer*4"},
    {21, 5, "long long", "integer*8"}, {22, 4, "float", "real"}, {23, 4, "double", "double precision"},
    {24, 4, "real*16", "real*16"}, {25, 3, "complex", "complex"}, {26, 3, "double complex", "double complex"},
    {27, 3, "complex*32", "complex*32"}, {28, 0, "character", "character"},
    {29, -1, "char", "char"},  // by the control `char`: below
    {30, 8, "unsigned char", "unsigned char"}, {31, 7, "unsigned short", "unsigned short"},
    {32, 7, "unsigned int", "unsigned int"}, {33, 5, "long", "long"}, {34, 7, "unsigned long", "unsigned long"},
    {35, 4, "long double", "long double"}, {36, 7, "void", "void"},
    {37, 0, "~", "~"}, {38, 0, "~", "~"}, {39, 0, "~", "~"}, {40, 0, "~", "~"}, {41, 0, "~", "~"},
    {42, 0, "~", "~"}, {43, 0, "~", "~"}, {44, 0, "~", "~"}, {45, 0, "~", "~"}, {46, 0, "~", "~"},
    {47, 0, "~", "~"}, {48, 0, "~", "~"}, {49, 0, "~", "~"}, {50, 0, "~", "~"}, {51, 0, "~", "~"},
    {52, 7, "unsigned long long", "unsigned long long"}, {53, 2, "bool", "bool"},
    {54, 7, "wchar_t", "wchar_t"},  // over BETYPE_U2
    {55, 0, "~", "~"}, {56, 5, "long long", "long long"}, {57, 7, "unsigned long long", "unsigned long long"},
    {58, 0, "~", "~"},
};

void bt_expect_name(const char *got, const char *want, const char *what) {
    if (!want) {
        EXPECT_EQ(got, nullptr) << what;
    } else if (strcmp(want, "~") == 0) {
        ASSERT_NE(got, nullptr) << what;
        EXPECT_EQ(std::string(got).rfind("~_nameless", 0), 0u) << what << ": " << got;
    } else {
        ASSERT_NE(got, nullptr) << what;
        EXPECT_STREQ(got, want) << what;
    }
}

// Every code 0 to 58 of an unnamed scalar: its encoding and its C and Fortran names.
TEST(Dwarf2BaseTypes, EveryCodeEncodingAndNames) {
    ASSERT_EQ(sizeof Bt_Code_Rows / sizeof Bt_Code_Rows[0], 59u);
    for (const BtCodeRow &r : Bt_Code_Rows) {
        std::string what = "code " + std::to_string(r.code);
        int32_t btype = r.code == FETYPE_WCHAR_T ? BETYPE_U2 : 0;
        TY c = bt_scalar(r.code, btype), f = bt_scalar(r.code, btype);
        if (r.encoding >= 0) {
            EXPECT_EQ(Dwarf2_Base_Type_Encoding(&c), r.encoding) << what;
        }
        {
            BtLanguage lang(2);
            bt_expect_name(Dwarf2_Base_Type_Name(&c), r.c_name, what.c_str());
        }
        {
            BtLanguage lang(1);
            bt_expect_name(Dwarf2_Base_Type_Name(&f), r.fortran_name, (what + " in Fortran").c_str());
        }
    }
    // Codes outside the table have no encoding.
    TY odd = bt_scalar(200);
    EXPECT_EQ(Dwarf2_Base_Type_Encoding(&odd), 0);
}

// wchar_t takes its machine type's encoding, whatever that is; only the rows 1 to 11 count.
TEST(Dwarf2BaseTypes, WcharTakesItsMachineTypesEncoding) {
    const struct {
        int32_t btype, encoding;
    } rows[] = {{BETYPE_U2, 7}, {BETYPE_I2, 5}, {BETYPE_I4, 5}, {BETYPE_U1, 8}, {BETYPE_R16, 0}, {0, 0}, {FETYPE_I4, 0}};
    for (const auto &r : rows) {
        TY t = bt_scalar(FETYPE_WCHAR_T, r.btype);
        EXPECT_EQ(Dwarf2_Base_Type_Encoding(&t), r.encoding) << "machine type " << r.btype;
    }
}

// The name rule, first rule that applies.
TEST(Dwarf2BaseTypes, NameRuleOrder) {
    BtLanguage lang(2);
    char user[] = "myint", name[] = "int_name", made[] = "%%tag", pct_user[] = "%hidden";
    TY int_t = bt_scalar(FETYPE_I4);
    TY a = int_t;
    a.TY_username = user;
    a.TY_name = name;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&a), "myint");
    a.TY_username = pct_user;  // compiler-made user name: the name is next
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&a), "int_name");
    a.TY_name = made;          // both compiler-made: the built-in name of the code
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&a), "int");
    // The larger complex types keep their built-in names whatever they are called.
    TY c16 = bt_scalar(FETYPE_C16), c32 = bt_scalar(FETYPE_C32);
    c16.TY_username = user;
    c32.TY_name = name;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&c16), "double complex");
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&c32), "complex*32");
    TY c8 = bt_scalar(FETYPE_C8);
    c8.TY_username = user;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&c8), "myint");
    // An enumeration has no built-in name: its compiler-made name without the "%"s.
    TY e = bt_scalar(FETYPE_I4);
    e.TY_flags = TYF_ENUM;
    e.TY_name = made;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&e), "tag");
    EXPECT_STREQ(e.TY_name, "%%tag");
    // An aggregate likewise.
    TY s{};
    s.TY_kind = KIND_STRUCT;
    s.TY_fetype = FETYPE_STRUCT;
    s.TY_name = made;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&s), "tag");
}

TY bt_pointer(TY *to, int32_t code = FETYPE_POINTER) {
    TY p{};
    p.TY_kind = KIND_POINTER;
    p.TY_fetype = uint8_t(code);
    p.TY_size = 4;
    p.TY_info = reinterpret_cast<void **>(to);
    return p;
}

// A pointer is named by its pointee and one mark per pointer, unless it has a name of its own.
TEST(Dwarf2BaseTypes, PointerNames) {
    BtLanguage lang(2);
    TY i = bt_scalar(FETYPE_I4);
    TY p = bt_pointer(&i), pp = bt_pointer(&p), r = bt_pointer(&pp, FETYPE_REFERENCE);
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&p), "int*");
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&pp), "int**");
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&r), "int**&");
    char own[] = "intptr";
    p.TY_username = own;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&r), "intptr*&");
    // Pointers to nothing, to a type without a name and to themselves are named without fault.
    TY none = bt_pointer(nullptr), bad = bt_scalar(FETYPE_BAD);
    TY to_bad = bt_pointer(&bad);
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&none), "*");
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&to_bad), "*");
    TY loop = bt_pointer(nullptr);
    loop.TY_info = reinterpret_cast<void **>(&loop);
    const char *looped = Dwarf2_Base_Type_Name(&loop);
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(std::string(looped).find_first_not_of('*'), std::string::npos);
}

// Unnamed types are numbered over the run from 1 and keep their names.
TEST(Dwarf2BaseTypes, GeneratedNamesAreKept) {
    BtLanguage lang(2);
    TY a{}, b{};
    a.TY_kind = b.TY_kind = KIND_STRUCT;
    a.TY_fetype = b.TY_fetype = FETYPE_STRUCT;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&a), "~_nameless1");
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&b), "~_nameless2");
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&a), "~_nameless1");
    ASSERT_NE(a.TY_name, nullptr);
    EXPECT_STREQ(a.TY_name, "~_nameless1");
    // A pointer to an unnamed type names it on the way.
    TY c{};
    c.TY_kind = KIND_STRUCT;
    c.TY_fetype = FETYPE_UNION;
    TY p = bt_pointer(&c);
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&p), "~_nameless3*");
    EXPECT_STREQ(c.TY_name, "~_nameless3");
    // A new run starts again at 1.
    Dwarf2_Base_Types_Reset();
    TY d{};
    d.TY_kind = KIND_STRUCT;
    EXPECT_STREQ(Dwarf2_Base_Type_Name(&d), "~_nameless1");
}

struct Dwarf2BaseTypeEntries : ::testing::Test {
    void SetUp() override {
        Dwarf2_Output_Reset_For_Run();
        Dwarf2_Cu_Number = 1;
        Dwarf2_Reset_Output_State(1);
        Dwarf2_New_Level = 1;
    }
    void TearDown() override { Dwarf2_Output_Reset_For_Run(); }
};

// The exact text: the abbreviation once, shared by the pointers to members; each entry under
// its type's label; a negative tag's label spelled with "m".
TEST_F(Dwarf2BaseTypeEntries, ExactTextWithOneAbbreviation) {
    BtLanguage lang(2);
    ASM_CAPTURE cap;
    TY u = bt_scalar(FETYPE_U2, BETYPE_U2);
    u.TY_tag = 7;
    u.TY_size = 2;
    TY pm = bt_scalar(FETYPE_PTRMEM);
    pm.TY_tag = 0xFFFFFD;  // -3
    pm.TY_size = 8;
    TY pmf{};
    pmf.TY_kind = KIND_STRUCT;
    pmf.TY_fetype = FETYPE_PTRMEMFUNC;
    pmf.TY_tag = 9;
    pmf.TY_size = 12;
    Dwarf2_Emit_Base_Type(&u);
    Dwarf2_Emit_Ptr_To_Member_Type(&pm);
    Dwarf2_Emit_Ptr_To_Member_Type(&pmf);
    EXPECT_EQ(cap.take(),
              "\t.push_sect\t.debug_abbrev\n\t.byte\t0x1\n\t.byte\t0x24\t# DW_TAG_base_type\n"
              "\t.byte\t0x0\t# DW_children_no\n\t.byte\t0x3\t# DW_AT_name\n\t.byte\t0x8\t# DW_FORM_string\n"
              "\t.byte\t0xb\t# DW_AT_byte_size\n\t.byte\t0x6\t# DW_FORM_data4\n"
              "\t.byte\t0x3e\t# DW_AT_encoding\n\t.byte\t0xb\t# DW_FORM_data1\n"
              "\t.byte\t0x0\t# DW_AT_padding\n\t.byte\t0x0\t# DW_FORM_none\n\t.pop_sect\n"
              "\t.push_sect\t.debug_info\n..Lt.i7:\n..Ld.i1:\n\t.byte\t0x1\n"
              "\t.string\t\"unsigned short\"\t# DW_AT_name\n\t.ualong\t0x2\t# DW_AT_byte_size\n"
              "\t.byte\t0x7\t# DW_AT_encoding\n\t.pop_sect\n"
              "\t.push_sect\t.debug_info\n..Lt.im3:\n..Ld.i2:\n\t.byte\t0x1\n"
              "\t.string\t\"void\"\t# DW_AT_name\n\t.ualong\t0x4\t# DW_AT_byte_size\n"
              "\t.byte\t0x7\t# DW_AT_encoding\n\t.pop_sect\n"
              "\t.push_sect\t.debug_info\n..Lt.i9:\n..Ld.i3:\n\t.byte\t0x1\n"
              "\t.string\t\"void\"\t# DW_AT_name\n\t.ualong\t0x4\t# DW_AT_byte_size\n"
              "\t.byte\t0x7\t# DW_AT_encoding\n\t.pop_sect\n");
    // The size is the type's own, never the code's; a type without a name gets an empty string,
    // and a backslash in a name is written as '/' without changing the stored name.
    Dwarf2_Reset_Output_State(0);
    TY r16 = bt_scalar(BETYPE_R16);
    r16.TY_size = 16;
    char odd[] = "a\\b";
    r16.TY_username = odd;
    TY none = bt_scalar(FETYPE_NONE);
    none.TY_size = 0;
    cap.take();
    Dwarf2_Emit_Base_Type(&r16);
    Dwarf2_Emit_Base_Type(&none);
    std::string text = cap.take();
    EXPECT_NE(text.find("\t.string\t\"a/b\"\n\t.ualong\t0x10\n\t.byte\t0x0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t.string\t\"\"\n\t.ualong\t0x0\n\t.byte\t0x0\n"), std::string::npos) << text;
    EXPECT_STREQ(odd, "a\\b");
}

// A file's type walk writes the scalar types the front end asked for; the object vxcasm makes
// of it reads back through readelf with each type's name, size and encoding, passes
// llvm-dwarfdump --verify, and control `char` chooses the encoding of plain char.
const char *const Bt_Fixture = R"(file "t.c"
debug 6
suppress 0
type _char kind=scalar fetype=29 btype=I1 size=1 needed
type _schar kind=scalar fetype=18 btype=I1 size=1 needed
type _uchar kind=scalar fetype=30 btype=U1 size=1 needed
type _short kind=scalar fetype=19 btype=I2 size=2 needed
type _ushort kind=scalar fetype=31 btype=U2 size=2 needed
type _int kind=scalar fetype=20 btype=I4 size=4 needed
type _uint kind=scalar fetype=32 btype=U4 size=4 needed
type _long kind=scalar fetype=33 btype=I4 size=4 needed
type _ulong kind=scalar fetype=34 btype=U4 size=4 needed
type _llong kind=scalar fetype=56 btype=I8 size=8 needed
type _ullong kind=scalar fetype=57 btype=U8 size=8 needed
type _float kind=scalar fetype=22 btype=R4 size=4 needed
type _double kind=scalar fetype=23 btype=R8 size=8 needed
type _ldouble kind=scalar fetype=35 btype=R8 size=8 needed
type _wchar kind=scalar fetype=54 btype=U2 size=2 needed
type _bool kind=scalar fetype=53 btype=U1 size=1 needed
type tt_r16 kind=scalar fetype=11 btype=R16 size=16 needed name="real16"
type _pm kind=scalar fetype=46 btype=I4 size=8 needed
  pmem type=_int class=_int
type _pm2 kind=scalar fetype=46 btype=I4 size=8 needed
  pmem type=_uint class=_int
type _skip kind=scalar fetype=20 btype=I4 size=4
)";

struct BtDie {
    std::string name;
    int size, encoding;
};

// The base-type entries of readelf's dump, in order.
std::vector<BtDie> bt_readelf_dies(const std::string &text) {
    std::vector<BtDie> dies;
    std::regex die(R"(DW_TAG_base_type\]?\)?\n\s*<[0-9a-f]+>\s+DW_AT_name\s*:\s*(?:\(indirect string[^)]*\): )?([^\n]*?)\s*\n)"
                   R"(\s*<[0-9a-f]+>\s+DW_AT_byte_size\s*:\s*((?:0x)?[0-9a-f]+)\s*\n\s*<[0-9a-f]+>\s+DW_AT_encoding\s*:\s*(\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), die); it != std::sregex_iterator(); ++it)
        dies.push_back({(*it)[1].str(), std::stoi((*it)[2].str(), nullptr, 0), std::stoi((*it)[3].str())});
    return dies;
}

TEST(Dwarf2BaseTypeWalk, EntriesReadBackByReadelfAndVerified) {
    const struct {
        const char *flag;
        int char_encoding;
    } runs[] = {{"-Xchar=signed", 6}, {"-Xchar=unsigned", 8}};
    for (const auto &run : runs) {
        hookscript::Result out = hookscript::run(Bt_Fixture, "begin_file\nend_file\n", {run.flag});
        ASSERT_EQ(out.status, -1) << out.err;
        vxtest::TempDir d;
        vxtest::write_file(d.file("t.s"), out.text);
        vxtest::RunResult as = vxtest::run({vxtest::bin_path("vxcasm"), "-o", d.file("t.o"), d.file("t.s")});
        ASSERT_EQ(as.status, 0) << as.out << as.err << out.text;
        EXPECT_EQ(as.out + as.err, "");
        vxtest::RunResult re = vxtest::run({vxtest::require_tool("powerpc-linux-gnu-readelf"), "--debug-dump=info", d.file("t.o")});
        std::vector<BtDie> got = bt_readelf_dies(re.out);
        const BtDie want[] = {
            {"char", 1, run.char_encoding}, {"signed char", 1, 6}, {"unsigned char", 1, 8}, {"short", 2, 5},
            {"unsigned short", 2, 7}, {"int", 4, 5}, {"unsigned int", 4, 7}, {"long", 4, 5},
            {"unsigned long", 4, 7}, {"long long", 8, 5}, {"unsigned long long", 8, 7}, {"float", 4, 4},
            {"double", 8, 4}, {"long double", 8, 4}, {"wchar_t", 2, 7}, {"bool", 1, 2}, {"real16", 16, 0},
            {"void", 4, 7}, {"void", 4, 7},
        };
        ASSERT_EQ(got.size(), sizeof want / sizeof want[0]) << re.out;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, want[i].name) << i;
            EXPECT_EQ(got[i].size, want[i].size) << want[i].name;
            EXPECT_EQ(got[i].encoding, want[i].encoding) << want[i].name;
        }
        // One abbreviation serves every entry.
        vxtest::RunResult ab = vxtest::run({"powerpc-linux-gnu-readelf", "--debug-dump=abbrev", d.file("t.o")});
        size_t first = ab.out.find("DW_TAG_base_type");
        EXPECT_NE(first, std::string::npos) << ab.out;
        EXPECT_EQ(ab.out.find("DW_TAG_base_type", first + 1), std::string::npos) << ab.out;
        // The verifier's one accepted report: the unit's sibling reference points one past the
        // unit, as the writer does by design.
        vxtest::RunResult v = vxtest::run({vxtest::require_tool("llvm-dwarfdump"), "--verify", d.file("t.o")});
        std::regex accepted(R"(error: DW_FORM_ref4 CU offset (0x[0-9a-f]+) is invalid \(must be less than CU size of \1\):)");
        std::string rest;
        for (size_t at = 0, end; at < v.out.size(); at = end + 1) {
            end = v.out.find('\n', at);
            if (end == std::string::npos) end = v.out.size();
            std::string line = v.out.substr(at, end - at);
            if (line.rfind("error:", 0) == 0 && !std::regex_match(line, accepted)) rest += line + "\n";
        }
        EXPECT_EQ(rest, "") << v.out;
        EXPECT_NE(v.out.find("Verifying .debug_info"), std::string::npos) << v.out << v.err;
    }
}

}  // namespace
