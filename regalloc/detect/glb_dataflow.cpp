// Data flow of the global TNs over the block chain. Liveness runs backwards over the depth-first
// order from the exits, reaching and availability forwards over the one from the entries; each
// pass recomputes a block's in (or out) set only when the set it is made from changed.
// Reaching definitions are never killed: a global is reached when some definition lies on some
// path, and colouring needs exactly the blocks where the value is both live and reached.
#include "regalloc/detect/glb_dataflow.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/ir/data_placement.h"
#include "core/diag/trace.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/ir/symtab.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"

BV_ARRAY EDEF, EUSE, USE, REF_GLOBALS, PLIVE_IN, PLIVE_OUT, REACH_IN, REACH_OUT, LIVEIN, LIVEOUT, AVAIL_IN,
    AVAIL_OUT, GLOBAL_COLORS;
BV No_Pred_BBs, Rewrite_BB_Set1, Rewrite_BB_Set2;

namespace {

BV Scratch1, Scratch2;

bool made(const BV_ARRAY &a) { return a.base != nullptr; }

// A block's sets over the globals hold the few that it defines, uses or has live, out of a
// global count that grows with the unit: they are sparse, unless they start full.
void make_array(BV_ARRAY *a, int32_t bits, uint32_t fill) {
    BV_Array_Free(a);
    uint32_t count = BB_Count > 1 ? uint32_t(BB_Count - 1) : 0;
    if (fill) BV_Array_Init(a, 1, count, bits, fill);
    else BV_Array_Init_Sparse(a, 1, count, bits);
}

// The arrays made with the global count and cleared, in the order of the table.
BV_ARRAY *const Cleared[] = {&EDEF, &EUSE, &USE, &PLIVE_IN, &PLIVE_OUT, &REACH_IN, &REACH_OUT, &LIVEIN, &LIVEOUT};

bool has_preds(int32_t n) { return uint32_t(n) < BB_Pred_Lists.count && BB_Pred_Lists.lists[n].count > 0; }

int32_t block_count() { return BB_Count > 1 ? BB_Count - 1 : 0; }

BB *block(int32_t n) { return n >= 1 && n < Glb.bbs_len ? Glb.bbs[n] : nullptr; }

void add_global(BV *set, const TN *tn) {
    int32_t g = TN_Gtn(tn);
    if (g >= 0 && g < set->nbits) BV_Set_Bit(set, g);
}

void print_array(BV_ARRAY *a, const char *title, int32_t n) { BV_Print(BV_Array_At(a, uint32_t(n)), title, int(n)); }

void fill_colors() {
    for (int32_t n = 1; n <= block_count(); n++) BV_Assign(BV_Array_At(&GLOBAL_COLORS, uint32_t(n)), &MD_Run_Sets[0]);
}

void make_tables(int32_t with_available) {
    int32_t bits = Glb.count;
    for (BV_ARRAY *a : Cleared) make_array(a, bits, 0);
    if (GRA_Debug_Mode) make_array(&REF_GLOBALS, bits, 0);
    // Register sets, nearly full: dense.
    BV_Array_Free(&GLOBAL_COLORS);
    BV_Array_Init(&GLOBAL_COLORS, 1, BB_Count > 1 ? uint32_t(BB_Count - 1) : 0, CRDT_ROW_COUNT, 0);
    fill_colors();
    if (with_available) {
        make_array(&AVAIL_IN, bits, 0xFFFFFFFFu);
        make_array(&AVAIL_OUT, bits, 0xFFFFFFFFu);
    }
}

// GRB entries and entry blocks seed reaching and availability alike.
void seed_from_bindings(BV_ARRAY *in, BV_ARRAY *out) {
    for (int32_t n = 1; n <= block_count(); n++) {
        BB *bb = block(n);
        if (!bb) continue;
        BV *i = BV_Array_At(in, uint32_t(n)), *o = BV_Array_At(out, uint32_t(n));
        for (GRB *r = bb->BB_grb; r; r = r->GRB_next) {
            int32_t g = TN_Gtn(r->GRB_tn);
            if (g < 0 || g >= i->nbits) continue;
            if (r->GRB_flags & GRB_LIVE_IN) BV_Set_Bit(i, g);
            if (r->GRB_flags & GRB_LIVE_OUT) BV_Set_Bit(o, g);
        }
        if (bb->BB_flag & BBF_ENTRY)
            for (int32_t t = 1; t < First_Regular_TN && t <= TN_Table_Capacity; t++) {
                int32_t g = TN_Number_Gtn(t);
                if (g < 0 || g >= i->nbits) continue;
                BV_Set_Bit(i, g);
                BV_Set_Bit(o, g);
            }
    }
}

bool static_area(const ST *sym) {
    const ST *base = Data_Section_Of(sym);
    return base && (base == Frame_Segs[7].base_sym || base == Near_Data_Sym || base == Near_Data2_Sym || base == Bss_Sym);
}

const ST *leaf_symbol(const INS *ins) {
    const ND *tree = ins ? ins->INS_AST : nullptr;
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val) return nullptr;
    return static_cast<const ST *>(tree->ND_val);
}

