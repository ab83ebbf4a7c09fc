// Store removal's data flow: per block, where a reference store found the variable's memory
// already holding its copy's value (gen), where a register copy made it stale (kill) and which
// stores come before either (exposed); then the forward "memory valid" problem over the blocks,
// and the deletion of the exposed stores that find the memory valid on entry.
#include <cstdio>
#include <vector>

#include "core/ir/data_placement.h"
#include "core/diag/trace.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/stores/store_removal.h"
#include "optimizer/stores/store_state.h"

namespace {

BV *set_of(BV_ARRAY &a, int32_t b) { return BV_Array_At(&a, uint32_t(b)); }

bool is_volatile_store(const INS *ins) {
    const TN *r = ins->INS_TN;
    return r && ((r->TN_flags & TN_VOLATILE) ||
                 ((r->TN_flags & TN_HAS_XTN) && r->TN_xtn && (r->TN_xtn->XTN_flags & XTN_VOL)));
}

// A variable in one of the static data sections keeps its memory across calls of the routine,
// so its stores become uses of the copy instead of disappearing.
bool is_static(const ST *s) {
    const ST *base = Data_Section_Of(s);
    return base && (base == Data_Sym || base == Near_Data_Sym || base == Near_Data2_Sym || base == Bss_Sym);
}

void count_stores() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_TN && (c->INSCH_ins->INS_TN->TN_flags & TN_STORE)) Store_Count++;
}

void make_sets() {
    int32_t blocks = BB_Count > 1 ? BB_Count : 1;
    int32_t bits = Ref_Store.items;
    Ref_Store.blocks = blocks;
    Ref_Store.by_number = static_cast<BB **>(Opt_Malloc(int32_t(sizeof(BB *)) * blocks));
    for (int32_t i = 0; i < blocks; i++) Ref_Store.by_number[i] = nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id > 0 && bb->BB_id < blocks) Ref_Store.by_number[bb->BB_id] = bb;
    BV_Array_Init(&Ref_Store.exposed_ref_arg, 0, uint32_t(blocks), bits, 0);
    BV_Array_Init(&Ref_Store.kill_mem_valid, 0, uint32_t(blocks), bits, 0);
    BV_Array_Init(&Ref_Store.gen_mem_valid, 0, uint32_t(blocks), bits, 0);
    BV_Array_Init(&Ref_Store.mem_valid_in, 0, uint32_t(blocks), bits, ~0u);
    BV_Array_Init(&Ref_Store.mem_valid_out, 0, uint32_t(blocks), bits, ~0u);
    Ref_Store.entry_valid = BV_Create(bits, ~0u);
    Ref_Store.old_in = BV_Create(bits, 0);
    Ref_Store.old_out = BV_Create(bits, 0);
    Ref_Store.sets_made = 1;
}

void free_sets() {
    if (Ref_Store.sets_made) {
        BV_Array_Free(&Ref_Store.exposed_ref_arg);
        BV_Array_Free(&Ref_Store.kill_mem_valid);
        BV_Array_Free(&Ref_Store.gen_mem_valid);
        BV_Array_Free(&Ref_Store.mem_valid_in);
        BV_Array_Free(&Ref_Store.mem_valid_out);
        BV_Destroy(Ref_Store.entry_valid);
        BV_Destroy(Ref_Store.old_in);
        BV_Destroy(Ref_Store.old_out);
        Ref_Store.entry_valid = Ref_Store.old_in = Ref_Store.old_out = nullptr;
        Ref_Store.sets_made = 0;
    }
    Opt_Free(Ref_Store.by_number);
    Ref_Store.by_number = nullptr;
    Ref_Store.blocks = 0;
}

void free_lists() {
    if (BB_Pred_Lists.lists) ARY_Free_Lists(&BB_Pred_Lists);
    if (BB_Succ_Lists.lists) ARY_Free_Lists(&BB_Succ_Lists);
    if (DFS_Entries.first) List_Free(&DFS_Entries);
    if (DFS_Exits.first) List_Free(&DFS_Exits);
    DFS_Entries = LIST{};
    DFS_Exits = LIST{};
}

// The passes visit the depth-first order from the entries first, then any block it leaves out
// (an entry block that is also a loop's target, and what only it reaches): every block of the
// chain must reach its fixed point, or a block never visited would keep its full start sets.
void solve() {
    int32_t blocks = Ref_Store.blocks;
    std::vector<int32_t> order;
    std::vector<uint8_t> listed(size_t(blocks), 0);
    if (DFS_Entries.first)
        for (LIST_CELL *c = DFS_Entries.first; c != &List_End; c = c->next)
            if (c->value > 0 && c->value < blocks && !listed[size_t(c->value)]) {
                listed[size_t(c->value)] = 1;
                order.push_back(c->value);
            }
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id > 0 && bb->BB_id < blocks && !listed[size_t(bb->BB_id)]) {
            listed[size_t(bb->BB_id)] = 1;
            order.push_back(bb->BB_id);
        }
    for (int32_t changed = 1; changed;) {
        changed = 0;
        for (int32_t b : order) changed = Ref_Store_Block_Step(b, changed);
    }
}

