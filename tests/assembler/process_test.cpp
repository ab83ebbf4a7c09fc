// vxcasm as a process in situations the case tables cannot set up: signals arriving while it
// reads a FIFO that never ends (with SIGINT ignored at start or not) or while pass 2 writes to
// a full pipe with the object file open, and a terminal as standard input when no source is
// named.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct ChildResult {
    int status = -1;          // exit status, or 128 + signal
    bool survived_first = false;  // still running after the first signal
    std::string out;
};

std::string drain(int fd) {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

int decode(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// Starts vxcasm on a FIFO in `dir`, feeds it one line and keeps the FIFO open, then sends
// `first`; when the child survives it (ignored), SIGTERM follows.
ChildResult signal_while_reading(const std::string &dir, int first, bool ignore_int) {
    std::string fifo = dir + "/f.s";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::string program = vxtest::bin_path("vxcasm");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        signal(SIGINT, ignore_int ? SIG_IGN : SIG_DFL);
        execl(program.c_str(), program.c_str(), "f.s", static_cast<char *>(nullptr));
        _exit(98);
    }
    close(out[1]);
    int writer = open(fifo.c_str(), O_WRONLY);  // returns once vxcasm has opened its source
    const char line[] = "lab: # the FIFO stays open\n";
    EXPECT_EQ(write(writer, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    usleep(300 * 1000);
    ChildResult r;
    int wstatus = 0;
    kill(pid, first);
    usleep(300 * 1000);
    if (waitpid(pid, &wstatus, WNOHANG) == 0) {
        r.survived_first = true;
        kill(pid, SIGTERM);
        waitpid(pid, &wstatus, 0);
    }
    r.status = decode(wstatus);
    r.out = drain(out[0]);
    close(out[0]);
    close(writer);
    return r;
}

TEST(Signals, TerminationReportsTheSignalAndLeavesNoObject) {
    vxtest::TempDir dir;
    ChildResult r = signal_while_reading(dir.path, SIGTERM, false);
    EXPECT_FALSE(r.survived_first);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Signal 15 caught\n");
    EXPECT_FALSE(vxtest::file_exists(dir.file("f.obj")));
}

TEST(Signals, InterruptEndsQuietlyWithStatusOne) {
    vxtest::TempDir dir;
    ChildResult r = signal_while_reading(dir.path, SIGINT, false);
    EXPECT_FALSE(r.survived_first);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(vxtest::file_exists(dir.file("f.obj")));
}

TEST(Signals, InterruptIgnoredAtStartStaysIgnored) {
    vxtest::TempDir dir;
    ChildResult r = signal_while_reading(dir.path, SIGINT, true);
    EXPECT_TRUE(r.survived_first);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Signal 15 caught\n");
}

// Starts "vxcasm -l f.s" on a source of many unknown opcodes with standard output (the
// listing) a pipe that nobody reads, so pass 2 stops in a write with the object file open;
// then sends `sig` and drains the pipe so that the handler's own message can be written.
ChildResult signal_during_pass2(const std::string &dir, int sig, bool &object_was_open) {
    std::string source;
    for (int i = 0; i < 4000; ++i) source += " frob\n";
    vxtest::write_file(dir + "/f.s", source);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::string program = vxtest::bin_path("vxcasm");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), "-l", "f.s", static_cast<char *>(nullptr));
        _exit(98);
    }
    close(out[1]);
    std::string object = dir + "/f.obj";
    for (int i = 0; i < 100 && !vxtest::file_exists(object); ++i) usleep(50 * 1000);
    usleep(300 * 1000);  // pass 2 fills the pipe and blocks
    object_was_open = vxtest::file_exists(object);
    int wstatus = 0;
    ChildResult r;
    r.survived_first = waitpid(pid, &wstatus, WNOHANG) != 0;  // ended before the signal
    kill(pid, sig);
    r.out = drain(out[0]);
    close(out[0]);
    waitpid(pid, &wstatus, 0);
    r.status = decode(wstatus);
    return r;
}

TEST(Signals, DuringPass2TheOpenObjectIsRemoved) {
    struct Row {
        int sig;
        bool reported;  // "Signal 15 caught" ends standard output
    } rows[] = {{SIGTERM, true}, {SIGINT, false}};
    const std::string report = "Signal 15 caught\n";
    for (const Row &row : rows) {
        vxtest::TempDir dir;
        bool object_was_open = false;
        ChildResult r = signal_during_pass2(dir.path, row.sig, object_was_open);
        EXPECT_TRUE(object_was_open) << row.sig;
        EXPECT_FALSE(r.survived_first) << row.sig;
        EXPECT_EQ(r.status, 1) << row.sig;
        bool ends_with_report = r.out.size() >= report.size() &&
                                r.out.compare(r.out.size() - report.size(), report.size(), report) == 0;
        EXPECT_EQ(ends_with_report, row.reported) << row.sig;
        EXPECT_NE(r.out.find("Invalid opcode."), std::string::npos) << row.sig;  // pass 2 had begun
        EXPECT_FALSE(vxtest::file_exists(dir.file("f.obj"))) << row.sig;
    }
}

TEST(StandardInput, ATerminalWithoutSourceIsRefused) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    std::string program = vxtest::bin_path("vxcasm");
    pid_t pid = fork();
    if (pid == 0) {
        int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (tty < 0) _exit(97);
        dup2(tty, 0);
        dup2(err[1], 2);
        close(err[0]);
        execl(program.c_str(), program.c_str(), "-o", "x.obj", static_cast<char *>(nullptr));
        _exit(98);
    }
    close(err[1]);
    std::string text = drain(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(err[0]);
    close(master);
    EXPECT_EQ(decode(wstatus), 1);
    EXPECT_EQ(text.rfind("source input file absent\n\nUsage:  vxcasm", 0), 0u) << text;
}

TEST(Listing, OnATerminalMessagesAreNotWrittenTwice) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("t.s"), " frob\n");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    std::string program = vxtest::bin_path("vxcasm");
    pid_t pid = fork();
    if (pid == 0) {
        int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
        if (tty < 0 || chdir(dir.path.c_str()) != 0) _exit(97);
        dup2(tty, 1);
        dup2(err[1], 2);
        close(err[0]);
        execl(program.c_str(), program.c_str(), "-l", "t.s", static_cast<char *>(nullptr));
        _exit(98);
    }
    close(err[1]);
    std::string text = drain(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(err[0]);
    // What the listing (the terminal) received.
    std::string shown;
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[512];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<size_t>(n));
    close(master);
    EXPECT_EQ(decode(wstatus), 1);
    EXPECT_EQ(text, " Errors: 1, Warnings: 0\n");
    EXPECT_NE(shown.find("\"t.s\", line 1; (E) #A0528-D Invalid opcode."), std::string::npos) << shown;
}

}  // namespace
