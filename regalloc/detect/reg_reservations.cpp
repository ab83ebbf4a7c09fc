// Register reservations: a backward walk over each block counts the local values live at once
// by register group, the globals live across the block count against the same groups, and the
// shared registers are split between the two sides. A one-block loop favours the local
// allocator, as spill code inside it runs on every iteration.
#include "regalloc/detect/reg_reservations.h"

#include <algorithm>
#include <cstdio>

#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/dup_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/glb_tables.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"

// Builds one block's register budget and spends it. Compute_Reg_Reservations clears Resv, gathers
// the requests of each group in gra_req, pass and lra_req, and hands over to Split_Regs_For_BB,
// which compares them with MD_Kind_Counts. Where a group is short, Reserve_Shared_Regs takes
// registers out of the block's GLOBAL_COLORS and Push_Reg_Requests moves unmet demand to later
// groups. Groups are handled in rising order because a push raises requests that a later turn
// reads. LIVEIN and LIVEOUT must be ready beforehand; the figures in Resv last until the next
// block clears them.
RESV_STATE Resv;

namespace {

// Kept out of both sides of the budget: Is_Local_For_BB refuses these TNs and the sum over live
// globals skips them.
bool special_parm(const TN *tn) {
    return (tn->TN_flags & TN_PARM) && (tn == Sp_TN || tn == FP_tn || tn == Zero_TN || tn == Zero_I8_TN ||
                                        tn == Near_Data_TN || tn == Near_Data2_TN || tn == Zero_R4_TN || tn == Zero_R8_TN);
}

bool in_set(BV_ARRAY *a, int32_t n, int32_t g) {
    if (!a->base || n < 1 || uint32_t(n) > a->count) return false;
    BV *s = BV_Array_At(a, uint32_t(n));
    return g >= 0 && g < s->nbits && BV_Bit(s, g);
}

// The globals live in a block (Glb_Live_Globals), in a vector kept for the run.
BV *live_globals(int32_t n, bool refs) {
    // Each call refills and returns this same vector, so a caller must finish its loop before the
    // next call; Compute_Reg_Reservations is done with it before Split_Regs_For_BB asks again.
    static BV live = {};
    Glb_Live_Globals(n, refs, &live);
    return &live;
}

// Class 0 stands for no usable class; callers leave such a TN out of the counts.
int32_t tn_class(const TN *tn) {
    int32_t c = TN_Rclass_Cached(tn);
    return c > 0 && c < RCLASS_COUNT ? c : 0;
}

// Demand is charged to the first group a class lists; the later entries serve Push_Reg_Requests.
int32_t first_group(int32_t c) { return MD_Class_Groups[c][0]; }
int32_t regs_in(int32_t c, int32_t gr) { return gr >= 0 && gr < 4 ? MD_Class_Group_Regs[c][gr] : 0; }

bool is_live(const TN *tn) { return tn->TN_number < Glb.live_tns.nbits && BV_Bit(&Glb.live_tns, tn->TN_number); }

void set_live(const TN *tn, bool on) {
    if (tn->TN_number >= Glb.live_tns.nbits) BV_Resize(&Glb.live_tns, Current_TN > tn->TN_number ? Current_TN : tn->TN_number + 1, 0);
    if (on)
        BV_Set_Bit(&Glb.live_tns, tn->TN_number);
    else
        BV_Clear_Bit(&Glb.live_tns, tn->TN_number);
}

// read_tn sends everything that is not local here, so a TN without a global number or past the
// table is dropped.
void count_ref(const TN *tn) {
    int32_t g = TN_Gtn(tn);
    if (g < 0 || uint32_t(g) >= Global_Ref_Counts.size) return;
    SA_Set(&Global_Ref_Counts, uint32_t(g), Global_Ref_Counts.values[g] + 1);
}

// A local TN read here (walking backwards) becomes live.
void becomes_live(const TN *tn) {
    // The peak is updated right after the rise because lra_cur falls again at the definition. If
    // values needing 1 and 2 registers of a group are live together, lra_cur reaches 3 and lra_req
    // stays 3 after both die.
    set_live(tn, true);
    int32_t c = tn_class(tn), gr = c ? first_group(c) : -1;
    if (gr < 0) return;
    Resv.lra_cur[gr] += regs_in(c, gr);
    Resv.lra_req[gr] = std::max(Resv.lra_req[gr], Resv.lra_cur[gr]);
    Resv.local_cur[c]++;
    Resv.local_max[c] = std::max(Resv.local_max[c], Resv.local_cur[c]);
}

void dies(const TN *tn) {
    set_live(tn, false);
    int32_t c = tn_class(tn), gr = c ? first_group(c) : -1;
    if (gr < 0) return;
    Resv.lra_cur[gr] -= regs_in(c, gr);
    Resv.local_cur[c]--;
}

// Operand or ending TN: a reference of a global live across the block, or a local read.
void read_tn(const TN *tn, BB *bb) {
    if (!tn) return;
    if (!Is_Local_For_BB(tn, bb)) {
        count_ref(tn);
        return;
    }
    // A TN that is already live is not charged again, so an operand read twice counts once.
    if (!is_live(tn)) becomes_live(tn);
}

bool ins_defines(const INSCH *cell, const TN *tn) { return cell->INSCH_ins && cell->INSCH_ins->INS_TN == tn; }

void print_group_line(int32_t gr) {
    fprintf(Trace_File, "              Group %d:      %3d  %3d      %3d       %3d       %3d\n", int(gr),
            int(Resv.gra_req[gr]), int(Resv.lra_req[gr]), int(MD_Kind_Counts[gr][0]), int(MD_Kind_Counts[gr][1]),
            int(MD_Kind_Counts[gr][2]));
}

}  // namespace

