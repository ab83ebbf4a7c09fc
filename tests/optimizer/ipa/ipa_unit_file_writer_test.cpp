// The unit-file writer against hand-written golden files, what it takes from the IR file, and how
// it refuses bad fixtures.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/test_support.h"

namespace {

std::string unit_writer_dir() { return std::string(VX_SOURCE_DIR) + "/tests/support/ipawrite"; }
std::string unit_writer_bin() { return vxtest::build_dir() + "/tests/support/ipawrite/mkipa"; }

uint32_t unit_writer_word(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
}

irw::Output unit_writer_ir(const std::string &text) {
    irw::Output ir = irw::build(text);
    EXPECT_TRUE(ir.ok) << ir.line << ": " << ir.message;
    return ir;
}

TEST(UnitFileWriter, OutputEqualsHandWrittenBytes) {
    struct Row {
        const char *name;
        bool minimal;  // the minimal form of NAME.ir, else NAME.ipa alone
    };
    const Row rows[] = {{"two", false}, {"empty", false}, {"calls", true}};
    for (const Row &r : rows) {
        std::string base = unit_writer_dir() + "/golden/" + r.name;
        ipw::Output o = r.minimal ? ipw::build_minimal(unit_writer_ir(vxtest::read_file(base + ".ir")))
                                  : ipw::build(vxtest::read_file(base + ".ipa"));
        ASSERT_TRUE(o.ok) << r.name << ":" << o.line << ": " << o.message;
        std::vector<uint8_t> want = vxtest::read_hex_file(base + ".hex");
        ASSERT_FALSE(want.empty()) << r.name;
        size_t i = 0;
        while (i < want.size() && i < o.bytes.size() && want[i] == o.bytes[i]) i++;
        EXPECT_EQ(i, want.size()) << r.name << ": first difference at byte " << i;
        EXPECT_EQ(o.bytes.size(), want.size()) << r.name;
    }
}

// Two units of which the second is a STATIC routine that calls the first and through a pointer;
// its header's identity and language words differ from the defaults.
const char *const unit_writer_two_units = R"(
pid 0x31
time 0x2000
lang 1
sym f class=func sclass=defined type=I4
sym s class=func sclass=static type=I4 flags=0x80
unit f
  lit zero value=0
  tn r
  block B1 entry=f lines=1..1 return=r
    ins r = OP_COPY zero line=1
unit s
  tn p
  tn q
  block B1 entry=s lines=2..2 flags=0x20 return=q
    call q = f() line=2
    call *p() line=2
)";

TEST(UnitFileWriter, IrFixtureGivesIdentityLanguageAndLocations) {
    irw::Output ir = unit_writer_ir(unit_writer_two_units);
    // Read back from the IR file itself: the header's pid and time words follow the 32-byte
    // head; the first unit follows the header, and its first word names the second unit.
    uint32_t pid = unit_writer_word(ir.bytes, 32), time = unit_writer_word(ir.bytes, 36);
    ASSERT_EQ(pid, 0x31u);
    ASSERT_EQ(time, 0x2000u);
    uint32_t first = 74, second = unit_writer_word(ir.bytes, first);
    ASSERT_GT(second, first);
    std::ostringstream explicit_text;
    explicit_text << "ident " << time << " " << pid << "\nlanguage 1\n"
                  << "proc s static loc=" << second << "\ncall extern f\ncall formal\n"
                  << "proc f loc=" << first << "\n";
    ipw::Output want = ipw::build(explicit_text.str());
    ASSERT_TRUE(want.ok) << want.message;

    struct Row {
        const char *what;
        ipw::Output got;
    };
    const Row rows[] = {
        {"filled by --ir", ipw::build("proc s static\ncall extern f\ncall formal\nproc f\n", &ir)},
        {"minimal in the order given", ipw::build_minimal(ir, {"s", "f"})},
    };
    for (const Row &r : rows) {
        ASSERT_TRUE(r.got.ok) << r.what << ": " << r.got.message;
        EXPECT_EQ(r.got.bytes, want.bytes) << r.what;
    }
    // Lines of the fixture win over the IR file, so that mismatched files can be written.
    ipw::Output own = ipw::build("ident 5 6\nlanguage 3\nproc f loc=9\n", &ir);
    ASSERT_TRUE(own.ok) << own.message;
    EXPECT_EQ(unit_writer_word(own.bytes, 4), 5u);
    EXPECT_EQ(unit_writer_word(own.bytes, 8), 6u);
    EXPECT_EQ(unit_writer_word(own.bytes, 12), 3u);
}

