// The start of a routine: its section and symbol lines in each dialect (the PE formats' procedure
// data, the merge groups of the default dialect, the global symbol and the code-entry label),
// the prologue with the variable-argument saves, and the PIC base sequence.
#include <cstdio>
#include <string>

#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/output/xml_elements.h"
#include "codegen/output/xml_hooks.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "regalloc/shared/reg_usage.h"

namespace {

// The label of the routine's code: "..name" under winnt (the plain name is its descriptor).
std::string code_entry_name(const char *name) { return std::string(Object_Format == OFORM_WINNT ? ".." : "") + name; }

void pe_lines(ST *s, const char *n) {
    FILE *f = Asm_Out_File;
    bool comdat = (s->ST_moreflags & STM_COMDAT) != 0;
    std::string entry = code_entry_name(n);
    // The sections are opened afresh for a comdat routine, and also for the primary entry when an
    // earlier comdat is still open; otherwise its code would land in that comdat's sections.
    if (comdat || (Bb_Emit.comdat_open && s == Primary_Entry_Sym)) {
        fputs("\t.new_section    .text,\"crx3\"\n\t.new_section    .pdata\n\t.new_section    .reldata\n"
              "\t.new_section    .xdata\n", f);
        Bb_Emit.comdat_open = 0;
    }
    if (comdat) {
        fprintf(f, "\t.comdat .text,2,%s\n\t.comdat .pdata,5,.text\n\t.comdat .reldata,2,%s\n", entry.c_str(), n);
        fprintf(f, "\t%s\t%s\n\t.globl\t%s\n", ".globl", n, entry.c_str());
        Bb_Emit.comdat_open = 1;
    }
    bool exported = (s->ST_moreflags & STM_EXPORTED) != 0;
    if (Object_Format == OFORM_WINNT) {
        // Under winnt the plain name labels a descriptor in .reldata, holding the code address and
        // .toc, while the code has the ".." name. The block ends by switching back to .text, where
        // the caller then writes the code label.
        fprintf(f, "\t.pdata\n\t.align\t2\n\t.ualong\t%s, %s.e, 0,0,%s.b\n\t.reldata\n", entry.c_str(), n, n);
        if (ST_Sclass(s) == SC_DEFINED) fprintf(f, "\t.globl\t%s\n", n);
        fprintf(f, "%s:\n\t.ualong\t%s,.toc\n", n, entry.c_str());
        if (exported) fprintf(f, "\t.section\t.drectve,\"iR\"\n\t.byte\t\"-export:%s \"\n", n);
        fputs("\t.section\t.text\n\t.align\t2\n", f);
    } else {
        // Packs one word: the instruction count from the name to its .b label in the top 8 bits,
        // the byte length up to .e below, and 2 in the low bits. With .b at 16 and .e at 256 bytes
        // this is 0x04000102; lengths are multiples of 4, so the 2 overlaps nothing.
        fprintf(f, "\t.pdata\n\t.word\t%s,(((%s.b-%s)>>2) << 24) | (%s.e-%s) | %d\n\t.previous\n", n, n, n, n, n, 2);
        if (exported) fprintf(f, "\t.section\t.drectve,\"iR\"\n\t.byte\t\"-export:%s \"\n\t.previous\n", n);
    }
    Bb_Emit.pending_end_label = s->ST_name;
}

void merge_group_lines(ST *s, const char *n) {
    int32_t ufr = Ctrl_Int(CTRL_ufr);
    if (ufr != 0 && ufr != 1) VX_INTERNAL_ERROR("-Xufr=2 is UNSUPPORTED");
    FILE *f = Asm_Out_File;
    // An external comdat gets a group whatever ufr says; a static comdat and an ordinary routine
    // get one only with ufr 1. Separate flags record which kind was opened.
    if (s->ST_moreflags & STM_COMDAT) {
        if (ST_Sclass(s) != SC_STATIC) {
            fprintf(f, "\t.merge_start\t%s,G,N\n", n);
            Bb_Emit.merge_comdat_open = 1;
        } else if (ufr != 0) {
            fprintf(f, "\t.merge_start %s,G,X\n", n);
            Bb_Emit.merge_comdat_open = 1;
        }
    } else if (ufr == 1) {
        fprintf(f, "\t.merge_start %s,G,X\n", n);
        Bb_Emit.merge_other_open = 1;
    }
}

}  // namespace

