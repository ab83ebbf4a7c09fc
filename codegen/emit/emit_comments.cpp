// Size, variable and source-line comments. Comments are "#" lines in the assembly dialects and
// XML comments under the xml object description. Source lines are read whole, whatever their
// length, so that each physical line counts as one and the listing stays in step with the code.
#include "codegen/emit/emit_comments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codegen/output/asm_comment.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/output/source_listing.h"
#include "core/run/configure.h"
#include "core/ir/debug_walks.h"
#include "core/run/flags.h"
#include "core/ir/line_map.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"

// Makes Emit_Size_Comment add "+asm()" to the code size. The offset estimate sets it when it meets
// such a call, for which it reserves 128 bytes.
int32_t Routine_Calls_Asm_Text = 0;

namespace {

// True until the heading of the variable list is written; Emit_Var_Comments sets it again after
// its walk, so the next list gets its own heading.
bool Var_Header_Due = true;

bool xml() { return Object_Format == OFORM_XML; }
const char *prefix() { return xml() ? "<!-- " : "#"; }
const char *suffix() { return xml() ? " -->" : ""; }

// The storage class sits in bits 4 to 6 of ST_flags and the form in bits 8 and 9: flags 0x230 give
// class 3 and form 2.
int32_t storage_class(const ST *s) { return int32_t((s->ST_flags >> 4) & 7); }
int32_t form(const ST *s) { return int32_t((s->ST_flags >> 8) & 3); }

// The register a register variable lives in: its temporary's bound register, or 0.
int32_t var_register(const ST *s) {
    // Only for a variable of FORM_REG is ST_ofst read as a temporary's number, so this test must
    // come before the table lookup.
    if ((s->ST_moreflags & 0xFu) != uint32_t(CLASS_VAR) || form(s) != FORM_REG) return 0;
    int32_t n = s->ST_ofst;
    if (n <= 1 || n >= Current_TN || !TN_Table || n > TN_Table_Capacity) return 0;
    const TN *tn = TN_Table[n];
    return tn && (tn->TN_flags & TN_PARM) ? tn->TN_reg : 0;
}

// The plain form adds no newline, so the line must bring its own; the xml form converts a copy and
// prints a newline after it.
void write_line(const std::string &line) {
    if (xml()) {
        std::string text = line;
        Make_Xml_Comment(text);
        fprintf(Asm_Out_File, "%s\n", text.c_str());
    } else {
        fprintf(Asm_Out_File, "%s%s", "#", line.c_str());
    }
}

}  // namespace

void Emit_Comments_Reset() {
    Var_Header_Due = true;
    Routine_Calls_Asm_Text = 0;
}

// Each counted instruction is 4 bytes, so 25 of them print Code=100. Call it once per routine,
// before Emitted_Insts is cleared, because it also adds that count to the file total.
void Emit_Size_Comment() {
    fprintf(Asm_Out_File, "%s Code=%d%s bytes Stack=%d bytes%s\n", prefix(), int(4 * Emitted_Insts),
            Routine_Calls_Asm_Text ? "+asm()" : "", int(Frame_Len), suffix());
    Emitted_Insts_Total += Emitted_Insts;
}

void Emit_Var_Comments() {
    Walk_PU_Vars(Emit_Local_Var_Comments, 1);
    Var_Header_Due = true;
}

void Emit_Local_Var_Comments(ST *symbol, const char *name) {
    // Tested before the heading, so a routine with only SC_SAVED variables prints nothing.
    if (storage_class(symbol) == SC_SAVED) return;
    FILE *f = Asm_Out_File;
    bool on_stack = Stack_Sym && symbol->ST_base == Stack_Sym;
    bool on_frame = Frame_Sym && symbol->ST_base == Frame_Sym;
    if (Var_Header_Due) {
        fprintf(f, "%s Allocation of Local Variables%s\n", prefix(), suffix());
        fprintf(f, "%s _____________________________%s\n", prefix(), suffix());
        if (on_stack) fprintf(f, "%s sp is reg r1%s\n", prefix(), suffix());
        Var_Header_Due = false;
    }
    // Offsets print as unsigned hex: 24 is 0x18 and -8 is 0xfffffff8. A variable based on neither
    // symbol gets no line.
    if (on_stack)
        fprintf(f, "%s %s = 0x%x(sp) ;%s\n", prefix(), name, unsigned(symbol->ST_ofst), suffix());
    else if (on_frame)
        fprintf(f, "%s %s = 0x%x(fp) ;%s\n", prefix(), name, unsigned(symbol->ST_ofst), suffix());
}

// Picks the parameters of kind 1 whose home is outside the stack and the frame. One without a home
// is shown only if it is the "_HIDDEN%ARG" symbol based on Formal_Sym. A null entry yields no
// lines.
void Emit_Param_Comments(ST *entry) {
    for (const PARAM *p = entry ? entry->ST_params : nullptr; p; p = p->PARAM_next) {
        if (PARAM_Kind(p) != 1) continue;
        const ST *home = p->PARAM_internal;
        const ST *sym = p->PARAM_sym;
        const ST *shown = nullptr;
        if (!home && sym && sym->ST_name && strcmp(sym->ST_name, "_HIDDEN%ARG") == 0 && Formal_Sym &&
            sym->ST_base == Formal_Sym)
            shown = sym;
        else if (home && home->ST_base != Stack_Sym && home->ST_base != Frame_Sym)
            shown = home;
        if (shown && !(shown->ST_moreflags & (1u << 7))) Emit_Var_Comment_Line(p);
    }
}

// The internal symbol wins over PARAM_sym. When var_register finds no register it returns 0, and
// the place prints as "?".
void Emit_Var_Comment_Line(const PARAM *record) {
    const ST *s = record->PARAM_internal ? record->PARAM_internal : record->PARAM_sym;
    const char *name = s && s->ST_name ? s->ST_name : "";
    int32_t reg = s ? var_register(s) : 0;
    if (reg > 0)
        fprintf(Asm_Out_File, "%s %s  = %s ;%s\n", prefix(), name, CRDT_Rows[reg].CRDT_name, suffix());
    else
        fprintf(Asm_Out_File, "%s %s  = ? ;%s\n", prefix(), name, suffix());
}

void Emit_Source_Lines(int32_t ir_line) {
    if (!Fsm_Value || !Source_Listing_File) return;
    LINE_POS pos = Map_Line(ir_line);
    // Line numbers of another file would move the listing to the wrong place, so only positions in
    // the main source file count.
    if (!pos.file || !Src_File_Name || strcmp(pos.file, Src_File_Name) != 0) return;
    char *buf = nullptr;
    size_t cap = 0;
    while (Source_Listing_Next <= pos.line) {
        ssize_t n = getline(&buf, &cap, Source_Listing_File);
        if (n < 0) break;
        std::string line(buf, size_t(n));
        // A last line without a newline gets one, or the next assembly line would run into the
        // comment.
        if (line.empty() || line.back() != '\n') line += '\n';
        write_line(line);
        Source_Listing_Next++;
    }
    // getline allocates and grows the buffer across the loop; it is still null if no line was due,
    // which free accepts.
    free(buf);
}