void dump_sets() {
    fputs("\n* * * STORE Deletion Data Flow Results * * *\n", Trace_File);
    for (int32_t b = 1; b < Ref_Store.blocks; b++) {
        BV_Print(set_of(Ref_Store.exposed_ref_arg, b), "\nexposed_ref_arg[%d]", int(b));
        BV_Print(set_of(Ref_Store.kill_mem_valid, b), " kill_mem_valid[%d]", int(b));
        BV_Print(set_of(Ref_Store.gen_mem_valid, b), "  gen_mem_valid[%d]", int(b));
        BV_Print(set_of(Ref_Store.mem_valid_in, b), "   mem_valid_in[%d]", int(b));
        BV_Print(set_of(Ref_Store.mem_valid_out, b), "  mem_valid_out[%d]", int(b));
    }
}

// Whether the instruction stores the item's copy TN into the item's variable.
bool is_store_of(const INS *ins, int32_t item) {
    return ins && ins->INS_nopnds >= 1 && ins->INS_opnd[0] == Ref_Store.item_tn[item] &&
           Ref_Store_Item_Of_Store(ins) == item;
}

// Deletes the store in the cell, or replaces it by a use of the copy; 1 when it did.
int32_t delete_store_at(BB *bb, INSCH *c, int32_t item) {
    INS *ins = c->INSCH_ins;
    TN *item_tn = Ref_Store.item_tn[item];
    if (is_volatile_store(ins)) return 0;
    if (Trace_On(12, 1, bb)) {
        fprintf(Trace_File, "Delete redundant store in BB:%d\n", int(bb->BB_id));
        Print_INSCH(Trace_File, c);
        if (ins->INS_AST) fPrint_Tree(Trace_File, ins->INS_AST);
        fputc('\n', Trace_File);
    }
    if (!Store_Removal_Save_Mode() && !is_static(Ref_Store.item_sym[item])) {
        Delete_INSCH(bb, c);
    } else {
        TN *use = Gen_TN(item_tn->TN_size, (item_tn->TN_flags & TN_FLOAT) ? 1 : 0);
        INS *ucopy = Make_INS(ins->INS_AST, OP_UCOPY, use, use->TN_size, 1, 0, 1, item_tn);
        use->TN_def = ucopy;
        c->INSCH_ins = ucopy;
    }
    Ref_Store.deleted++;
    return 1;
}

// Step 8 for one block: each item stored before anything changed its copy, whose memory is
// valid on entry, loses its first store, items in ascending order. One walk finds every such
// item's first store, so a block of many items costs its length once.
void delete_exposed(BB *bb, std::vector<INSCH *> &first) {
    int32_t b = bb->BB_id;
    BV *exposed = set_of(Ref_Store.exposed_ref_arg, b);
    BV *in = set_of(Ref_Store.mem_valid_in, b);
    if (!BV_Intersects(exposed, in)) return;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        INS *ins = c->INSCH_ins;
        if (!ins || ins->INS_nopnds < 1) continue;
        int32_t item = Ref_Store_Item(ins->INS_opnd[0]);
        if (item < 0 || first[size_t(item)] || !BV_Bit(exposed, item) || !BV_Bit(in, item)) continue;
        if (is_store_of(ins, item)) first[size_t(item)] = c;
    }
    for (int32_t item = 0; item < Ref_Store.items; item++)
        if (INSCH *c = first[size_t(item)]) {
            first[size_t(item)] = nullptr;
            delete_store_at(bb, c, item);
        }
}

}  // namespace

int32_t Store_Removal_Save_Mode() {
    return (IR_Language == 1 && Ctrl_Int(CTRL_save) > 0) || Trace_On(12, 2) ? 1 : 0;
}