// The per-unit application walks a unit's calls in the order of the TNs their OP_INITCALLs
// define, which is not the order of the instructions when a TN declared early starts a later
// call: the minimal file must list the calls so.
TEST(UnitFileWriter, MinimalCallsFollowTnOrder) {
    irw::Output ir = unit_writer_ir(R"(
sym f class=func sclass=defined type=I4
sym a class=func sclass=extern type=I4
sym b class=func sclass=static type=I4
unit f
  tn early
  lit name_b str="b"
  tn r
  block B1 entry=f lines=1..1 flags=0x20 return=r
    call a() line=1
    ins early = OP_INITCALL line=1
    ins r = OP_CALL name_b line=1
)");
    ipw::Output got = ipw::build_minimal(ir);
    ipw::Output want = ipw::build("proc f loc=74\ncall static b\ncall extern a\n");
    ASSERT_TRUE(got.ok) << got.message;
    ASSERT_TRUE(want.ok) << want.message;
    EXPECT_EQ(got.bytes, want.bytes);
}

TEST(UnitFileWriter, BadFixturesNameTheirLine) {
    irw::Output ir = unit_writer_ir(unit_writer_two_units);
    struct Row {
        const char *fixture;
        bool with_ir;
        int line;
        const char *message;
    };
    const Row rows[] = {
        {"magic 1\nfrob 2\n", false, 2, "unknown directive 'frob'"},
        {"iu g extern\n", false, 1, "'iu' outside a procedure"},
        {"proc f\nactual 0\n", false, 2, "'actual' before any call"},
        {"proc f\niu g extern\ncall extern h\nactual gg\n", false, 4, "has no IU 'gg'"},
        {"proc f\nformal x\n", false, 2, "has no IU 'x'"},
        {"proc f\niu g weird\n", false, 2, "unknown storage class 'weird'"},
        {"proc f\niu g -1\n", false, 2, "storage class -1 does not fit"},
        {"proc f\ncall extern\n", false, 2, "callee's name is missing"},
        {"proc f\nsep other -\n", false, 2, "sep calls|named|formals"},
        {"proc f loc=0x100000000\n", false, 1, "is not a word"},
        {"proc f\nset c#2 1\n", false, 2, "no field 'c' #2"},
        {"proc f\nset c x\n", false, 2, "a word needs a number"},
        {"description \"unterminated\n", false, 1, "unterminated string"},
        // What the IR file decides.
        {"proc g\n", true, 1, "proc g names no unit of the IR fixture"},
        {"proc f\nproc s static\ncall extern f\n", true, 2, "proc s has 1 calls, its unit 2"},
        {"proc f\ncall extern g\n", true, 1, "proc f has 1 calls, its unit 0"},
        {"proc f c=1\n", true, 1, "proc f has 1 calls, its unit 0"},
    };
    for (const Row &r : rows) {
        ipw::Output o = ipw::build(r.fixture, r.with_ir ? &ir : nullptr);
        EXPECT_FALSE(o.ok) << r.fixture;
        EXPECT_EQ(o.line, r.line) << r.fixture << o.message;
        EXPECT_NE(o.message.find(r.message), std::string::npos) << r.fixture << ": " << o.message;
    }
    // The escapes: a location given, and a call count left unchecked, let such files be written.
    EXPECT_TRUE(ipw::build("proc g loc=4\nproc f c=1 unchecked\n", &ir).ok);
    ipw::Output bad_order = ipw::build_minimal(ir, {"f", "t"});
    EXPECT_FALSE(bad_order.ok);
    EXPECT_NE(bad_order.message.find("no unit 't'"), std::string::npos) << bad_order.message;
}

