// Test helpers for the containers and machine-description tests: run a call whose fatal or
// internal stop would end the process, and get the exit status it asked for (and what it
// wrote on standard error) instead.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/diag/diag.h"
#include "core/diag/trace.h"

namespace mdtest {

struct Stopped {
    int status;
};

inline void throwing_exit(int status) { throw Stopped{status}; }

struct StopResult {
    int status = -1;  // -1: the call returned
    std::string err;
};

// Runs f with process endings turned into exceptions and standard error captured.
template <typename F>
StopResult run_stopping(F f) {
    StopResult r;
    void (*saved)(int) = Exit_Hook;
    FILE *saved_diag = Diag_File;
    fflush(stderr);
    FILE *tmp = tmpfile();
    int saved_fd = dup(2);
    dup2(fileno(tmp), 2);
    Diag_File = stderr;
    Exit_Hook = throwing_exit;
    try {
        f();
    } catch (const Stopped &s) {
        r.status = s.status;
    }
    Exit_Hook = saved;
    fflush(stderr);
    dup2(saved_fd, 2);
    close(saved_fd);
    Diag_File = saved_diag;
    rewind(tmp);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, tmp)) > 0;) r.err.append(buf, n);
    fclose(tmp);
    Diag_Reset();
    return r;
}

// While it lives, an internal error shows its own text (the -ti 4 switch).
struct ShowInternalText {
    uint32_t saved = Trace_State.word4;
    ShowInternalText() { Trace_State.word4 |= 4u; }
    ~ShowInternalText() { Trace_State.word4 = saved; }
};

}  // namespace mdtest
