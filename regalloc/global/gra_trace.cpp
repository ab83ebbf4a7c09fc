// The global allocator's switches, read once per unit so that the unit-name and block filters
// of the trace options apply to the whole unit, and the dumps a developer reads to see why each
// range got its register or its spill code: one range in full or on one line, the table of
// ranges against blocks, and the unit's spill counts. Every dump only reads the allocator's
// state; the loads and stores a range's dump shows are worked out here for the dump alone.
#include "regalloc/global/gra_trace.h"

#include <cstdio>
#include <string_view>

#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/global/gra_lr.h"

void gra_set_trace_switches() {
    GRA_SWITCHES &sw = Gra.sw;
    sw.t1 = Trace_On(14, 1);
    sw.t2 = Trace_On(14, 2);
    sw.t4 = Trace_On(14, 4);
    sw.t8 = Trace_On(14, 8);
    sw.t16 = Trace_On(14, 16);
    sw.t32 = Trace_On(14, 32);
    sw.t64 = Trace_On(14, 64);
    sw.t128 = Trace_On(14, 128);
    sw.t256 = Trace_On(14, 256);
    sw.t512 = Trace_On(14, 512);
    sw.t1024 = Trace_On(14, 1024);
    sw.calls_at_setup = Trace_On(14, 0x800);
    sw.tns_on_input = Trace_On(14, 0x2000);
    sw.ira_trace = Trace_On(14, 0x4000);
    sw.rare_calls = Trace_On(14, 0x8000);
    sw.no_prespill = Trace_On(14, 0x10000);
    sw.full_spill = Trace_On(TK_WORD3, 0x200);
    int32_t w4_header = Trace_On(TK_WORD4, 1), w4_timing = Trace_On(TK_WORD4, 2);
    sw.short_stats = Trace_On(TK_WORD4, 16);
    sw.general = sw.t1 || w4_header;
    sw.timing = sw.t1 || w4_timing;
    sw.stats = sw.t1 || w4_timing || sw.t4 || sw.short_stats;
}

