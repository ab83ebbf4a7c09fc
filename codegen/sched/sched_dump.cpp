// Trace dumps of the scheduler: the block with latest start cycles or issue cycles, one line per
// instruction with its ranges (pass 1, by TN number) or registers (pass 2) and its successors,
// the live ranges, the ready set, bit vectors and the register-pressure summaries. Dumps show
// instruction numbers and cycles only, never addresses, so that two runs compare line by line.
#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/sched/sched_model.h"
#include "codegen/sched/sched_state.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace sched_dump {

// Zero, a negative number or one past the table gives an empty name, so an operand with no
// register prints as nothing and the table is not read out of range.
const char *reg_name(int32_t row) { return row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_name : ""; }

// The high half wins if both flags are set.
const char *half_mark(uint32_t flags, uint32_t high, uint32_t low) {
    return (flags & high) ? "H" : (flags & low) ? "L" : "";
}

// Both tests are needed: the number must fall inside the table, and the slot must hold this very
// cell, since a cell from elsewhere can carry a number that is also in use here. Before the table
// exists every cell is accepted.
bool belongs_to_block(const CGINS *c) {
    if (!Sched.cgins) return true;
    return c->CGINS_num < Sched.n && Sched.cgins[c->CGINS_num] == c;
}

// A range is open once its definer is placed (or from the start when live on entry) and
// until its last use, or to the end when it is live on exit.
bool is_open(const SCHED_LR *lr) {
    // At the start of the list loop this count is the number of uses for a range live on entry and
    // 0 for the others, so a range whose definer still waits does not pass here.
    if (lr->remaining > 0) return true;
    if (!(lr->flags & SLR_LIVE_OUT)) return false;
    if (lr->flags & SLR_LIVE_IN) return true;
    // What is left is a range live on exit with a definer in this block, cg[0]; it counts as open
    // once that definer has left not_done. Without that vector it is taken as not open.
    return Sched.not_done.words && !BV_Bit(&Sched.not_done, int32_t(lr->cg[0]->CGINS_num));
}

// While the list loop runs the block holds the placed instructions; the others follow them in
// the dumps, in number order.
CGINS *first_unplaced(uint32_t from) {
    for (uint32_t i = from; i < Sched.n; i++)
        if (!Sched.is_placed[i]) return Sched.cgins[i];
    return nullptr;
}

CGINS *first_to_dump() {
    // An empty chain together with a placement table means that nothing has been placed yet, so
    // the dump starts at the lowest number.
    if (Sched.bb->BB_firstCG || !Sched.is_placed) return Sched.bb->BB_firstCG;
    return first_unplaced(0);
}

CGINS *next_to_dump(const CGINS *c) {
    if (!Sched.is_placed) return c->CGINS_next;
    // The placed chain comes first, then the rest by number. With 2 and 0 placed in that order out
    // of four, the dump runs 2, 0, 1, 3: the chain ends at 0, the search from 0 finds 1, and the
    // search from 2 skips the placed 2 and finds 3. The link of an unplaced instruction is not
    // followed, as it is not part of the placed chain.
    if (Sched.is_placed[c->CGINS_num]) return c->CGINS_next ? c->CGINS_next : first_unplaced(0);
    return first_unplaced(c->CGINS_num + 1);
}

}  // namespace sched_dump

// A nonzero cycle_mode shows issue cycles and marks the gaps between them; zero shows the latest
// start cycles without separators.
void Print_Sched_Block(const char *title, int32_t cycle_mode) {
    FILE *f = Trace_File;
    bool ranges = Sched.lrs_built && Sched.lrs;
    fprintf(f, "  ----- Instructions%s%s, pass=%d, BB%d, crit_path_len=%d\n", ranges ? " and LR's " : " ", title,
            int(Sched.pass), int(Sched.bb->BB_num), int(Sched.crit_path_len));
    fputs(" seq lsrt cc CGINS\n", f);
    int32_t prev = 0;
    CGINS *first = sched_dump::first_to_dump();
    for (CGINS *c = first; c; c = sched_dump::next_to_dump(c)) {
        if (cycle_mode) {
            int32_t cycle = Sched_Cycle_Of(c);
            // The first instruction is left out because prev does not yet hold a real cycle.
            if (c != first && cycle != prev) {
                fputs("                       -----\n", f);
                // Going from cycle 3 to 6 leaves 2 bubbles (cycles 4 and 5); from 3 to 4 it leaves
                // 0, and only the separator is printed.
                int32_t empty = cycle - prev - 1;
                if (empty == 1) fputs("                       1 bubble\n", f);
                if (empty > 1) fprintf(f, "                       %d bubbles\n", int(empty));
            }
            prev = cycle;
        }
        Print_Sched_CGINS(c, cycle_mode);
    }
    if (!ranges) return;
    fprintf(f, "\nDump of all live ranges, crit_path_len=%d:\n", int(Sched.crit_path_len));
    for (const SCHED_LR *lr = Sched.lrs; lr; lr = lr->next) Print_Sched_LR(lr);
}

