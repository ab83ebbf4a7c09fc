// Data placement end to end: vxcgen's normal start-up reads one.B, and while its unit is being
// compiled (at register allocation, after "MDT setup") the test asks for read-only constants, a
// string literal and two variables. The run then ends the unit and writes the file. The
// assembly must pass the GNU-as translation and powerpc-linux-gnu-as, and the bytes at each
// object's offset must be those that powerpc-linux-gnu-gcc gives the same C initialiser.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/ir/aux_types.h"
#include "core/ir/data_placement.h"
#include "core/ir/frame_slots.h"
#include "core/run/outputs.h"
#include "core/run/run.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/ppc_oracle/objects.h"
#include "tests/support/test_support.h"

namespace {

// What a placed symbol looked like right after placement. An object written into a section is
// addressed from a label of its own, which keeps the section and the offset there.
struct Placed {
    std::string base;  // the section symbol's name (the base symbol's for the others)
    int32_t ofst = -1;  // in the section
    bool labelled = false;  // based on a label of its own, at offset 0 from it
    int32_t placement = -1;
    uint32_t near = 0;  // ST_moreflags bits 23 and 24
    int32_t size = 0;
};

Placed placed(const ST *s) {
    Placed p;
    const ST *label = Is_Own_Data_Label(s->ST_base) ? s->ST_base : nullptr;
    const ST *base = Data_Section_Of(s);
    p.base = base && base->ST_name ? base->ST_name : "(none)";
    p.ofst = label ? label->ST_ofst : s->ST_ofst;
    p.labelled = label && s->ST_ofst == 0;
    p.placement = ST_Placement(s);
    p.near = s->ST_moreflags & (STM_NEAR | STM_NEAR2);
    p.size = s->ST_type ? s->ST_type->TY_size : 0;
    return p;
}

// The objects the unit asks for, by the name of their C twin.
std::map<std::string, Placed> Objects;
bool Same_Hello = false, Twin_Shared = false, Local_Wrote = true;
long Temp_Before_Second_Hello = -1, Temp_After_Second_Hello = -2;

ST *const_of(TCON c) {
    return Find_Literal_Sym(reinterpret_cast<const uint8_t *>(&c), int32_t(sizeof c), Be_Type_Tbl[c.type]);
}

ST *variable(int32_t sclass, const char *name) {
    ST *s = Aux_New_ST();
    s->ST_name = const_cast<char *>(name);
    s->ST_type = Be_Type_Tbl[BETYPE_I4];
    s->ST_flags = uint32_t(sclass) << 4;
    return s;
}

void place_in_unit() {
    TCON c;
    ST *u4 = const_of(Host_To_Targ(&c, BETYPE_U4, -1));
    Gen_Read_Only_Constant(u4);
    Objects["u4"] = placed(u4);
    ST *i4 = const_of(Host_To_Targ(&c, BETYPE_I4, -1));
    fflush(Temp_Asm_File);
    long before = ftell(Temp_Asm_File);
    Gen_Read_Only_Constant(i4);
    fflush(Temp_Asm_File);
    Twin_Shared = ftell(Temp_Asm_File) == before;
    Objects["i4"] = placed(i4);
    ST *r8 = const_of(Host_To_Targ_Float(&c, BETYPE_R8, 1.0));
    Gen_Read_Only_Constant(r8);
    Objects["r8"] = placed(r8);
    // int arr[3] = {1, -2, 3} in target byte order.
    const uint8_t arr_bytes[12] = {0, 0, 0, 1, 0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 3};
    TY *arr_type = Make_Array_Type(Be_Type_Tbl[BETYPE_I4], 3, 0, 1, 0);
    ST *arr = Find_Literal_Sym(arr_bytes, 12, arr_type);
    Gen_Read_Only_Constant(arr);
    Objects["arr"] = placed(arr);

    ST *hello = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>("hello"), 5, 0);
    Objects["hello"] = placed(hello);
    fflush(Temp_Asm_File);
    Temp_Before_Second_Hello = ftell(Temp_Asm_File);
    Same_Hello = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>("hello"), 5, 0) == hello;
    fflush(Temp_Asm_File);
    Temp_After_Second_Hello = ftell(Temp_Asm_File);

    ST *saved = variable(SC_SAVED, "saved");
    Alloc_Var_Storage(saved);
    Objects["saved"] = placed(saved);
    ST *local = variable(SC_LOCAL, "local");
    fflush(Temp_Asm_File);
    before = ftell(Temp_Asm_File);
    Alloc_Var_Storage(local);
    fflush(Temp_Asm_File);
    Local_Wrote = ftell(Temp_Asm_File) != before;
    Objects["local"] = placed(local);
}

