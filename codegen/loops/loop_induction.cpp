// Induction variables of a loop's latch: TNs that the latch updates once, in place, by a literal
// or by a TN the loop leaves alone. The walk goes from the last cell up, so that each cell's
// result is known to be written by a later one; on the way an add that a copy follows is turned
// round (t = a + c; a = t becomes a = a + c; t = a), and a load right after a store of the same
// place takes the stored value.
#include <cstdint>

#include "codegen/loops/loop_internal.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/tn_rename.h"

namespace loop_induction {

bool is_add(int32_t op) { return op == OP_IADD || op == OP_UADD; }
bool is_sub(int32_t op) { return op == OP_ISUB || op == OP_USUB; }

bool in_set(BV *set, const TN *tn) {
    return tn && !TN_Is_Literal(tn) && tn->TN_number >= 0 && tn->TN_number < Loop_Pass.set_bits &&
           BV_Bit(set, tn->TN_number);
}
void set_bit(BV *set, const TN *tn, bool on) {
    if (!tn || TN_Is_Literal(tn) || tn->TN_number < 0 || tn->TN_number >= Loop_Pass.set_bits) return;
    if (on) BV_Set_Bit(set, tn->TN_number);
    else BV_Clear_Bit(set, tn->TN_number);
}

// No block from L to b writes tn.
bool unwritten_in_loop(TN *tn) {
    for (BB *bb = Loop_Pass.entry; bb; bb = bb->BB_next) {
        if (Find_Last_Def_In_BB(tn, bb)) return false;
        if (bb == Loop_Pass.latch) break;
    }
    return true;
}

// The add and its copy move down to just before the first later cell that touches a or t, when
// another cell lies between. Returns the add's cell (new when it moved).
INSCH *sink_pair(BB *b, INSCH *add, TN *a, TN *t) {
    INSCH *copy = add->INSCH_next;
    INSCH *stop = copy->INSCH_next;
    for (; stop; stop = stop->INSCH_next)
        if (Loop_Cell_Writes(stop, a) || Loop_Cell_Writes(stop, t) || Loop_Cell_Reads(stop, a) ||
            Loop_Cell_Reads(stop, t))
            break;
    if (stop == copy->INSCH_next) return add;
    INS *add_ins = add->INSCH_ins, *copy_ins = copy->INSCH_ins;
    INSCH *moved = stop ? Insert_INS(b, add_ins, stop, 1) : Insert_INS(b, add_ins, nullptr, 0);
    Insert_INS(b, copy_ins, moved, 0);
    moved->INSCH_line = add->INSCH_line;
    moved->INSCH_zone = add->INSCH_zone;
    moved->INSCH_next->INSCH_line = copy->INSCH_line;
    moved->INSCH_next->INSCH_zone = copy->INSCH_zone;
    Delete_INSCH(b, copy);
    Delete_INSCH(b, add);
    return moved;
}

// x unchanged from the cell after from up to (not including) to, for a TN the sets cannot hold.
bool unwritten_between(INSCH *from, INSCH *to, TN *x) {
    for (INSCH *c = from->INSCH_next; c && c != to; c = c->INSCH_next)
        if (Loop_Cell_Writes(c, x)) return false;
    return true;
}

// Loads and stores between a copy x = a and the update read a itself.
void use_variable_directly(INSCH *update, TN *a) {
    BV_Clear_All(Loop_Pass.copies);
    for (INSCH *c = update->INSCH_prev; c; c = c->INSCH_prev) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        if (ins->INS_TN == a) break;
        TN *x = ins->INS_TN;
        if (ins->INS_opcode == OP_COPY && ins->INS_nopnds == 1 && ins->INS_opnd[0] == a && x && !TN_Is_Literal(x)) {
            bool unchanged = x->TN_number >= 0 && x->TN_number < Loop_Pass.set_bits ? !in_set(Loop_Pass.copies, x)
                                                                                 : unwritten_between(c, update, x);
            if (unchanged)
                for (INSCH *m = c->INSCH_next; m && m != update; m = m->INSCH_next) {
                    int32_t op = m->INSCH_ins ? m->INSCH_ins->INS_opcode : 0;
                    if (Loop_Is_Load(op) || Loop_Is_Store(op)) Replace_TN_In_CGINS(m, x, a, 0);
                }
        }
        set_bit(Loop_Pass.copies, x, true);
    }
}

IV_REC *record_of(const TN *tn) {
    for (IV_REC *r = Loop_Pass.records; r; r = r->next)
        if (r->iv == tn) return r;
    return nullptr;
}