// The order of the forward problems: the depth-first order from the entries, then every block it
// misses in number order. An entry block that is the target of its own loop starts no order of
// its own, yet what it defines reaches the blocks after it.
std::vector<int32_t> forward_order() {
    int32_t nb = block_count();
    std::vector<int32_t> order;
    std::vector<uint8_t> seen(size_t(nb + 1), 0);
    for (LIST_CELL *c = DFS_Entries.first; c && c != &List_End; c = c->next)
        if (c->value >= 1 && c->value <= nb && !seen[size_t(c->value)]) {
            seen[size_t(c->value)] = 1;
            order.push_back(c->value);
        }
    for (int32_t n = 1; n <= nb; n++)
        if (!seen[size_t(n)]) order.push_back(n);
    return order;
}

}  // namespace

void Init_Glb_Dataflow_Sets() {
    if (Glb.sw.dumps) {
        ARY_Print_Lists(&BB_Pred_Lists, "Predecessor Blocks:");
        ARY_Print_Lists(&BB_Succ_Lists, "\nSuccessor Blocks:");
        List_Print(&DFS_Entries, "\nDepth-First-Search Entries:");
        List_Print(&DFS_Exits, "\nDepth-First-Search Exits:");
    }
    BV_Free_Words(&Scratch1);
    BV_Free_Words(&Scratch2);
    BV_Init_Sparse(&Scratch1, Glb.count);
    BV_Init_Sparse(&Scratch2, Glb.count);
    BV_Free_Words(&No_Pred_BBs);
    BV_Init(&No_Pred_BBs, BB_Count, 0);
    make_tables(1);
    for (int32_t n = 1; n <= block_count(); n++)
        if (!has_preds(n)) BV_Clear_All(BV_Array_At(&AVAIL_IN, uint32_t(n)));
}

void Compute_BB_Local_Sets(BB *bb) {
    int32_t n = bb->BB_id;
    BV *edef = BV_Array_At(&EDEF, uint32_t(n)), *euse = BV_Array_At(&EUSE, uint32_t(n)),
       *use = BV_Array_At(&USE, uint32_t(n));
    BV_Clear_All(edef);
    BV_Clear_All(euse);
    BV_Clear_All(use);
    if (!(bb->BB_flag & BBF_ENTRY) && !has_preds(n)) {
        BV_Set_Bit(&No_Pred_BBs, n);
        return;
    }
    auto ending_use = [&](const TN *tn) {
        add_global(euse, tn);
        add_global(use, tn);
    };
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        ending_use(BB_condval1(bb));
        ending_use(BB_condval2(bb));
        break;
    case BB_VARGOTO:
        ending_use(BB_vargoto(bb));
        break;
    case BB_RETURN:
        if (BB_return_tn(bb)) {
            ending_use(BB_return_tn(bb));
            ending_use(BB_return_tn2(bb));
        }
        ending_use(BB_return_addr(bb));
        break;
    default:
        break;
    }
    for (INSCH *cell = bb->BB_lastINSCH; cell; cell = cell->INSCH_prev) {
        const INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        int32_t g = TN_Gtn(ins->INS_TN);
        if (g >= 0 && g < edef->nbits) {
            BV_Set_Bit(edef, g);
            BV_Clear_Bit(euse, g);
        }
        for (int32_t k = 0; k < ins->INS_nopnds; k++) ending_use(ins->INS_opnd[k]);
        if (cell == bb->BB_firstINSCH) break;
    }
}

