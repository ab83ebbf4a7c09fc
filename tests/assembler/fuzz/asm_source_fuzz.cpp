// libFuzzer target: arbitrary bytes as an assembly source through pass 1 and pass 2 in this
// process, with no object, no listing and no include files; the run state is emptied for
// every input and fatal exits end only the input.
#include "assembler/frame/asm_state.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/run.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/program_path.h"
#include "dvs/reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

static std::string program_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // The description directory is "../dvs" beside the fuzz target's own directory. The
    // variant is installed at most once: its tables are the same for every input, and reading
    // the descriptions again for each input would only grow the parser's pools.
    program_path = find_program_path((*argv)[0]);
    dvs_init("PPC", program_path.c_str());
    dvs_clear_tables();
    dvs_install_reset();
    asm_out = fopen("/dev/null", "w");
    asm_err = asm_out;
    asm_set_exit_function(asm_throw_exit);
    // The program stops macro expansion at a bound of its own, far more than a short run
    // under the sanitizers can take; each input here gets a budget of expanded lines that
    // keeps it well under a second. How long the program itself takes is checked by
    // corpus_no_hang.py. ASM_FUZZ_WORK_LIMIT=<units> sets another budget for long runs (the
    // program's own bound to fuzz the paths near it).
    long budget = 20000;
    if (const char *units = getenv("ASM_FUZZ_WORK_LIMIT")) budget = strtol(units, nullptr, 10);
    macro_set_work_limit(budget > 0 ? budget : MACRO_WORK_LIMIT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    asm_reset();
    dvs_install.proc_flags = 0;
    FILE *src = tmpfile();
    if (!src) return 0;
    if (size) fwrite(data, 1, size, src);
    rewind(src);
    g_asm.program_name = "vxcasm";
    g_asm.source = src;
    g_asm.source_name = "fuzz.s";
    g_asm.object_wanted = false;
    g_asm.listing_enabled = false;
    g_asm.listing_on = false;
    g_asm.include_opening = false;
    g_asm.debug_g = size % 2 == 1;  // half the inputs also build the debug information
    try {
        asm_run_passes();
    } catch (const AsmExit &) {
    }
    asm_reset();
    return 0;
}
