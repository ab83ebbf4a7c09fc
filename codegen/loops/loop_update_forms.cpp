// Update-form accesses for the loads and stores that an induction variable addresses: a pointer
// made in the preheader walks the accesses of one iteration, the last access of each place
// moving it on (lwzu, stwu and their kin) so that the next iteration finds it in place. Three
// shapes: accesses of consecutive slots that one pointer walks slot by slot (the variable itself
// may be that pointer), literal displacements that one pointer reaches from where the last
// access left it, and one pointer per displacement TN otherwise.
#include <cstdint>
#include <vector>

#include "codegen/loops/loop_internal.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/lists.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/shared/def_use.h"

namespace loop_update_forms {

struct ACCESS_ROW {
    int32_t load, store, size, load_update, store_update;
};
const ACCESS_ROW Access_Rows[] = {
    {OP_LOAD, OP_STORE, 4, OP_LOAD_UPDATE, OP_STORE_UPDATE},
    {OP_LOADBYTE, OP_STOREBYTE, 1, OP_LOADBYTE_UPDATE, OP_STOREBYTE_UPDATE},
    {OP_LOADUBYTE, OP_STOREUBYTE, 1, OP_LOADUBYTE_UPDATE, OP_STOREUBYTE_UPDATE},
    {OP_LOADHALF, OP_STOREHALF, 2, OP_LOADHALF_UPDATE, OP_STOREHALF_UPDATE},
    {OP_LOADUHALF, OP_STOREUHALF, 2, OP_LOADUHALF_UPDATE, OP_STOREUHALF_UPDATE},
    {OP_LOADDOUBLE, OP_STOREDOUBLE, 8, OP_LOADDOUBLE_UPDATE, OP_STOREDOUBLE_UPDATE},
    {OP_LOADSDOUBLE, OP_STORESDOUBLE, 4, OP_LOADSDOUBLE_UPDATE, OP_STORESDOUBLE_UPDATE},
};

const ACCESS_ROW *row_of(int32_t op) {
    for (const ACCESS_ROW &r : Access_Rows)
        if (r.load == op || r.store == op) return &r;
    return nullptr;
}

// One access as the rewriting sees it: address = iv + disp (disp a literal 0 when the access
// names no second address operand).
struct VIEW {
    INSCH *cell;
    bool store;
    TN *disp;
    int32_t size;
};

bool row_is(int32_t op, uint32_t prop) {
    const OPDT *row = Opdt_Valid_Row(op);
    return row && (row->OPDT_props & prop);
}

// The access's view, when it reads iv once as one of its address operands.
bool view_of(INSCH *cell, TN *iv, VIEW *out) {
    const INS *ins = cell->INSCH_ins;
    const ACCESS_ROW *row = row_of(ins->INS_opcode);
    if (!row) return false;
    bool store = row->store == ins->INS_opcode;
    int32_t first = store ? 1 : 0, n = ins->INS_nopnds;
    if (n - first < 1 || n - first > 2) return false;
    if (store && ins->INS_opnd[0] == iv) return false;
    int32_t uses = 0;
    for (int32_t i = 0; i < n; i++) uses += ins->INS_opnd[i] == iv;
    if (uses != 1) return false;
    TN *disp = nullptr;
    if (n - first == 1) {
        if (ins->INS_opnd[first] != iv) return false;
        disp = Gen_Literal_TN(0, 4, 0);
    } else {
        disp = ins->INS_opnd[first] == iv ? ins->INS_opnd[first + 1] : ins->INS_opnd[first];
    }
    if (!disp) return false;
    *out = VIEW{cell, store, disp, row->size};
    return true;
}

// The access rebuilt with base p and displacement d (same tree, result and symbol).
void rebuild(const VIEW &v, int32_t opcode, TN *p, TN *d) {
    const INS *old = v.cell->INSCH_ins;
    int32_t n = v.store ? 3 : 2;
    INS *ins = Gen_INS(n);
    ins->INS_opcode = int16_t(opcode);
    ins->INS_nopnds = int16_t(n);
    ins->INS_AST = old->INS_AST;
    ins->INS_TN = old->INS_TN;
    ins->INS_st = old->INS_st;
    ins->INS_mark = old->INS_mark;
    int32_t k = 0;
    if (v.store) ins->INS_opnd[k++] = old->INS_opnd[0];
    ins->INS_opnd[k++] = p;
    ins->INS_opnd[k] = d;
    Loop_Set_Cell_INS(v.cell, ins);
}

// The access takes its update form and p = OP_ADDR_UPDATE p follows it.
void rebuild_updating(BB *b, const VIEW &v, TN *p, TN *d) {
    rebuild(v, Update_Form_Opcode(v.cell->INSCH_ins->INS_opcode), p, d);
    INS *u = Make_INS(Any_Int_Tree, OP_ADDR_UPDATE, p, p->TN_size, 1, 0, 1, p);
    INSCH *cell = Insert_INS(b, u, v.cell, 0);
    cell->INSCH_line = v.cell->INSCH_line;
    cell->INSCH_zone = v.cell->INSCH_zone;
}

bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }
bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A new pointer TN; it is written in the preheader and by every update, so it keeps no
// defining instruction.
TN *new_pointer(TN *iv) { return Gen_TN(iv->TN_size, 0); }

