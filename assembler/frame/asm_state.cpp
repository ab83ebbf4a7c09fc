// The run state of vxcasm with its reset, the replaceable exit function and the line number
// that message positions show.
#include "assembler/frame/asm_state.h"

#include "assembler/frame/command_line.h"
#include "assembler/statements/conditionals.h"
#include "assembler/statements/control_directives.h"
#include "assembler/statements/directive_table.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/listing.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/messages.h"
#include "assembler/object/object_output.h"
#include "assembler/statements/pass1.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/symbol_directives.h"
#include "assembler/expr/symbols.h"

#include <cstdlib>

// Holds the one run state and the ways a run ends or starts over. Fatal paths call asm_exit, which
// hands its status to the installed exit function; with asm_throw_exit installed the run unwinds
// as an AsmExit, and asm_reset can then prepare the same process for another input.
AsmRun g_asm;
FILE *asm_out = stdout;
FILE *asm_err = stderr;

namespace {
void exit_process(int status) {
    fflush(nullptr);
    exit(status);
}
AsmExitFn exit_function = exit_process;
}  // namespace

void asm_set_exit_function(AsmExitFn fn) { exit_function = fn ? fn : exit_process; }

void asm_throw_exit(int status) { throw AsmExit{status}; }

void asm_exit(int status) {
    msg_flush_buffer();
    exit_function(status);
    abort();  // an exit function must not return
}

long asm_message_line() {
    if (g_asm.fixed_line) return g_asm.fixed_line;
    int level = g_asm.message_level_index;
    // The line array has counters for levels 0 to 3 only; a deeper level shows 0.
    return level <= 3 ? g_asm.line[level] : 0;
}

void asm_reset() {
    // Streams are closed while g_asm still holds them, since the assignment below drops the
    // pointers. stdin and a listing on asm_out stay open.
    if (g_asm.object) close_object();
    if (g_asm.source && g_asm.source != stdin) fclose(g_asm.source);
    if (g_asm.listing && g_asm.listing_is_file) fclose(g_asm.listing);
    g_asm = AsmRun();
    // A fresh AsmRun has all flags at 0, so the table's start-up values go in afterwards.
    for (int i = 0; i < FLAG_ROWS; ++i) g_asm.flags[i] = flag_rows[i].startup;
    rec_reset();
    messages_reset();
    directive_table_reset();
    symbols_reset();
    sections_reset();
    expressions_reset();
    listing_reset();
    symbol_directives_reset();
    pass1_reset();
    pass2_reset();
    object_output_reset();
    conditionals_reset();
    control_directives_reset();
    dwarf_reset();
    macros_reset();
    macro_stack_alloc(g_asm.maxdepth);
}