// A TN with a global number still counts as local when it is in neither LIVEIN nor LIVEOUT of this
// block, since its value then neither enters nor leaves it.
int32_t Is_Local_For_BB(const TN *tn, BB *bb) {
    if (!tn || TN_Is_Literal(tn) || (tn->TN_flags & TN_DUMMY) || special_parm(tn)) return 0;
    int32_t g = TN_Gtn(tn);
    if (g >= 0 && (in_set(&LIVEIN, bb->BB_id, g) || in_set(&LIVEOUT, bb->BB_id, g))) return 0;
    return 1;
}

// The factor rises in steps and the result is rounded down: a request of 4 stays 4 at 49
// instructions, then becomes 5 at 50, 6 at 100, 7 at 200 and 8 at 400.
int32_t Scale_LRA_Request(int32_t r, int32_t n) {
    int64_t v = r;
    if (n >= 400)
        v = v * 2;
    else if (n >= 200)
        v = v * 7 / 4;
    else if (n >= 100)
        v = v * 3 / 2;
    else if (n >= 50)
        v = v * 5 / 4;
    return int32_t(v);
}

// Split_Regs_For_BB asks this for a global that is live out but not in: a hit means it holds its
// register over the block's tail alone.
int32_t Late_Def(const TN *tn, BB *bb, int32_t window) {
    int32_t i = 0;
    for (INSCH *c = bb->BB_lastINSCH; c && i < window; c = c->INSCH_prev, i++) {
        if (ins_defines(c, tn)) return 1;
        if (c == bb->BB_firstINSCH) break;
    }
    return 0;
}

// The counterpart for a global that is live in but not out. A definition inside the window answers
// 1 at once; otherwise the last cell visited is the point after which no use may remain.
int32_t Early_Last_Use(const TN *tn, BB *bb, int32_t window) {
    INSCH *last = nullptr;
    int32_t i = 0;
    for (INSCH *c = bb->BB_firstINSCH; c && i < window; c = c->INSCH_next, i++) {
        if (ins_defines(c, tn)) return 1;
        last = c;
    }
    return TN_Used_Later_In_BB(last, tn, bb) ? 0 : 1;
}

// Decided from nesting levels alone: no deeper block may follow before the level drops, and the
// nearest earlier block of another level must be shallower. For levels 0 1 2 1, both blocks of
// level 1 answer 0 and the block of level 2 answers 1. Without an earlier block of another level
// the answer is 0.
int32_t In_Innermost_Loop(int32_t n) {
    if (n < 1 || n >= Glb.bbs_len || !Glb.bbs[n]) return 0;
    BB *bb = Glb.bbs[n];
    int32_t level = bb->BB_nest;
    if (level == 0) return 0;
    for (BB *x = bb->BB_next; x && x->BB_nest >= level; x = x->BB_next)
        if (x->BB_nest > level) return 0;
    for (int32_t m = n - 1; m >= 1; m--) {
        BB *x = m < Glb.bbs_len ? Glb.bbs[m] : nullptr;
        if (!x || x->BB_nest == level) continue;
        return x->BB_nest < level ? 1 : 0;
    }
    return 0;
}