// b's ending (or P's) compares iv: its partner moves by c with the pointer. Partners already
// moved (by the other ending) are reused, so both endings keep comparing the same TN.
struct MOVED {
    TN *from, *to;
};
bool move_partner(BB *bb, TN *iv, int64_t c, BB *P, std::vector<MOVED> *moved, bool apply) {
    if (bb->BB_ending_type != BB_LOGIF) return true;
    TN **slots[2] = {&BB_condval1(bb), &BB_condval2(bb)};
    for (int32_t i = 0; i < 2; i++) {
        if (*slots[i] != iv) continue;
        TN *&partner = *slots[1 - i];
        if (!partner || partner == iv) return false;
        if (TN_Is_Literal(partner)) {
            if (!Loop_Is_Number(partner) || !fits32(int64_t(partner->TN_litvalue) + c)) return false;
            if (apply) partner = Gen_Literal_TN(int32_t(partner->TN_litvalue + c), 4, 0);
        } else if (apply) {
            TN *to = nullptr;
            for (const MOVED &m : *moved)
                if (m.from == partner) to = m.to;
            if (!to) {
                to = Gen_TN(partner->TN_size, 0);
                Append_Add_Const(P, int32_t(c), partner, to);
                moved->push_back({partner, to});
            }
            partner = to;
        }
    }
    return true;
}

// Accesses of consecutive slots of size s, one slot after the other within an iteration.
bool sequential(const std::vector<VIEW> &acc, int64_t k, int32_t s) {
    int64_t d0 = acc.front().disp->TN_litvalue, dl = acc.back().disp->TN_litvalue;
    for (size_t i = 1; i < acc.size(); i++) {
        int64_t step = int64_t(acc[i].disp->TN_litvalue) - acc[i - 1].disp->TN_litvalue;
        if (step != 0 && step != s) return false;
    }
    return (dl == k - s || dl == k - 2 * int64_t(s)) && dl - d0 == k - s;
}

bool use_iv_as_pointer(IV_REC *r, BB *P) {
    if (r->used_value || r->read_by_cell || !Loop_Pass.exit || Loop_Pass.blocks != 1) return false;
    // The preheader's other edge leaves with the variable moved too: only E puts it back.
    if (P->BB_ending_type == BB_LOGIF)
        for (int32_t i = 0; i < 2; i++)
            if (BB_branch(P, i) != Loop_Pass.entry && BB_branch(P, i) != Loop_Pass.exit) return false;
    return true;
}

int32_t slots_walked(IV_REC *r, BB *b, BB *P, const std::vector<VIEW> &acc, int32_t s) {
    int64_t c = int64_t(acc.front().disp->TN_litvalue) - s;
    if (!fits16(c)) return 0;
    TN *iv = r->iv, *p = iv;
    std::vector<MOVED> moved;
    if (use_iv_as_pointer(r, P)) {
        if (!move_partner(b, iv, c, P, &moved, false) || !move_partner(P, iv, c, P, &moved, false)) p = new_pointer(iv);
    } else {
        p = new_pointer(iv);
    }
    Append_Add_Const(P, int32_t(c), iv, p);
    if (p != iv) p->TN_def = nullptr;
    TN *size = Gen_Literal_TN(s, 4, 0);
    for (size_t i = 0; i < acc.size(); i++) {
        bool last_of_run = i + 1 == acc.size() || acc[i + 1].disp->TN_litvalue != acc[i].disp->TN_litvalue;
        if (last_of_run) rebuild_updating(b, acc[i], p, size);
        else rebuild(acc[i], acc[i].cell->INSCH_ins->INS_opcode, p, size);
    }
    if (p == iv) {
        Insert_INS_In_BB(Loop_Pass.exit, Make_Add_Const_INS(iv, int32_t(-c), iv), 1);
        move_partner(b, iv, c, P, &moved, true);
        move_partner(P, iv, c, P, &moved, true);
        Delete_INSCH(b, r->update);
        r->update = nullptr;
    }
    return 1;
}

