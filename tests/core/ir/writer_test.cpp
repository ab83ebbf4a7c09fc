// The fixture writer itself: its command-line tool, its damage directives, its constant images,
// and its own table of operator codes against the code generator's name table.
#include <gtest/gtest.h>

#include <cstring>

#include "core/md/opcodes.h"
#include "tests/core/ir/ir_test_util.h"
#include "tests/support/test_support.h"

namespace {

// Runs small fixture texts through the writer and compares the result with exact expectations. One
// test starts the mkir command in a temporary directory to check its exit status, messages and
// output size; two others call irw::build in process and read the bytes or recorded fields of the
// returned Output. The last builds nothing and compares two operator tables slot by slot. Offsets
// and sizes are plain numbers, so a change of the record layout must be followed here.
TEST(IrWriter, MkirReportsTheFixtureLine) {
    vxtest::TempDir dir;
    struct Row {
        const char *text;
        const char *message;
    };
    const Row rows[] = {
        {"pid 1\nbogus 3\n", "bad.ir:2: unknown directive 'bogus'"},
        {"\n\nsym v class=var symtype=NOPE\n", "bad.ir:3: unknown type 'NOPE'"},
        {"set no_such_field 1\n", "bad.ir:1: no field 'no_such_field' #1"},
        {"version \"open\n", "bad.ir:1: unterminated string"},
        {"sym a\nsym a\n", "bad.ir:2: symbol 'a' named twice"},
        {"type I4 kind=scalar\n", "bad.ir:1: type 'I4' named twice"},
    };
    for (const Row &r : rows) {
        vxtest::write_file(dir.file("bad.ir"), r.text);
        // The command runs inside the directory with a relative name, so messages start with
        // bad.ir and not with a temporary path.
        vxtest::RunResult res = vxtest::run({irt::bin("mkir"), "bad.ir", "-o", "out.B"}, dir.path);
        EXPECT_EQ(res.status, 1) << r.text;
        EXPECT_EQ(res.err, std::string(r.message) + "\n");
    }
    vxtest::write_file(dir.file("good.ir"), "pid 2\n");
    vxtest::RunResult ok = vxtest::run({irt::bin("mkir"), "good.ir", "-o", "out.B"}, dir.path);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(vxtest::read_file(dir.file("out.B")).size(), 889u);
}

TEST(IrWriter, DamageDirectives) {
    irw::Output base = irw::build("");
    ASSERT_TRUE(base.ok);
    // A raw word before the global part moves it; the back-patched offset follows.
    irw::Output moved = irw::build("before N_Global_Syms word 7\n");
    ASSERT_TRUE(moved.ok);
    EXPECT_EQ(moved.bytes.size(), base.bytes.size() + 4);
    // One word adds 4 bytes, so 74 becomes 78, which still fits the single byte compared.
    EXPECT_EQ(moved.bytes[45], 74 + 4);  // glob_stab_location at offset 45
    // drop removes a field; cut shortens the file; set on glob_stab_location is kept as set.
    irw::Output dropped = irw::build("drop File_Has_Asm_Stmts\n");
    EXPECT_EQ(dropped.bytes.size(), base.bytes.size() - 4);
    irw::Output cut = irw::build("cut 10\n");
    EXPECT_EQ(cut.bytes.size(), 10u);
    irw::Output set = irw::build("set glob_stab_location 9\n");
    EXPECT_EQ(set.bytes[45], 9);
    // The second occurrence of a name.
    irw::Output second = irw::build("set changed_control#2 0x55\n");
    EXPECT_EQ(second.bytes[16], 0x55);
    EXPECT_EQ(second.bytes[12], 0);
}

TEST(IrWriter, ConstantImagesAndBuckets) {
    irw::Output o = irw::build("const a type=I4 value=-2\nconst b type=R8 value=1.5\nconst c type=I8 value=0x100000002\n");
    ASSERT_TRUE(o.ok) << o.message;
    std::vector<std::vector<uint8_t>> images;
    for (const irw::Field &f : o.fields)
        if (f.name == "ST_name" && f.kind == 'n') images.push_back(f.bytes);
    // Images are indexed in the order of the const lines, so a wrong count must stop the test
    // here.
    ASSERT_EQ(images.size(), 3u);
    uint32_t w[6];
    memcpy(w, images[0].data(), 24);
    EXPECT_EQ(w[0], 3u);  // I4
    EXPECT_EQ(w[2], 0xFFFFFFFEu);
    memcpy(w, images[1].data(), 24);
    double d = 1.5;
    uint64_t bits;
    memcpy(&bits, &d, 8);
    EXPECT_EQ(w[0], 10u);  // R8
    // 1.5 is 0x3FF8000000000000: the low word is 0 and the high word 0x3FF80000.
    EXPECT_EQ(w[2], uint32_t(bits));
    EXPECT_EQ(w[3], uint32_t(bits >> 32));
    memcpy(w, images[2].data(), 24);
    EXPECT_EQ(w[2], 2u);
    EXPECT_EQ(w[3], 1u);
    EXPECT_EQ(irw::literal_bucket({}), 1);
    EXPECT_EQ(irw::literal_bucket({255, 255, 255, 255, 3}), 11);
}

TEST(IrWriter, OperatorTableAgreesWithTheCodeGenerator) {
    std::vector<const char *> mine(OP_NAME_SLOTS, nullptr);
    for (int i = 0; i < irw::op_name_count; i++) {
        const irw::OpName &o = irw::op_names[i];
        // These two checks are fatal because the code is used as an index just below.
        ASSERT_GE(o.code, 0);
        ASSERT_LT(o.code, OP_NAME_SLOTS);
        EXPECT_EQ(mine[size_t(o.code)], nullptr) << "code " << o.code << " twice in the writer's table";
        mine[size_t(o.code)] = o.name;
    }
    int differences = 0;
    for (int c = 0; c < OP_NAME_SLOTS; c++) {
        const char *theirs = Op_Name_Table[c];
        const char *ours = mine[size_t(c)];
        // A slot empty in both tables agrees; strcmp is reached only when both names exist.
        bool same = (!theirs && !ours) || (theirs && ours && strcmp(theirs, ours) == 0);
        if (!same) {
            differences++;
            // A non-fatal failure, so one run lists every differing code.
            ADD_FAILURE() << "code " << c << ": writer " << (ours ? ours : "(none)") << ", code generator "
                          << (theirs ? theirs : "(none)");
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
