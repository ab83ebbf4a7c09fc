// Signals end vxcgen promptly with the report and status 1, even while it is blocked opening
// a FIFO as its IR file; a signal that was ignored at start stays ignored.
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

#include "core/run/phase.h"
#include "core/support/signals.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// Starts vxcgen on a FIFO in dir with stderr to dir/err; sig_ignored is set to SIG_IGN first.
pid_t start_on_fifo(const vxtest::TempDir &dir, int sig_ignored) {
    std::string fifo = dir.file("f.B");
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string bin = vxtest::bin_path("vxcgen"), err = dir.file("err");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGSEGV}) signal(s, SIG_DFL);
        if (sig_ignored) signal(sig_ignored, SIG_IGN);
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        if (chdir(dir.path.c_str()) != 0) _exit(120);
        execl(bin.c_str(), "vxcgen", "f.B", static_cast<char *>(nullptr));
        _exit(121);
    }
    return pid;
}

// Waits until the child sits in the FIFO open (or a few seconds have passed).
void wait_until_blocked(pid_t pid) {
    for (int i = 0; i < 100; i++) {
        std::ifstream w("/proc/" + std::to_string(pid) + "/wchan");
        std::string chan;
        w >> chan;
        if (chan.find("fifo") != std::string::npos || chan.find("partner") != std::string::npos) return;
        std::this_thread::sleep_for(50ms);
    }
}

// The child's wait status, or -1 when it has not ended within the time.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int st = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &st, WNOHANG) == pid) return st;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

TEST(Signals, ReportWhileBlockedOnFifo) {
    struct Row {
        int sig;
        const char *name;
    };
    const Row rows[] = {{SIGINT, "SIGINT"}, {SIGSEGV, "SIGSEGV"}, {SIGTERM, "SIGTERM"}, {SIGFPE, "SIGFPE"},
                        {SIGILL, "SIGILL"}};
    for (const Row &r : rows) {
        vxtest::TempDir dir;
        pid_t pid = start_on_fifo(dir, 0);
        wait_until_blocked(pid);
        kill(pid, r.sig);
        int st = wait_for(pid, 5000ms);
        if (st == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            ADD_FAILURE() << r.name << ": vxcgen did not end";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(st)) << r.name;
        EXPECT_EQ(WEXITSTATUS(st), 1) << r.name;
        EXPECT_EQ(vxtest::read_file(dir.file("err")),
                  std::string("Signal: ") + r.name + " in Just beginning common core phase. line 0\n");
    }
}

TEST(Signals, IgnoredInterruptStaysIgnored) {
    vxtest::TempDir dir;
    pid_t pid = start_on_fifo(dir, SIGINT);
    wait_until_blocked(pid);
    kill(pid, SIGINT);
    EXPECT_EQ(wait_for(pid, 500ms), -1) << "SIGINT was ignored at start and must stay ignored";
    kill(pid, SIGTERM);
    int st = wait_for(pid, 5000ms);
    if (st == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1);
    EXPECT_EQ(vxtest::read_file(dir.file("err")), "Signal: SIGTERM in Just beginning common core phase. line 0\n");
}

// Runs f in a child whose standard error goes to a file; returns the wait status and the text.
template <typename F>
int in_child(const vxtest::TempDir &dir, F f, std::string *err) {
    std::string path = dir.file("child-err");
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        f();
        _exit(120);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    *err = vxtest::read_file(path);
    return st;
}

// A signal caught in the middle of a unit reports the line of the source file, as Check_Signal
// does, and calls the callback before the process ends.
TEST(Signals, HandlerReportsTheMappedLineAndCallsTheCallback) {
    struct Row {
        int sig;
        const char *report;
    };
    const Row rows[] = {
        {SIGTERM, "Signal: SIGTERM in Optimizer phase. line 12\ncallback\n"},
        {SIGSEGV, "Signal: SIGSEGV in Optimizer phase. line 12\ncallback\n"},
        {SIGFPE, "Signal: SIGFPE in Optimizer phase. line 12\ncallback\n"},
    };
    for (const Row &r : rows) {
        vxtest::TempDir dir;
        std::string err;
        int st = in_child(dir, [&] {
            Diag_Map_Line = [](int32_t line, const char **file, int32_t *out) {
                *file = "m.c";
                *out = line - 100;
                return true;
            };
            Install_Signals([](int) { (void)!write(2, "callback\n", 9); });
            Cur_Phase_Name = "Optimizer";
            Cur_Line = 112;
            raise(r.sig);
        }, &err);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << r.report;
        EXPECT_EQ(err, r.report);
    }
}

int callback_sig = 0;

TEST(Signals, CheckSignalReportsARecordedSignal) {
    InProcess ip;
    {
        CaptureFd err(2);
        Check_Signal();  // nothing recorded: nothing happens
        EXPECT_EQ(err.text(), "");
    }
    Install_Signals([](int sig) { callback_sig = sig; });
    Signal_Number = SIGFPE;
    Cur_Phase_Name = "Optimizer";
    Cur_Line = 17;
    CaptureFd err(2);
    EXPECT_EQ(exit_status_of([] { Check_Signal(); }), 1);
    EXPECT_EQ(err.text(), "Signal: SIGFPE in Optimizer phase. line 17\n");
    EXPECT_EQ(callback_sig, SIGFPE);
}

}  // namespace
