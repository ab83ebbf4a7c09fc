// Block emission inside whole vxcgen runs: the exact text of small routines in each dialect,
// judged by hand and, where an assembler for the dialect exists, assembled by vxcasm and by GNU
// as to the same bytes; output that cannot be written; the refused ufr value; the xml format
// with -fakedata.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diag/diag.h"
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

// f(a) = h(a) + a: a calling unit that keeps a in a callee-saved register across the call.
const char *const Calls_H = R"(file "t.c"
sym f class=func sclass=defined type=I4
sym h class=func sclass=extern type=I4 more=0x400000
unit f stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  tn t
  tn r
  block B1 entry=f lines=1..2 return=r
    call t = h(a) line=1
    ins r = OP_IADD t a line=2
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

namespace {

// Assembles with vxcasm; the messages, empty when it succeeded; the sections into *sections.
std::string vxcasm_messages(const std::string &source, ppc_oracle::SECTIONS *sections = nullptr) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("in.s"), source);
    vxtest::RunResult r = vxtest::run({std::string(VX_BUILD_DIR) + "/bin/vxcasm", "-o", dir.file("in.o"), dir.file("in.s")});
    if (r.status != 0) return "status " + std::to_string(r.status) + ": " + r.out + r.err;
    std::string error;
    if (sections && !ppc_oracle::Read_Sections(dir.file("in.o"), sections, &error)) return error;
    return "";
}

// The .text bytes GNU as makes of the source, through gas-compat for the default dialect.
std::vector<uint8_t> gas_text_bytes(const std::string &source, bool compat) {
    std::string text = source;
    if (compat) {
        vxtest::TempDir dir;
        vxtest::write_file(dir.file("raw.s"), source);
        vxtest::RunResult t = vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("raw.s")});
        EXPECT_EQ(t.status, 0) << t.err;
        text = t.out;
    }
    ppc_oracle::SECTIONS sections;
    std::string error;
    EXPECT_TRUE(ppc_oracle::Assemble(text, &sections, &error)) << error << "\n" << text;
    return sections[".text"];
}

// The routine's part of the output: from the text section line to the trailer's data line.
std::string routine_text(const std::string &s, const std::string &from, const std::string &to) {
    size_t a = s.find(from);
    if (a == std::string::npos) return "<no " + from + " in>\n" + s;
    size_t b = to.empty() ? std::string::npos : s.find(to, a);
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

}  // namespace

