// A run of vxcgen that stops (a fatal message, an internal error, an assertion, a fatal text or a
// signal) prints its report and then removes the assembly output and the second output that it
// opened, when they are regular files; a run that ends normally keeps them, and a run that stops
// before it opened them leaves files of those names alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/diag/diag.h"
#include "core/ir/ir_unit.h"
#include "core/run/run.h"
#include "core/run/unit_loop.h"
#include "core/support/signals.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

// Unit f compiles; unit g is the second unit, with two blocks kept apart. The remainder
// placeholder is replaced per test: OP_IADD compiles, OP_IMOD has no expansion and stops with an
// internal error in the middle of g's code generation.
const char *const two_units = R"(file "two.c"
sym f class=func sclass=defined type=I4
sym g class=func sclass=defined type=I4
unit f stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  lit k1 value=1
  tn r
  block B1 entry=f lines=1..1 return=r
    ins r = OP_IADD a k1 line=1
unit g stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  lit k1 value=1
  tn r
  label B2 more=0x20000000
  block B1 entry=g lines=2..2 goto=B2
    ins r = OPCODE a k1 line=2
  block B2 lines=3..3 return=r
)";

std::string make_two_units(const vxtest::TempDir &d, const std::string &opcode) {
    std::string text = two_units;
    text.replace(text.find("OPCODE"), 6, opcode);
    vxtest::write_file(d.file("two.ir"), text);
    vxtest::RunResult r =
        vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir", d.file("two.ir"), "-o", d.file("two.B")});
    EXPECT_EQ(r.status, 0) << r.err;
    return d.file("two.B");
}

TEST(StopOutputs, TheVxcgenProgram) {
    struct Row {
        const char *what;
        const char *opcode;
        std::vector<std::string> args;  // after the IR file; "DIR" is the scratch directory
        int status;
        const char *err;  // the start of standard error
        bool kept;        // both outputs still there afterwards
    };
    // One row per line.
    const Row rows[] = {
        {"a normal run", "OP_IADD", {}, 0, "", true},
        {"internal error in the second unit", "OP_IMOD", {}, MSG_INTERNAL & 0xFF, "(F); \"two.c\"; expand.", false},
        {"the same as an assertion (-ti4)", "OP_IMOD", {"-ti4"}, MSG_ASSERTION & 0xFF, "Assertion failed in (g. CG_expand phase) expand.cpp:", false},
        {"second output cannot be opened", "OP_IADD", {"-d", "DIR/none/two.D"}, MSG_CANT_OPEN_TEMP & 0xFF,
         "Can't open temporary file (", false},
    };
    for (const Row &r : rows) {
        vxtest::TempDir d;
        std::string b = make_two_units(d, r.opcode);
        std::vector<std::string> argv{vxtest::bin_path("vxcgen"), b, "-s", d.file("two.s")};
        for (std::string a : r.args) {
            if (a.compare(0, 3, "DIR") == 0) a = d.path + a.substr(3);
            argv.push_back(a);
        }
        vxtest::RunResult res = vxtest::run(argv);
        EXPECT_EQ(res.status, r.status) << r.what << "\n" << res.err;
        EXPECT_EQ(res.err.compare(0, strlen(r.err), r.err), 0) << r.what << "\n" << res.err;
        EXPECT_EQ(vxtest::file_exists(d.file("two.s")), r.kept) << r.what;
        EXPECT_EQ(vxtest::file_exists(d.file("two.D")), r.kept) << r.what;
    }
}

// Files of the output names from an earlier run stay when the run stops before it opens them.
TEST(StopOutputs, AStopBeforeTheOutputsAreOpenedLeavesOldFilesAlone) {
    vxtest::TempDir d;
    std::string b = make_two_units(d, "OP_IADD");
    vxtest::write_file(d.file("two.s"), "old\n");
    vxtest::write_file(d.file("two.D"), "old\n");
    vxtest::RunResult res = vxtest::run({vxtest::bin_path("vxcgen"), b, "-s", d.file("two.s"), "-o"});
    EXPECT_EQ(res.status, 1) << res.err;
    EXPECT_EQ(vxtest::read_file(d.file("two.s")), "old\n");
    EXPECT_EQ(vxtest::read_file(d.file("two.D")), "old\n");
}

