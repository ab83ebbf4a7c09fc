// Running vxcgen's start-up inside a test: the process-ending calls throw VxExit (or VxAbort)
// instead, the run-wide state is reset before and after, and the standard streams can be
// captured at the descriptor level so that every report is seen as the user would see it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/run.h"

struct VxExit {
    int status;
};
struct VxAbort {};

inline void vx_throwing_exit(int status) { throw VxExit{status}; }
inline void vx_throwing_abort() { throw VxAbort{}; }

// Resets the run-wide state and routes process endings to exceptions for its lifetime.
struct InProcess {
    void (*saved_exit)(int);
    void (*saved_abort)();
    InProcess() : saved_exit(Exit_Hook), saved_abort(Abort_Hook) {
        Vxcgen_Reset();
        Exit_Hook = vx_throwing_exit;
        Abort_Hook = vx_throwing_abort;
    }
    ~InProcess() {
        fflush(stdout);
        fflush(stderr);
        Vxcgen_Reset();
        Exit_Hook = saved_exit;
        Abort_Hook = saved_abort;
    }
};

// Sends one descriptor (1 or 2) into a temporary file until text() is asked.
struct CaptureFd {
    int fd, saved;
    FILE *tmp;
    bool done = false;
    std::string result;
    explicit CaptureFd(int which) : fd(which) {
        fflush(which == 1 ? stdout : stderr);
        tmp = tmpfile();
        saved = dup(fd);
        dup2(fileno(tmp), fd);
    }
    const std::string &text() {
        if (!done) {
            fflush(fd == 1 ? stdout : stderr);
            dup2(saved, fd);
            close(saved);
            rewind(tmp);
            char buf[4096];
            for (size_t n; (n = fread(buf, 1, sizeof buf, tmp)) > 0;) result.append(buf, n);
            fclose(tmp);
            done = true;
        }
        return result;
    }
    ~CaptureFd() { text(); }
};

// The printed value of a list control, as the run prints it on standard output.
inline std::string list_text(int32_t row) {
    CaptureFd out(1);
    Print_Control_List(Control_Table[row].current, row);
    return out.text();
}

// An argv whose strings the vector owns.
struct Argv {
    std::vector<std::string> words;
    std::vector<char *> ptrs;
    Argv(std::initializer_list<std::string> w) : words(w) { build(); }
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) { build(); }
    void build() {
        for (std::string &s : words) ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
    char **argv() { return ptrs.data(); }
};

// Runs f and returns the status it ended with, or -1 when it returned.
template <typename F>
int exit_status_of(F f) {
    try {
        f();
    } catch (const VxExit &e) {
        return e.status;
    }
    return -1;
}
