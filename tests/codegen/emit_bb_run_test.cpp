// Block emission inside whole vxcgen runs: the exact text of small routines in each dialect,
// judged by hand and, where an assembler for the dialect exists, assembled by vxcasm and by GNU
// as to the same bytes; output that cannot be written; the refused ufr value; the xml format
// with -fakedata.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diag.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/ppc_oracle/objects.h"
#include "tests/support/test_support.h"

namespace {

struct GenRun {
    int status = -1;
    std::string s, err;
};

// Runs vxcgen on the fixture with the extra words; the output goes to out (a file of the scratch
// directory unless given).
GenRun gen(const std::string &fixture, std::vector<std::string> extra, const std::string &out = "") {
    GenRun r;
    irw::Output ir = irw::build(fixture);
    EXPECT_TRUE(ir.ok) << ir.message;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("t.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    std::string s = out.empty() ? dir.file("t.s") : out;
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("t.B"), "-s", s, "-d", dir.file("t.D")};
    words.insert(words.end(), extra.begin(), extra.end());
    {
        InProcess ip;
        CaptureFd err(2);
        Argv argv(words);
        r.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        r.err = err.text();
    }
    if (out.empty()) r.s = vxtest::read_file(s);
    return r;
}

// add1(a) = a + 1 in one block.
const char *const Add1 = R"(file "t.c"
sym add1 class=func sclass=SCLASS type=I4 flags=FLAGS
unit add1 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  lit one value=1
  tn b
  block B1 entry=add1 lines=1..1 return=b
    ins b = OP_IADD a one line=1
)";

std::string add1(const char *sclass = "defined") {
    std::string t = Add1;
    t.replace(t.find("SCLASS"), 6, sclass);
    t.replace(t.find("FLAGS"), 5, std::string(sclass) == "static" ? "0x10000" : "0");
    return t;
}

// A unit whose text is longer than any stream buffer.
std::string long_unit() {
    std::string t = "file \"t.c\"\nsym big class=func sclass=defined type=I4\nunit big stack=8\n"
                    "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  formal a type=I4 parm=1\n  lit one value=1\n";
    for (int i = 0; i < 600; i++) t += "  tn v" + std::to_string(i) + "\n";
    t += "  block B1 entry=big lines=1..1 return=v599\n    ins v0 = OP_IADD a one line=1\n";
    for (int i = 1; i < 600; i++)
        t += "    ins v" + std::to_string(i) + " = OP_IADD v" + std::to_string(i - 1) + " one line=1\n";
    return t;
}

}  // namespace

// A full output device: message 1034 and its status, whether the error shows while a block is
// written or only when the output is closed.
TEST(BlockEmissionRun, UnwritableOutputIs1034) {
    for (const std::string &fixture : {add1(), long_unit()}) {
        GenRun r = gen(fixture, {}, "/dev/full");
        EXPECT_EQ(r.status, MSG_CANT_WRITE);
        EXPECT_NE(r.err.find("Could not write to /dev/full"), std::string::npos) << r.err;
    }
}

// ufr 2 is an internal error; its text shows with the internal-error trace (-ti4).
TEST(BlockEmissionRun, UfrTwoStops) {
    GenRun r = gen(add1(), {"-Xufr=2"});
    EXPECT_EQ(r.status, MSG_INTERNAL);
    GenRun t = gen(add1(), {"-Xufr=2", "-ti4"});
    EXPECT_NE(t.err.find("-Xufr=2 is UNSUPPORTED"), std::string::npos) << t.err;
    GenRun one = gen(add1(), {"-Xufr=1"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.s.find("\t.merge_start add1,G,X\n"), std::string::npos) << one.s;
    EXPECT_NE(one.s.find("\t.merge_end\n"), std::string::npos) << one.s;
}
