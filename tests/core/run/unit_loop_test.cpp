// The unit loop run in-process on fixture files: the cap of control reg that each unit sees at
// global register allocation, the register-usage start-up for files with several units, and
// which units reach that phase.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"
#include "debuginfo/hooks.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int32_t> seen_reg;

void record_unit() {
    seen_reg.push_back(Ctrl_Int(CTRL_reg));
}

// The IR file of a fixture of tests/core/e2e and, beside it, the minimal unit file that the
// controls asking for interprocedural analysis read.
std::string make_ir(const vxtest::TempDir &d, const std::string &fixture) {
    std::string out = d.file(fixture + ".B"), ir = std::string(VX_SOURCE_DIR) + "/tests/core/e2e/" + fixture + ".ir";
    vxtest::RunResult r = vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir", ir, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    r = vxtest::run({vxtest::build_dir() + "/tests/support/ipawrite/mkipa", "--minimal", ir, "-o", d.file(fixture + ".I")});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

TEST(UnitLoop, RegIsCappedByTheNumberOfUnits) {
    struct Row {
        const char *fixture;
        std::vector<std::string> args;
        std::vector<int32_t> reg_at_gra;  // one per compiled unit
        int32_t ira_units;                // 0: the register-usage records were not started
    };
    // One row per line: a one-unit file runs with reg 1 when reg was above 1 at start-up;
    // with two units reg keeps its value and the records are started for two units.
    const Row rows[] = {
        {"one", {"-Xreg=3"}, {1}, 0},
        {"one", {"-Xreg=1"}, {1}, 0},
        {"one", {"-Xreg=0"}, {0}, 0},
        {"two", {"-Xreg=3", "-tc54"}, {3, 3}, 2},
        {"two", {"-Xreg=3"}, {3}, 2},
    };
    for (const Row &r : rows) {
        vxtest::TempDir d;
        std::string b = make_ir(d, r.fixture);
        InProcess ip;
        seen_reg.clear();
        GRA_Observer = record_unit;
        std::vector<std::string> words{"vxcgen", b};
        words.insert(words.end(), r.args.begin(), r.args.end());
        Argv argv(words);
        CaptureFd out(1);
        int status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        GRA_Observer = nullptr;
        EXPECT_EQ(status, 0) << r.fixture;
        EXPECT_EQ(seen_reg, r.reg_at_gra) << r.fixture << " " << r.args[0];
        EXPECT_EQ(IRA_Unit_Count, r.ira_units) << r.fixture;
    }
}

// Builds an IR file from fixture text.
std::string make_ir_text(const vxtest::TempDir &d, const std::string &text) {
    vxtest::write_file(d.file("t.ir"), text);
    std::string out = d.file("t.B");
    vxtest::RunResult r = vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir", d.file("t.ir"), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

int run_vxcgen(std::vector<std::string> words) {
    words.insert(words.begin(), "vxcgen");
    Argv argv(words);
    CaptureFd out(1);
    return exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
}

ST *global_named(const char *name) {
    for (int32_t i = -1; i >= -N_Global_Syms; i--)
        if (ST *s = ST_From_Index(i); s->ST_name && strcmp(s->ST_name, name) == 0) return s;
    return nullptr;
}

std::vector<std::string> no_code_calls;
void record_no_code(ST *routine) { no_code_calls.push_back(routine->ST_name); }
// Runs at the compiled unit f, before the static unit s is read: a debug writer with the hook.
void install_no_code_hook() { Dbg_Hooks.routine_no_code = record_no_code; }

// A skipped unit whose routine asks for a routine-without-code entry gets it only from a debug
// writer that has the hook; the empty set has none and nothing is called.
TEST(UnitLoop, SkippedUnitCallsTheNoCodeHookWhenPresent) {
    struct Row {
        const char *qxv;          // ST_qxvflags of the static routine s
        bool hook;                // a debug writer with the hook is in place when s is skipped
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"0x4000000", true, {"s"}},
        {"0", true, {}},
        {"0x4000000", false, {}},
    };
    for (const Row &r : rows) {
        vxtest::TempDir d;
        std::string b = make_ir_text(d, std::string("sym f class=func sclass=defined type=I4\n"
                                                    "sym s class=func sclass=static type=I4 qxv=") +
                                            r.qxv +
                                            "\nunit f\n  lit z value=0\n  tn r size=4\n  block B1 entry=f lines=1..1 return=r\n"
                                            "    ins r = OP_COPY z line=1\n"
                                            "unit s\n  lit z value=0\n  tn q size=4\n  block B1 entry=s lines=2..2 return=q\n"
                                            "    ins q = OP_COPY z line=2\n");
        InProcess ip;
        no_code_calls.clear();
        GRA_Observer = r.hook ? install_no_code_hook : nullptr;
        EXPECT_EQ(run_vxcgen({b}), 0);
        GRA_Observer = nullptr;
        EXPECT_EQ(no_code_calls, r.calls) << r.qxv << " " << r.hook;
    }
}

// Under language code 6 a skipped static routine becomes external; other languages keep it static.
TEST(UnitLoop, SkippedStaticRoutineOfLanguageSixBecomesExtern) {
    const struct {
        int lang;
        int32_t sclass;
    } rows[] = {{6, SC_EXTERN}, {3, SC_STATIC}};
    for (const auto &r : rows) {
        vxtest::TempDir d;
        std::string b = make_ir_text(d, "lang " + std::to_string(r.lang) +
                                            "\nsym s class=func sclass=static type=I4\n"
                                            "unit s\n  lit z value=0\n  tn q size=4\n  block B1 entry=s lines=2..2 return=q\n"
                                            "    ins q = OP_COPY z line=2\n");
        InProcess ip;
        EXPECT_EQ(run_vxcgen({b}), 0);
        ST *s = global_named("s");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ST_Sclass(s), r.sclass) << r.lang;
    }
}

