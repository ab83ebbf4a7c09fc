// Common blocks are collected per unit and written once at the end of the run, into the second
// output so that they land among the data. The records live for the whole run.
#include "codegen/output/common_blocks.h"

#include <cstdio>
#include <cstring>

#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"

// Merges the common and defined variables of successive units into one list keyed by name, then
// prints the blocks that remain. Collect_Common_Blocks passes symbols to note, which finds or
// creates a record and either raises its size or marks it -1. Emit_Common_Blocks walks the
// finished list, so it has to run after the last collection. Emitting leaves the list intact;
// Reset_Common_Blocks empties it.
COMMON_BLOCK *Common_Blocks = nullptr;

void Reset_Common_Blocks() { Common_Blocks = nullptr; }

namespace {

COMMON_BLOCK *find_or_add(const char *name) {
    for (COMMON_BLOCK *b = Common_Blocks; b; b = b->next)
        if (strcmp(b->name, name) == 0) return b;
    COMMON_BLOCK *b = static_cast<COMMON_BLOCK *>(perm_alloc(sizeof(COMMON_BLOCK)));
    size_t n = strlen(name) + 1;
    b->name = static_cast<char *>(perm_alloc(int32_t(n)));
    memcpy(b->name, name, n);
    // A symbol without a type leaves this 0, and Emit_Common_Blocks still writes such a block,
    // since it skips only negative sizes.
    b->size = 0;
    b->next = Common_Blocks;
    Common_Blocks = b;
    return b;
}

void note(ST *s) {
    if (!s || ST_Class(s) != CLASS_VAR) return;
    int32_t sc = ST_Sclass(s);
    if (sc != SC_COMMON && sc != SC_DEFINED) return;
    COMMON_BLOCK *b = find_or_add(s->ST_name ? s->ST_name : "");
    // The mark is final: sizes 40, then a definition, then 400 leave -1, so no later unit can
    // bring the block back.
    if (b->size == -1) return;
    if (sc == SC_DEFINED) b->size = -1;
    else if (s->ST_type && s->ST_type->TY_size > b->size) b->size = s->ST_type->TY_size;
}

}  // namespace

void Collect_Common_Blocks() {
    if (IR_Language != 1) return;
    // File-level symbols have negative indexes and the unit's own have positive ones; 0 belongs to
    // neither range.
    for (int32_t i = -N_Global_Syms; i <= -1; i++) note(ST_From_Index(i));
    for (int32_t i = 1; i <= N_Local_Syms; i++) note(ST_From_Index(i));
}

void Emit_Common_Blocks() {
    FILE *f = Temp_Asm_File;
    for (COMMON_BLOCK *b = Common_Blocks; b; b = b->next) {
        if (b->size < 0 || strcmp(b->name, ".DUMMY%PTR_ST.") == 0) continue;
        if (Object_Format == OFORM_QXV || Object_Format == OFORM_EABI) fprintf(f, "\t%s\t%s\n", ".extern", b->name);
        // A size up to 4 gives 4, one from 5 to 4095 gives 8, and 4096 or more gives 16, or 8
        // under OFORM_EABI.
        int32_t align = b->size < 4096 ? (b->size > 4 ? 8 : 4) : (Object_Format == OFORM_EABI ? 8 : 16);
        if (Ctrl_Int(CTRL_bss) == 1)
            fprintf(f, "\t%s\n\t%s\t%d\n%s%c\t%s\t%d\n", Bss_Section_Dir, ".align", int(align), b->name, ':', ".space",
                    int(b->size));
        else
            fprintf(f, "\t%s\t%s,%d%s,%d\n", ".comm", b->name, int(b->size), Object_Format == OFORM_WINNT ? "#" : "",
                    int(align));
        if (TOC_Flag) EmiT_TOC(f, b->name, 1);
    }
    // Buffered text may fail only when it is written out, so the flush comes before the error
    // test.
    if (fflush(f) != 0 || ferror(f)) Report_Msg(MSG_CANT_WRITE, Temp_File_Name);
}