namespace {

// Nest levels up to this many get a column each in a block's prefix when it is padded.
constexpr int32_t NEST_PAD_LEVELS = 10;
// Blocks per section of the interference table: a section fits an 80-column screen.
constexpr int32_t TABLE_SECTION_BBS = 15;

// The dumps may run on a unit whose tables are partly gone or on a range that lost its TN:
// every read of a set or list answers "no" out of range instead of reaching past it.
int32_t in_set(BV_ARRAY *sets, int32_t bb_num, int32_t g) {
    if (!sets->base || bb_num < 0 || uint32_t(bb_num) < sets->lower || uint32_t(bb_num) >= sets->lower + sets->count)
        return 0;
    const BV *v = BV_Array_At(sets, uint32_t(bb_num));
    return g >= 0 && g < v->nbits && BV_Bit(v, g) ? 1 : 0;
}

int32_t lr_has_bb(const GRA_LR *lr, int32_t bb_num) {
    return bb_num >= 0 && bb_num < lr->LR_bbs.nbits && BV_Bit(&lr->LR_bbs, bb_num) ? 1 : 0;
}

const LIST *block_list(const ARY *ary, int32_t bb_num) {
    return ary->lists && bb_num >= 0 && uint32_t(bb_num) < ary->count ? &ary->lists[bb_num] : nullptr;
}

int32_t bb_nest(int32_t bb_num) {
    BB *bb = Gra_BB(bb_num);
    return bb ? bb->BB_nest : 0;
}

int32_t bb_has_call(int32_t bb_num) {
    BB *bb = Gra_BB(bb_num);
    return bb && (bb->BB_flag & BBF_HAS_CALL) ? 1 : 0;
}

int32_t tn_size(const GRA_LR *lr) {
    const TN *tn = LR_TN(lr);
    return tn ? tn->TN_size : 0;
}

// The defining instruction with its tree on a line of its own, for a TN that names no variable.
void print_definition(const TN *tn) {
    if (!tn || !tn->TN_def) return;
    Print_INS(tn->TN_def);
    if (tn->TN_def->INS_AST) fPrint_Tree(Trace_File, tn->TN_def->INS_AST);
    fputc('\n', Trace_File);
}

// A block of the range that takes the value in a register from a block outside it would need a
// reload there.
int32_t dump_needs_load(const GRA_LR *lr, int32_t b) {
    int32_t g = lr->LR_global;
    if (!in_set(&LIVEIN, b, g)) return 0;
    if (const LIST *preds = block_list(&BB_Pred_Lists, b))
        for (LIST_CELL *p = preds->first; p && p != &List_End; p = p->next)
            if (in_set(&LIVEOUT, p->value, g) && !lr_has_bb(lr, p->value)) return 1;
    return 0;
}

// A block of the range whose value goes on into a block that does not take it in a register
// (outside the range, or reloading there) would need a store. A block without a definition
// passes on a value it received, so it counts only when the value leaves it live.
int32_t dump_needs_store(const GRA_LR *lr, int32_t b) {
    int32_t g = lr->LR_global;
    if (!in_set(&EDEF, b, g) && !in_set(&LIVEOUT, b, g)) return 0;
    if (const LIST *succs = block_list(&BB_Succ_Lists, b))
        for (LIST_CELL *s = succs->first; s && s != &List_End; s = s->next)
            if (in_set(&LIVEIN, s->value, g) && (!lr_has_bb(lr, s->value) || dump_needs_load(lr, s->value))) return 1;
    return 0;
}

int32_t lr_has_definitions(const GRA_LR *lr) {
    for (LIST_CELL *c = lr->LR_bb_list.first; c && c != &List_End; c = c->next)
        if (in_set(&EDEF, c->value, lr->LR_global)) return 1;
    return 0;
}

void print_flag_lines(const GRA_LR *lr) {
    static const struct {
        uint16_t flag;
        const char *line;
    } Flag_Lines[] = {
        {LRF_CONST, "    LR is for a constant quantity\n"},
        {LRF_RECOMPUTE, "    LR is for a value that is recomputable\n"},
        {LRF_MEM_IMAGE, "    LR has a valid memory image\n"},
        {LRF_EDEF, "    LR contains EDEF(s)\n"},
        {LRF_EUSE, "    LR contains EUSE(s)\n"},
    };
    for (const auto &row : Flag_Lines)
        if (lr->LR_flags & row.flag) fputs(row.line, Trace_File);
    fputs((lr->LR_flags & LRF_PARTIAL) ? "    LR is a PARTIAL LR\n" : "    LR is a COMPLETE LR\n", Trace_File);
    if (lr->LR_flags & LRF_EDGES) fputs("    LR contains edges of BBs\n", Trace_File);
}

void print_block_table(GRA_LR *lr) {
    FILE *f = Trace_File;
    if (lr->LR_n_bbs <= 0 || lr->LR_bb_list.first == &List_End || !lr->LR_bb_list.first) {
        fputs("LR DOES NOT CONTAIN ANY BASIC BLOCKS!!\n", f);
        return;
    }
    int32_t g = lr->LR_global;
    int32_t stores_possible = lr_has_definitions(lr) && !(lr->LR_flags & (LRF_CONST | LRF_RECOMPUTE));
    int32_t uses = 0, defs = 0, loads = 0, stores = 0, nest_min = 0, nest_max = 0, first = 1;
    fprintf(f, "%4d BBs in LR:\n", lr->LR_n_bbs);
    fputs("                            Uses  Defs   Loads  Stores\n", f);
    for (LIST_CELL *c = lr->LR_bb_list.first; c != &List_End; c = c->next) {
        int32_t b = c->value;
        int32_t nest = bb_nest(b);
        nest_min = first || nest < nest_min ? nest : nest_min;
        nest_max = first || nest > nest_max ? nest : nest_max;
        first = 0;
        print_bb_nest_prefix(Gra_BB(b), 1);
        fprintf(f, "  BB:%3d   ", b);
        if (in_set(&EUSE, b, g)) fputs(" EUSE", f);
        else if (in_set(&USE, b, g)) fputs("  use", f);
        else fputs("     ", f);
        uses += in_set(&EUSE, b, g) || in_set(&USE, b, g);
        int32_t def = in_set(&EDEF, b, g);
        fputs(def ? "  EDEF" : "      ", f);
        defs += def;
        int32_t load = dump_needs_load(lr, b);
        fputs(load ? "   LOAD" : "       ", f);
        loads += load;
        int32_t store = stores_possible && dump_needs_store(lr, b);
        fputs(store ? "   STORE" : "        ", f);
        stores += store;
        fputc('\n', f);
    }
    fprintf(f, "  nest levels: %3d..%-4d    Uses  Defs   Loads  Stores\n", nest_min, nest_max);
    fprintf(f, "             Totals:        %3d   %3d    %3d    %3d\n", uses, defs, loads, stores);
}

void print_neighbours(GRA_LR *lr) {
    FILE *f = Trace_File;
    int32_t count = BV_Nwords(&lr->LR_neighbors) ? BV_Count(&lr->LR_neighbors) : 0;
    if (count == 0) {
        fputs("LR DOES NOT CONTAIN ANY NEIGHBORS!!\n", f);
        return;
    }
    fprintf(f, "LR has %d neighbors (weighted neighbor count is %d)\n", count, lr->wght_ct);
    if (!Gra.sw.t1024) return;
    for (int32_t n = 0; n < lr->LR_neighbors.nbits; n++)
        if (BV_Bit(&lr->LR_neighbors, n)) fprintf(f, " %d", n);
    fputc('\n', f);
}

// One cell of a range's row in the interference table.
const char *table_cell(const GRA_LR *lr, int32_t b) {
    int32_t g = lr->LR_global;
    int32_t use = in_set(&USE, b, g);
    if (!lr_has_bb(lr, b)) return use ? "  u " : "    ";
    int32_t edef = in_set(&EDEF, b, g), euse = in_set(&EUSE, b, g);
    if (edef && euse) return use ? " Bu " : " B  ";
    if (edef) return use ? " Du " : " D  ";
    if (euse) return " U  ";
    return " -  ";
}

void print_spill_line(int32_t b) {
    const GRA_SPILL_STAT &s = Gra.bb_stats[b];
    fprintf(Trace_File, "\tBB:%-3d (nest level %2d)  %4d loads, %4d stores", b, bb_nest(b), s.loads, s.stores);
}

}  // namespace

