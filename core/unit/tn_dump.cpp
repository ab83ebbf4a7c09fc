// The two texts of a TN: the short one that instruction lines use, and the long one of the TN
// dumps with every flag in a fixed order; and the dump of every TN of the unit.
#include <cinttypes>

#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace {

// A row outside the register table, or one without a name, gives an empty string, so callers may
// pass TN_reg as it stands and "%s" never receives null.
const char *reg_name(int32_t row) {
    if (row < 0 || row >= CRDT_ROW_COUNT || !CRDT_Rows[row].CRDT_name) return "";
    return CRDT_Rows[row].CRDT_name;
}

// TN_HAS_VALUE decides which union member is live, so it must be tested before either is read:
// without it the word is a string pointer.
void print_literal_text(FILE *f, const TN *tn) {
    if (tn->TN_flags & TN_HAS_VALUE) fprintf(f, "%" PRId64, int64_t(tn->TN_litvalue));
    else fprintf(f, "%s", tn->TN_litstring ? tn->TN_litstring : "");
}

// Dump_TN scans the array front to back, so array order, not bit order, fixes the output. PARM,
// FLOAT, SWITCHVAR and PURIFYSW are written separately after it.
struct FLAG_WORD {
    uint32_t bit;
    const char *word;
};

// The order in which the long text lists the flags.
const FLAG_WORD Dump_Words[] = {
    {TN_LIT, " LIT"}, {TN_HAS_VALUE, " HAS_VALUE"}, {TN_DUMMY, " DUMMY"}, {TN_LOAD, " LOAD"},
    {TN_ADDR, " ADDR"}, {TN_FIXED_LOC, " IS_FIXED_LOC"}, {TN_ARG, " ARG"}, {TN_STORE, " STORE"},
    {TN_VOLATILE, " VOLATILE"}, {TN_EXCVOL, " EXCEPTION-VOL"}, {TN_INVARIANT, " INVARIANT"},
    {TN_CALL, " CALL"}, {TN_INTERFACE, " IS_INTERFACE"}, {TN_RADICAL, " RADICAL"}, {TN_LIVE, " LIVE"},
    {TN_DESTROYED, " DESTROYED"},
};

}  // namespace

void Print_TN_Dedicated_Reg(const TN *tn, FILE *f) {
    int32_t row = tn->TN_reg;
    fprintf(f, "<<%s", reg_name(row));
    // The component count appears only from 2 up: a row named X with two components gives <<X:2>>.
    if (row >= 0 && row < CRDT_ROW_COUNT && CRDT_Rows[row].CRDT_ncomp >= 2) fprintf(f, ":%d", int(CRDT_Rows[row].CRDT_ncomp));
    fputs(">>", f);
}

void fPrint_TN(FILE *f, const TN *tn) {
    if (!tn) {
        fputs("(nil)", f);
        return;
    }
    if (tn->TN_flags & TN_LIT) {
        if (tn->TN_flags & TN_HAS_VALUE) print_literal_text(f, tn);
        else fprintf(f, "\"%s\"", tn->TN_litstring ? tn->TN_litstring : "");
    } else if (tn->TN_flags & TN_DUMMY) {
        fprintf(f, "$TN%d ", int(tn->TN_number));
    } else {
        const char *r = (tn->TN_flags & TN_RADICAL) ? "r" : "";
        // Sizes up to 4 are left out: number 7 prints as TN7 at size 4 and as TN7(8) at size 8, or
        // TN7r(8) when radical.
        if (tn->TN_size <= 4) fprintf(f, "TN%d%s", int(tn->TN_number), r);
        else fprintf(f, "TN%d%s(%d)", int(tn->TN_number), r, int(tn->TN_size));
    }
    if (tn->TN_flags & TN_PARM) Print_TN_Dedicated_Reg(tn, f);
}

