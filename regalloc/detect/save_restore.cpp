// Variables used before being set. A TN whose tree is not a bare variable leaf has no symbol to
// take a static location from: it is kept out of the SAVE list and handled as outside SAVE mode
// (warned about, given a defined source), so the static-location list stays parallel to the
// SAVE list.
#include "regalloc/detect/save_restore.h"

#include <cstdio>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/data_placement.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/configure.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/unit/tree_node.h"
#include "core/run/unit_loop.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "optimizer/local/loc_opt.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_insert.h"
#include "regalloc/shared/tn_query.h"

namespace {

// Finds uses that no definition reaches and gives them a source, or makes the variable persist in
// static storage. Check_Exposed_Uses passes such uses to Warn_Exposed_Use, which puts the TN on
// Save_List or inserts a zero or a load at the block's start. Save_Restore_Globals then works from
// that list: Save_Uninit_Global picks one location per entry, loads and stores are inserted at
// entries and returns, and Delete_Unneeded_Save removes stores that would write back an unchanged
// value. Save_List and Static_Locations are matched by index, so their order must not diverge.
std::vector<int32_t> Save_List;      // TN numbers
std::vector<ND *> Static_Locations;  // parallel to Save_List
BV Warned;                           // globals already warned about in this unit
// Set before Warned or Initial_Homes can be touched, so Check_Exposed_Uses cleans those up only
// when it is true.
bool Any_Exposed = false;
struct INITIAL_HOME {
    int32_t tn_number;
    ND *home;
};
std::vector<INITIAL_HOME> Initial_Homes;

constexpr int32_t SCLASS_SAVED = 3;

// Null for anything but a childless TK_ID node with a symbol. TNs enter Save_List only when this
// succeeds, which lets Save_Uninit_Global use the symbol without a test.
ST *leaf_symbol(const ND *tree) {
    if (!tree || tree->ND_op != TK_ID || ND_Kid_Count(tree) != 0 || !tree->ND_val) return nullptr;
    return static_cast<ST *>(tree->ND_val);
}

BB *block(int32_t n) { return n >= 1 && n < Glb.bbs_len ? Glb.bbs[n] : nullptr; }

// Honours the array's lower bound, and treats a block or global outside the array as a clear bit.
bool bit_of(BV_ARRAY &a, int32_t n, int32_t g) {
    if (!a.base || n < int32_t(a.lower) || uint32_t(n) >= a.lower + a.count) return false;
    const BV *v = BV_Array_At(&a, uint32_t(n));
    return g >= 0 && g < v->nbits && BV_Bit(v, g);
}

bool static_area(const ST *sym) {
    const ST *base = Data_Section_Of(sym);
    return base && (base == Frame_Segs[7].base_sym || base == Near_Data_Sym || base == Near_Data2_Sym || base == Bss_Sym);
}

bool has_zero_reg(const TN *zero) { return zero && (zero->TN_flags & TN_PARM) && zero->TN_reg > 0; }

// The zero TN that gives a TN of this size and kind its defined source, or none.
TN *zero_source(const TN *t) {
    if (!TN_Is_Float(t)) {
        // Without a register bound to the zero TN, the literal zero serves instead. A null result,
        // for other sizes, sends Warn_Exposed_Use to a spill temporary.
        if (t->TN_size <= 4) return has_zero_reg(Zero_TN) ? Zero_TN : Zero_Literal_TN;
        if (t->TN_size == 8) return has_zero_reg(Zero_I8_TN) ? Zero_I8_TN : Zero_Literal_TN;
        return nullptr;
    }
    if (t->TN_size == 4) return Zero_R4_TN;
    if (t->TN_size == 8) return Zero_R8_TN;
    return nullptr;
}

// A TN with no zero of its size and kind is loaded from a spill temporary of its own, typed like
// the TN so that the load reads exactly the TN's bytes with the TN's kind of load.
ND *initial_home(TN *t) {
    // Exposed uses of one TN in several blocks share a single temporary.
    for (const INITIAL_HOME &h : Initial_Homes)
        if (h.tn_number == t->TN_number) return h.home;
    ND *home = New_Spill_Temp_Node(Spill_Type_Of_TN(t));
    Initial_Homes.push_back({t->TN_number, home});
    return home;
}

// An instruction marked as both load and store is refused, so find_save_store cannot take it for a
// plain save.
bool is_store(const INS *ins) {
    const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
    return row && (row->OPDT_props & OPP_STORE) && !(row->OPDT_props & OPP_LOAD);
}

bool is_load_of(const INS *ins, const ST *sym) {
    const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
    return row && (row->OPDT_props & OPP_LOAD) && leaf_symbol(ins->INS_AST) == sym;
}

// The save store of a RETURN block: the last store of the TN into the location's symbol.
INSCH *find_save_store(BB *bb, const TN *t, const ST *sym) {
    for (INSCH *c = bb->BB_lastINSCH; c; c = c->INSCH_prev) {
        const INS *ins = c->INSCH_ins;
        // Operand 0 is the value stored, and the first kid of the tree names the place it goes to;
        // both must match.
        if (!ins || !is_store(ins) || ins->INS_nopnds < 1 || ins->INS_opnd[0] != t) continue;
        const ND *tree = ins->INS_AST;
        if (tree && ND_Kid_Count(tree) > 0 && leaf_symbol(ND_Kid(tree, 0)) == sym) return c;
    }
    return nullptr;
}

}  // namespace