void Print_Sched_CGINS(CGINS *c, int32_t cycle_mode) {
    FILE *f = Trace_File;
    if (!c) {
        fputs("NULL CGINS\n", f);
        return;
    }
    if (!sched_dump::belongs_to_block(c)) {
        fputs("Dummy CGINS\n", f);
        return;
    }
    // Flag bits 8 to 11 become the low hex digit and the condition holder adds 0x10, so a holder
    // with bits 8 and 10 set shows as 15.
    uint32_t marks = ((c->CGINS_flags >> 8) & 0xFu) | ((c->CGINS_flags & CGF_COND_HOLDER) ? 0x10u : 0u);
    fprintf(f, "%4d%5d %2x ", int(c->CGINS_num), int(cycle_mode ? Sched_Cycle_Of(c) : c->CGINS_lstart),
            unsigned(marks));
    // After binding the registers say more than the TNs.
    fputs(c->CGINS_ins ? sPrint_CGINS(c, Sched.pass == 1 ? CGT_TRACE : CGT_TRACE_REGS) : "null instruction ", f);
    fputs(" ->", f);
    if (c->CGINS_ins) Print_Sched_Operands(c);
    // Each successor is its number, a letter counted from 'a' by edge kind, and a star if the edge
    // is marked: a marked edge of kind 2 to instruction 12 prints as 12c*.
    for (const DEPLST *e = c->CGINS_succs; e; e = e->DEPLST_next_succ)
        fprintf(f, " %d%c%s", int(e->DEPLST_to->CGINS_num), char('a' + e->DEPLST_kind), e->DEPLST_mark ? "*" : "");
    fputc('\n', f);
}

// The instruction must not be null here; Print_Sched_CGINS tests that before calling.
void Print_Sched_Operands(CGINS *c) {
    FILE *f = Trace_File;
    const INS *ins = c->CGINS_ins;
    fputc(' ', f);
    const char *sep = "";
    if (Sched.pass != 1) {
        fprintf(f, "%s%s:-", sched_dump::reg_name(c->CGINS_res_reg),
                sched_dump::half_mark(c->CGINS_flags, CGF_RES_HIGH, CGF_RES_LOW));
        // Only the first four operands are shown in this form. The separator changes only after
        // something is printed, so skipped operands leave no stray comma.
        for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) {
            if (c->CGINS_opnd_reg[k] <= 0) continue;
            fprintf(f, "%s%s%s", sep, sched_dump::reg_name(c->CGINS_opnd_reg[k]),
                    sched_dump::half_mark(c->CGINS_flags, CGF_High(k), CGF_Low(k)));
            sep = ",";
        }
        return;
    }
    if (const SCHED_LR *r = Sched_Res_LR(c))
        fprintf(f, "l%c%d:-", SLR_Mark(r), int(r->tn->TN_number));
    else
        fputs(":-", f);
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        // Operands without a live range are left out, so positions in this list need not match
        // operand numbers.
        const SCHED_LR *o = Sched_Opnd_LR(c, k);
        if (!o) continue;
        fprintf(f, "%sl%c%d", sep, SLR_Mark(o), int(o->tn->TN_number));
        sep = ",";
    }
}