// A static routine that nothing calls is left out with its switch table; the table's symbol is a
// static variable of the file all the same (debug output gives it a location): it is defined
// once, empty.
TEST(UnitLoop, SkippedUnitStillDefinesItsJumpTableSymbol) {
    vxtest::TempDir d;
    std::string b = make_ir_text(d, "sym f class=func sclass=defined type=I4\n"
                                    "sym s class=func sclass=static type=I4\n"
                                    "sym tab class=var sclass=static type=I4 name=\"L..SW.9\"\n"
                                    "unit f\n  lit z value=0\n  tn r size=4\n  block B1 entry=f lines=1..1 return=r\n"
                                    "    ins r = OP_COPY z line=1\n"
                                    "unit s\n  lit z value=0\n  lit tl str=\"L..SW.9\"\n  tn ta\n"
                                    "  tn a flags=0x8 xtn=2 match=a\n"
                                    "  block B1 entry=s lines=2..2 vargoto=a list=tab targets=C0,C1\n"
                                    "    ins ta = OP_ILDLIT tl line=2\n    ins a = OP_LOAD ta z unique line=2\n"
                                    "  block C0 lines=3..3 return=z\n  block C1 lines=4..4 return=z\n");
    InProcess ip;
    std::string s = d.file("o.s");
    EXPECT_EQ(run_vxcgen({b, "-s", s}), 0);
    std::string text = vxtest::read_file(s);
    EXPECT_EQ(text.find("\ns:"), std::string::npos) << "the static routine was compiled";
    size_t at = text.find("\nL..SW.9:");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("\nL..SW.9:", at + 1), std::string::npos) << "defined twice";
}

// From start-up on, reports name the source file and line that an IR line maps to.
TEST(UnitLoop, ReportsMapIrLinesThroughTheSourceChunks) {
    vxtest::TempDir d;
    std::string b = make_ir_text(d, "file \"a.c\"\nflags chunks\n"
                                    "chunk first=1 last=10 line=1 file=\"a.c\"\n"
                                    "chunk first=11 last=20 line=1 file=\"b.h\"\n");
    InProcess ip;
    EXPECT_EQ(run_vxcgen({b}), 0);
    CaptureFd err(2);
    Line_Error(12, "late");
    EXPECT_EQ(err.text(), "(E); \"b.h\", line 2; late\n");
}

}  // namespace
