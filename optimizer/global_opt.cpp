// The global optimizer of one unit: the controls corrected and scaled to the unit, then the
// phases in their fixed order, each behind its condition, with the driver's reports. The global
// phases are given up cleanly when the flow graph is unsuitable; every path releases what it
// took and ends in the conversion of the register copies and the final local optimisation.
#include "optimizer/global_opt.h"

#include <cstdio>

#include "core/diag/trace.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/renumber.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_phases.h"
#include "optimizer/region/opt_graph.h"
#include "regalloc/shared/reg_copies.h"

// Reads the unit's controls, forces incompatible ones to zero, derives the limits and mode flags,
// and then lets Opt_Prop_Level pick the route: below 2 only the final step is left, at 2 the
// propagations run locally without a flow graph, and above 2 a graph is built and global_phases
// takes over. Blocks and Tns are cached counts that feed the work estimates, and most phases run
// only when their estimate fits Opt_Work_Space. Working storage is taken and given back by
// numbered stages, stage 1 holding the flow graph, so a step that changes blocks gives the graph
// up first and a later phase builds a new one. Progress lines go to Trace_File in a full or a
// brief form.
int32_t Loc_Opt_First_Run = 0;

// The control table has no name for the row of "domain".
constexpr int32_t CTRL_DOMAIN_ROW = 29;