void Print_Sched_LR(const SCHED_LR *lr) {
    FILE *f = Trace_File;
    if (!lr) {
        fputs("LR=NULL\n", f);
        return;
    }
    fprintf(f, "LR%d=[TN%d:", int(lr->number), lr->tn ? int(lr->tn->TN_number) : 0);
    if (lr->flags & SLR_LIVE_IN) fputs("livein:", f);
    if (lr->flags & SLR_LIVE_OUT) fputs("liveout:", f);
    fprintf(f, "class=(%d,%d):", int(SLR_Gen_Need(lr)), int(SLR_Flt_Need(lr)));
    fputs("defCG=", f);
    // cg[0] is read as the definer only under has_def. A range without one also ends with srt=0,
    // so defCG=NULL is what tells it from a definer starting at cycle 0.
    if (lr->has_def)
        fprintf(f, "%d:", int(lr->cg[0]->CGINS_num));
    else
        fputs("NULL:", f);
    fputs("useCG=(", f);
    for (uint32_t u = 0; u < lr->nuses; u++) fprintf(f, "%s%d", u ? "," : "", int(SLR_Users(lr)[u]->CGINS_num));
    fprintf(f, "):srt=%d:]\n", lr->has_def ? int(lr->cg[0]->CGINS_lstart) : 0);
}

void Print_Sched_Live_Info(const char *prefix, const char *suffix) {
    FILE *f = Trace_File;
    fprintf(f, "%slive info=[", prefix);
    // c0 and c1 are the running counters, which add up register needs, while the list and its
    // count come from testing each range with is_open. A range that needs more than one register
    // makes the two differ.
    fprintf(f, "c0=%d,c1=%d,lrs=(", int(Sched.live_gen), int(Sched.live_flt));
    int32_t count = 0;
    if (Sched.lrs_built)
        for (const SCHED_LR *lr = Sched.lrs; lr; lr = lr->next) {
            if (!sched_dump::is_open(lr)) continue;
            fprintf(f, "%s%d:%d", count ? "," : "", int(lr->number), int(lr->remaining));
            count++;
        }
    fprintf(f, "),#=%d]%s", int(count), suffix);
}

// The short form is one line of number@latest start, such as 3@5; the detailed form prints a full
// line per instruction and ignores the prefix.
void Print_Zp_Set(const char *prefix, int32_t detailed) {
    FILE *f = Trace_File;
    if (!Sched.zp_set.words) return;
    if (!detailed) fprintf(f, "%szp_set=[", prefix);
    const char *sep = "";
    for (int32_t i = BV_Find_Next(&Sched.zp_set, 0); i >= 0; i = BV_Find_Next(&Sched.zp_set, i + 1)) {
        CGINS *c = Sched.cgins[i];
        if (detailed) {
            Print_Sched_CGINS(c, 0);
            continue;
        }
        fprintf(f, "%s%d@%d", sep, int(i), int(c->CGINS_lstart));
        sep = ",";
    }
    if (!detailed) fputs("]\n", f);
}

void Sched_Print_BV(const char *prefix, BV *bv, const char *suffix) {
    FILE *f = Trace_File;
    if (!bv || !bv->words) {
        fprintf(f, "%s[NULL_bv_ptr]%s", prefix, suffix);
        return;
    }
    fputs(prefix, f);
    // The bracket also serves as the first-member test: it is cleared once printed, so bits 2 and
    // 5 give [2,5], and an empty set still has it for the closing print, giving [].
    const char *open = "[";
    for (int32_t i = BV_Find_Next(bv, 0); i >= 0; i = BV_Find_Next(bv, i + 1)) {
        fprintf(f, "%s%s%d", open, open[0] == '[' ? "" : ",", int(i));
        open = "";
    }
    fprintf(f, "%s]%s", open, suffix);
}

void Sched_Reg_Pressure(int32_t after) {
    FILE *f = Trace_File;
    // The pressure is the sum of the current counters in both forms, not a peak; the peaks appear
    // only in the later form, as the two maxima, which start from the ranges live on entry.
    int32_t pressure = Sched.live_gen + Sched.live_flt;
    if (after)
        fprintf(f, "  post_sched reg info, pressure=%d, class0_max=%d, class1_max=%d\n", int(pressure),
                int(Sched.max_gen), int(Sched.max_flt));
    else
        fprintf(f, "  pre_sched reg info, pressure=%d, class0_avail=%d, class1_avail=%d\n", int(pressure),
                int(Sched.avail_gen), int(Sched.avail_flt));
}