// A signal while the second output, a FIFO, waits for its reader: the assembly output that the
// run made is removed, the FIFO (no regular file) stays.
TEST(StopOutputs, ASignalRemovesTheRegularOutputOnly) {
    using namespace std::chrono_literals;
    vxtest::TempDir d;
    std::string b = make_two_units(d, "OP_IADD");
    std::string fifo = d.file("two.D"), s = d.file("two.s"), err = d.file("err");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string bin = vxtest::bin_path("vxcgen");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        execl(bin.c_str(), "vxcgen", b.c_str(), "-s", s.c_str(), "-d", fifo.c_str(), static_cast<char *>(nullptr));
        _exit(121);
    }
    // Wait until the assembly output exists and the run sits in the FIFO's open.
    bool blocked = false;
    for (int i = 0; i < 200 && !blocked; i++) {
        std::ifstream w("/proc/" + std::to_string(pid) + "/wchan");
        std::string chan;
        w >> chan;
        blocked = vxtest::file_exists(s) && (chan.find("fifo") != std::string::npos || chan.find("partner") != std::string::npos);
        if (!blocked) std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(blocked) << "vxcgen did not reach the open of the second output";
    kill(pid, SIGTERM);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_EQ(vxtest::read_file(err).compare(0, 16, "Signal: SIGTERM "), 0) << vxtest::read_file(err);
    EXPECT_FALSE(vxtest::file_exists(s));
    struct stat sb;
    EXPECT_TRUE(stat(fifo.c_str(), &sb) == 0 && S_ISFIFO(sb.st_mode));
}

// Every kind of stop, made to happen in the middle of the second unit (in a child process, where
// the run ends for real): the report comes first, then both outputs are gone.
void (*stop_hook_in_unit2)() = nullptr;
int units_ready = 0;

void second_unit_stops() {
    if (++units_ready == 2) stop_hook_in_unit2();
}

TEST(StopOutputs, EveryKindOfStopInTheSecondUnit) {
    struct Row {
        const char *what;
        void (*stop)();
        int status;  // exit status (low 8 bits)
        const char *err;
    };
    // One row per line.
    const Row rows[] = {
        {"fatal numbered message", [] { Report_Msg(MSG_OUT_OF_MEMORY, "a test"); }, MSG_OUT_OF_MEMORY & 0xFF,
         "Out of memory in a test\n"},
        {"fatal text", [] { VX_FATAL_ERROR("stopped by a test"); }, MSG_FATAL_TEXT & 0xFF,
         "(F); \"two.c\"; : stopped by a test\n"},
        {"internal error", [] { VX_INTERNAL_ERROR("stopped by a test"); }, MSG_INTERNAL & 0xFF, "(F); \"two.c\"; stop_outputs_test."},
        {"assertion", [] { VX_BLOW_UP("stopped by a test"); }, MSG_ASSERTION & 0xFF, "Assertion failed in (g. "},
        {"SIGSEGV", [] { raise(SIGSEGV); }, 1, "Signal: SIGSEGV in "},
        {"SIGINT", [] { raise(SIGINT); }, 1, "Signal: SIGINT in "},
    };
    for (const Row &r : rows) {
        vxtest::TempDir d;
        std::string b = make_two_units(d, "OP_IADD");
        std::string s = d.file("two.s"), t = d.file("two.D"), err = d.file("err");
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            for (int sig : {SIGINT, SIGSEGV}) signal(sig, SIG_DFL);
            Vxcgen_Reset();
            stop_hook_in_unit2 = r.stop;
            Unit_Ready_Hook = second_unit_stops;
            Argv argv({"vxcgen", b, "-s", s, "-d", t});
            Vxcgen_Main(argv.argc(), argv.argv());
            _exit(120);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st)) << r.what;
        EXPECT_EQ(WEXITSTATUS(st), r.status) << r.what;
        std::string text = vxtest::read_file(err);
        EXPECT_EQ(text.compare(0, strlen(r.err), r.err), 0) << r.what << "\n" << text;
        EXPECT_FALSE(vxtest::file_exists(s)) << r.what;
        EXPECT_FALSE(vxtest::file_exists(t)) << r.what;
    }
}

}  // namespace