namespace {

// Blocks and Tns are snapshots that go stale when a phase adds or removes blocks or TNs. Call
// count() after such a phase, and after Renumber_BBs_And_Count, before the next work estimate or
// TN limit is computed from them. Loc_Opt_Count restarts at zero for each unit.
int32_t Blocks = 0, Tns = 0, Loc_Opt_Count = 0;

bool traces() { return Opt_Trace || Opt_Brief_Trace; }
const char *prefix() { return Opt_Trace ? "OPT: " : "    "; }
const char *unit_name() { return Cur_PU_Name ? Cur_PU_Name : ""; }

void count() {
    // Both counters stand one above the number in use, as the banner prints them too: a BB_Count
    // of 41 means 40 blocks.
    Blocks = BB_Count - 1;
    Tns = Current_TN - 1;
}

void line(const char *text) {
    if (traces()) fprintf(Trace_File, "%s%s\n", prefix(), text);
}

// A report that names the TN count in full mode.
void line_tn(const char *text) {
    if (Opt_Trace) fprintf(Trace_File, "OPT: %s, Current_TN is %d\n", text, int(Current_TN));
    else if (Opt_Brief_Trace) fprintf(Trace_File, "    %s\n", text);
}

void refusal(const char *first, const char *second) {
    if (!traces()) return;
    fprintf(Trace_File, "%s%s\n", prefix(), first);
    fprintf(Trace_File, "%s%s\n", Opt_Trace ? "       " : "      ", second);
}

// The KAP hint is dropped when the kap control already says "no", since the user could gain
// nothing by turning it off again.
const char *kap_advice() { return Control_Has_Value("no", CTRL_kap) ? "" : "or try to compile without KAP"; }

// The memory advice: the phase text, then "done, recompile ..." in the form of the trace mode
// (a caution without traces, silenced by -Qwo).
void advice(const char *text, int64_t work, bool traces_only = false) {
    // The trace modes are tested before Qwo_Flag, so a traced run prints the advice even under
    // -Qwo. Callers pass a text ending in "not ", which joins with "done" to read, for example,
    // "Global Constant Propagation not done, recompile with ...".
    const char *p;
    if (Opt_Trace) p = "OPT: ";
    else if (Opt_Brief_Trace) p = "    ";
    else if (traces_only || Qwo_Flag) return;
    else p = "Caution: ";
    fprintf(Trace_File, "%s%sdone, recompile with -Xmemlimit=%d (Mbytes) %s\n", p, text, int(Opt_Advice_MB(work)),
            kap_advice());
}

void mem_line(const char *what, int64_t work) {
    if (!Opt_Mem_Trace) return;
    // The count is printed as the budget lines print theirs, saturated to the widest control.
    long long w = work > INT32_MAX ? INT32_MAX : work;
    printf("%sWork space needed for %s is %lld bytes\n", Opt_Trace ? "OPT: " : "    ", what, w);
}

const char *ordinal(int32_t k) {
    static const char *const names[] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th"};
    // The range test keeps the index inside the nine names: 1 reads names[0] and 9 reads names[8].
    // Any other count gives "10th".
    return k >= 1 && k <= 9 ? names[k - 1] : "10th";
}

void loc_opt_done() {
    char text[64];
    // The count goes up even when nothing is traced, because the increment is an argument of
    // snprintf and not part of line(). Calls made for passes that ran inside another phase
    // therefore keep the numbering continuous.
    snprintf(text, sizeof text, "%s Local Optimization Completed", ordinal(++Loc_Opt_Count));
    line(text);
}

void local_opt() {
    Loc_Opt_PU();
    loc_opt_done();
}

void set_max_tncnt(int64_t value, const char *why) {
    // The value arrives in 64 bits because the callers' formulas multiply the TN count. It is
    // clamped to INT32_MAX before narrowing, which would otherwise be able to turn a huge limit
    // into a negative one.
    Max_TNcnt = value > INT32_MAX ? INT32_MAX : int32_t(value);
    if (Opt_Trace) fprintf(Trace_File, "OPT: Max_TNcnt reset to %d for %s\n", int(Max_TNcnt), why);
    Opt_Check_Max_TNcnt(Current_TN);
}

// Builds the graph at stage 1; on a refusal prints it, releases and returns false.
bool build_graph(int32_t size, bool still) {
    // On success stage 1 stays allocated and the caller owns its release; on each refusal it is
    // freed here, so a caller that gets false must not free it again.
    Opt_Alloc_Stage(1, size);
    // Opt_No_Exit is set before the build, and a value still set afterwards means that no exit was
    // found. Leaving out this line would let the result of an earlier build decide. The return
    // value is a separate signal: a negative one means no bad block, otherwise it is the number of
    // the bad block.
    Opt_No_Exit = 1;
    int32_t bad = Build_Opt_Flowgraph(Blocks);
    if (bad < 0 && Opt_No_Exit) {
        refusal(still ? "Still Unable to Do Main Global Optimizations" : "Unable to Do Main Global Optimizations",
                "(current PU has an 'exit-less' flowgraph)");
    } else if (bad >= 0) {
        // No valid IR gets here: the reader refuses an ending type outside 1..6, and the blocks
        // this driver makes are cut off the chain before the graph is built again.
        char text[96];
        snprintf(text, sizeof text, "(current PU has a bad BB%d in the flowgraph)", int(bad));
        refusal(still ? "Still Unable to Do Global Optimizations" : "Unable to Do Global Optimizations", text);
    } else if (!Opt_Graph_Connected()) {
        refusal("Unable to Do Global Optimizations", "(current PU has a disconnected flowgraph)");
    } else {
        return true;
    }
    Opt_Free_Stage(1);
    return false;
}

void entry_order() {
    // A non-null first marks a list that is still held. It is freed before List_Init overwrites
    // the header, as its cells would otherwise be lost.
    if (DFS_Entries.first) List_Free(&DFS_Entries);
    List_Init(&DFS_Entries);
    Opt_Build_DFS_Orders(1, 0);
}

void free_entry_order() {
    if (DFS_Entries.first) List_Free(&DFS_Entries);
    // Resetting the header after the free keeps the next entry_order() from seeing the old cells
    // as a list to free.
    DFS_Entries = LIST{};
}

void banner() {
    const OPT_CONTROLS &c = Opt_Ctrl;
    // The brief form and the full form exclude each other, because Optimizer sets Opt_Brief_Trace
    // only when Opt_Trace is off. Both print the controls after corrections() has changed them, so
    // the values shown are the ones in force.
    if (Opt_Brief_Trace) {
        fprintf(Trace_File, "Begin OPT Phase for PU \"%s\" having %d BBs and %d TNs\n", unit_name(), int(BB_Count - 1),
                int(Current_TN - 1));
        fprintf(Trace_File, "OPT controls are -Xconstp%d, -Xcopyp%d, -Xdomain%d, -Xfcm%d, -Xflow%d, -Xmopt%d, -Xcih%d, -Xivrep%d\n",
                int(c.constp), int(c.copyp), int(Opt_Domain), int(c.fcm), int(c.flow), int(c.mopt), int(c.cih), int(c.ivrep));
    } else if (Opt_Trace) {
        fprintf(Trace_File, "OPT: OPT Phase Entered from Main Core Driver with following controls:\n");
        fprintf(Trace_File, "     -Xconstp%d, -Xcopyp%d, -Xdomain%d, -Xfcm%d, -Xflow%d, -Xmopt%d, -Xcih%d, -Xivrep%d\n",
                int(c.constp), int(c.copyp), int(Opt_Domain), int(c.fcm), int(c.flow), int(c.mopt), int(c.cih), int(c.ivrep));
        fprintf(Trace_File, "     Current PU \"%s\" has %d BBs and %d TNs\n", unit_name(), int(BB_Count - 1), int(Current_TN - 1));
    }
    if (Opt_Mem_Trace)
        printf("%s%sfor OPT Phase is %d bytes\n", Opt_Trace ? "OPT: " : "    ",
               c.memlimit == 0 ? "Work space assumed to be available " : "Work space available ", int(Opt_Work_Space));
    // The list of requested actions belongs to the full trace alone. Each row is printed only if
    // its bit is on, so the tables describe the bits and do not set anything.
    if (!Opt_Trace) return;
    static const struct {
        int32_t bit;
        const char *text;
    } tt10[] = {
        {1, " -tt10,1     ... trace the execution of OPT routines\n"},
        {2, " -tt10,2     ... disable main global optimizations and 2nd backward motion of region invariants\n"},
        {4, " -tt10,4     ... move unsafe instructions from unsafe BBs\n"},
        {8, " -tt10,8    ... do aggressive QXV\n"},
        {16, " -tt10,16     ... enable LSP (limited software pipelining)\n"},
        {32, " -tt10,32    ... limit LSP to only header BBs of regions\n"},
        {64, " -tt10,64    ... do LSP in an 'interleaved' way\n"},
        {128, " -tt10,128   ... enable strength reduction/reassociation of candidates based on derived induction variables\n"},
        {256, " -tt10,256   ... trace memory usage\n"},
    },
      tt26[] = {
          {64, " -tt26,64   ... disable elimination of useless code motions\n"},
          {128, " -tt26,128  ... disable elimination of UCM in innermost rgns\n"},
          {512, " -tt26,512  ... enable usage of separate MOD and REF vectors\n"},
          {1024, " -tt26,1024 ... force -Xdomain to 1 if zero and if global optimizations can be done over the entire flowgraph\n"},
          {2048, " -tt26,2048 ... experimental flag\n"},
          {4096, " -tt26,4096 ... experimental flag\n"},
          {8192, " -tt26,8192  ... replace REG COPYs with COPYs before Global Copy and Constant Propagations\n"},
      };
    fprintf(Trace_File, "OPT: Actions Requested by '-tt10,xxx' Traces:\n");
    for (const auto &row : tt10)
        if (Trace_On(10, row.bit)) fputs(row.text, Trace_File);
    fprintf(Trace_File, "OPT: Actions Requested by '-tt26,xxx' Traces:\n");
    for (const auto &row : tt26)
        if (Trace_On(26, row.bit)) fputs(row.text, Trace_File);
}

// The corrections are printed whatever the traces, as cautions that -Qwo silences.
void corrections(OPT_CONTROLS &c) {
    // A null stream silences the cautions but not the corrections: the controls are changed in
    // place in either case. With mopt 2 and fcm, cih and ivrep all 1, fcm stays 1 while cih and
    // ivrep become 0, since store motion needs mopt 2 and the other two need 3.
    FILE *out = Qwo_Flag ? nullptr : Trace_File;
    if (c.mopt <= 1 && c.fcm > 0) {
        if (out) fprintf(out, "Caution: -Xmopt=%d and -Xfcm=%d specified, forcing -Xfcm to 0\n", int(c.mopt), int(c.fcm));
        c.fcm = 0;
    }
    if (c.mopt < 3 && c.cih > 0) {
        if (out) fprintf(out, "Caution: -Xmopt=%d and -Xcih=%d specified (-Xmopt must be at least 3 to use -Xcih), forcing -Xcih to 0\n",
                int(c.mopt), int(c.cih));
        c.cih = 0;
    }
    if (c.mopt < 3 && c.ivrep > 0) {
        if (out) fprintf(out,
                "Caution: -Xmopt=%d and -Xivrep=%d specified (-Xmopt must be at least 3 to use -Xivrep), forcing -Xivrep to 0\n",
                int(c.mopt), int(c.ivrep));
        c.ivrep = 0;
    }
}

// The per-OCR pass of the RGNS domain; returns whether a region was optimised.
bool per_ocr_domain() {
    if (Opt_Trace)
        fprintf(Trace_File, "OPT: Opt_Domain is 'RGNS', FSA and MGO will be done independently for each OCR (Outermost "
                            "Cyclic Region) found in the flowgraph\n");
    bool any = false;
    // The outermost cyclic regions are counted ahead of the work so that the reports can say "k of
    // n". The scan starts at 1, leaving out region 0.
    int32_t ocrs = 0;
    for (int32_t i = 1; i < Rgn_Count; i++)
        if (Rgn_Table[i]->flags & RGNF_OCR) ocrs++;
    int32_t k = 0;
    for (int32_t i = 1; i < Rgn_Count; i++) {
        RGN *g = Rgn_Table[i];
        if (!(g->flags & RGNF_OCR)) continue;
        // Counted before the space test, so a region that is skipped still uses up its number and
        // the later ones keep their position in the flow graph.
        k++;
        // The regions that follow in the table up to the next RGNF_OCR one are taken as nested in
        // this one, so j ends one past the last of them and j - 1 is the domain's last region.
        // With no nested region, j - 1 is i itself. The code relies on that table order.
        int64_t nested = 0;
        int32_t j = i + 1;
        for (; j < Rgn_Count && !(Rgn_Table[j]->flags & RGNF_OCR); j++) nested += 1 + int64_t(Rgn_Exits.lists[j].count);
        // The estimate is blocks times TNs times 3, where each nested region takes off one block
        // plus its exit count. With allbbcnt 20, 2 exits, one nested region having 3 exits and
        // tncnt 100, nested is 4 and work is (20 + 2 + 2 - 4) * 100 * 3 = 6000. The casts make the
        // multiplication 64-bit.
        int64_t work = (int64_t(g->allbbcnt) + 2 + int64_t(Rgn_Exits.lists[i].count) - nested) * int64_t(g->tncnt) * 3;
        if (Opt_Mem_Trace) {
            long long w = work > INT32_MAX ? INT32_MAX : work;
            printf("%sWork space needed for Main Global Optimizations of region R%d is %lld bytes\n",
                   Opt_Trace ? "OPT: " : "    ", int(i), w);
        }
        // Too large a region is passed over by itself, and the loop goes on to the next one, which
        // may be small enough to fit.
        if (work > Opt_Work_Space) {
            if (!Qwo_Flag) {
                const char *p = Opt_Trace ? "OPT: " : Opt_Brief_Trace ? "    " : "Caution: ";
                fprintf(Trace_File, "%sMain Global Optimizations of region R%d not done, recompile with -Xmemlimit=%d (Mbytes) %s\n", p,
                        int(i), int(Opt_Advice_MB(work)), kap_advice());
            }
            continue;
        }
        // The region runs alone, wrapped in a dummy region of its own; the domain's vectors,
        // numbering and use lists are undone behind it, so the next region starts clean.
        RGN *dar = Fsa_Set_Region_Domain(i, j - 1);
        Compute_Motion_Vectors(dar, Rgn_Table[j - 1]);
        char text[160];
        snprintf(text, sizeof text, "Flow-sensitive Data Flow Analysis of OCR%d/%d Completed", int(k), int(ocrs));
        line(text);
        if (!No_MGO) {
            Main_Global_Opt(dar, Rgn_Table[j - 1]);
            // The highest block number is looked for across the nested regions as well, as one of
            // them may end later than the outer region. It serves only the report below.
            int32_t last = g->lastbbnum;
            for (int32_t q = i + 1; q < j; q++)
                if (Rgn_Table[q]->lastbbnum > last) last = Rgn_Table[q]->lastbbnum;
            if (Opt_Trace)
                fprintf(Trace_File, "OPT: Main Global Optimizations of OCR%d/%d(BB%d/%d thru BB%d/%d) Completed\n", int(k),
                        int(ocrs), int(g->hdrbbnum), int(New_To_Old[g->hdrbbnum]), int(last), int(New_To_Old[last]));
            else if (Opt_Brief_Trace)
                fprintf(Trace_File, "    Main Global Optimizations of OCR%d/%d Completed\n", int(k), int(ocrs));
        }
        // The release and the end of the domain are outside the No_MGO test because the analysis
        // above has run either way and its vectors must go before the next region sets up its own
        // domain.
        Fsa_Release(11);
        Fsa_End_Domain();
        any = true;
    }
    return any;
}

void final_step() {
    // Conversion comes before the local optimisation so that the latter works on the converted
    // copies. Paths that end here return before the conversion in global_phases, which keeps it to
    // one per unit.
    Convert_Reg_Copies();
    line("Replacement of Reg Copies Completed");
    if (Opt_Ctrl.mopt > 0) local_opt();
}

// Steps 14 to 16 and the final step; the graph of step 12 is held on entry when `graph`.
void global_phases(bool graph, bool first_cp_ran, int32_t cf_count) {
    OPT_CONTROLS &c = Opt_Ctrl;
    bool skip_second_cp = false;
    if (c.mopt > 0 && graph) {
        // Without a constant propagation the optimizer's own copies start here.
        if (!first_cp_ran) Opt_TN_Mark = Current_TN;
        // The first factor is cast so that the product is formed in 64 bits. For example, 2000 TNs
        // and 500 blocks give 3000000, which is then compared with Opt_Work_Space.
        int64_t work = int64_t(Tns) * int64_t(Blocks) * 3;
        mem_line("Main Global Optimizations", work);
        bool do_mgo = true;
        if (Opt_Domain == 0 && work <= Opt_Work_Space) {
            if (Trace_On(26, 1024)) {
                if (Opt_Trace)
                    fprintf(Trace_File, "OPT: Main global optimizations can be done for the entire program unit, forcing -Xdomain=1\n");
                Opt_Domain = 1;
            } else if (Opt_Trace) {
                fprintf(Trace_File, "OPT: Main global optimizations can be done for the entire program unit, use -Xdomain=1\n");
            }
        }
        if (Opt_Domain == 1 && work > Opt_Work_Space && !Qwo_Flag) {
            const char *p = Opt_Trace ? "OPT: " : Opt_Brief_Trace ? "    " : "Caution: ";
            fprintf(Trace_File, "%sMain Global Optimizations not done, recompile with -Xmemlimit=%d (Mbytes) %s\n", p,
                    int(Opt_Advice_MB(work)), kap_advice());
            // Giving up the main optimizations does not end the unit: the graph is released here,
            // and the copy and constant propagations further down build their own if they run.
            Opt_Free_Stage(1);
            do_mgo = false;
        }
        if (do_mgo) {
            Opt_Alloc_Stage(2, 0);
            // A nonzero result means a region without an exit. Both stages held at this point are
            // then released, the blocks are renumbered and counted again, and the unit goes
            // straight to the final step without the later propagations.
            if (cfa_find_regions_entry(0)) {
                line("Control Flow Analysis Completed");
                refusal("Unable to Do Main Global Optimizations", "(current PU has an 'exit-less' region)");
                Opt_Free_Stage(2);
                Opt_Free_Stage(1);
                Renumber_BBs_And_Count();
                count();
                final_step();
                return;
            }
            Opt_Free_Stage(2);
            cfa_order_and_nest(0);
            // The final numbering has read the discovery records and the graph with PH and PE
            // blocks for the last time: they go before the data flow analyses take their room.
            Opt_Free_Stage(3);
            line("Control Flow Analysis Completed");
            // With only region 0 in the table the per-region loop, which starts at 1, would find
            // nothing to do. Switching to the whole domain lets the unit still be optimised.
            if (Opt_Domain == 0 && Rgn_Count == 1) {
                line("Current PU has no region, Opt_Domain reset to FLGR");
                Opt_Domain = 1;
            }
            if (Opt_Trace)
                fprintf(Trace_File, "OPT: Final Flowgraph has %d rgns and %d BBs, %d of which are holding blocks, PHs and PEs\n",
                        int(Rgn_Count), int(Cur_BBcnt), int(Made_BBs));
            // Leaves room for new TNs: 1000 of them give (5000 + 750) / 4 = 1437, rounded down. It
            // must come before stage 5, which is allocated with Max_TNcnt as its size.
            set_max_tncnt((5 * int64_t(Tns) + 750) / 4, "MGO");
            Opt_Last_TN = Current_TN - 1;
            Opt_Alloc_Stage(4, Rgn_Count);
            Opt_Alloc_Stage(5, Max_TNcnt);
            // The result is the number of local optimisations that ran inside the flow-free phase.
            // They are reported one by one afterwards so that the ordinals of later passes stay
            // right.
            int32_t ffa_local_opts = Flow_Free_Data_Flow();
            line("1st Backward Motion of Region Invariants Completed");
            if (c.fcm) line("Global Forward and Backward Store Motion Completed");
            for (int32_t k = 0; k < ffa_local_opts; k++) loc_opt_done();
            line("Flow-free Data Flow Analysis Completed");
            Opt_Free_Stage(4);
            bool optimized = false;
            if (Opt_Domain == 1) {
                Fsa_Set_Whole_Domain();
                // The motion vectors are computed even if No_MGO is set; that flag holds back only
                // the transformations that use them.
                Compute_Motion_Vectors(Fsa_Top, Fsa_Last);
                line("Flow-sensitive Data Flow Analysis Completed");
                if (!No_MGO) {
                    Main_Global_Opt(Fsa_Top, Fsa_Last);
                    line_tn("Main Global Optimizations Completed");
                    if (!No_Load_Hoist) line_tn("Hoisting of Loads Across Loop Iterations Completed");
                    if (!No_IVR) line_tn("Replacement of Loop Induction Variables Completed");
                }
                Fsa_Release(11);
                Fsa_End_Domain();
                optimized = true;
            } else {
                optimized = per_ocr_domain();
            }
            // The second backward motion and the software pipelining are tied to the whole domain.
            // After a per-region run this test fails, whatever per_ocr_domain() returned.
            if (optimized && Opt_Domain == 1 && !No_MGO) {
                Motion_Of_Region_Invariants(0);
                line("2nd Backward Motion of Region Invariants Completed");
                if (Opt_LSP) Limited_Software_Pipelining(Trace_On(10, 32), Trace_On(10, 64));
            }
            // The observer is optional, and it is called while stage 5 is still allocated and
            // before the blocks get new numbers.
            if (Fsa_Observer) Fsa_Observer(OPT_AFTER_LOOP_OPTS);
            Opt_Free_Stage(5);
            Renumber_BBs_And_Count();
            count();
        }
    } else if (graph) {
        // Reached with mopt at zero and a graph in hand: nothing in this function uses that graph,
        // and copy propagation below allocates stage 1 afresh.
        Opt_Free_Stage(1);
        skip_second_cp = true;
    }
    if (c.mopt == 0) skip_second_cp = true;
    // Optimizer clears Opt_Skip_Rest at the start of each unit. If it is set by now, the
    // propagations are left out and the unit ends with the conversion.
    if (Opt_Skip_Rest) {
        final_step();
        return;
    }
    bool converted = false;
    // Under -tt26,8192 the register copies become ordinary copies before copy propagation instead
    // of after it. The converted flag then keeps the later block from doing it a second time.
    if (Opt_Early_Reg_Copies) {
        Convert_Reg_Copies();
        line("Replacement of Reg Copies Completed");
        converted = true;
        if (c.mopt > 0) local_opt();
    }
    // True while stage 1 and the entry order are both held from copy propagation. Constant
    // propagation may then use them without a new build, and whatever is still held at the end is
    // freed there.
    bool have_graph = false;
    if (c.copyp) {
        // For 900 TNs the limit becomes (900 + 100) * 7 / 5 = 1400. The work estimate on the next
        // line uses this enlarged limit, not the present count.
        set_max_tncnt((int64_t(Tns) + 100) * 7 / 5, "GCPP");
        int64_t work = Copy_Prop_Work_Size(BB_Count + 1, Max_TNcnt);
        if (work > Opt_Work_Space) {
            advice("Global Copy Propagation not ", work, true);
        } else {
            Opt_Alloc_Stage(1, BB_Count + 1);
            Opt_No_Exit = 1;
            int32_t bad = Build_Opt_Flowgraph(BB_Count - 1);
            if (bad >= 0 || Opt_No_Exit) {
                char text[96];
                // A bad block cannot come from valid IR (see build_graph).
                if (bad >= 0) snprintf(text, sizeof text, "Unable to do Copy and Constant Propagation because the flowgraph has a 'bad' BB%d", int(bad));
                else snprintf(text, sizeof text, "Unable to do Copy and Constant Propagation because the flowgraph has no exit BB");
                line(text);
                Opt_Free_Stage(1);
                // Constant propagation would need the same graph, so after a refusal it is skipped
                // too instead of trying the build again.
                skip_second_cp = true;
            } else {
                entry_order();
                Global_Copy_Prop(Opt_Early_Reg_Copies, 0, c.copyp <= 1);
                line_tn(c.copyp <= 1 ? "Local Copy Propagation Completed" : "Global Copy Propagation Completed");
                have_graph = true;
            }
        }
    }
    if (!converted) {
        // The copies are converted once on every path, before the second constant propagation.
        Convert_Reg_Copies();
        line("Replacement of Reg Copies Completed");
        converted = true;
        if (c.mopt > 0) local_opt();
    }
    if (c.constp && !skip_second_cp) {
        // A smaller margin than for copy propagation: 900 TNs give (900 + 100) * 13 / 10 = 1300.
        set_max_tncnt((int64_t(Tns) + 100) * 13 / 10, "GCNP");
        int64_t work = Const_Prop_Work_Size(BB_Count, Max_TNcnt);
        if (work > Opt_Work_Space) {
            advice("2nd Global Constant Propagation not ", work);
        } else {
            bool ok = have_graph;
            if (!ok) {
                Opt_Alloc_Stage(1, BB_Count + 1);
                Opt_No_Exit = 1;
                // The order of the operands matters: the build runs first, and only then is
                // Opt_No_Exit read, when it holds the build's answer.
                ok = Build_Opt_Flowgraph(BB_Count - 1) < 0 && !Opt_No_Exit;
                if (ok) entry_order();
                else Opt_Free_Stage(1);
            }
            if (ok) {
                int32_t changed = Global_Const_Prop(0, 0, c.constp == 1);
                if (c.constp == 1) line("2nd Local Constant Propagation/Folding Completed");
                else line_tn(first_cp_ran ? "2nd Global Constant Propagation/Folding Completed" : "Global Constant Propagation/Folding Completed");
                // The graph and the entry order go before Compress_BBs can change the blocks they
                // describe. Clearing have_graph stops the cleanup at the end from freeing them
                // twice.
                Opt_Free_Stage(1);
                free_entry_order();
                have_graph = false;
                if (changed && c.flow) {
                    Compress_BBs();
                    line(cf_count ? "2nd Control Flow Optimization Completed" : "1st Control Flow Optimizations Completed");
                    Renumber_BBs_And_Count();
                    count();
                }
                if (c.mopt > 0) local_opt();
            }
        }
    }
    // Still held when constant propagation was turned off, skipped or too large for the work space
    // after copy propagation had succeeded.
    if (have_graph) {
        Opt_Free_Stage(1);
        free_entry_order();
    }
}

void resource_report() {
    if (Trace_On(TK_WORD4, 2)) {
        fprintf(Trace_File, "OPT times for Current PU:");
        fprintf(Trace_File, "OPT memory usage for Current PU: %ld bytes\n", 0L);
        fprintf(Trace_File, "\n%sRunning OPT resource usage Summary:\t", "");
        fprintf(Trace_File, "\t\t\t\t\t%ld bytes\n", 0L);
    }
    if (traces()) fprintf(Trace_File, "OPT Phase Completed\n");
}

}  // namespace

