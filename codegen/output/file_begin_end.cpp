// The file header announces the target to the assembler and opens the debug information; the
// trailer declares what the code referred to outside the file and what the emitted code calls
// behind the user's back. Each dialect writes only the lines its assembler understands.
#include "codegen/output/file_begin_end.h"

#include <cstdio>
#include <cstring>

#include "codegen/output/source_listing.h"
#include "codegen/output/xml_hooks.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"
#include "debuginfo/hooks.h"

// Writes the opening and closing lines of the assembly output and holds the per-file records that
// link them. Emit_File_Begin prints the dialect's header, opens the debug information, clears the
// records and looks up three register rows. Emit_File_End turns the records and the symbol table
// into .extern lines, descriptor references and the profile counters. Anything recorded before
// Emit_File_Begin is lost, so the records must be filled between the two calls.
int32_t Fltused_Flag = 0;
int32_t Save_Routine_Used[32];
int32_t Restore_Routine_Used[32];
int32_t Profile_Counter_Size = 0;
FUNC_DESC *Divcheck_Desc = nullptr;
FUNC_DESC *Trap_Descs[4];
// Runs parallel to Trap_Descs: Emit_File_End pairs the two by index, so entry 1 of both belongs to
// the null check. Reordering one means reordering the other.
const char *const Trap_Routine_Names[4] = {"__rangecheck_trap", "__nullcheck_trap", "__zerocheck_trap",
                                           "__gc_make_gray"};
const char *Divcheck_Hook_Name = ".__qxv_user_divcheck_hook";
int32_t R0_Row = 0, R11_Row = 0, R12_Row = 0;

// The hook name must be set again because Emit_File_Begin advances the pointer itself; otherwise a
// second file would lose one more character. The rows must return to 0 because find_gpr_rows fills
// only rows that are still 0.
void File_Emit_Reset() {
    Fltused_Flag = 0;
    memset(Save_Routine_Used, 0, sizeof Save_Routine_Used);
    memset(Restore_Routine_Used, 0, sizeof Restore_Routine_Used);
    Profile_Counter_Size = 0;
    Divcheck_Desc = nullptr;
    memset(Trap_Descs, 0, sizeof Trap_Descs);
    Divcheck_Hook_Name = ".__qxv_user_divcheck_hook";
    R0_Row = R11_Row = R12_Row = 0;
}

