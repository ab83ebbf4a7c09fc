// Test helpers: see test_support.h.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives tests their files, tool lookup and child processes. A missing tool or a failed mkdtemp is
// recorded as a failure of the running test, yet control returns to the caller. The largest part
// is run, which feeds a child's input and gathers both of its outputs in one poll loop, so that
// neither side blocks the other on a full pipe, and then turns the way the child ended into one
// status number.
extern char **environ;

namespace vxtest {

// mkdtemp writes the final name over the X's, hence the writable, NUL-terminated copy. When it
// fails, path stays empty and the destructor removes nothing.
TempDir::TempDir() {
    const char *base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vxtest.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
        return;
    }
    path = buf.data();
}

TempDir::~TempDir() {
    if (!path.empty()) {
        // The error_code overload reports a failed removal through ec, where the other one would
        // throw out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

std::string build_dir() { return VX_BUILD_DIR; }
std::string bin_path(const std::string &program) { return build_dir() + "/bin/" + program; }

// Digits are joined across lines before pairing, and other characters are skipped: "12 3f # ab"
// gives 0x12 and 0x3f. A 0x prefix must not be used, since its 0 would count as a digit.
std::vector<uint8_t> read_hex_file(const std::string &path) {
    std::istringstream in(read_file(path));
    std::string line, digits;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        for (char c : line)
            if (isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    EXPECT_EQ(digits.size() % 2, 0u) << path;
    std::vector<uint8_t> r;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) r.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return r;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The monotonic clock keeps changes of the system time from moving run's deadline.
static double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

RunResult run(const std::vector<std::string> &argv, const std::string &cwd, const std::string &input,
              const std::vector<std::string> &env, int timeout_s) {
    RunResult r;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) {
        ADD_FAILURE() << "pipe failed";
        return r;
    }
    // posix_spawn rather than fork: a sanitizer-built test maps much memory, and fork would copy
    // its page tables for every child.
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    posix_spawn_file_actions_adddup2(&acts, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&acts, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&acts, err_pipe[1], 2);
    // Without these closes the child would hold the write end of its own standard input and never
    // see its end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&acts, fd);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&acts, cwd.c_str());
    // The child's environment: ours, then the caller's entries, each replacing an earlier one of
    // its name. The exit-time leak scan of a sanitizer-built child costs more than a short run
    // itself; the in-process tests look for leaks, so it is off unless the caller says otherwise.
    std::vector<std::string> env_text;
    auto put = [&env_text](const std::string &entry) {
        // The key keeps its '=', so that PATH= does not match an entry such as PATH_X=.
        size_t eq = entry.find('=');
        std::string key = eq == std::string::npos ? entry + "=" : entry.substr(0, eq + 1);
        for (auto it = env_text.begin(); it != env_text.end(); ++it)
            if (it->compare(0, key.size(), key) == 0) {
                env_text.erase(it);
                break;
            }
        env_text.push_back(entry);
    };
    for (char **e = environ; *e; e++) put(*e);
    const char *asan = getenv("ASAN_OPTIONS");
    // The added option comes last so that it overrides an inherited detect_leaks; a caller's
    // ASAN_OPTIONS entry then replaces the whole value.
    put(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    for (const auto &x : env) put(x);
    std::vector<char *> envp;
    // These pointers look into env_text's strings, so no put may follow.
    for (auto &e : env_text) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int spawn_error = posix_spawnp(&pid, args[0], &acts, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&acts);
    if (spawn_error != 0) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // The shell's statuses: 126 for a directory that cannot be entered, 127 for no program.
        struct stat st;
        r.status = !cwd.empty() && (stat(cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ? 126 : 127;
        return r;
    }
    // The parent must drop its copies of the child's ends, or reads of out and err would never
    // reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    size_t in_off = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of input larger than the pipe would stop the loop from draining the
        // outputs while the child waits for them to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    // A child may exit before reading all its input; the write then returns an error instead of
    // killing the test process. The setting outlasts this call.
    signal(SIGPIPE, SIG_IGN);
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    double deadline = now_s() + timeout_s;
    bool timed_out = false;
    // Ends when both outputs are closed; unsent input alone does not keep it going.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        // Recomputed on each turn, so timeout_s limits the whole exchange rather than each wait.
        int left_ms = (int)((deadline - now_s()) * 1000);
        if (left_ms <= 0) {
            timed_out = true;
            break;
        }
        if (poll(fds, n, left_ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + in_off, input.size() - in_off);
                if (w > 0) in_off += w;
                // After a failed write the rest of the input is dropped, but output is still
                // collected.
                if (w < 0 || in_off == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            std::string &dst = fds[i].fd == out_fd ? r.out : r.err;
            if (got > 0) {
                dst.append(buf, got);
            } else {
                close(fds[i].fd);
                if (fds[i].fd == out_fd) out_fd = -1;
                else err_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    if (timed_out) kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    // Tested first, since the SIGKILL above would otherwise show as 128 + 9 = 137.
    if (timed_out) r.status = -1;
    else if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
    return r;
}

std::string require_tool(const std::string &name) {
    const char *path = getenv("PATH");
    std::string p = path ? path : "";
    size_t start = 0;
    // The <= lets an empty last entry count: "/a:" is searched as /a and then the current
    // directory.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
        start = end + 1;
    }
    ADD_FAILURE() << "outside tool '" << name << "' is not installed; run scripts/install-deps.sh";
    return "";
}

std::vector<std::string> static_link_options() {
    // PATH is searched once per process; later calls reuse the answer.
    static const bool gold = [] {
        const char *path = getenv("PATH");
        std::string p = path ? path : "";
        for (size_t start = 0; start <= p.size();) {
            size_t end = p.find(':', start);
            if (end == std::string::npos) end = p.size();
            if (access((p.substr(start, end - start) + "/powerpc-linux-gnu-ld.gold").c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }();
    if (gold) return {"-static", "-fuse-ld=gold", "-fno-use-linker-plugin"};
    return {"-static"};
}

}  // namespace vxtest