// A small leaf routine of one block, written by hand from the rules: the section and alignment,
// the global symbol unless STATIC, the entry label, the body, the common-return label of the
// single-return mode (on by default) and the return; and a wince routine whose registers the
// millicode routines restore.
TEST(BlockEmissionRun, SmallRoutineExactText) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    struct Row {
        const char *what;
        const char *sclass;
        std::vector<std::string> flags;
        const char *from, *to;
        const char *want;
    };
    // One row per dialect.
    const Row rows[] = {
        {"default dialect", "defined", {}, "\t.sect\t.text\n", "\t.sect\t.data\n",
         "\t.sect\t.text\n\t.align\t4\n\t.globl\tadd1\nadd1:\n\tstwu\t1,-16(1)\n\tstw\t3,0x8(1)\n\tlwz\t3,0x8(1)\n"
         "\taddic\t3,3,0x1\nCLRET.add1:\n\taddi\t1,1,0x10\n\tbclr\t0x14,0x0\n"},
        {"default dialect, STATIC", "static", {}, "\t.sect\t.text\n", "\t.sect\t.data\n",
         "\t.sect\t.text\n\t.align\t4\nadd1:\n\tstwu\t1,-16(1)\n\tstw\t3,0x8(1)\n\tlwz\t3,0x8(1)\n"
         "\taddic\t3,3,0x1\nCLRET.add1:\n\taddi\t1,1,0x10\n\tbclr\t0x14,0x0\n"},
        {"eabi", "defined", {"-Xoform=eabi"}, "\t.sect\t.text\n", "\t.sect\t.data\n",
         "\t.sect\t.text\n\t.align\t4\n\t.globl\tadd1\nadd1:\n\tstwu\t1,-16(1)\n\tstw\t3,0x8(1)\n\tlwz\t3,0x8(1)\n"
         "\taddic\t3,3,0x1\nCLRET.add1:\n\taddi\t1,1,0x10\n\tbclr\t0x14,0x0\n"},
        {"aix, STATIC (POWER mnemonics)", "static", {"-Xoform=aix"}, "\t.csect\t.text[PR]\n", "\t.csect\tCLDATA",
         "\t.csect\t.text[PR]\n\t.align\t4\n\t.lglobl\tadd1\nadd1:\n\tstu\t1,-16(1)\n\tst\t3,0x8(1)\n\tl\t3,0x8(1)\n"
         "\tai\t3,3,0x1\nCLRET.add1:\n\taddi\t1,1,0x10\n\tbclr\t0x14,0x0\n"},
        {"winnt", "defined", {"-Xoform=winnt"}, "\t.pdata\n", "\t.data\n",
         "\t.pdata\n\t.align\t2\n\t.ualong\t..add1, add1.e, 0,0,add1.b\n\t.reldata\n\t.globl\tadd1\nadd1:\n"
         "\t.ualong\t..add1,.toc\n\t.section\t.text\n\t.align\t2\n..add1:\n\t.function\t..add1\n\tstwu\tsp,-16(sp)\n"
         "add1.b:\n\tstw\tr3,8(sp)\n\tlwz\tr3,8(sp)\n\taddic\tr3,r3,1\nCLRET.add1:\n\taddi\tsp,sp,16\n\tbclr\t20,0\n"
         "add1.e:\n"},
        {"wince millicode: the epilogue ends in the branch to the restore routine", "calls",
         {"-Xoform=wince", "-Xinllev=0"}, "\t.pdata\n", "\t.extern",
         "\t.pdata\n\t.word\tf,(((f.b-f)>>2) << 24) | (f.e-f) | 2\n\t.previous\n\t.globl\tf\nf:\n"
         "\tstw\tr31,-8(sp)\n\tmflr\tr31\n\tstw\tr31,-4(sp)\n\tstwu\tsp,-24(sp)\nf.b:\n\tstw\tr3,8(sp)\n"
         "\tlwz\tr31,8(sp)\n\tori\tr3,r31,0\n\tbl\th\n\taddc\tr3,r3,r31\nCLRET.f:\n\taddi\tsp,sp,24\n\tmtlr\tr31\n"
         "\tb\t__restgpr_30\nf.e:\n"},
    };
    for (const Row &r : rows) {
        GenRun g = gen(std::string(r.sclass) == "calls" ? Calls_H : add1(r.sclass), r.flags);
        ASSERT_EQ(g.status, 0) << r.what << ": " << g.err;
        EXPECT_EQ(g.err, "") << r.what;
        EXPECT_EQ(routine_text(g.s, r.from, r.to), r.want) << r.what << "\n" << g.s;
        // The default dialect and eabi are assembled by vxcasm and by GNU as to the same code.
        bool compat = r.flags.empty();
        if (!compat && r.flags[0] != "-Xoform=eabi") continue;
        ppc_oracle::SECTIONS ours;
        EXPECT_EQ(vxcasm_messages(g.s, &ours), "") << r.what;
        EXPECT_EQ(ours[".text"], gas_text_bytes(g.s, compat)) << r.what;
    }
}

// An interrupt routine: its wrapper comes first, then the routine, and vxcasm takes both.
TEST(BlockEmissionRun, InterruptRoutine) {
    std::string fixture = add1();
    fixture.replace(fixture.find("flags=0"), 7, "flags=0 qxv=0x10000000");
    GenRun g = gen(fixture, {});
    ASSERT_EQ(g.status, 0) << g.err;
    size_t wrapper = g.s.find("ENT.add1:\n"), routine = g.s.find("\nadd1:\n");
    ASSERT_NE(wrapper, std::string::npos) << g.s;
    ASSERT_NE(routine, std::string::npos) << g.s;
    EXPECT_LT(wrapper, routine);
    EXPECT_EQ(vxcasm_messages(g.s), "") << g.s;
}