namespace {

void default_dialect_header(FILE *f) {
    const CTRL_VAL *targ = Ctrl_List(CTRL_targ);
    // A missing option or text leaves just the suffix, so the line then names "/F" or "/NF" alone.
    fprintf(f, "\t.cputype\t\"%s%s\"\n", targ && targ->text ? targ->text : "", Ctrl_Int(CTRL_sfpe) ? "/NF" : "/F");
    fprintf(f, "\t.aloff\n");
    if (const CTRL_VAL *init = Ctrl_List(CTRL_reninit)) fprintf(f, "\t.equ\t._PPC_EMB_initrn_%s,0\n", init->text);
    fprintf(f, "\t.endian\t%s\n", Tcon_Settings.big_endian ? "big" : "little");
    // "-KR" (registers by name) drops the n of the link flags.
    fprintf(f, "\t.lflags\t%sr\n", Reg_Number_Flag ? "n" : "");
    fprintf(f, "\t.equ\t._PPC_EMB_initflag,%d\n", int(Ctrl_Int(CTRL_initbl)));
    if (int32_t ufr = Ctrl_Int(CTRL_ufr)) {
        // Zero writes no line and 1 writes the flag; any other value is reported as an internal
        // error.
        if (ufr != 1) VX_INTERNAL_ERROR("-Xufr=2 is UNSUPPORTED");
        fprintf(f, "\t.equ\t._PPC_EMB_unrefflag,%d\n", int(ufr));
    }
}

void register_names(FILE *f) {
    const char *set = ".set";
    fprintf(f, "\t%s\tr0, 0\n", set);
    fprintf(f, "\t%s\tSP, 1\n", set);
    fprintf(f, "\t%s\tRTOC, 2\n", set);
    // Numbers 1 and 2 are already set as SP and RTOC, so no r1 or r2 is defined and the loop
    // starts at 3.
    for (int n = 3; n <= 31; n++) fprintf(f, "\t%s\tr%d, %d\n", set, n, n);
    for (int n = 0; n <= 31; n++) fprintf(f, "\t%s\tfp%d, %d\n", set, n, n);
    for (int n = 0; n <= 7; n++) fprintf(f, "\t%s\tc%d, %d\n", set, n, n);
    fprintf(f, "\t%s\tl8, 8\n", set);
    fprintf(f, "\t%s\tc9, 9\n", set);
    fprintf(f, "\t%s\tm0, 0\n", set);
    fprintf(f, "\t%s\tx1, 1\n", set);
    for (int n = 0; n <= 7; n++) fprintf(f, "\t%s\tF%d, %d\n", set, n, n);
}

// Row 0 means "not found", so the scan starts at 1. The test for 0 also makes the first row win
// when a name occurs twice, and the scan stops once all three are found.
void find_gpr_rows() {
    struct {
        const char *name;
        int32_t *row;
    } wanted[] = {{"r0", &R0_Row}, {"r11", &R11_Row}, {"r12", &R12_Row}};
    int32_t found = 0;
    for (int32_t i = 1; i < CRDT_ROW_COUNT && found < 3; i++) {
        const CRDT &r = CRDT_Rows[i];
        if (!(r.CRDT_flags & CRF_GPR) || !r.CRDT_name) continue;
        for (auto &w : wanted)
            if (*w.row == 0 && strcmp(r.CRDT_name, w.name) == 0) {
                *w.row = i;
                found++;
            }
    }
}

// Walks the file-level symbols from -1 downwards and declares the external ones that pass a usage
// test, which is stricter for functions than for variables.
void extern_declarations(FILE *f) {
    for (int32_t i = -1; i >= -N_Global_Syms; i--) {
        ST *s = ST_From_Index(i);
        if (!s || ST_Sclass(s) != SC_EXTERN) continue;
        const char *name = s->ST_name ? s->ST_name : "";
        bool referenced = (s->ST_flags & (1u << 7)) || (s->ST_flags & (1u << 16));
        if (ST_Class(s) == CLASS_FUNC) {
            bool asm_text = s->ST_moreflags & (1u << 5);
            // A function needs both bit 22 and one of the two reference bits, and asm_text rules
            // it out whatever else is set.
            if (asm_text || !(s->ST_moreflags & (1u << 22)) || !referenced) continue;
            // Tested before the object format, so such a function gets its __imp_ name even under
            // OFORM_XML and never reaches the hook.
            if (s->ST_moreflags & (1u << 17)) {
                fprintf(f, "\t%s\t__imp_%s\n", ".extern", name);
            } else if (Object_Format == OFORM_XML) {
                Xml_Extern_Hook(f, s);
            } else {
                // Under OFORM_WINNT a function foo yields two declarations, ..foo and foo; other
                // formats here get only foo.
                fprintf(f, "\t.extern\t%s%s\n", Object_Format == OFORM_WINNT ? ".." : "", name);
                if (Object_Format == OFORM_WINNT) fprintf(f, "\t%s\t%s\n", ".extern", name);
            }
        } else if (ST_Class(s) == CLASS_VAR) {
            // Either bit is enough for a variable; it is dropped only when both are clear.
            if (!(s->ST_moreflags & (1u << 22)) && !(s->ST_flags & (1u << 7))) continue;
            if (Object_Format == OFORM_XML) Xml_Extern_Hook(f, s);
            else fprintf(f, "\t%s\t%s\n", ".extern", name);
        }
    }
}

}  // namespace