// The store that writes what each load reads.
struct STORE_OF_LOAD {
    int32_t load, store;
};
const STORE_OF_LOAD Store_Of_Load[] = {
    {OP_LOAD, OP_STORE},
    {OP_LOADDOUBLE, OP_STOREDOUBLE},
    {OP_LOADSDOUBLE, OP_STORESDOUBLE},
};

}  // namespace loop_induction

void Find_Induction_Vars(BB *b) {
    BV_Clear_All(Loop_Pass.defined);
    BV_Clear_All(Loop_Pass.ivs);
    Loop_Pass.defined_inverted = 0;
    Loop_Pass.defined_complete = 0;
    Loop_Pass.records = nullptr;
    Loop_Pass.record_count = 0;
    for (INSCH *c = b->BB_lastINSCH, *prev; c; c = prev) {
        prev = c->INSCH_prev;
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
        if (!row || ((row->OPDT_props & OPP_LOAD) && (row->OPDT_props & OPP_STORE))) {
            // The set holds only the cells below this one: writes are looked up from now on.
            BV_Clear_All(Loop_Pass.ivs);
            Loop_Pass.records = nullptr;
            Loop_Pass.record_count = 0;
            return;
        }
        loop_induction::set_bit(Loop_Pass.defined, ins->INS_TN, true);
        if (!(row->OPDT_props & OPP_LOAD)) Note_Induction_Var(c);
        else Forward_Stored_Value(c);
    }
    Loop_Pass.defined_complete = 1;
    if (!Loop_Pass.records) return;
    BV_Not(Loop_Pass.defined, Loop_Pass.defined);
    Loop_Pass.defined_inverted = 1;
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        TN *r = c->INSCH_ins ? c->INSCH_ins->INS_TN : nullptr;
        if (!loop_induction::in_set(Loop_Pass.ivs, r)) continue;
        IV_REC *rec = loop_induction::record_of(r);
        if (!rec) continue;
        bool keep = c == rec->update && Loop_Invariant(rec->step);
        if (keep && Loop_Pass.blocks > 1) keep = TN_Unchanged_In_Range(rec->iv) && TN_Unchanged_In_Range(rec->step);
        if (!keep) {
            loop_induction::set_bit(Loop_Pass.ivs, rec->iv, false);
            rec->iv = nullptr;
        }
    }
    IV_REC **link = &Loop_Pass.records;
    while (*link) {
        if ((*link)->iv) {
            link = &(*link)->next;
        } else {
            *link = (*link)->next;
            Loop_Pass.record_count--;
        }
    }
}

IV_REC *Note_Induction_Var(INSCH *cell) {
    int32_t swapped = Swap_Add_Copy(cell);
    INS *ins = cell->INSCH_ins;
    int32_t op = ins->INS_opcode;
    bool add = loop_induction::is_add(op), sub = loop_induction::is_sub(op);
    if ((!add && !sub) || ins->INS_nopnds != 2) return nullptr;
    TN *step = ins->INS_opnd[1], *iv = ins->INS_TN;
    if (!step || step->TN_size > 4 || (sub && !Loop_Is_Number(step))) return nullptr;
    if (TN_Is_Literal(step)) {
        if (!Loop_Is_Number(step) || step->TN_litvalue < -32768 || step->TN_litvalue > 32767) return nullptr;
    } else if (!(step->TN_flags & TN_INVARIANT) && !loop_induction::unwritten_in_loop(step)) {
        return nullptr;
    }
    // An update in place of a word-sized variable; the variable may serve as an address.
    if (!iv || iv != ins->INS_opnd[0] || TN_Is_Literal(iv) || iv->TN_size != 4) return nullptr;
    if (sub) {
        INS *neg = Copy_INS(ins);
        neg->INS_opcode = int16_t(op == OP_ISUB ? OP_IADD : OP_UADD);
        neg->INS_opnd[1] = step = Gen_Literal_TN(-step->TN_litvalue, 4, 0);
        Loop_Set_Cell_INS(cell, neg);
        Loop_Pass.negated_sub = 1;
    }
    if (swapped) {
        INSCH *copy = cell->INSCH_next;
        TN *t = copy && copy->INSCH_ins ? copy->INSCH_ins->INS_TN : nullptr;
        cell = loop_induction::sink_pair(Loop_Pass.latch, cell, iv, t);
        loop_induction::use_variable_directly(cell, iv);
    }
    if (loop_induction::record_of(iv) || iv->TN_number >= Loop_Pass.set_bits) return nullptr;
    IV_REC *r = static_cast<IV_REC *>(pass_alloc(sizeof(IV_REC)));
    *r = IV_REC{};
    r->iv = iv;
    r->step = step;
    r->update = cell;
    r->next = Loop_Pass.records;
    Loop_Pass.records = r;
    Loop_Pass.record_count++;
    loop_induction::set_bit(Loop_Pass.ivs, iv, true);
    return r;
}

