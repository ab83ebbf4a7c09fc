// Fuzzes vxcgen's argument files and flag walk in-process: the input is the text of an
// argument file given as "@args". Process endings throw instead of exiting, and every '/' is
// turned into '_' so that the names the input gives stay inside a scratch directory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/run/args.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/run/run.h"

namespace {

struct FuzzExit {};

void throw_exit(int) { throw FuzzExit{}; }
void throw_abort() { throw FuzzExit{}; }

void write_file(const char *name, const std::string &text) {
    FILE *f = fopen(name, "wb");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

char scratch[] = "/tmp/vxcgen-flags-fuzz-XXXXXX";

// The scratch directory goes when the fuzzer ends.
void remove_scratch() {
    unlink("args");
    unlink("x.B");
    if (chdir("/") == 0) rmdir(scratch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!mkdtemp(scratch) || chdir(scratch) != 0) abort();
    atexit(remove_scratch);
    // A valid IR file head, so that inputs naming x.B get through to configuration.
    write_file("x.B", std::string("\xb3\xaa\xaa\xaa\0\0\0\0\x99\0\0\0", 12) + std::string(20, '\0'));
    Exit_Hook = throw_exit;
    Abort_Hook = throw_abort;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        if (c == '/') c = '_';
    write_file("args", text);
    Vxcgen_Reset();
    char arg0[] = "vxcgen", arg1[] = "@args";
    char *vec[] = {arg0, arg1, nullptr};
    char **argv = vec;
    try {
        int argc = Expand_Response_Files(2, &argv);
        Parse_Flags(argc, argv);
    } catch (const FuzzExit &) {
    }
    Vxcgen_Reset();
    return 0;
}