TEST(UnitFileWriter, DamageAndRawValuesAreWrittenAsGiven) {
    struct Row {
        const char *fixture;
        std::vector<uint8_t> want;  // the bytes after the 16-byte head
    };
    const std::vector<uint8_t> mark = {'M', ':', 'A', ':', 'R', ':', 'K', ':', 'E', ':', 'R', ':', '1', ' '};
    auto after_mark = [&](std::vector<uint8_t> rest) {
        std::vector<uint8_t> b = mark;
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    const Row rows[] = {
        // Description lines join; a repeated string.
        {"description \"ab\"*2\ndescription \"c\\n\"\n", {'a', 'b', 'a', 'b', 'c', '\n'}},
        // A negative index other than -1 keeps its offset and length; -1 drops them.
        {"proc f n=0 c=1 e=0 tns=0 ins=0 flags=0x15\ncall 0 -\nactual -5 off=2 len=3\nactual -1\n",
         after_mark({'f', ' ', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0x15, 0, 0, 0, '-', ' ', '-', ' ', 0, 0, 0, 0, '-', ' ', 0, 0, 0, 0, 2, 0, 0, 0,
                     0xfb, 0xff, 0xff, 0xff, 2, 0, 0, 0, 3, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, '-', ' ',
                     '-', ' ', 0, 0, 0, 0})},
        // A spoilt marker and a cut.
        {"proc f\nset marker X\ncut 19\n", {'X', ' ', 'f'}},
    };
    for (const Row &r : rows) {
        ipw::Output o = ipw::build(r.fixture);
        ASSERT_TRUE(o.ok) << r.fixture << ":" << o.line << ": " << o.message;
        ASSERT_GE(o.bytes.size(), 16u) << r.fixture;
        EXPECT_EQ(std::vector<uint8_t>(o.bytes.begin() + 16, o.bytes.end()), r.want) << r.fixture;
    }
}

TEST(UnitFileWriter, ProgramWritesFilesAndReportsFixtureLines) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("two.ir"), unit_writer_two_units);
    vxtest::write_file(dir.file("bad.ipa"), "proc f\n\nproc s static\n");
    vxtest::write_file(dir.file("bad.ir"), "unit f\n  frob\n");
    struct Row {
        std::vector<std::string> args;
        int status;
        const char *err;  // the start of standard error, "" for none
    };
    const Row rows[] = {
        {{"--minimal", dir.file("two.ir"), "-o", dir.file("m.I"), "--order", "s,f"}, 0, ""},
        {{dir.file("bad.ipa"), "-o", dir.file("b.I"), "--ir", dir.file("two.ir")}, 1, ":3: proc s has 0 calls, its unit 2"},
        {{"--minimal", dir.file("bad.ir"), "-o", dir.file("c.I")}, 1, ":2: "},
        {{dir.file("missing.ipa"), "-o", dir.file("d.I")}, 1, "missing.ipa: cannot open"},
        {{dir.file("bad.ipa")}, 1, "usage: mkipa"},
    };
    for (const Row &r : rows) {
        std::vector<std::string> argv = {unit_writer_bin()};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        vxtest::RunResult res = vxtest::run(argv);
        EXPECT_EQ(res.status, r.status) << r.args[0] << ": " << res.err;
        if (*r.err) EXPECT_NE(res.err.find(r.err), std::string::npos) << res.err;
        else EXPECT_EQ(res.err, "");
    }
    std::vector<uint8_t> want = ipw::build_minimal(unit_writer_ir(unit_writer_two_units), {"s", "f"}).bytes;
    std::string got = vxtest::read_file(dir.file("m.I"));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want);
    EXPECT_FALSE(vxtest::file_exists(dir.file("b.I")));
}

}  // namespace
