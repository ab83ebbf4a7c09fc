// The interrupt entry wrapper and the far call through r12 that it is made of. Sizes are
// counted in instructions whether or not the text is written, so that the emitter can place
// the wrapper before it writes it.
#include "codegen/emit/emit_interrupt.h"

#include <cstdio>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"

namespace {

// Emits a wrapper around the unit's first named entry routine when its symbol is marked for one:
// save r12 and the link register, call save, routine and restore in turn, reload both and return.
// Sizing and writing share one path, so the controls must read the same in both passes for the
// size to match the text. The flag below limits the extern lines to one writing until it is reset.
bool Externs_Written = false;

// The unit's routine: the name of its first entry block.
const ST *unit_routine() {
    for (BB *b = First_BB; b; b = b->BB_next)
        if ((b->BB_flag & BBF_ENTRY) && b->BB_entry && b->BB_entry->BB_entry_name) return b->BB_entry->BB_entry_name;
    return nullptr;
}

// An empty control text counts as unset; the default makes the callees _interrupt_save and
// _interrupt_restore.
const char *interrupt_prefix() {
    const CTRL_VAL *v = Ctrl_List(CTRL_intprefix);
    return v && v->text && v->text[0] ? v->text : "_interrupt_";
}

void lines(FILE *f, const char *const *texts, int32_t n) {
    for (int32_t i = 0; i < n; i++) fputs(texts[i], f);
}

// r11 is parked in SPR 273 because it has to hold the save area's address, taken from SPR 272,
// while r12 and the link register are stored.
const char *const Save_Sprg[] = {
    "\tmtspr\t273,11\t\t\t# save R11 in SPRG1\n", "\tmfspr\t11,272\t\t\t# move SPRG0 to R11\n",
    "\tstw\t12,4(11)\t\t# save R12\n",          "\tmflr\t12\t\t\t# get link register\n",
    "\tstw\t12,0(11)\t\t# ..and save\n",         "\tmfspr\t11,273\t\t\t# restore R11\n",
};
const char *const Save_Stack[] = {
    "\tstw\t12,-4(1)\t\t# save R12\n", "\tmflr\t12\t\t\t# get link register\n", "\tstw\t12,-8(1)\t\t# ..and save\n",
};
// Uses r12 alone: loading the link value overwrites the area's address, so SPR 272 is read again
// before r12 itself is reloaded last.
const char *const Restore_Sprg[] = {
    "\tmfspr\t12,272\t\t\t# move SPRG0 to R12\n", "\tlwz\t12,0(12)\t\t# restore link register\n", "\tmtlr\t12\n",
    "\tmfspr\t12,272\t\t\t# move SPRG0 to R12\n", "\tlwz\t12,4(12)\t\t# restore R12\n",
};
const char *const Restore_Stack[] = {
    "\tlwz\t12,-8(1)\t\t# restore link register\n", "\tmtlr\t12\n", "\tlwz\t12,-4(1)\t\t# restore R12\n",
};

}  // namespace

void Interrupt_Entry_Reset() { Externs_Written = false; }

int32_t Emit_Far_Call(int32_t size_only, const char *name, const char *suffix) {
    FILE *f = Asm_Out_File;
    if (Ctrl_Int(CTRL_intshjump)) {
        if (!size_only) fprintf(f, "\tbl\t%s%s\n", name, suffix);
        return 1;
    }
    if (!size_only) {
        // ha allows for addi sign-extending lo: for address 0x18000, ha is 2 and lo is -0x8000.
        fprintf(f, "\taddis\t12,0,ha(%s%s)\n", name, suffix);
        fprintf(f, "\taddi\t12,12,lo(%s%s)\n", name, suffix);
        fputs("\tmtlr\t12\n\tblrl\n", f);
    }
    return 4;
}

int32_t Emit_Interrupt_Entry(int32_t size_only) {
    const ST *s = unit_routine();
    if (!s || !(s->ST_qxvflags & (1u << 28))) return 0;
    FILE *f = Asm_Out_File;
    const char *p = interrupt_prefix();
    const char *name = s->ST_name ? s->ST_name : "";
    bool write = !size_only;
    if (write && Object_Format != OFORM_XML) {
        // The flag is set only when the lines are written, so a sizing call leaves them due.
        if (!Externs_Written) {
            fprintf(f, "\t.extern\t%s%s\n", p, "save");
            fprintf(f, "\t.extern\t%s%s\n", p, "restore");
            Externs_Written = true;
        }
        if (Ctrl_Int(CTRL_intsepsect))
            fprintf(f, "\t.sect\tSEC.%s[ax]\n", name);
        else
            fprintf(f, "\t%s\n", Text_Section_Dir ? Text_Section_Dir : "");
        if (int32_t((s->ST_flags >> 4) & 7) == SC_DEFINED) fprintf(f, "\t.globl\tENT.%s\n", name);
    }
    if (write) fprintf(f, "ENT.%s:\n\t.supervisoron\n", name);
    bool on_stack = Ctrl_Int(CTRL_intusestack) != 0;
    int32_t count = on_stack ? 3 : 6;
    if (write) {
        if (on_stack)
            lines(f, Save_Stack, 3);
        else
            lines(f, Save_Sprg, 6);
    }
    count += Emit_Far_Call(size_only, p, "save");
    count += Emit_Far_Call(size_only, name, "");
    count += Emit_Far_Call(size_only, p, "restore");
    count += on_stack ? 3 : 5;
    if (write) {
        if (on_stack)
            lines(f, Restore_Stack, 3);
        else
            lines(f, Restore_Sprg, 5);
        fprintf(f, "END.%s:\n", name);
        fputs(Kr_Flag ? "\tbclr\t0x14,0x0\n" : "\trfi\n", f);
        fputs("\t.supervisoroff\n", f);
    }
    // The extra 4 bytes are the return instruction. With four-instruction calls the stack form
    // counts 3 + 12 + 3 = 18, giving 76 bytes, and the SPRG form 6 + 12 + 5 = 23, giving 96.
    return 4 * count + 4;
}