// Accepts registers that are in shared and still in the block's colours, so the result can be less
// than count. The first round keeps to preferred and the second takes what else is there; without
// a preferred set the first round is unrestricted. A register of several components counts as one.
int32_t Reserve_Shared_Regs(BB *bb, int32_t count, REGSET *shared, int32_t from_top, REGSET *preferred) {
    if (Resv.trace) Print_REGSET(shared, "BB:%d: GRA/LRA-shared-registers", int(bb->BB_id));
    BV *colors = BV_Array_At(&GLOBAL_COLORS, uint32_t(bb->BB_id));
    int32_t reserved = 0;
    for (int32_t round = 0; round < 2 && reserved < count; round++) {
        REGSET *pref = round == 0 ? preferred : nullptr;
        for (int32_t i = 0; i < CRDT_ROW_COUNT && reserved < count; i++) {
            int32_t r = from_top ? CRDT_ROW_COUNT - 1 - i : i;
            if (r >= shared->nbits || !BV_Bit(shared, r) || !BV_Bit(colors, r)) continue;
            if (pref && pref->words && !BV_Bit(pref, r)) continue;
            // Whatever overlaps r has to leave the colours with it, or a global could still be
            // given part of r.
            if (CRDT_Rows[r].CRDT_non_overlap) BV_And_With(colors, CRDT_Rows[r].CRDT_non_overlap);
            BV_Clear_Bit(colors, r);
            reserved++;
            if (!Resv.trace) continue;
            fprintf(Trace_File, "reserve CRDT[%2d]: ", int(r));
            fPrint_Reg(Trace_File, r);
            if (CRDT_Rows[r].CRDT_ncomp > 1) fprintf(Trace_File, " (%d components)", int(CRDT_Rows[r].CRDT_ncomp));
            fputs("\n", Trace_File);
        }
    }
    return reserved;
}

int32_t Push_Reg_Requests(int32_t gr, int32_t g, int32_t l) {
    if (Resv.trace)
        fprintf(Trace_File, "attempt push reqs past group %d.  GRA push: %d; LRA push: %d\n", int(gr), int(g), int(l));
    // A negative share means that side has registers to spare; nothing is pushed then, even if the
    // other side falls short.
    if (g < 0 || l < 0 || g + l < 1) return 0;
    int64_t gra_w[4] = {}, gra_conv[4] = {}, lra_conv[4] = {}, lra_w[4] = {};
    int32_t result = 0;
    // For each alternative group a, gra_w and lra_w hold the demand in registers of gr, and
    // gra_conv and lra_conv the same demand in registers of a. Their ratio is the exchange rate
    // between the two groups.
    for (int32_t c = 1; c < RCLASS_COUNT; c++) {
        if (!regs_in(c, gr) || (!Resv.globals[c] && !Resv.local_max[c])) continue;
        for (int32_t i = 0; i < 4 && MD_Class_Groups[c][i] >= 0; i++) {
            if (MD_Class_Groups[c][i] != gr) continue;
            int32_t a = i + 1 < 4 ? MD_Class_Groups[c][i + 1] : -1;
            if (a < 0) break;
            gra_w[a] += int64_t(Resv.globals[c]) * regs_in(c, gr);
            gra_conv[a] += int64_t(Resv.globals[c]) * regs_in(c, a);
            lra_conv[a] += int64_t(Resv.local_max[c]) * regs_in(c, a);
            lra_w[a] += int64_t(Resv.local_max[c]) * regs_in(c, gr);
            result = 1;
            break;
        }
    }
    if (result) {
        // Later groups absorb the demand in rising order, each up to its weight, rounded to
        // nearest. With gra_w 4, gra_conv 8 and g 2, group a gains (2 + 16) / 4 = 4 registers and
        // g drops to 0. Testing x and y also rules out a zero divisor.
        for (int32_t a = gr + 1; a < 4 && (g || l); a++) {
            int64_t x = std::min<int64_t>(gra_w[a], g), y = std::min<int64_t>(lra_w[a], l);
            if (x > 0) Resv.gra_req[a] += int32_t((gra_w[a] / 2 + gra_conv[a] * x) / gra_w[a]);
            if (y > 0) Resv.lra_req[a] += int32_t((lra_w[a] / 2 + lra_conv[a] * y) / lra_w[a]);
            g -= int32_t(x);
            l -= int32_t(y);
        }
    } else if (Resv.trace) {
        fprintf(Trace_File, " (could not push LRA req for group %d to later groups)\n", int(gr));
    }
    return result;
}