void Optimizer() {
    OPT_CONTROLS &c = Opt_Ctrl;
    // The values are matched to the members of OPT_CONTROLS by position, so this list and the
    // order of the members must change together.
    c = OPT_CONTROLS{Ctrl_Int(CTRL_mopt), Ctrl_Int(CTRL_constp), Ctrl_Int(CTRL_copyp), Ctrl_Int(CTRL_flow), Ctrl_Int(CTRL_fcm),
                     Ctrl_Int(CTRL_cih),  Ctrl_Int(CTRL_ivrep),  Ctrl_Int(CTRL_DOMAIN_ROW), Ctrl_Int(CTRL_memlimit)};
    Loc_Opt_Count = 0;
    // Both flags belong to the unit: tracking is decided afresh, and the copies of this unit
    // are not converted yet.
    Loc_Opt_Tracking_Done = 0;
    Reg_Copies_Converted = 0;
    // Comes ahead of the flags below, which are derived from the corrected values: a cih forced to
    // 0 here, for instance, sets No_Load_Hoist.
    corrections(c);
    Opt_Trace = Trace_On(10, 1) ? 1 : 0;
    Opt_Brief_Trace = !Opt_Trace && Trace_On(TK_WORD4, 1) ? 1 : 0;
    Opt_Mem_Trace = Trace_On(10, 256) ? 1 : 0;
    Opt_Domain = c.domain;
    Opt_Work_Space = Opt_Work_Space_For(c.memlimit);
    // Gives the block table spare room over the present count: a BB_Count of 300 makes (300 + 100)
    // * 5 / 4 = 500. The same formula sizes the table when the graph is rebuilt.
    Opt_BB_Table_Size = int32_t((int64_t(BB_Count) + 100) * 5 / 4);
    Max_TNcnt = Opt_Size_Rules(Current_TN, &c, unit_name());
    Opt_Check_Max_TNcnt(Current_TN);
    Opt_Prop_Level = Opt_Prop_Level_For(c);
    // The main global optimizations need mopt 3 or more, and -tt10,2 turns them off even then. The
    // two options that depend on them are reset first and looked at only when they are on.
    No_MGO = c.mopt >= 3 ? (Trace_On(10, 2) ? 1 : 0) : 1;
    Aggressive_Motion = Opt_LSP = 0;
    if (!No_MGO) {
        Aggressive_Motion = Trace_On(10, 8) ? 1 : 0;
        // Decided from the domain as the control gives it. If global_phases later raises the
        // domain from 0 to 1, pipelining stays off.
        Opt_LSP = Trace_On(10, 16) && Opt_Domain == 1 ? 1 : 0;
    }
    No_Load_Hoist = c.cih == 0;
    No_IVR = c.ivrep == 0;
    Opt_Move_Unsafe = Trace_On(10, 4) ? 1 : 0;
    Opt_Keep_UCM = Trace_On(26, 64) ? 1 : 0;
    Sep_Mod_Ref = Trace_On(26, 512) && Ctrl_Int(CTRL_callmod) == 2 ? 1 : 0;
    Opt_Early_Reg_Copies = Trace_On(26, 8192) ? 1 : 0;
    FFA_No_Store_Motion = c.fcm > 0 ? 0 : 1;
    FFA_No_Store_Motion2 = c.fcm == 2 || c.fcm == 3 ? 0 : 1;
    Opt_Strength_Reduction = c.mopt == 4 && Opt_Domain == 1 && Trace_On(10, 128) ? 0 : 1;
    Opt_Skip_Rest = 0;
    Opt_TN_Mark = Current_TN;
    banner();

    Renumber_BBs_And_Count();
    count();
    if (c.mopt > 0) local_opt();
    int64_t work = int64_t(Tns) * int64_t(Blocks);
    mem_line("Insertion of Stores", work);
    // This is only a warning in traced runs; the stores are inserted whatever the estimate says.
    if (work > Opt_Work_Space && traces())
        fprintf(Trace_File, "%sInsertion of stores may exceed available space, recompile with -Xmemlimit=%d (Mbytes)\n", prefix(),
                int(Opt_Advice_MB(work)));
    Store_Removal();
    line("Insertion of Stores Completed");

    if (Opt_Prop_Level < 2) {
        if (traces()) fprintf(Trace_File, "%sSkipping any further %sGlobal Optimizations\n", prefix(), c.mopt == 0 ? "Local and " : "");
        final_step();
    } else if (Opt_Prop_Level == 2) {
        // At this level no graph is built, so only the local forms run, chosen by the last
        // argument of 1. A constp or copyp other than 1 does nothing here.
        if (c.constp == 1) {
            int64_t w = Const_Prop_Work_Size(Blocks, Tns);
            if (w > Opt_Work_Space) advice("Local Constant Propagation not ", w);
            else {
                Global_Const_Prop(1, 1, 1);
                line("Local Constant Propagation/Folding Completed");
            }
        }
        if (c.copyp == 1) {
            int64_t w = Copy_Prop_Work_Size(Blocks, Tns);
            if (w > Opt_Work_Space) advice("Local Copy Propagation not ", w);
            else {
                Global_Copy_Prop(0, 0, 1);
                line_tn("Local Copy Propagation Completed");
            }
        }
        final_step();
    } else if (!build_graph(Opt_BB_Table_Size, false)) {
        final_step();
    } else {
        bool graph = true, first_cp_ran = false;
        int32_t cf_count = 0;
        if (c.constp) {
            int64_t w = Const_Prop_Work_Size(Blocks, Tns);
            if (w > Opt_Work_Space) {
                advice("Global Constant Propagation not ", w);
            } else {
                entry_order();
                // Register copies of TNs newer than this are the optimizer's own.
                Opt_TN_Mark = Current_TN;
                int32_t changed = Global_Const_Prop(1, 1, c.constp == 1 ? 1 : 0);
                if (c.constp == 1) line("1st Local Constant Propagation/Folding Completed");
                else line_tn("1st Global Constant Propagation/Folding Completed");
                free_entry_order();
                first_cp_ran = true;
                count();
                if (changed) {
                    // A propagation that changed something leaves the graph out of date. It is
                    // released, the blocks are compressed if asked, then renumbered and counted,
                    // and only then is the graph rebuilt with a size taken from the new BB_Count.
                    Opt_Free_Stage(1);
                    if (c.flow) {
                        Compress_BBs();
                        line("1st Control Flow Optimization Completed");
                        cf_count = 1;
                    }
                    Renumber_BBs_And_Count();
                    count();
                    graph = build_graph(int32_t((int64_t(BB_Count) + 100) * 5 / 4), true);
                    // The failed build has already released stage 1, so what remains is the normal
                    // ending of the unit, repeated here because the function returns early.
                    if (!graph) {
                        Renumber_BBs_And_Count();
                        final_step();
                        resource_report();
                        Renumber_BBs_And_Count();
                        return;
                    }
                    if (c.mopt > 0) local_opt();
                }
            }
        }
        global_phases(graph, first_cp_ran, cf_count);
    }
    resource_report();
    Renumber_BBs_And_Count();
}