// The xml description writes the code with its offsets; under -fakedata neither the code nor the
// common-return label.
TEST(BlockEmissionRun, XmlFakedata) {
    GenRun plain = gen(add1(), {"-Xoform=xml"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.s.find("\taddic\t3,3,0x1\t<!-- 12 -->\nCLRET.add1:\n"), std::string::npos) << plain.s;
    GenRun fake = gen(add1(), {"-Xoform=xml", "-fakedata"});
    ASSERT_EQ(fake.status, 0) << fake.err;
    EXPECT_EQ(fake.s, " <options/>\n</object>\n");
}

namespace {

// Two units with a loop of one block each: steps (s += x; x -= 3 while x u>= 3, block 2) and
// bits (c++; x &= x - 1 while x != 0, block 3: INIT's pinned label keeps it a block of its own
// between the entry and the loop).
const char *const Two_Loops = R"(file "t.c"
sym steps class=func sclass=defined type=I4
sym bits class=func sclass=defined type=I4
unit steps stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal x0 type=U4 parm=1
  lit k0 value=0
  lit k3 value=3
  tn s
  tn x
  block B1 entry=steps lines=1..1 goto=BODY
    ins s = OP_COPY k0 line=1
    ins x = OP_COPY x0 line=1
  block BODY lines=2..3 logif=BODY..EXIT cond=9 a=x b=k3
    ins s = OP_IADD s x line=2
    ins x = OP_ISUB x k3 line=3
  block EXIT lines=4..4 return=s
unit bits stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal x0 type=U4 parm=1
  lit k0 value=0
  lit k1 value=1
  tn c
  tn x
  tn t
  label INIT more=0x20000000
  block B1 entry=bits lines=1..1 goto=INIT
    ins c = OP_COPY k0 line=1
  block INIT lines=1..1 goto=BODY
    ins x = OP_COPY x0 line=1
  block BODY lines=2..3 logif=BODY..EXIT cond=2 a=x b=k0
    ins c = OP_IADD c k1 line=2
    ins t = OP_ISUB x k1 line=3
    ins x = OP_BAND x t line=3
  block EXIT lines=4..4 return=c
)";

}  // namespace

// Under -tc44 the loop of steps, written by hand: the branch to CLX.1, CLY.1, the exit when
// x u< 3 (the inverse of the loop's u>=), CLX.1, the body and its compare, the branch back to
// CLY.1 and CLZ.1 before the return value. The second unit's loop takes 2; each twist has its
// trace line; both assemblers take the text to the same code; a new run counts from 1 again.
TEST(BlockEmissionRun, LoopTwistingAcrossUnits) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    for (int run = 0; run < 2; run++) {
        GenRun g;
        std::string trace;
        {
            CaptureFd out(1);
            g = gen(Two_Loops, {"-tc44"});
            trace = out.text();
        }
        ASSERT_EQ(g.status, 0) << g.err;
        EXPECT_EQ(trace, "Loop twisting done in BB: 2\nLoop twisting done in BB: 3\n");
        EXPECT_EQ(routine_text(g.s, "steps:\n", "\t.sect"),
                  "steps:\n\tstwu\t1,-24(1)\n\tstw\t3,0x8(1)\n\taddi\t3,0,0x0\n\tstw\t3,0xc(1)\n\tlwz\t3,0x8(1)\n"
                  "\tstw\t3,0x10(1)\nL..2:\n\tb\tCLX.1\nCLY.1:\n\tbc\t0xc,0x0,CLZ.1\nCLX.1:\n\tlwz\t4,0xc(1)\n"
                  "\tlwz\t3,0x10(1)\n\taddc\t4,4,3\n\tstw\t4,0xc(1)\n\tsubic\t3,3,0x3\n\tstw\t3,0x10(1)\n"
                  "\tcmpli\t0,0x0,3,0x3\n\tb\tCLY.1\nCLZ.1:\n\tlwz\t3,0xc(1)\nCLRET.steps:\n\taddi\t1,1,0x18\n"
                  "\tbclr\t0x14,0x0\n");
        std::string bits = routine_text(g.s, "bits:\n", "\t.sect");
        EXPECT_NE(bits.find("L..6:\n\tb\tCLX.2\nCLY.2:\n\tbc\t0xc,0x2,CLZ.2\nCLX.2:\n"), std::string::npos) << bits;
        EXPECT_NE(bits.find("\tcmpi\t0,0x0,3,0x0\n\tb\tCLY.2\nCLZ.2:\n"), std::string::npos) << bits;
        ppc_oracle::SECTIONS ours;
        EXPECT_EQ(vxcasm_messages(g.s, &ours), "");
        EXPECT_EQ(ours[".text"], gas_text_bytes(g.s, true));
    }
}