void Emit_Entry_Lines(BB *bb) {
    ST *s = bb->BB_entry ? bb->BB_entry->BB_entry_name : nullptr;
    if (!s) VX_INTERNAL_ERROR("BB:%d: entry block without an entry symbol", int(bb->BB_num));
    const char *n = s->ST_name ? s->ST_name : "";
    FILE *f = Asm_Out_File;
    int32_t fmt = Object_Format;
    bool is_static = ST_Sclass(s) == SC_STATIC;
    // The section and descriptor lines must come before the code label below, since they switch
    // sections.
    if (fmt == OFORM_WINNT || fmt == OFORM_WINCE)
        pe_lines(s, n);
    else
        Note_Func_Desc(n, !is_static, 1);
    if (fmt == OFORM_QXV) merge_group_lines(s, n);
    // Entry BB_Count of the offset table is the estimated size of the whole routine; 0 is passed
    // when there is no estimate.
    if (fmt == OFORM_XML) Xml_Routine_Hook(s, BB_Offsets && BB_Count >= 0 ? BB_Offsets[BB_Count] : 0);
    if ((fmt == OFORM_QXV || fmt == OFORM_EABI || fmt == OFORM_WINCE) && !is_static)
        fprintf(f, "\t%s\t%s\n", ".globl", n);
    if ((fmt == OFORM_AIX || fmt == OFORM_GNU) && is_static) fprintf(f, "\t%s\t%s\n", ".lglobl", n);
    if (fmt != OFORM_XML) fprintf(f, "%s:\n", code_entry_name(n).c_str());
    if (fmt == OFORM_WINNT && s == Primary_Entry_Sym) fprintf(f, "\t.function\t%s\n", code_entry_name(n).c_str());
}

void Emit_Prologue() {
    Emit_BB(&Prologue_BB);
    Emit_BB(Varargs_Save_BB);
    if (Hard_Float && Varargs_Label && Float_Varargs_Save_BB) {
        // Skips the floating-point saves when condition bit 6 is clear. The caller sets or clears
        // that bit before the call, which emit_insn arranges through Emit_CR6_Bit_Op.
        fprintf(Asm_Out_File, "\tbc\t4,6,%s\n", Varargs_Label);
        Count_Emitted_Insts(1);
        Emit_BB(Float_Varargs_Save_BB);
        fprintf(Asm_Out_File, "%s:\n", Varargs_Label);
    }
}

// The sequence is five instructions, 20 bytes. A leaf adds two to keep its return address, 28
// bytes. Sizes, instruction counts and the lines written must stay in step.
int32_t Emit_PIC_Base_Setup(int32_t size_only) {
    int32_t leaf = Unit_Is_Leaf != 0;
    // A size query returns before the label counter moves, so asking uses up no label.
    if (size_only) return leaf ? 28 : 20;
    FILE *f = Asm_Out_File;
    char label[32];
    snprintf(label, sizeof label, "L.PIC.%d", int(++PIC_Label_Count));
    const char *base = Asm_Reg_Name(R11_Row), *scratch = Asm_Reg_Name(R12_Row);
    // The bl below overwrites the link register, and in a leaf that register still holds the
    // return address, so r0 carries it across.
    if (leaf) fputs("\tmflr\t0\n", f);
    // Branching to the very next line leaves the label's run-time address in the link register.
    fprintf(f, "\tbl\t%s\n%s:\n", label, label);
    // lo() is added as a signed value, so ha() is rounded up to match: for 0x18000 they are 2 and
    // -0x8000.
    fprintf(f, "\taddis\t%s,0,ha(%s)\n", scratch, label);
    fprintf(f, "\taddic\t%s,%s,lo(%s)\n", scratch, scratch, label);
    fprintf(f, "\tmflr\t%s\n", base);
    // Run-time address minus linked address: linked at 0x1000 and running at 0x51000, the base
    // register ends up with 0x50000.
    fprintf(f, "\tsubfc\t%s,%s,%s\n", base, scratch, base);
    if (leaf) fputs("\tmtlr\t0\n", f);
    Count_Emitted_Insts(leaf ? 7 : 5);
    return leaf ? 28 : 20;
}