// The C initialisers of the same values, each in a section of its own.
const char *const C_Twins =
    "__attribute__((section(\".vx_u4\"))) const unsigned int u4 = 0xFFFFFFFFu;\n"
    "__attribute__((section(\".vx_i4\"))) const int i4 = -1;\n"
    "__attribute__((section(\".vx_r8\"))) const double r8 = 1.0;\n"
    "__attribute__((section(\".vx_arr\"))) const int arr[3] = {1, -2, 3};\n"
    "__attribute__((section(\".vx_hello\"))) const char hello[5] = \"hello\";\n"
    "__attribute__((section(\".vx_saved\"))) int saved = 0;\n";

// The GNU section that holds each base symbol's data in the default dialect: the fixture writer
// names the section symbols as those sections, as a front end does.
const std::map<std::string, std::string> Gas_Section = {
    {".rodata", ".rodata"}, {".data", ".data"}, {".rodata1", ".rodata1"}, {".sdata", ".sdata"}, {".sdata2", ".sdata2"},
};

struct RunResult {
    int status = -2;
    std::string out, err, s_text;
};

// Builds one.B from the fixture and runs vxcgen on it with the extra arguments.
RunResult run_vxcgen(const vxtest::TempDir &dir, const std::vector<std::string> &extra) {
    RunResult r;
    irw::Output ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/core/e2e/one.ir"));
    EXPECT_TRUE(ir.ok) << ir.line << ": " << ir.message;
    vxtest::write_file(dir.file("one.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("one.B"), "-s", dir.file("one.s"), "-d",
                                      dir.file("one.D")};
    words.insert(words.end(), extra.begin(), extra.end());
    Objects.clear();
    Same_Hello = Twin_Shared = false;
    Local_Wrote = true;
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        GRA_Observer = place_in_unit;
        Argv argv(words);
        r.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        GRA_Observer = nullptr;
        r.out = out.text();
        r.err = err.text();
    }
    r.s_text = vxtest::read_file(dir.file("one.s"));
    return r;
}

// The .s through the GNU-as translation and powerpc-linux-gnu-as; the object's sections.
ppc_oracle::SECTIONS assemble(const vxtest::TempDir &dir) {
    ppc_oracle::SECTIONS sections;
    std::string compat = std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat";
    vxtest::RunResult t = vxtest::run({compat, dir.file("one.s")});
    EXPECT_EQ(t.status, 0) << t.err;
    std::string error;
    EXPECT_TRUE(ppc_oracle::Assemble(t.out, &sections, &error)) << error << "\n" << t.out;
    return sections;
}

ppc_oracle::SECTIONS gcc_twins() {
    ppc_oracle::SECTIONS sections;
    std::string error;
    EXPECT_TRUE(ppc_oracle::Compile_C(C_Twins, {"-O0"}, &sections, &error)) << error;
    return sections;
}