int32_t from_last_access(IV_REC *r, BB *b, BB *P, const std::vector<VIEW> &acc, int64_t k) {
    int64_t c = int64_t(acc.back().disp->TN_litvalue) - k;
    if (!fits32(c)) return 0;
    for (const VIEW &v : acc)
        if (!fits16(v.disp->TN_litvalue - c)) return 0;
    TN *p = new_pointer(r->iv);
    Append_Add_Const(P, int32_t(c), r->iv, p);
    p->TN_def = nullptr;
    for (size_t i = 0; i + 1 < acc.size(); i++) {
        TN *d = Gen_Literal_TN(int32_t(acc[i].disp->TN_litvalue - c), 4, 0);
        rebuild(acc[i], acc[i].cell->INSCH_ins->INS_opcode, p, d);
    }
    rebuild_updating(b, acc.back(), p, Gen_Literal_TN(int32_t(k), 4, 0));
    return 1;
}

// p := iv + disp - step, appended to P.
TN *pointer_for(TN *iv, TN *disp, TN *step, BB *P) {
    TN *p = new_pointer(iv);
    if (Loop_Is_Number(disp) && Loop_Is_Number(step)) {
        Append_Add_Const(P, int32_t(int64_t(disp->TN_litvalue) - step->TN_litvalue), iv, p);
    } else {
        TN *t = iv;
        if (Loop_Is_Number(disp)) {
            if (disp->TN_litvalue != 0) {
                t = Gen_TN(iv->TN_size, 0);
                Append_Add_Const(P, disp->TN_litvalue, iv, t);
            }
        } else {
            t = Loop_Append_New(P, OP_IADD, iv, disp)->INS_TN;
        }
        if (Loop_Is_Number(step)) Append_Add_Const(P, -step->TN_litvalue, t, p);
        else Insert_INS_In_BB(P, Make_INS(Any_Int_Tree, OP_ISUB, p, p->TN_size, 1, 0, 2, t, step), 0);
    }
    p->TN_def = nullptr;
    return p;
}

int32_t one_pointer_per_place(IV_REC *r, BB *b, BB *P, const std::vector<VIEW> &acc) {
    for (const VIEW &v : acc)
        if (TN_Is_Literal(v.disp) && !Loop_Is_Number(v.disp)) return 0;
    if (Loop_Is_Number(r->step))
        for (const VIEW &v : acc)
            if (Loop_Is_Number(v.disp) && !fits32(int64_t(v.disp->TN_litvalue) - r->step->TN_litvalue)) return 0;
    std::vector<MOVED> pointers;  // displacement -> pointer
    for (size_t i = acc.size(); i-- > 0;) {
        const VIEW &v = acc[i];
        TN *p = nullptr;
        for (const MOVED &m : pointers)
            if (Loop_Same_Operand(m.from, v.disp)) p = m.to;
        if (p) {
            rebuild(v, v.cell->INSCH_ins->INS_opcode, p, r->step);
            continue;
        }
        p = pointer_for(r->iv, v.disp, r->step, P);
        pointers.push_back({v.disp, p});
        rebuild_updating(b, v, p, r->step);
    }
    return 1;
}

}  // namespace loop_update_forms

int32_t Loop_Is_Load(int32_t opcode) { return loop_update_forms::row_is(opcode, OPP_LOAD); }
int32_t Loop_Is_Store(int32_t opcode) { return loop_update_forms::row_is(opcode, OPP_STORE); }

int32_t Update_Form_Opcode(int32_t opcode) {
    for (const loop_update_forms::ACCESS_ROW &r : loop_update_forms::Access_Rows) {
        if (r.load == opcode) return r.load_update;
        if (r.store == opcode) return r.store_update;
    }
    return 0;
}