void print_bb_nest_prefix(BB *bb, int32_t pad) {
    FILE *f = Trace_File;
    fputs(bb && (bb->BB_flag & BBF_HAS_CALL) ? "CALL " : "     ", f);
    fputc('|', f);
    int32_t nest = bb ? bb->BB_nest : 0;
    for (int32_t i = 0; i < nest; i++) fputc('*', f);
    if (pad)
        for (int32_t i = nest; i < NEST_PAD_LEVELS; i++) fputc(' ', f);
}

void print_LR(GRA_LR *lr) {
    FILE *f = Trace_File;
    if (!lr) {
        fputs("\n* * * * * print_LR: input is NULL * * * * *\n", f);
        return;
    }
    TN *tn = LR_TN(lr);
    fprintf(f, "\n* * * LR:%d for global %d, TN%d (%d bytes), priority=%f", lr->LR_num, lr->LR_global, lr->LR_tn,
            tn_size(lr), double(lr->LR_priority));
    fputs((lr->LR_flags & LRF_HAS_CALL) ? " (has CALL)" : " (no CALL)", f);
    fputs(" * * *\n", f);
    Print_TN(tn);
    if (const char *name = TN_Var_Name(tn)) {
        fprintf(f, "The global TN is for the variable \"%s\"\n", name);
    } else {
        fputs("The global TN is for an expression (no variable name)\n", f);
        print_definition(tn);
    }
    int32_t avail = lr->n_avail_clrs * ((lr->LR_flags & LRF_PAIR) ? 2 : 1);
    fprintf(f, "difficulty lev: neighbors (wght_ct) - adjusted avail clrs = %d-%d = %d\n", lr->wght_ct, avail,
            lr->wght_ct - avail);
    if (lr->LR_flags & LRF_COLORED) {
        fprintf(f, "    LR is colored with CREG[%d] => ", lr->LR_color);
        Print_Reg(lr->LR_color);
        fputc('\n', f);
    } else {
        fputs("    LR is NOT colored\n", f);
    }
    print_flag_lines(lr);
    if (BV_Nwords(&lr->LR_feasible)) BV_Print(&lr->LR_feasible, "%d Feasible Colors", BV_Count(&lr->LR_feasible));
    else fputs("0 Feasible Colors\n", f);
    fprintf(f, "%d unique colors available (n_avail_clrs)\n", lr->n_avail_clrs);
    print_block_table(lr);
    print_neighbours(lr);
}

