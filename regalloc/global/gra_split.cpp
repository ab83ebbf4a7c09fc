// What becomes of the ranges that colouring could not colour. Until ranges can be split, every
// range on the spill list is spilled whole, which always ends with a correct unit: its value
// lives in memory between its blocks. Splitting into connected parts before colouring waits
// for the same work and does nothing yet.
#include "regalloc/global/gra_split.h"

#include <cstdio>

#include "core/diag/trace.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"

void spill_lrs_in_spill_list() {
    if (Gra.spill_list.first == &List_End) return;
    // Whole spilling is the full-spill branch of the rule whatever the mode.
    if (Gra.sw.t1) fprintf(Trace_File, "(%s) Spill of the LRs that are in the spill-list\n", "Full");
    Gra.partial_coloring = 0;
    for (LIST_CELL *c = Gra.spill_list.first; c != &List_End; c = c->next) {
        GRA_LR *lr = LR_Of_Num(c->value);
        if (lr) full_spill_lr(lr);
    }
    List_Free(&Gra.spill_list);
}