void Split_Regs_For_BB(int32_t n, int32_t ins_count) {
    BB *bb = n >= 1 && n < Glb.bbs_len ? Glb.bbs[n] : nullptr;
    if (!bb) return;
    int32_t from_top = GRA_Leaf_Flag || Glb.sw.from_top;
    for (int32_t gr = 0; gr < 4; gr++) {
        // G and L are what each side still needs after its own registers; they compete for the S
        // shared ones only if both are positive and their sum exceeds S.
        int32_t G = Resv.gra_req[gr] - MD_Kind_Counts[gr][0];
        int32_t L = Resv.lra_req[gr] - MD_Kind_Counts[gr][1];
        int32_t S = MD_Kind_Counts[gr][2];
        if (L == 0 && S <= G) L = 1;
        if (G < 1 || L < 1 || L + G <= S) {
            if (Resv.trace)
                fprintf(Trace_File, "No Register GRA/LRA Splitting needed in BB:%d for group %d\n", int(n), int(gr));
            continue;
        }
        int32_t minimum = 0;
        // D leaves out globals that merely pass through. With L 4, G 10, pass 2 and S 8, D is 12,
        // the ratio 1/3 is cut to 0.25 and the minimum is 2.
        int32_t D = L - Resv.pass[gr] + G;
        if (In_Innermost_Loop(n) && D > 0) {
            double ratio = double(L) / double(D);
            if (ratio > 0.25) ratio = 0.25;
            minimum = std::min(int32_t(S * ratio), L);
        }
        int32_t window = ins_count < 10 ? 1 : ins_count < 20 ? 2 : ins_count * 15 / 100;
        int32_t decrease = 0;
        BV *live = live_globals(n, false);
        for (int32_t g = BV_Find_Next(live, 0); g >= 0 && g < Glb.count; g = BV_Find_Next(live, g + 1)) {
            const TN *tn = Gtn_TN(g);
            if (!tn) continue;
            int32_t c = tn_class(tn);
            if (!c || first_group(c) != gr) continue;
            bool in = in_set(&LIVEIN, n, g), out = in_set(&LIVEOUT, n, g);
            // Such a global occupies its register near one edge of the block, so the register is
            // counted as usable by local values elsewhere in it.
            if ((!in && out && Late_Def(tn, bb, window)) || (in && !out && Early_Last_Use(tn, bb, window)))
                decrease += regs_in(c, gr);
        }
        L = std::max(L - decrease, 1);
        if (decrease && Resv.trace)
            fprintf(Trace_File, "\tBB:%d: decrease LRA requests by %d for group %d\n", int(n), int(decrease), int(gr));
        int32_t P = Resv.pass[gr];
        if (!Glb.sw.no_adjust1 && P > 0) G = std::max(Resv.self_loop ? G - P : G - P / 3, 0);
        // Divides S in the proportion L to G, rounded to nearest: L 3, G 5 and S 4 give (4 + 12) /
        // 8 = 2. L is at least 1 and G at least 0 here, so the divisor is positive.
        int32_t R = int32_t(((int64_t(L) + G) / 2 + int64_t(L) * S) / (int64_t(L) + G));
        if (R < L && Resv.self_loop && !Glb.sw.no_adjust2 && !Glb.sw.no_adjust1) {
            // A self loop gets its full L if two shared registers remain for globals; otherwise
            // the globals' part d is held to 2 at most. With S 8, L 7 and G 5, R starts at 5, d is
            // cut from 3 to 2 and R becomes 6.
            if (S - L >= 2) {
                R = L;
            } else {
                int32_t d = S - R;
                if (d == 1 && S - L < -5)
                    d = 0;
                else if (d > 2)
                    d = 2;
                R = S - d;
            }
        }
        if (R == 0) R = 1;
        if (Glb.sw.reserve_one) R = 1;
        if (R < minimum && !Glb.sw.reserve_one) {
            if (Resv.trace) fprintf(Trace_File, "increasing LRA-reserve-count from %d to %d to honor min\n", int(R), int(minimum));
            R = minimum;
        }
        if (Resv.trace)
            fprintf(Trace_File, "GRA/LRA Splitting for BB:%d, group %d, reserve %d regs for LRA\n", int(n), int(gr), int(R));
        Reserve_Shared_Regs(bb, R, &MD_Kind_Sets[gr][2], from_top, &NONDEDICATED_REGS);
        // Globals keep S - R shared registers and so still lack R - S + G, while locals lack L -
        // R. Group 3 is the last, with nowhere to push.
        if (gr < 3 && Push_Reg_Requests(gr, R - S + G, L - R) && Resv.trace) {
            fprintf(Trace_File, "Pushed requirements from group %d to later groups -- new requirements:\n", int(gr));
            for (int32_t a = gr + 1; a < 4; a++) print_group_line(a);
        }
    }
}

