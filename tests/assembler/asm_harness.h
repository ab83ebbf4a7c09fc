// Runs the assembler in this process on a source text: standard output and standard error go
// to temporary files, the exit function throws, and the description tables are emptied first,
// so one test can assemble many sources.
#pragma once

#include "assembler/frame/asm_state.h"
#include "assembler/frame/run.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/reader.h"

#include <cstdio>
#include <functional>
#include <string>

struct HarnessResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string harness_read_all(FILE *f) {
    std::string s;
    fflush(f);
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

// Starts an in-process run: state emptied, streams captured, exits thrown.
inline void harness_begin(FILE *&out, FILE *&err) {
    asm_reset();
    dvs_free_tables();
    dvs_install_reset();
    dvs_init("PPC", VX_BUILD_DIR "/bin/vxcasm");
    out = tmpfile();
    err = tmpfile();
    asm_out = out;
    asm_err = err;
    asm_set_exit_function(asm_throw_exit);
    g_asm.program_name = "vxcasm";
}

// The source text as the run's input named `name`: no object, no listing, no include files.
inline void harness_source(const std::string &source, const std::string &name) {
    FILE *src = tmpfile();
    fwrite(source.data(), 1, source.size(), src);
    rewind(src);
    g_asm.source = src;
    g_asm.source_name = name;
    g_asm.object_wanted = false;
    g_asm.listing_enabled = false;
    g_asm.listing_on = false;
    g_asm.include_opening = false;
}

inline HarnessResult harness_end(FILE *out, FILE *err, int status) {
    HarnessResult r;
    r.status = status;
    r.out = harness_read_all(out);
    r.err = harness_read_all(err);
    fclose(out);
    fclose(err);
    asm_out = stdout;
    asm_err = stderr;
    asm_set_exit_function(nullptr);
    asm_reset();
    return r;
}

// Assembles `source` named `name` with no object and no listing; `setup` may change settings.
inline HarnessResult assemble_text(const std::string &source, const std::string &name = "t.s",
                                   const std::function<void()> &setup = nullptr) {
    FILE *out, *err;
    harness_begin(out, err);
    harness_source(source, name);
    if (setup) setup();
    int status;
    try {
        status = asm_run_passes();
    } catch (const AsmExit &e) {
        status = e.status;
    }
    return harness_end(out, err, status);
}
