// Signals. A handler that only recorded the number would return into a faulting instruction
// (SIGSEGV, SIGILL, SIGFPE loop forever) or let an interrupt be lost while the program waits,
// so the handler itself writes the report with write(2) and ends with _exit(1). Check_Signal,
// outside any handler, does the same with the ordinary streams.
#include "core/support/signals.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"
#include "core/run/phase.h"

volatile sig_atomic_t Signal_Number = 0;

namespace {

const int caught[] = {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM};
struct sigaction saved[5];
bool installed = false;
void (*signal_callback)(int) = nullptr;

// Room for the handler to run when the fault is a stack overflow.
alignas(16) char alt_stack[64 * 1024];

const char *signal_name(int sig) {
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGSEGV: return "SIGSEGV";
    case SIGTERM: return "SIGTERM";
    default: return nullptr;
    }
}

// Decimal text of v into buf (async-signal-safe); returns its start.
char *int_text(char *end, long v) {
    *--end = 0;
    unsigned long u = v < 0 ? 0ul - (unsigned long)v : (unsigned long)v;
    do {
        *--end = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *--end = '-';
    return end;
}

void put(const char *s) {
    size_t n = strlen(s);
    while (n) {
        ssize_t w = write(2, s, n);
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

// "Signal: %s in %s phase. line %1d\n" with async-signal-safe calls only.
void write_report(int sig) {
    char nbuf[24], lbuf[24];
    const char *name = signal_name(sig);
    put("Signal: ");
    put(name ? name : int_text(nbuf + sizeof nbuf, sig));
    put(" in ");
    put(Cur_Phase_Name ? Cur_Phase_Name : "");
    // The line map is built once from the IR file and only read afterwards, so reading it here
    // is as safe as reading Cur_Line.
    const char *file = Src_File_Name;
    int32_t line = Cur_Line;
    if (Diag_Map_Line) Diag_Map_Line(Cur_Line, &file, &line);
    put(" phase. line ");
    put(int_text(lbuf + sizeof lbuf, line));
    put("\n");
}

}  // namespace

void Record_Signal(int sig) {
    Signal_Number = sig;
    write_report(sig);
    if (signal_callback) signal_callback(sig);
    _exit(1);
}

void Install_Signals(void (*callback)(int)) {
    signal_callback = callback;
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    stack_t old{};
    if (sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE)) sigaltstack(&ss, nullptr);
    for (int i = 0; i < 5; i++) {
        struct sigaction sa{};
        sa.sa_handler = Record_Signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
        sigaction(caught[i], &sa, &saved[i]);
        if (saved[i].sa_handler == SIG_IGN) sigaction(caught[i], &saved[i], nullptr);
    }
    installed = true;
}

void Check_Signal() {
    int sig = Signal_Number;
    if (!sig) return;
    const char *name = signal_name(sig);
    char nbuf[16];
    if (!name) {
        snprintf(nbuf, sizeof nbuf, "%1d", sig);
        name = nbuf;
    }
    fflush(stdout);
    fflush(stderr);
    const char *file = Src_File_Name;
    int32_t line = Cur_Line;
    if (Diag_Map_Line) Diag_Map_Line(Cur_Line, &file, &line);
    fprintf(stderr, "Signal: %s in %s phase. line %1d\n", name, Cur_Phase_Name, int(line));
    if (signal_callback) signal_callback(sig);
    fflush(nullptr);
    Vx_Exit(1);
}

void Signals_Reset() {
    if (installed)
        for (int i = 0; i < 5; i++) sigaction(caught[i], &saved[i], nullptr);
    installed = false;
    signal_callback = nullptr;
    Signal_Number = 0;
}