void Compute_Reg_Reservations(BB *bb) {
    Resv = RESV_STATE{};
    Resv.trace = Trace_On(13, 4, bb);
    SA_Reset(&Global_Ref_Counts);
    if (Glb.live_tns.words) BV_Clear_All(&Glb.live_tns);
    int32_t n = bb->BB_id;
    Resv.self_loop = bb->BB_ending_type == BB_LOGIF && (BB_branch(bb, 0) == bb || BB_branch(bb, 1) == bb);
    int32_t count = 0;
    const TN *ending[3] = {};
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        ending[0] = BB_condval1(bb);
        ending[1] = BB_condval2(bb);
        break;
    case BB_VARGOTO:
        ending[0] = BB_vargoto(bb);
        break;
    case BB_RETURN:
        ending[0] = BB_return_tn(bb);
        ending[1] = ending[0] ? BB_return_tn2(bb) : nullptr;
        ending[2] = BB_return_addr(bb);
        break;
    default:
        break;
    }
    // The ending reads its TNs after the last instruction, so it comes first in the backward walk.
    // It adds one to the count however many TNs it reads.
    for (const TN *tn : ending)
        if (tn) {
            count = 1;
            read_tn(tn, bb);
        }
    for (INSCH *cell = bb->BB_lastINSCH; cell; cell = cell->INSCH_prev) {
        count++;
        if (const INS *ins = cell->INSCH_ins) {
            if (const TN *res = ins->INS_TN) {
                // The result is released before the operands are read, so an operand may take over
                // its register; in t = t + 1 the TN dies and becomes live again.
                if (!Is_Local_For_BB(res, bb)) {
                    count_ref(res);
                } else if (!is_live(res)) {
                    if (Resv.trace)
                        fprintf(Trace_File, "Note: Local TN%d in BB:%d is DEFd but no USE is pending\n",
                                int(res->TN_number), int(n));
                } else {
                    dies(res);
                }
            }
            for (int32_t k = 0; k < ins->INS_nopnds; k++) read_tn(ins->INS_opnd[k], bb);
        }
        if (cell == bb->BB_firstINSCH) break;
    }
    BV *live = live_globals(n, true);
    for (int32_t g = BV_Find_Next(live, 0); g >= 0 && g < Glb.count; g = BV_Find_Next(live, g + 1)) {
        const TN *tn = Gtn_TN(g);
        if (!tn || special_parm(tn)) continue;
        int32_t c = tn_class(tn), gr = c ? first_group(c) : -1;
        if (gr < 0) continue;
        Resv.gra_req[gr] += regs_in(c, gr);
        // A global with no reference counted in the walk just passes through, which is known only
        // once the walk is complete.
        if (uint32_t(g) >= Global_Ref_Counts.size || Global_Ref_Counts.values[g] == 0) Resv.pass[gr] += regs_in(c, gr);
        Resv.globals[c]++;
    }
    for (int32_t &r : Resv.lra_req) r = Scale_LRA_Request(r, count);
    if (Resv.trace) {
        fprintf(Trace_File, Resv.self_loop ? "\n\n        Register Reservations for (innermost) BB:%d\n"
                                           : "\n\n        Register Reservations for BB:%d\n",
                int(n));
        fputs("              Group         requests         -------- available -------\n", Trace_File);
        fputs("        Register Requests:  GRA/pass  LRA    GRA_only  LRA_only  shared\n", Trace_File);
        for (int32_t gr = 0; gr < 4; gr++)
            fprintf(Trace_File, "              Group %d:      %3d/%-3d   %3d      %3d       %3d       %3d\n", int(gr),
                    int(Resv.gra_req[gr]), int(Resv.pass[gr]), int(Resv.lra_req[gr]), int(MD_Kind_Counts[gr][0]),
                    int(MD_Kind_Counts[gr][1]), int(MD_Kind_Counts[gr][2]));
    }
    Split_Regs_For_BB(n, count);
    BV *touched = &Global_Ref_Counts.touched;
    BV_Start(touched);
    for (int32_t g = BV_Next(touched); g >= 0; g = BV_Next(touched))
        if (Global_Ref_Counts.values[g]) Record_Global_Refs(n, g, int32_t(Global_Ref_Counts.values[g]));
}