int32_t Loop_Update_Form_Kind(int32_t opcode) {
    for (const loop_update_forms::ACCESS_ROW &r : loop_update_forms::Access_Rows) {
        if (r.load_update == opcode) return 1;
        if (r.store_update == opcode) return 2;
    }
    return 0;
}

int32_t Collect_IV_Accesses(BB *b, BB *P) {
    BB *e = b->BB_next;
    Loop_Pass.exit = nullptr;
    if (e && b->BB_ending_type == BB_LOGIF && (BB_branch(b, 0) == e || BB_branch(b, 1) == e)) {
        bool only_loop = e->BB_id > 0 && uint32_t(e->BB_id) < BB_Pred_Lists.count;
        for (LIST_CELL *c = only_loop ? BB_Pred_Lists.lists[e->BB_id].first : &List_End; c != &List_End; c = c->next)
            if (c->value != b->BB_id && !(P->BB_ending_type == BB_LOGIF && c->value == P->BB_id)) only_loop = false;
        if (only_loop) Loop_Pass.exit = e;
    }
    int32_t changed = 0;
    for (IV_REC *r = Loop_Pass.records; r; r = r->next) {
        r->accesses = nullptr;
        r->used_other = r->used_value = r->read_by_cell = 0;
        bool after = false, give_up = false;
        for (INSCH *c = b->BB_firstINSCH; c && !give_up; c = c->INSCH_next) {
            if (c == r->update) {
                after = true;
                continue;
            }
            if (!Loop_Cell_Reads(c, r->iv)) continue;
            int32_t op = c->INSCH_ins->INS_opcode;
            if (!Loop_Is_Load(op) && !Loop_Is_Store(op)) {
                r->used_other = 1;
                if (op != OP_COPY) r->used_value = 1;
                r->read_by_cell = 1;
                // Once a pointer moves, a reader before the update would see it moved.
                if (r->accesses && !after) give_up = true;
                continue;
            }
            loop_update_forms::VIEW v;
            if (after || !loop_update_forms::view_of(c, r->iv, &v) || !Loop_Invariant(v.disp) ||
                (Loop_Pass.blocks > 1 && !TN_Unchanged_In_Range(v.disp))) {
                give_up = true;
                continue;
            }
            IV_ACCESS *a = static_cast<IV_ACCESS *>(pass_alloc(sizeof(IV_ACCESS)));
            a->cell = c;
            a->next = r->accesses;
            r->accesses = a;
        }
        if (give_up || !r->accesses) continue;
        if (!r->used_other && BB_Ending_Uses_TN(r->iv, b)) {
            r->used_other = 1;
            TN *partner = BB_condval1(b) == r->iv ? BB_condval2(b) : BB_condval1(b);
            if (b->BB_ending_type == BB_LOGIF && !Loop_Invariant(partner)) r->used_value = 1;
        }
        changed |= Use_Update_Forms(r, b, P);
    }
    return changed;
}

int32_t Use_Update_Forms(IV_REC *r, BB *b, BB *P) {
    using namespace loop_update_forms;
    std::vector<VIEW> acc;  // program order
    for (IV_ACCESS *a = r->accesses; a; a = a->next) {
        VIEW v;
        if (!view_of(a->cell, r->iv, &v)) return 0;
        acc.insert(acc.begin(), v);
    }
    if (acc.empty()) return 0;
    if (!Loop_Is_Number(r->step)) return one_pointer_per_place(r, b, P, acc);
    int64_t k = r->step->TN_litvalue;
    // The step becomes a displacement (a subtract of -32768 became an add of 32768).
    if (!fits16(k)) return 0;
    int32_t s = acc.front().size, literal = 0;
    for (const VIEW &v : acc) {
        if (v.size != s || s <= 0) return 0;
        if (TN_Is_Literal(v.disp) && !Loop_Is_Number(v.disp)) return 0;
        literal += Loop_Is_Number(v.disp);
    }
    if (k % s != 0 || (literal && literal != int32_t(acc.size()))) return 0;
    if (!literal) return one_pointer_per_place(r, b, P, acc);
    if (sequential(acc, k, s)) return slots_walked(r, b, P, acc, s);
    return from_last_access(r, b, P, acc, k);
}