// fPrint_Leaf_Text also calls this for TO_TN leaves and falls back to fPrint_TN when already
// nested, which ends the recursion for a TN whose defining tree names itself.
void Dump_TN(FILE *f, const TN *tn) {
    if (!tn) {
        fputs("(nil)", f);
        return;
    }
    uint32_t fl = tn->TN_flags;
    // A 4-byte literal 5 with no other flags comes out as "TN1::5(TN1) sz4 LIT HAS_VALUE".
    fprintf(f, "TN%1d:", int(tn->TN_number));
    if (fl & TN_PARM) Print_TN_Dedicated_Reg(tn, f);
    fputc(':', f);
    if (fl & TN_LIT) {
        print_literal_text(f, tn);
        fprintf(f, "(TN%1d) ", int(tn->TN_number));
    }
    fprintf(f, "sz%1d", int(tn->TN_size));
    for (const FLAG_WORD &w : Dump_Words)
        if (fl & w.bit) fputs(w.word, f);
    // The extension pointer shares its storage with the literal's value and text, so it is read
    // only under TN_HAS_XTN; a null x drops the extension parts below.
    const XTN *x = (fl & TN_HAS_XTN) ? tn->TN_xtn : nullptr;
    if (x && (x->XTN_flags & XTN_VIRTCALL)) fputs(" VIRTCALL", f);
    if (fl & (TN_LOAD | TN_STORE)) {
        int32_t cls = TN_Align_Class(tn);
        // Alignment is printed only when it differs from the size: class 2 means 4 bytes, so a
        // 4-byte access adds nothing and an 8-byte one adds " ALIGNED_4(2)".
        if ((1 << cls) != tn->TN_size)
            fprintf(f, " %sALIGNED_%d(%d)", (fl & TN_UNALIGNED) ? "UN" : "", 1 << cls, int(cls));
    }
    if (fl & TN_PARM) {
        fputs(" PARM", f);
        if (tn->TN_reg < 1) {
            fputs(" (unassigned)", f);
        } else {
            fputc(' ', f);
            fPrint_Reg(f, tn->TN_reg);
        }
    }
    if (fl & TN_FLOAT) fputs(" FLOAT", f);
    if (fl & TN_SWITCHVAR) fputs(" SWITCHVAR", f);
    if (fl & TN_PURIFYSW) fputs(" PURIFYSW", f);
    bool memory = ((fl & TN_LOAD) && !(fl & TN_RADICAL)) || (fl & TN_STORE);
    if (memory && x && x->XTN_match) fprintf(f, " MTN%1d", int(x->XTN_match->TN_number));
    if (tn->TN_def) {
        // Print_INSCH takes a chain cell, so a zeroed one on the stack wraps the instruction for
        // this call.
        INSCH cell = {};
        cell.INSCH_ins = tn->TN_def;
        Print_INSCH(f, &cell);
        if (tn->TN_def->INS_AST) fPrint_Tree(f, tn->TN_def->INS_AST);
    }
    if ((fl & TN_LOAD) && x) fprintf(f, " IU%1d", int(x->XTN_ipa_num));
    if ((fl & TN_CALL) && x) fprintf(f, " CU%1d", int(x->XTN_ipa_num));
}

void Print_TN(const TN *tn) {
    Dump_TN(Trace_File, tn);
    fputc('\n', Trace_File);
}

void Print_All_TNs() {
    fputs("----------  TNs -------------\n", Trace_File);
    // Numbering starts at 1, and the array holds capacity + 1 entries, so the capacity itself is a
    // valid index. Empty entries print as (nil).
    for (int32_t i = 1; i < Current_TN && TN_Table && i <= TN_Table_Capacity; i++) Print_TN(TN_Table[i]);
    fputs("---------- Literal  TNs -------------\n", Trace_File);
    for (int32_t i = 1; i < Current_Literal_TN && Literal_TN_Table && i <= Literal_TN_Table_Capacity; i++)
        Print_TN(Literal_TN_Table[i]);
}