// Each named object's bytes at its offset in the assembled section equal gcc's bytes.
void expect_bytes_as_gcc(const ppc_oracle::SECTIONS &ours, const ppc_oracle::SECTIONS &gcc,
                         const std::vector<std::string> &names) {
    for (const std::string &name : names) {
        const Placed &p = Objects[name];
        auto gas = Gas_Section.find(p.base);
        ASSERT_NE(gas, Gas_Section.end()) << name << " based on " << p.base;
        auto section = ours.find(gas->second);
        ASSERT_NE(section, ours.end()) << name << ": no section " << gas->second;
        auto twin = gcc.find(".vx_" + name);
        ASSERT_NE(twin, gcc.end()) << name;
        ASSERT_EQ(int32_t(twin->second.size()), p.size) << name;
        ASSERT_LE(size_t(p.ofst) + twin->second.size(), section->second.size()) << name;
        std::vector<uint8_t> at(section->second.begin() + p.ofst, section->second.begin() + p.ofst + p.size);
        EXPECT_EQ(at, twin->second) << name << " at " << gas->second << "+" << p.ofst;
    }
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Where an object was placed: its base symbol, offset, placement and near bits.
struct Row {
    const char *name;
    const char *base;
    int32_t ofst, placement;
    uint32_t near;
};

template <size_t N>
void expect_placed(const Row (&rows)[N]) {
    for (const Row &w : rows) {
        const Placed &p = Objects[w.name];
        EXPECT_EQ(p.base, w.base) << w.name;
        EXPECT_EQ(p.ofst, w.ofst) << w.name;
        EXPECT_TRUE(p.labelled) << w.name;
        EXPECT_EQ(p.placement, w.placement) << w.name;
        EXPECT_EQ(p.near, w.near) << w.name;
    }
}

TEST(DataEndToEnd, DefaultPlacementMatchesGcc) {
    vxtest::TempDir dir;
    RunResult r = run_vxcgen(dir, {});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Objects.size(), 7u);
    const Row rows[] = {
        {"u4", ".rodata", 0, PLACE_ELSEWHERE, 0},   {"i4", ".rodata", 0, PLACE_ELSEWHERE, 0},
        {"r8", ".rodata", 8, PLACE_ELSEWHERE, 0},   {"arr", ".rodata", 16, PLACE_ELSEWHERE, 0},
        {"hello", ".rodata1", 0, PLACE_WRITTEN, 0}, {"saved", ".data", 0, 0, 0},
    };
    expect_placed(rows);
    EXPECT_TRUE(Twin_Shared) << "the I4 twin wrote its value again";
    EXPECT_TRUE(Same_Hello);
    EXPECT_EQ(Temp_Before_Second_Hello, Temp_After_Second_Hello) << "the string was written twice";
    EXPECT_EQ(Objects["local"].base, "Stack");
    EXPECT_EQ(Objects["local"].placement, PLACE_FRAME);
    EXPECT_FALSE(Local_Wrote);
    EXPECT_EQ(count(r.s_text, "0x68, 0x65, 0x6c, 0x6c, 0x6f"), 1u) << r.s_text;
    EXPECT_EQ(count(r.s_text, "0xffffffff"), 1u) << r.s_text;

    SCOPED_TRACE(r.s_text);
    ppc_oracle::SECTIONS ours = assemble(dir);
    expect_bytes_as_gcc(ours, gcc_twins(), {"u4", "i4", "r8", "arr", "hello", "saved"});
}

TEST(DataEndToEnd, NearDataWithGnum8) {
    vxtest::TempDir dir;
    RunResult r = run_vxcgen(dir, {"-Xgnum=8"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Row rows[] = {
        {"u4", ".sdata2", 0, PLACE_ELSEWHERE, STM_NEAR | STM_NEAR2},
        {"i4", ".sdata2", 0, PLACE_ELSEWHERE, STM_NEAR | STM_NEAR2},
        {"r8", ".sdata2", 8, PLACE_ELSEWHERE, STM_NEAR | STM_NEAR2},
        {"arr", ".rodata", 0, PLACE_ELSEWHERE, 0},
        {"hello", ".sdata", 0, PLACE_WRITTEN, STM_NEAR},
        {"saved", ".data", 0, 0, 0},
    };
    expect_placed(rows);
    SCOPED_TRACE(r.s_text);
    ppc_oracle::SECTIONS ours = assemble(dir);
    expect_bytes_as_gcc(ours, gcc_twins(), {"u4", "i4", "r8", "arr", "hello", "saved"});
}

}  // namespace
