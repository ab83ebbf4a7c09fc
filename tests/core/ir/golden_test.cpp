// The writer against hand-written golden files, and the reader on what they hold.
#include <gtest/gtest.h>

#include "core/ir/ir_header.h"
#include "core/ir/symtab.h"
#include "tests/core/ir/ir_test_util.h"
#include "tests/support/test_support.h"

namespace {

struct Golden {
    const char *name;
};
const Golden goldens[] = {{"empty"}, {"glob"}};

TEST(IrGolden, WriterMatchesHandWrittenBytes) {
    for (const Golden &g : goldens) {
        std::vector<uint8_t> want = irt::hex_file(irt::data_dir() + "/golden/" + g.name + ".hex");
        std::vector<uint8_t> got = irt::fixture_file(irt::data_dir() + "/fixtures/" + g.name + ".ir");
        ASSERT_FALSE(want.empty()) << g.name;
        size_t i = 0;
        while (i < want.size() && i < got.size() && want[i] == got[i]) i++;
        EXPECT_EQ(i, want.size()) << g.name << ": first difference at byte " << i;
        EXPECT_EQ(got.size(), want.size()) << g.name;
    }
}

TEST(IrGolden, ReaderReadsGoldenFiles) {
    for (const Golden &g : goldens) {
        irt::ReadResult r = irt::read_bytes(irt::hex_file(irt::data_dir() + "/golden/" + g.name + ".hex"));
        EXPECT_EQ(r.status, -1) << g.name << ": " << r.diag;
        EXPECT_EQ(r.units, 0) << g.name;
    }
    irt::reset();
}

}  // namespace

namespace {

// Writes glob.B from the golden hex into dir and returns its path.
std::string glob_file(const vxtest::TempDir &dir) {
    std::vector<uint8_t> b = irt::hex_file(irt::data_dir() + "/golden/glob.hex");
    std::string path = dir.file("glob.B");
    vxtest::write_file(path, std::string(b.begin(), b.end()));
    return path;
}

TEST(IrGolden, IrdumpPrintsTheSymbolAndTypeDumps) {
    vxtest::TempDir dir;
    vxtest::RunResult r = vxtest::run({irt::bin("irdump"), glob_file(dir)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(irt::mask_addresses(r.out), vxtest::read_file(irt::data_dir() + "/golden/glob.dump"));
}

TEST(IrGolden, VxcgenTracesEveryFieldOfTheHeadAndGlobalPart) {
    vxtest::TempDir dir;
    std::string b = glob_file(dir);
    vxtest::RunResult r = vxtest::run({irt::bin("vxcgen"), "-tt7,0x10", "-b", b, "-s", dir.file("glob.s")}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, vxtest::read_file(irt::data_dir() + "/golden/glob.trace"));
    // The global part's assembler strings come after the file header (which ends with the debug
    // unit's opening, the CIE) and before the debug unit's closing and the data, the empty one as
    // an empty line.
    std::string s = vxtest::read_file(dir.file("glob.s"));
    EXPECT_NE(s.find("\t.align\t0x4\n\t.pop_sect\n.ident\n\n\t.push_sect\t.debug_frame\n..dframe.e1:\n"), std::string::npos)
        << s;
    std::string end = "..dname.e1:\n\t.pop_sect\n\t.sect\t.data\n";
    ASSERT_GE(s.size(), end.size()) << s;
    EXPECT_EQ(s.substr(s.size() - end.size()), end);
}

TEST(IrGolden, WriterFieldNamesAreTheReadersTraceNames) {
    // Every field the writer lays out (up to the macro records) is one trace line of the reader,
    // under the same name and in the same order.
    irw::Output o = irw::build(vxtest::read_file(irt::data_dir() + "/fixtures/glob.ir"));
    ASSERT_TRUE(o.ok);
    std::string trace = vxtest::read_file(irt::data_dir() + "/golden/glob.trace");
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < trace.size()) {
        size_t nl = trace.find('\n', pos);
        std::string line = trace.substr(pos, nl - pos);
        pos = nl + 1;
        if (line.compare(0, 3, "IDX") == 0) continue;
        std::string name = line.substr(3, line.find(':', 3) - 3);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        names.push_back(name);
    }
    size_t i = 0;
    for (const irw::Field &f : o.fields) {
        if (f.name == "macro") break;
        ASSERT_LT(i, names.size());
        EXPECT_EQ(f.name, names[i]) << "field " << i;
        i++;
    }
    EXPECT_EQ(i, names.size());
}

}  // namespace