void Compute_Initial_EDEF() {
    BV_Clear_All(&No_Pred_BBs);
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id >= 1 && bb->BB_id <= block_count()) Compute_BB_Local_Sets(bb);
    Glb.local_sets_made = 1;
    if (!Glb.sw.dumps) return;
    fputs("\n * * * * *  Initial EDEF bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n <= block_count(); n++) print_array(&EDEF, "\nExposed DEF [%d]", n);
}

void Compute_Liveness() {
    int32_t nb = block_count();
    for (int32_t n = 1; n <= nb; n++) BV_Assign(BV_Array_At(&PLIVE_IN, uint32_t(n)), BV_Array_At(&EUSE, uint32_t(n)));
    int32_t sp = TN_Gtn(Sp_TN), fp = Frame_Pointer_Rule() ? TN_Gtn(FP_tn) : -1;
    int32_t pic = PIC_Base_TN && IR_Language == 1 ? TN_Gtn(PIC_Base_TN) : -1;
    for (int32_t n = 1; n <= nb; n++) {
        if (BV_Bit(&No_Pred_BBs, n)) continue;
        BV *in = BV_Array_At(&PLIVE_IN, uint32_t(n)), *out = BV_Array_At(&PLIVE_OUT, uint32_t(n));
        for (int32_t g : {sp, fp})
            if (g >= 0 && g < in->nbits) {
                BV_Set_Bit(in, g);
                BV_Set_Bit(out, g);
            }
        BB *bb = block(n);
        if (!bb || !(bb->BB_flag & BBF_RETURNS)) continue;
        for (int32_t t = 1; t < First_Regular_TN && t <= TN_Table_Capacity; t++) {
            const TN *tn = TN_Table[t];
            int32_t g = TN_Number_Gtn(t);
            if (g < 0 || g >= in->nbits || !Is_Special_Dedicated_TN(tn)) continue;
            BV_Set_Bit(in, g);
            BV_Set_Bit(out, g);
        }
        if (pic >= 0 && pic < in->nbits && !(bb->BB_flag & BBF_ENTRY)) BV_Set_Bit(in, pic);
    }
    int32_t passes = 0;
    for (bool changed = true; changed;) {
        changed = false;
        passes++;
        for (LIST_CELL *c = DFS_Exits.first; c && c != &List_End; c = c->next) {
            int32_t n = c->value;
            if (n < 1 || n > nb || uint32_t(n) >= BB_Succ_Lists.count) continue;
            const LIST &succs = BB_Succ_Lists.lists[n];
            if (succs.count == 0) continue;
            BV *out = BV_Array_At(&PLIVE_OUT, uint32_t(n));
            BV_Assign(&Scratch1, out);
            BV_Clear_All(out);
            for (LIST_CELL *s = succs.first; s != &List_End; s = s->next)
                if (s->value >= 1 && s->value <= nb) BV_Or_With(out, BV_Array_At(&PLIVE_IN, uint32_t(s->value)));
            if (BV_Equal(out, &Scratch1)) continue;
            changed = true;
            BV *in = BV_Array_At(&PLIVE_IN, uint32_t(n));
            BV_Diff(&Scratch2, out, BV_Array_At(&EDEF, uint32_t(n)));
            BV_Or_With(in, &Scratch2);
        }
    }
    if (Glb.sw.dumps) fprintf(Trace_File, "LIVENESS calculation: %d iterations\n", int(passes));
}