void Warn_Exposed_Use(int32_t g, int32_t b, int32_t insert) {
    TN *t = Gtn_TN(g);
    BB *bb = block(b);
    if (!t || !bb) return;
    ST *sym = leaf_symbol(TN_Tree(t));
    if (!Warned.words) BV_Init(&Warned, Glb.count > 0 ? Glb.count : 1, 0);
    Any_Exposed = true;
    // A variable that keeps its value goes on the list once and returns here, with neither a
    // message nor an inserted source, because the entry loads will define it.
    if (sym && (Glb.save_mode || (IR_Language == 1 && ST_Sclass(sym) == SCLASS_SAVED))) {
        for (int32_t n : Save_List)
            if (n == t->TN_number) return;
        Save_List.push_back(t->TN_number);
        Glb.save_list_count = int32_t(Save_List.size());
        return;
    }
    // Warned limits the message to one per global. The source below is still inserted for each
    // block that needs one.
    if (g < Warned.nbits && !BV_Bit(&Warned, g)) {
        BV_Set_Bit(&Warned, g);
        if (Glb.sw.exposed) fprintf(Trace_File, "Exposed USE warning for TN%d in BB:%d:\n", int(t->TN_number), int(b));
    }
    // A TN bound to a register may be set by what the instructions do not show (a call's second
    // result, the hardware at entry): its register is left as it is.
    if (!insert || (t->TN_flags & TN_PARM)) return;
    if (TN *zero = zero_source(t)) {
        INS *copy = Make_INS(TN_Tree(t), OP_COPY, t, t->TN_size, 1, 0, 1, zero);
        Insert_INS(bb, copy, bb->BB_firstINSCH, 1);
        return;
    }
    Insert_Expr_Into_TN(initial_home(t), t, bb, bb->BB_firstINSCH);
}

void Check_Exposed_Uses() {
    Save_List.clear();
    Static_Locations.clear();
    Glb.save_list_count = 0;
    Any_Exposed = false;
    int32_t nb = BB_Count > 1 ? BB_Count - 1 : 0;
    for (int32_t n = 1; n <= nb; n++) {
        if (!EUSE.base || uint32_t(n) >= EUSE.lower + EUSE.count) break;
        BV *euse = BV_Array_At(&EUSE, uint32_t(n));
        for (int32_t g = 0; g < euse->nbits; g++) {
            // An exposed use that is not in LIVEIN gets its source in this block. Clearing the bit
            // afterwards keeps the second loop from reporting the same use again.
            if (!BV_Bit(euse, g) || bit_of(LIVEIN, n, g)) continue;
            Warn_Exposed_Use(g, n, 1);
            BV_Clear_Bit(euse, g);
        }
        // What remains is in LIVEIN; if it is missing from AVAIL_IN, the use is reported or listed
        // but no source is inserted, since that would overwrite a value that may arrive from a
        // predecessor.
        for (int32_t g = 0; g < euse->nbits; g++)
            if (BV_Bit(euse, g) && !bit_of(AVAIL_IN, n, g)) Warn_Exposed_Use(g, n, 0);
    }
    if (Any_Exposed) {
        // Freeing the words makes the next unit allocate Warned again for its own number of
        // globals.
        BV_Free_Words(&Warned);
        Initial_Homes.clear();
    }
}

