// libFuzzer target: arbitrary bytes as one operand text through the expression scanner, the
// parser and the evaluator, in pass 1 and again in pass 2, and through the reductions that the
// relocations use. A few symbols of each kind exist so that names meet labels, equates,
// externals, sections and registers.
#include "assembler/frame/asm_state.h"
#include "assembler/expr/expressions.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/reductions.h"
#include "assembler/frame/run.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/program_path.h"
#include "dvs/reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// Runs through pass 1 before every input. The names are kept short so that random bytes can hit
// them, and sd lies in .sdata so that the small-data reduction has a symbol to work on.
static const char prelude[] =
    " .sect .data\nlab: .long 0\n .globl glob\nglob: .long 1\n .extern ext\n .equ k,5\n"
    " .set txt,\"ab\"\n .sect .sdata\nsd: .long 2\n .dsect rec\nf1: .long 0\n";

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    (void)argc;
    std::string path = find_program_path((*argv)[0]);
    dvs_init("PPC", path.c_str());
    dvs_clear_tables();
    dvs_install_reset();
    asm_out = fopen("/dev/null", "w");
    asm_err = asm_out;
    // Fatal exits become AsmExit exceptions, which the target catches for each input; a real exit
    // would end the whole fuzzing process.
    asm_set_exit_function(asm_throw_exit);
    return 0;
}

// Tries the reductions on the list twice, first as parsed and then as evaluated.
static void one_pass(const std::string &text, int pass) {
    g_asm.pass = pass;
    g_line = text;
    g_cursor = 0;
    ExprList list;
    int code = parse_expr(list);
    // An undefined name (30) and a floating number (96) still go on to the reductions; after any
    // other error the list is not read.
    if (code != 0 && code != 30 && code != 96) return;
    int end = item_count(list) + 1;
    ReducedTerm term;
    int op = 0;
    reduce_sum(list, end, true, term);
    reduce_general(list, end, true, term);
    reloc_operator(list, end, true, op, term);
    // The return code is ignored on purpose, so the reductions below also meet lists whose
    // evaluation failed.
    eval_expr(list);
    // Folding can shorten the list, for example three items of "2+3" to one, so the old end no
    // longer holds.
    end = item_count(list) + 1;
    reduce_sum(list, end, true, term);
    reduce_general(list, end, true, term);
    reduce_sect(list, end, true, term);
    reduce_sda_symbol(list, end, true, term);
    reloc_operator(list, end, true, op, term);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    asm_reset();
    dvs_install.proc_flags = 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    // The operand is a single line, so the input is cut at its first line end; without one,
    // find_first_of gives npos and substr keeps everything.
    text = text.substr(0, text.find_first_of("\n\r"));
    text += "\n";
    FILE *src = tmpfile();
    if (!src) return 0;
    fputs(prelude, src);
    rewind(src);
    g_asm.program_name = "vxcasm";
    g_asm.source = src;
    g_asm.source_name = "fuzz.s";
    g_asm.object_wanted = false;
    g_asm.listing_enabled = false;
    g_asm.listing_on = false;
    g_asm.include_opening = false;
    try {
        create_predefined_sections();
        // The prelude has to be assembled and its equates resolved before one_pass, or its names
        // would be unknown to the operand.
        pass1();
        rec_rewind();
        resolve_equates();
        one_pass(text, 1);
        one_pass(text, 2);
    } catch (const AsmExit &) {
    }
    asm_reset();
    return 0;
}