namespace {

// Reaching definitions by the rule of the solver, over every global (`restricted` off) or only
// over the globals live on entry to or exit from each block. Reaching is never killed, so a
// definition reaches every block below it: the full sets hold a good part of all globals in every
// block of a long unit, while colouring reads them only where the global is live. A global live
// at a block is reached there exactly when it is reached through blocks where it is live (on the
// way back from the block to its last definition on any path, the global is live throughout), so
// the restricted sets are the full ones cut down to the live globals, with one exception: a block
// with predecessors whose set on entry was seeded by a binding takes that set into its exit set
// only if the set ever changed, which the cut-down set shows only when it gained a live global.
// When such a block never did, the result is not sure and the full sets are made. Returns 0 then.
int32_t solve_reaching(bool restricted) {
    int32_t nb = block_count();
    BV live = {};
    if (restricted) BV_Init_Sparse(&live, Glb.count);
    auto cut_to_live = [&](int32_t n, BV *set) {
        BV_Or(&live, BV_Array_At(&PLIVE_IN, uint32_t(n)), BV_Array_At(&PLIVE_OUT, uint32_t(n)));
        BV_And_With(set, &live);
    };
    for (int32_t n = 1; n <= nb; n++) {
        BV_Clear_All(BV_Array_At(&REACH_IN, uint32_t(n)));
        BV_Assign(BV_Array_At(&REACH_OUT, uint32_t(n)), BV_Array_At(&EDEF, uint32_t(n)));
    }
    seed_from_bindings(&REACH_IN, &REACH_OUT);
    // The blocks with predecessors whose set on entry a binding seeded, and whether it gained.
    std::vector<uint8_t> seeded(size_t(nb + 1), 0), gained(size_t(nb + 1), 0);
    for (int32_t n = 1; n <= nb; n++) {
        seeded[size_t(n)] = has_preds(n) && !BV_Is_Empty(BV_Array_At(&REACH_IN, uint32_t(n)));
        if (!restricted) continue;
        cut_to_live(n, BV_Array_At(&REACH_IN, uint32_t(n)));
        cut_to_live(n, BV_Array_At(&REACH_OUT, uint32_t(n)));
    }
    std::vector<int32_t> order = forward_order();
    int32_t passes = 0;
    for (bool changed = true; changed;) {
        changed = false;
        passes++;
        for (int32_t n : order) {
            if (!has_preds(n)) continue;
            BV *in = BV_Array_At(&REACH_IN, uint32_t(n));
            BV_Assign(&Scratch1, in);
            BV_Clear_All(in);
            for (LIST_CELL *p = BB_Pred_Lists.lists[n].first; p != &List_End; p = p->next)
                if (p->value >= 1 && p->value <= nb) BV_Or_With(in, BV_Array_At(&REACH_OUT, uint32_t(p->value)));
            if (restricted) cut_to_live(n, in);
            if (BV_Equal(in, &Scratch1)) continue;
            changed = true;
            if (restricted && seeded[size_t(n)] && !gained[size_t(n)]) {
                BV_Diff(&Scratch2, in, &Scratch1);
                gained[size_t(n)] = BV_Intersects(&Scratch2, BV_Array_At(&PLIVE_IN, uint32_t(n))) ? 1 : 0;
            }
            BV_Or_With(BV_Array_At(&REACH_OUT, uint32_t(n)), in);
        }
    }
    BV_Free_Words(&live);
    if (restricted)
        for (int32_t n = 1; n <= nb; n++)
            if (seeded[size_t(n)] && !gained[size_t(n)]) return 0;
    if (Glb.sw.dumps) fprintf(Trace_File, "REACHING calculation: %d iterations\n", int(passes));
    return 1;
}

}  // namespace

void Compute_Reaching() {
    int32_t nb = block_count();
    if (Glb.sw.dumps || !solve_reaching(true)) solve_reaching(false);
    for (int32_t n = 1; n <= nb; n++) {
        uint32_t u = uint32_t(n);
        BV_And(BV_Array_At(&LIVEIN, u), BV_Array_At(&PLIVE_IN, u), BV_Array_At(&REACH_IN, u));
        BV_And(BV_Array_At(&LIVEOUT, u), BV_Array_At(&PLIVE_OUT, u), BV_Array_At(&REACH_OUT, u));
        if (Glb.collect_modified && block(n)) Collect_Modified_Globals(block(n));
        if (GRA_Debug_Mode && made(REF_GLOBALS))
            BV_Or(BV_Array_At(&REF_GLOBALS, u), BV_Array_At(&EDEF, u), BV_Array_At(&USE, u));
        BV_And_With(BV_Array_At(&EDEF, u), BV_Array_At(&LIVEOUT, u));
    }
    if (!Glb.sw.dumps) return;
    fputs("\n * * * * *  EDEF/EUSE and USE bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n <= nb; n++) {
        print_array(&EDEF, "\nExposed DEF [%d]", n);
        print_array(&EUSE, "Exposed USE [%d]", n);
        print_array(&USE, "All USE [%d]", n);
    }
    fputs("\n * * * * *  Liveness bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n <= nb; n++) {
        print_array(&PLIVE_IN, "\nLive In  [%d]", n);
        print_array(&PLIVE_OUT, "Live Out [%d]", n);
    }
    fputs("\n * * * * *  Reaching bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n <= nb; n++) {
        print_array(&REACH_IN, "\nReach In  [%d]", n);
        print_array(&REACH_OUT, "Reach Out [%d]", n);
    }
    fputs("\n * * * * *  Live Reaching bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n <= nb; n++) {
        print_array(&LIVEIN, "\nLive Reach In  [%d]", n);
        print_array(&LIVEOUT, "Live Reach Out [%d]", n);
    }
}