void Emit_File_Begin() {
    FILE *f = Asm_Out_File;
    if (Ctrl_Int(CTRL_fsm)) Open_Source_Listing(Src_File_Name);
    if (Object_Format == OFORM_GNU) fprintf(f, "\t.toc\n");
    if (Object_Format == OFORM_QXV) default_dialect_header(f);
    Dbg_Hooks.begin_file();
    if (Object_Format == OFORM_WINCE) {
        fprintf(f, "\t.section\t.drectve,\"iR\"\n");
        fprintf(f, "\t.byte\t\"-defaultlib:LIBC \"\n");
        fprintf(f, "\t.byte\t\"-defaultlib:OLDNAMES \"\n");
        if (Near_Data_Limit) fprintf(f, "\t.byte\t\"-gpsize:%d \"\n", int(Near_Data_Limit));
        fprintf(f, "\t.previous\n");
    }
    if (Trace_On(21, 0x10)) register_names(f);
    // Must come before the next two steps: it restores the dotted hook name that is then advanced
    // and zeroes the rows that find_gpr_rows fills.
    File_Emit_Reset();
    // Steps over the leading dot, giving __qxv_user_divcheck_hook, the spelling that Emit_File_End
    // declares for this format.
    if (Object_Format == OFORM_QXV) Divcheck_Hook_Name++;
    find_gpr_rows();
}

void Emit_File_End() {
    FILE *f = Asm_Out_File;
    Emit_Func_Descs(f, 1);
    Flush_TOC(f);
    extern_declarations(f);
    if (Fltused_Flag) fprintf(f, "\t%s\t__fltused\n", ".extern");
    // One declaration for each routine number marked as used: a nonzero Save_Routine_Used[14]
    // gives __savegpr_14.
    for (int n = 0; n < 32; n++) {
        if (Save_Routine_Used[n]) fprintf(f, "\t%s\t__savegpr_%d\n", ".extern", n);
        if (Restore_Routine_Used[n]) fprintf(f, "\t%s\t__restgpr_%d\n", ".extern", n);
    }
    if (Divcheck_Desc) {
        Emit_Desc_Ref(f, Divcheck_Desc, 0);
        // The hook is declared by name only under OFORM_QXV; the other formats declare ._ptrgl
        // instead.
        if (Object_Format == OFORM_QXV) fprintf(f, "\t%s\t%s\n", ".extern", "__qxv_user_divcheck_hook");
        else fprintf(f, "\t%s\t._ptrgl\n", ".extern");
    }
    for (int i = 0; i < 4; i++) {
        if (!Trap_Descs[i]) continue;
        Emit_Desc_Ref(f, Trap_Descs[i], 0);
        if (Object_Format == OFORM_QXV) fprintf(f, "\t%s\t%s\n", ".extern", Trap_Routine_Names[i]);
    }
    if (Profile_Level && Profile_Counter_Size > 0) {
        const char *ctrs = ".prof.ctrs";
        fprintf(f, "\t%s\t%s\n", ".extern", ".mcount");
        if (TOC_Flag) {
            // The TOC entry T.prof.ctrs refers to E.prof.ctrs, the same name the .lcomm line below
            // gives to the reserved storage, so both lines must keep the E prefix.
            fprintf(f, "\t.toc\nT%s:\t.tc\t%s[tc],E%s\n", ctrs, ctrs, ctrs);
            fprintf(f, "\t%s\tL%s,%d,E%s\n", ".lcomm", ctrs, int(Profile_Counter_Size), ctrs);
        } else {
            // The counter words, addressed by their name as any static variable: zeros of the
            // file's own in the dialect's zero-initialised section.
            fprintf(f, "\t%s\n\t%s\t%d\n%s:\n\t%s\t%d\n", Bss_Section_Dir, ".align", 4, ctrs, ".space",
                    int(Profile_Counter_Size));
        }
    }
    Dbg_Hooks.end_file();
}