void Ref_Store_Local_Sets() {
    for (int32_t b = 1; b < Ref_Store.blocks; b++) {
        BB *bb = Ref_Store.by_number[b];
        if (!bb) continue;
        BV *exposed = set_of(Ref_Store.exposed_ref_arg, b);
        BV *kill = set_of(Ref_Store.kill_mem_valid, b);
        BV *gen = set_of(Ref_Store.gen_mem_valid, b);
        for (INSCH *c = bb->BB_firstINSCH; c;) {
            INSCH *next = c->INSCH_next;
            INS *ins = c->INSCH_ins;
            if (!ins) {
                c = next;
                continue;
            }
            if (ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2) {
                int32_t item = Ref_Store_Item(ins->INS_opnd[1]);
                if (item >= 0) {
                    BV_Set_Bit(kill, item);
                    BV_Clear_Bit(gen, item);
                }
            } else {
                int32_t item = Ref_Store_Item_Of_Store(ins);
                if (item >= 0 && (ins->INS_nopnds < 1 || ins->INS_opnd[0] != Ref_Store.item_tn[item])) {
                    // The variable's memory now holds another value than its copy: as stale as
                    // after a register copy.
                    BV_Set_Bit(kill, item);
                    BV_Clear_Bit(gen, item);
                } else if (item >= 0) {
                    if (BV_Bit(gen, item) && !is_volatile_store(ins)) {
                        Delete_INSCH(bb, c);
                        Ref_Store.deleted++;
                    } else {
                        if (!BV_Bit(kill, item)) BV_Set_Bit(exposed, item);
                        else BV_Clear_Bit(kill, item);
                        BV_Set_Bit(gen, item);
                    }
                }
            }
            c = next;
        }
    }
}

int32_t Ref_Store_Block_Step(int32_t b, int32_t changed) {
    BV *in = set_of(Ref_Store.mem_valid_in, b);
    BV *out = set_of(Ref_Store.mem_valid_out, b);
    BV *old_in = Ref_Store.old_in, *old_out = Ref_Store.old_out;
    BV_Assign(old_in, in);
    BV_Assign(old_out, out);
    const LIST *preds = BB_Pred_Lists.lists && uint32_t(b) < BB_Pred_Lists.count ? &BB_Pred_Lists.lists[b] : nullptr;
    if (preds && preds->first && preds->first != &List_End) {
        BV_Set_All(in);
        for (LIST_CELL *c = preds->first; c != &List_End; c = c->next)
            if (c->value > 0 && c->value < Ref_Store.blocks) BV_And_With(in, set_of(Ref_Store.mem_valid_out, c->value));
        // An entry block is also reached from the caller: what holds there holds only as far
        // as it holds on entry.
        BB *bb = Ref_Store.by_number[b];
        if (bb && (bb->BB_flag & BBF_ENTRY)) BV_And_With(in, Ref_Store.entry_valid);
    }
    BV_Diff(out, in, set_of(Ref_Store.kill_mem_valid, b));
    BV_Or_With(out, set_of(Ref_Store.gen_mem_valid, b));
    if (!BV_Equal(old_in, in) || !BV_Equal(old_out, out)) changed = 1;
    return changed;
}

int32_t Delete_Redundant_Store(BB *bb, TN *item_tn) {
    int32_t item = Ref_Store_Item(item_tn);
    if (!bb || item < 0) return 0;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (is_store_of(c->INSCH_ins, item)) return delete_store_at(bb, c, item);
    return 0;
}

void Store_Removal() {
    Ref_Store.trace = Trace_On(12, 1);
    Ref_Store.deleted = 0;
    Store_Count = 0;
    Ref_Store_Drop_Kept();
    if (Ctrl_Int(CTRL_reg) == 0 && Ctrl_Int(CTRL_xopt) == 0) {
        if (Ctrl_Int(CTRL_fcm) > 0) count_stores();
        return;
    }
    int32_t trace = Ref_Store.trace;
    if (trace) fputs("Delete STOREs calculation:\n", Trace_File);
    int32_t items = Find_Redundant_Ref_Stores();
    if (trace) {
        if (!items) fputs("No STORE instructions can to be deleted.\n", Trace_File);
        else fprintf(Trace_File, "%d TNs may have redundant STORE deleted.\n", int(items));
    }
    if (!items) {
        Ref_Store_Free_Items();
        return;
    }
    Ref_Store_Keep_Items();
    Build_Pred_Succ_Lists();
    make_sets();
    Ref_Store_Local_Sets();
    if (Store_Removal_Save_Mode() && !is_static(Ref_Store.item_sym[0])) {
        BV_Clear_All(Ref_Store.entry_valid);
        for (int32_t b = 1; b < Ref_Store.blocks; b++) {
            BB *bb = Ref_Store.by_number[b];
            if (bb && (bb->BB_flag & BBF_ENTRY)) BV_Clear_All(set_of(Ref_Store.mem_valid_in, b));
        }
    }
    Build_DFS_Orders();
    solve();
    if (trace) dump_sets();
    std::vector<INSCH *> first(size_t(Ref_Store.items), nullptr);
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id > 0 && bb->BB_id < Ref_Store.blocks) delete_exposed(bb, first);
    if (trace) fprintf(Trace_File, "\n%d STORE instructions deleted.\n\n", int(Ref_Store.deleted));
    free_sets();
    free_lists();
    Ref_Store_Free_Items();
    Post_Phase_Dumps("Store_Removal", 12);
}

void Store_Removal_Reset() {
    free_sets();
    Ref_Store_Free_Items();
    Ref_Store_Drop_Kept();
    Ref_Store = REF_STORE_STATE{};
    Store_Count = 0;
}