void print_LR_line(const char *title, GRA_LR *lr) {
    FILE *f = Trace_File;
    if (!lr) {
        fputs("\n* * * * * print_LR: input is NULL * * * * *\n", f);
        return;
    }
    int32_t coloring = title && std::string_view(title) == "Coloring";
    if (title) fprintf(f, "%s ", title);
    if (coloring) {
        fprintf(f, "Creg:%d => ", lr->LR_color);
        Print_Reg(lr->LR_color);
        fputs(": ", f);
    }
    fprintf(f, "LR%d, TN%d, %d bytes, %d BBs: ", lr->LR_num, lr->LR_tn, tn_size(lr), lr->LR_n_bbs);
    fprintf(f, "%d..%d, ", lr->LR_first_bb, lr->LR_last_bb);
    fprintf(f, "pri=%f, ", double(lr->LR_priority));
    fprintf(f, " #avail=%d ", lr->n_avail_clrs);
    TN *tn = LR_TN(lr);
    if (const char *name = TN_Var_Name(tn)) {
        fprintf(f, "(sym \"%s\")\n", name);
    } else {
        fputs("(expression)\n", f);
        print_definition(tn);
    }
    if (coloring) print_lr_bbs(lr, &lr->LR_bbs);
}

void print_lr_bbs(GRA_LR *lr, BV *bbs) {
    FILE *f = Trace_File;
    int32_t g = lr ? lr->LR_global : -1, on_line = 0;
    fputs("  The BBs:", f);
    for (int32_t b = 0; bbs && b < bbs->nbits; b++) {
        if (!BV_Bit(bbs, b)) continue;
        if (on_line == 6) {
            fputs("\n          ", f);
            on_line = 0;
        }
        int32_t edef = in_set(&EDEF, b, g), euse = in_set(&EUSE, b, g);
        fputc(' ', f);
        if (!edef && !euse && !in_set(&USE, b, g)) fputs("XX", f);
        else fprintf(f, "%c%c", edef ? 'd' : '_', euse ? 'u' : '_');
        fprintf(f, "BB:%-3d", b);
        on_line++;
    }
    fputc('\n', f);
}

void Print_LR_BB_Table(int32_t first_bb, int32_t count) {
    FILE *f = Trace_File;
    int32_t last = first_bb + count - 1;
    int32_t max_nest = 0;
    for (int32_t b = 1; b < BB_Count; b++)
        if (bb_nest(b) > max_nest) max_nest = bb_nest(b);
    fputs("                                   BB Numbers\n", f);
    for (int32_t level = max_nest; level >= 1; level--) {
        fprintf(f, "%18s", "");
        for (int32_t b = first_bb; b <= last; b++) fputs(bb_nest(b) >= level ? "   *" : "    ", f);
        fputc('\n', f);
    }
    fprintf(f, "%18s", "");
    for (int32_t b = first_bb; b <= last; b++) fputs(bb_has_call(b) ? "   C" : "    ", f);
    fputc('\n', f);
    fputs("LR sz tn_num nbr c  ", f);
    for (int32_t b = first_bb; b <= last; b++) fprintf(f, " %-3d", b);
    fputc('\n', f);
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) {
        fprintf(f, "%3d %1d tn%-4d %3d %c  ", lr->LR_num, tn_size(lr), lr->LR_tn, lr->wght_ct,
                lr->wght_ct < lr->n_avail_clrs ? ' ' : '*');
        for (int32_t b = first_bb; b <= last; b++) fputs(table_cell(lr, b), f);
        if (lr->LR_flags & LRF_COLORED) Print_Reg(lr->LR_color);
        fputc('\n', f);
    }
}