void Save_Uninit_Global() {
    Static_Locations.clear();
    for (int32_t n : Save_List) {
        TN *t = TN_Table[n];
        ND *tree = TN_Tree(t);
        ST *sym = leaf_symbol(tree);
        // A variable already in static storage is its own save location; another gets a new object
        // of its type. Both ways add exactly one location, keeping the lists parallel.
        if (static_area(sym)) {
            Static_Locations.push_back(tree);
            if (Glb.sw.dumps)
                fprintf(Trace_File, "Using home static location to save \"%s\" (TN%d)\n", sym->ST_name, int(n));
            continue;
        }
        ND *loc = Aux_Data_Object(sym->ST_type);
        Static_Locations.push_back(loc);
        if (Glb.sw.dumps) {
            const ST *obj = leaf_symbol(loc);
            fprintf(Trace_File, "Make static location to save \"%s\" (TN%d): %s @ %d\n", sym->ST_name, int(n),
                    obj ? obj->ST_name : "", obj ? int(obj->ST_ofst) : 0);
        }
    }
}

void Insert_Static_Load(BB *bb) {
    INSCH *at = bb->BB_firstINSCH;
    // Loads that need PIC_Base_TN must come after its definition, so the insertion point moves to
    // the instruction behind it. It is null when the block has no such definition or nothing
    // follows it.
    if (TOC_Flag && PIC_Base_TN) {
        at = nullptr;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_TN == PIC_Base_TN) {
                at = c->INSCH_next;
                break;
            }
    }
    for (size_t i = 0; i < Save_List.size(); i++) {
        TN *t = TN_Table[Save_List[i]];
        const ST *sym = leaf_symbol(Static_Locations[i]);
        if (Glb.sw.dumps)
            fprintf(Trace_File, "Load \"%s\" (TN%d) from static area in BB:%d\n", sym ? sym->ST_name : "",
                    int(t->TN_number), int(bb->BB_id));
        Insert_Expr_Into_TN(Static_Locations[i], t, bb, at);
    }
}

void Insert_Static_Save(BB *bb) {
    for (size_t i = 0; i < Save_List.size(); i++) {
        TN *t = TN_Table[Save_List[i]];
        int32_t g = TN_Gtn(t);
        // A TN outside Glb.modified gets no store, as its static location needs no new value.
        if (!Glb.modified || g < 0 || g >= Glb.modified->nbits || !BV_Bit(Glb.modified, g)) continue;
        const ST *sym = leaf_symbol(Static_Locations[i]);
        if (Glb.sw.dumps)
            fprintf(Trace_File, "Save \"%s\" (TN%d) into static area in BB:%d\n", sym ? sym->ST_name : "",
                    int(t->TN_number), int(bb->BB_id));
        Insert_TN_Store(Static_Locations[i], t, bb, nullptr);
    }
}