int32_t Only_Reloads_In_BB(const TN *tn, BB *bb) {
    if (!tn || !tn->TN_def) return 0;
    const ST *sym = leaf_symbol(tn->TN_def);
    if (!sym || !static_area(sym)) return 0;
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
        const INS *ins = cell->INSCH_ins;
        if (!ins || ins->INS_TN != tn) continue;
        const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
        if (!row || !(row->OPDT_props & OPP_LOAD) || leaf_symbol(ins) != sym) return 0;
    }
    return 1;
}

void Collect_Modified_Globals(BB *bb) {
    if (!Glb.modified) return;
    BV *edef = BV_Array_At(&EDEF, uint32_t(bb->BB_id));
    BV_Start(edef);
    for (int32_t g = BV_Next(edef); g >= 0; g = BV_Next(edef))
        if (g < Glb.modified->nbits && !BV_Bit(Glb.modified, g) && !Only_Reloads_In_BB(Gtn_TN(g), bb))
            BV_Set_Bit(Glb.modified, g);
}

void Compute_Available() {
    int32_t nb = block_count();
    for (int32_t n = 1; n <= nb; n++)
        if (!has_preds(n)) BV_Assign(BV_Array_At(&AVAIL_OUT, uint32_t(n)), BV_Array_At(&EDEF, uint32_t(n)));
    seed_from_bindings(&AVAIL_IN, &AVAIL_OUT);
    std::vector<int32_t> order = forward_order();
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t n : order) {
            if (!has_preds(n)) continue;
            BV *in = BV_Array_At(&AVAIL_IN, uint32_t(n));
            BV_Assign(&Scratch1, in);
            BV_Set_All(in);
            for (LIST_CELL *p = BB_Pred_Lists.lists[n].first; p != &List_End; p = p->next)
                if (p->value >= 1 && p->value <= nb) BV_And_With(in, BV_Array_At(&AVAIL_OUT, uint32_t(p->value)));
            if (BV_Equal(in, &Scratch1)) continue;
            changed = true;
            BV_Or(BV_Array_At(&AVAIL_OUT, uint32_t(n)), BV_Array_At(&EDEF, uint32_t(n)), in);
        }
    }
    if (!Glb.sw.dumps) return;
    fputs("\n * * * * *  Available bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n <= nb; n++) {
        print_array(&AVAIL_IN, "\nAvail In  [%d]", n);
        print_array(&AVAIL_OUT, "Avail Out [%d]", n);
    }
}

namespace {

BV *set_of(BV_ARRAY *a, int32_t n) {
    return a->base && n >= int32_t(a->lower) && uint32_t(n) < a->lower + a->count ? BV_Array_At(a, uint32_t(n)) : nullptr;
}

// The arrays a block's live globals come from.
std::vector<BV *> live_sets(int32_t n, bool refs) {
    std::vector<BV *> sets;
    for (BV_ARRAY *a : {&LIVEIN, &LIVEOUT})
        if (BV *s = set_of(a, n)) sets.push_back(s);
    if (refs && GRA_Debug_Mode)
        if (BV *s = set_of(&REF_GLOBALS, n)) sets.push_back(s);
    return sets;
}

}  // namespace

void Glb_Live_Globals(int32_t n, bool refs, BV *out) {
    std::vector<BV *> sets = live_sets(n, refs);
    int32_t bits = 0;
    for (BV *s : sets)
        if (s->nbits > bits) bits = s->nbits;
    if (!BV_Is_Sparse(out) || out->nbits < 0) {
        BV_Free_Words(out);
        BV_Init_Sparse(out, bits);
    } else {
        BV_Resize(out, bits, 0);
        BV_Clear_All(out);
    }
    for (BV *s : sets)
        for (int32_t g = BV_Find_Next(s, 0); g >= 0; g = BV_Find_Next(s, g + 1)) BV_Set_Bit(out, g);
}