int32_t Swap_Add_Copy(INSCH *cell) {
    INSCH *next = cell ? cell->INSCH_next : nullptr;
    if (!next || !cell->INSCH_ins || !next->INSCH_ins) return 0;
    INS *add = cell->INSCH_ins, *copy = next->INSCH_ins;
    int32_t op = add->INS_opcode;
    if ((!loop_induction::is_add(op) && !loop_induction::is_sub(op)) || add->INS_nopnds != 2) return 0;
    TN *t = add->INS_TN, *a = add->INS_opnd[0], *c = add->INS_opnd[1];
    if (!t || !a || !c || t == a || t == c || a == c || TN_Is_Literal(t) || TN_Is_Literal(a)) return 0;
    if (copy->INS_opcode != OP_COPY || copy->INS_nopnds != 1 || copy->INS_opnd[0] != t || copy->INS_TN != a) return 0;
    if (t->TN_size != a->TN_size) return 0;
    INS *new_add = Copy_INS(add), *new_copy = Copy_INS(copy);
    new_add->INS_TN = a;
    new_copy->INS_TN = t;
    new_copy->INS_opnd[0] = a;
    new_add->INS_AST = copy->INS_AST;
    new_copy->INS_AST = add->INS_AST;
    cell->INSCH_ins = new_add;
    next->INSCH_ins = new_copy;
    if (t->TN_def == add) t->TN_def = new_copy;
    if (a->TN_def == copy) a->TN_def = new_add;
    // Later readers of t may read a, which holds the same value, until either changes.
    for (INSCH *l = next->INSCH_next; l; l = l->INSCH_next) {
        Replace_TN_In_CGINS(l, t, a, 0);
        if (Loop_Cell_Writes(l, t) || Loop_Cell_Writes(l, a)) return 1;
    }
    Rename_TN_In_Ending(t, a, Loop_Pass.latch);
    return 1;
}

void Forward_Stored_Value(INSCH *cell) {
    INSCH *scell = cell->INSCH_prev;
    if (!scell || !scell->INSCH_ins) return;
    INS *load = cell->INSCH_ins, *store = scell->INSCH_ins;
    TN *lmem = load->INS_TN, *smem = store->INS_TN;
    if (!lmem || (lmem->TN_flags & TN_VOLATILE) || !(lmem->TN_flags & TN_HAS_XTN)) return;
    const OPDT *srow = Opdt_Valid_Row(store->INS_opcode);
    if (!srow || !(srow->OPDT_props & OPP_STORE)) return;
    int32_t wanted = 0;
    for (const loop_induction::STORE_OF_LOAD &p : loop_induction::Store_Of_Load)
        if (p.load == load->INS_opcode) wanted = p.store;
    if (!wanted || store->INS_opcode != wanted) return;
    if (!smem || (smem->TN_flags & TN_VOLATILE) || !(smem->TN_flags & TN_HAS_XTN) || !smem->TN_xtn ||
        smem->TN_xtn->XTN_match != lmem)
        return;
    int32_t n = load->INS_nopnds;
    if (n <= 0 || store->INS_nopnds != n + 1) return;
    for (int32_t i = 0; i < n; i++)
        if (store->INS_opnd[i + 1] != load->INS_opnd[i]) return;
    TN *value = store->INS_opnd[0];
    if (!value) return;
    if (wanted == OP_STORESDOUBLE && Ctrl_Int(CTRL_hsflt) == 0) {
        // Without the control a single in a register may carry double precision: only a value
        // just rounded to single, or just loaded as one, is the single the store wrote.
        INSCH *made = scell->INSCH_prev;
        const INS *m = made ? made->INSCH_ins : nullptr;
        if (!m || m->INS_TN != value || (m->INS_opcode != OP_FDTOS && m->INS_opcode != OP_LOADSDOUBLE)) return;
    }
    ND *tree = load->INS_AST ? load->INS_AST : Any_Int_Tree;
    Loop_Set_Cell_INS(cell, Make_INS(tree, OP_COPY, lmem, lmem->TN_size, 1, 0, 1, value));
}