// Works out at which returns the TN may differ from its location. Settled marks blocks whose state
// is decided, modified those where the value may have changed. Say block 1 loads the TN and
// branches to 2 and 3, block 2 redefines it and returns, and 3 just returns: the store in 3 is
// deleted and the one in 2 stays. EDEF and the successor lists must be current.
int32_t Delete_Unneeded_Save(int32_t tn_number, ND *location) {
    TN *t = TN_Table[tn_number];
    const ST *sym = leaf_symbol(location);
    BV *settled = &Rewrite_BB_Set1, *modified = &Rewrite_BB_Set2;
    if (settled->nbits < BB_Count) BV_Resize(settled, BB_Count, 0);
    if (modified->nbits < BB_Count) BV_Resize(modified, BB_Count, 0);
    BV_Clear_All(settled);
    BV_Clear_All(modified);
    int32_t returns = 0, d = 0;
    int32_t g = TN_Gtn(t);
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        INSCH *def = nullptr;
        bool ret = bb->BB_ending_type == BB_RETURN;
        if (ret) {
            returns++;
            INSCH *store = find_save_store(bb, t, sym);
            def = Find_Prev_Def(t, store, bb);
        } else if (bit_of(EDEF, bb->BB_id, g)) {
            def = Find_Last_Def_In_BB(t, bb);
        }
        if (!def) continue;
        if (ret) d++;
        BV_Set_Bit(settled, bb->BB_id);
        // A last definition that is the load from the location itself leaves the value unchanged,
        // so the block is settled but not modified.
        if (!(def->INSCH_ins && is_load_of(def->INSCH_ins, sym))) BV_Set_Bit(modified, bb->BB_id);
    }
    if (d != returns) {
        bool done = false;
        // Spreads the modified state along successor edges until nothing changes; repeated passes
        // cover edges to lower block numbers. Settled blocks are not overwritten, and the search
        // ends early once d shows that every return is decided.
        for (bool changed = true; changed && !done;) {
            changed = false;
            for (int32_t n = 1; n < BB_Count && !done; n++) {
                if (!BV_Bit(modified, n) || uint32_t(n) >= BB_Succ_Lists.count) continue;
                for (LIST_CELL *s = BB_Succ_Lists.lists[n].first; s != &List_End; s = s->next) {
                    int32_t m = s->value;
                    if (m < 1 || m >= BB_Count || BV_Bit(settled, m)) continue;
                    BV_Set_Bit(settled, m);
                    BV_Set_Bit(modified, m);
                    changed = true;
                    BB *sb = block(m);
                    if (sb && sb->BB_ending_type == BB_RETURN && ++d == returns) {
                        done = true;
                        break;
                    }
                }
            }
        }
    }
    int32_t deleted = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_ending_type != BB_RETURN || BV_Bit(modified, bb->BB_id)) continue;
        INSCH *store = find_save_store(bb, t, sym);
        if (!store) continue;
        Delete_INSCH(bb, store);
        deleted = 1;
        if (Glb.sw.dumps)
            fprintf(Trace_File, "Delete generated SAVE for TN%d (%s) in BB:%d\n", int(tn_number), sym ? sym->ST_name : "",
                    int(bb->BB_id));
    }
    return deleted;
}

void Save_Restore_Globals() {
    if (Save_List.empty()) return;
    if (Glb.sw.dumps) fputs("Generate SAVE/RESTORE code for uninitialized vars:\n", Trace_File);
    Save_Uninit_Global();
    std::vector<BB *> recorded;
    // A block that is both entry and return gets its loads before its stores and is recorded
    // twice.
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_flag & BBF_ENTRY) {
            Insert_Static_Load(bb);
            recorded.push_back(bb);
        }
        if (bb->BB_ending_type == BB_RETURN) {
            Insert_Static_Save(bb);
            recorded.push_back(bb);
        }
    }
    Loc_Opt_Init();
    for (BB *bb : recorded) Loc_Opt_BB(bb);
    Loc_Opt_Free();
    // Delete_Unneeded_Save reads EDEF, which must reflect the inserted loads and stores first.
    Recompute_Global_Dataflow();
    // Each repeated round has deleted at least one store and none are added, so the loop ends; the
    // analysis is redone between rounds.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < Save_List.size(); i++)
            if (Delete_Unneeded_Save(Save_List[i], Static_Locations[i])) again = true;
        if (again) Recompute_Global_Dataflow();
    }
    Save_List.clear();
    Static_Locations.clear();
    Glb.save_list_count = 0;
    // The inserted code may have created TNs, so vectors indexed by TN number are sized to
    // Current_TN again.
    if (Glb.live_tns.words) BV_Resize(&Glb.live_tns, Current_TN, 0);
    if (GRA_Debug_Mode && Glb.referenced.words) BV_Resize(&Glb.referenced, Current_TN, 0);
}

void Save_Restore_Reset() {
    Save_List.clear();
    Static_Locations.clear();
    Initial_Homes.clear();
    BV_Free_Words(&Warned);
    Any_Exposed = false;
}