void print_interference_graph(const char *title) {
    FILE *f = Trace_File;
    fputs("\n\n", f);
    fputs("* * * * Global Register Allocation Interference Graph * * * *\n", f);
    fprintf(f, "\t\t%s\n", title ? title : "");
    int32_t n_bbs = BB_Count > 1 ? BB_Count - 1 : 0;
    int32_t sections = (n_bbs + TABLE_SECTION_BBS - 1) / TABLE_SECTION_BBS;
    if (sections <= 1) {
        Print_LR_BB_Table(1, n_bbs);
        return;
    }
    fprintf(f, "Graph contains %d BBs -- print in %d sections\n", n_bbs, sections);
    for (int32_t s = 0; s < sections; s++) {
        int32_t first = 1 + s * TABLE_SECTION_BBS;
        int32_t count = n_bbs - (first - 1) < TABLE_SECTION_BBS ? n_bbs - (first - 1) : TABLE_SECTION_BBS;
        fprintf(f, "(section %d of %d)\n", s + 1, sections);
        Print_LR_BB_Table(first, count);
    }
}

void gra_spill_statistics() {
    FILE *f = Trace_File;
    if (Gra.bb_stats && (Gra.sw.t4 || Gra.sw.t1)) {
        fputs("\nDetailed Global spill statistics:\n", f);
        for (int32_t b = 1; b < BB_Count; b++) {
            print_spill_line(b);
            const GRA_SPILL_STAT &s = Gra.bb_stats[b];
            fputs(s.loads || s.stores ? "  SPILL  " : "         ", f);
            print_bb_nest_prefix(Gra_BB(b), 0);
            fputc('\n', f);
        }
    } else if (Gra.bb_stats && Gra.sw.short_stats) {
        fputs("\nGlobal spill statistics:\n", f);
        int32_t with_prefix = Ctrl_Int(CTRL_mopt) >= 2;
        for (int32_t b = 1; b < BB_Count; b++) {
            const GRA_SPILL_STAT &s = Gra.bb_stats[b];
            if (!s.loads && !s.stores) continue;
            print_spill_line(b);
            if (with_prefix) {
                fputc(' ', f);
                print_bb_nest_prefix(Gra_BB(b), 0);
            }
            fputc('\n', f);
        }
    }
    fputs("\nGlobal Register Allocator Spill Summary:\n", f);
    fprintf(f, "<gra>\t loads added: %8d\t(weighted: %d)\n", Gra.loads, Gra.loads_w);
    fprintf(f, "<gra>\tstores added: %8d\t(weighted: %d)\n", Gra.stores, Gra.stores_w);
    fprintf(f, "<gra>\tDEFs deleted: %8d\t(weighted: %d)\n", Gra.defs_deleted, Gra.defs_deleted_w);
    fprintf(f, "<gra>\tUSEs deleted: %8d\t(weighted: %d)\n", Gra.uses_deleted, Gra.uses_deleted_w);
    fputs("\n", f);
}

// The time and memory of the report come from the trace module's resource hooks, which print
// nothing in this tool chain; only the labels remain. The memory hooks' formats carry the line
// ends, so the report ends its last line itself.
void gra_usage_summary() {
    FILE *f = Trace_File;
    fputs("GRA times for Current PU: ", f);
    fprintf(f, "\n%sRunning GRA resource usage Summary:\t", "");
    fputc('\n', f);
}