std::vector<std::vector<int32_t>> Glb_Live_Blocks(bool refs) {
    std::vector<std::vector<int32_t>> blocks(size_t(Glb.count > 0 ? Glb.count : 0));
    BV live = {};
    for (int32_t b = 1; b < BB_Count; b++) {
        Glb_Live_Globals(b, refs, &live);
        for (int32_t g = BV_Find_Next(&live, 0); g >= 0 && g < Glb.count; g = BV_Find_Next(&live, g + 1))
            blocks[size_t(g)].push_back(b);
    }
    BV_Free_Words(&live);
    return blocks;
}

std::vector<int32_t> Glb_First_Blocks(BV_ARRAY *a) {
    std::vector<int32_t> first(size_t(Glb.count > 0 ? Glb.count : 0), 0);
    for (int32_t b = 1; b < BB_Count; b++)
        if (BV *s = set_of(a, b))
            for (int32_t g = BV_Find_Next(s, 0); g >= 0 && g < Glb.count; g = BV_Find_Next(s, g + 1))
                if (!first[size_t(g)]) first[size_t(g)] = b;
    return first;
}

void Reset_Dataflow_Sets() {
    BV_Resize(&Scratch1, Glb.count, 0);
    BV_Resize(&Scratch2, Glb.count, 0);
    for (BV_ARRAY *a : Cleared) BV_Array_Resize(a, Glb.count, 0);
    if (made(REF_GLOBALS)) BV_Array_Resize(&REF_GLOBALS, Glb.count, 0);
    for (BV_ARRAY *a : {&EDEF, &EUSE, &USE, &PLIVE_IN, &PLIVE_OUT, &REACH_IN, &REACH_OUT}) BV_Array_Clear_All(a);
}

void Resize_Global_Sets() {
    make_tables(0);
    for (BV *s : {&Rewrite_BB_Set1, &Rewrite_BB_Set2, &No_Pred_BBs})
        if (s->words) BV_Resize(s, BB_Count, 0);
    BB **table = static_cast<BB **>(GRA_Malloc(sizeof(BB *) * size_t(BB_Count > 0 ? BB_Count : 1)));
    for (int32_t i = 0; i < BB_Count; i++) table[i] = nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id > 0 && bb->BB_id < BB_Count) table[bb->BB_id] = bb;
    GRA_Free(Glb.bbs);
    Glb.bbs = table;
    Glb.bbs_len = BB_Count;
}

void print_reaching_summary(const TN *tn) {
    int32_t g = TN_Gtn(tn);
    if (g < 0) {
        fprintf(Trace_File, "print_reaching_summary: TN%d is not global\n", tn ? int(tn->TN_number) : 0);
        return;
    }
    fprintf(Trace_File, "\nLive-Reaching Summary for TN%d (global %d):\n", int(tn->TN_number), int(g));
    fputs("  BB  EDEF  EUSE  LIVEIN  LIVEOUT\n", Trace_File);
    for (int32_t n = 1; n <= block_count(); n++) {
        uint32_t u = uint32_t(n);
        auto bit = [&](BV_ARRAY *a) { return made(*a) && g < BV_Array_At(a, u)->nbits && BV_Bit(BV_Array_At(a, u), g); };
        fprintf(Trace_File, "%4d", int(n));
        fputs(bit(&EDEF) ? "   D" : "    ", Trace_File);
        fputs(bit(&EUSE) ? "     U" : bit(&USE) ? "     u" : "      ", Trace_File);
        fputs(bit(&LIVEIN) ? "      LI" : "        ", Trace_File);
        fputs(bit(&LIVEOUT) ? "      LO" : "        ", Trace_File);
        fputs("\n", Trace_File);
    }
}

void Free_Dataflow_Work_Sets() {
    for (BV_ARRAY *a : {&PLIVE_IN, &PLIVE_OUT, &REACH_IN, &REACH_OUT, &AVAIL_IN, &AVAIL_OUT}) BV_Array_Free(a);
    BV_Free_Words(&Scratch1);
    BV_Free_Words(&Scratch2);
    BV_Free_Words(&No_Pred_BBs);
}

void Free_Dataflow_Tables() {
    for (BV_ARRAY *a : {&EDEF, &EUSE, &USE, &LIVEIN, &LIVEOUT, &GLOBAL_COLORS, &REF_GLOBALS}) BV_Array_Free(a);
    Free_Dataflow_Work_Sets();
}
