// The tables of strength reduction for one application of the decisions: shadows and their
// regions, step chains, the pending queue and the active tables, with the run's set-up, the
// release, the reset and the entries that only read them.
#include "optimizer/sr/sr_state.h"

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/opt_controls.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/sr/sr_data.h"

SR_TEST_LIMITS Sr_Test_Limits = {-1, -1, -1, -1};
// Shared by the strength-reduction files and replaced as a whole at set-up and release, so no
// shadow, chain or queue entry passes from one run to the next.
SR_STATE Sr;

// Numbers below 2 give null, so the 0 that Sr_Num returns for a literal can be passed on without a
// test.
TN *Sr_TN(int32_t n) {
    if (n < 2 || n >= Current_TN || !TN_Table || n > TN_Table_Capacity) return nullptr;
    return TN_Table[n];
}

// A number beyond the set's size reads as absent, which matters for TNs created after the set was
// sized.
bool Sr_In(const BV *s, int32_t n) { return s && s->words && n >= 0 && n < s->nbits && BV_Bit(s, n); }

BV *Sr_Rgn_Set(BV_ARRAY *a, int32_t r) {
    // Region sets are indexed from the array's lower bound: with lower 1 and count 3, regions 1 to
    // 3 have a set and region 4 gives null.
    if (!a || !a->base || r < int32_t(a->lower) || r >= int32_t(a->lower + a->count)) return nullptr;
    return BV_Array_At(a, uint32_t(r));
}

bool Sr_In_Rgn(BV_ARRAY *a, int32_t r, int32_t n) { return Sr_In(Sr_Rgn_Set(a, r), n); }

LIST *Sr_List(ARY *a, int32_t i) {
    if (!a || !a->lists || i < 0 || uint32_t(i) >= a->count) return nullptr;
    return &a->lists[i];
}

bool Sr_List_Has(ARY *a, int32_t i, int32_t v) {
    LIST *l = Sr_List(a, i);
    return l && List_Member(l, v);
}

// The values come out in list order, so index i of two parallel lists, such as shadow TNs and
// their regions, describes one record.
std::vector<int32_t> Sr_List_Values(ARY *a, int32_t i) {
    std::vector<int32_t> out;
    if (LIST *l = Sr_List(a, i))
        for (LIST_CELL *c = l->first; c && c != &List_End; c = c->next) out.push_back(c->value);
    return out;
}

BB *Sr_BB(int32_t n) { return Opt_BB_Table && n >= 0 && n < Opt_BB_Table_Size ? Opt_BB_Table[n] : nullptr; }

int32_t Sr_Num(const TN *t) { return t && !TN_Is_Literal(t) ? t->TN_number : 0; }

bool Sr_Is_Add(int32_t op) { return op == OP_IADD || op == OP_UADD; }
bool Sr_Is_Sub(int32_t op) { return op == OP_ISUB || op == OP_USUB; }
bool Sr_Is_Mul(int32_t op) { return op == OP_IMPY || op == OP_UMPY; }
bool Sr_Is_Copy(int32_t op) { return op == OP_REGCOPY || op == OP_COPY || op == OP_UCOPY; }

// Grows the per-region tables to hold both r and the known regions, and never shrinks them: with 5
// regions, r = 7 gives 8 slots. A negative r changes nothing, so callers must rule it out before
// they index.
void Sr_Room(int32_t r) {
    if (r < 0) return;
    size_t need = size_t(r) + 1;
    if (Rgn_Count > 0 && size_t(Rgn_Count) > need) need = size_t(Rgn_Count);
    for (auto *v : {&Sr.reduced, &Sr.step_values, &Sr.update_seen, &Sr.no_hoist})
        if (v->size() < need) v->resize(need);
}

// Looks in r first and then outward through the parent regions, ending after region 0, so a shadow
// made for an enclosing region also serves the inner ones. The guard ends the walk if the parent
// links form a cycle.
TN *Sr_Shadow(int32_t t, int32_t r) {
    if (!Mgo_Do_SR || t < 2) return nullptr;
    std::vector<int32_t> tns = Sr_List_Values(&Sr_Shadow_TNs, t), rgns = Sr_List_Values(&Sr_Shadow_Rgns, t);
    for (int32_t q = r, guard = 0; q >= 0 && guard <= Rgn_Count; guard++) {
        // Searched from the end, so that the latest shadow made for a region wins.
        for (size_t i = tns.size(); i-- > 0;)
            if (i < rgns.size() && rgns[i] == q) return Sr_TN(tns[i]);
        if (q == 0 || !Rgn_Table || q >= Rgn_Count || !Rgn_Table[q]) break;
        q = Rgn_Table[q]->parntrgnnum;
    }
    return nullptr;
}

// Both lists get their element together, because Sr_Shadow pairs them by index. The region must
// not be negative, as it indexes the reduced table directly.
void Sr_Add_Shadow(int32_t t, TN *T, int32_t r) {
    Sr_Room(r);
    if (LIST *l = Sr_List(&Sr_Shadow_TNs, t)) List_Append(l, T->TN_number);
    if (LIST *l = Sr_List(&Sr_Shadow_Rgns, t)) List_Append(l, r);
    Sr.reduced[size_t(r)].insert(t);
}

// The application clears Sr_Placed_TNs when it begins a block; only the block is noted here.
void Sr_Enter_Block(BB *bb) {
    int32_t n = bb ? bb->BB_id : -1;
    // A value held only in its shadow is a fact about one block, so these records are dropped when
    // the block changes.
    if (n != Sr.placed_bb) Sr.shadow_only.clear();
    Sr.placed_bb = n;
}

bool Sr_Placed(int32_t t) { return Sr_In(Sr_Placed_TNs, t); }

void Sr_Mark_Placed(int32_t t) {
    if (!Sr_Placed_TNs || t < 0) return;
    // The set may be smaller than the number to be marked; the 64 spare bits avoid a resize for
    // each new number. Marking 200 in a set of 150 bits makes it 264 bits long.
    if (t >= Sr_Placed_TNs->nbits) BV_Resize(Sr_Placed_TNs, t + 64, 0);
    BV_Set_Bit(Sr_Placed_TNs, t);
}

// The base is operand 0 unless the region lists d in Rgn_Cand_Inv_First. For d = k * i listed
// there, the base is i and Sr_Inv_Of returns k. The answer depends on the region, so both must be
// asked with the same r.
TN *Sr_Base_Of(INS *def, int32_t d, int32_t r) {
    if (!def || def->INS_nopnds < 1) return nullptr;
    if (def->INS_nopnds < 2 || Sr_Is_Copy(def->INS_opcode)) return def->INS_opnd[0];
    return Sr_In_Rgn(&Rgn_Cand_Inv_First, r, d) ? def->INS_opnd[1] : def->INS_opnd[0];
}

TN *Sr_Inv_Of(INS *def, int32_t d, int32_t r) {
    if (!def || def->INS_nopnds < 2 || Sr_Is_Copy(def->INS_opcode)) return nullptr;
    return Sr_In_Rgn(&Rgn_Cand_Inv_First, r, d) ? def->INS_opnd[0] : def->INS_opnd[1];
}

// Gives the one TN that v is copied from within region r. The result is null when v is also
// assigned in another way, has two different sources, or its source is a literal, has no
// definition or is itself defined by a copy.
TN *Sr_Copy_Source(int32_t v, int32_t r) {
    // Read from the region's blocks: the copy-derived sets are gone when no copy-derived
    // candidate was kept, while a candidate may still be built on such a variable, and then the
    // variable is on no candidate list of the region either.
    TN *vt = Sr_TN(v);
    RGN *g = Rgn_Table && r > 0 && r < Rgn_Count ? Rgn_Table[r] : nullptr;
    if (!vt || !g || !(vt->TN_flags & TN_RADICAL) || Sr_In(Biv_TNs, v)) return nullptr;
    TN *src = nullptr;
    int32_t copies = 0;
    for (int32_t i = 0, n = Fsa_Rgn_Size(g); i < n; i++) {
        BB *bb = Sr_BB(Fsa_Rgn_BB(g, i));
        for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (!ins) continue;
            // A register copy names the variable it writes as its second operand, while the other
            // copies write their INS_TN, so both forms have to be checked.
            bool regcopy = ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 && ins->INS_opnd[1] == vt;
            bool copy = ins->INS_TN == vt && Sr_Is_Copy(ins->INS_opcode) && ins->INS_nopnds >= 1;
            if (ins->INS_TN == vt && !copy) return nullptr;  // assigned otherwise than by a copy
            if (!regcopy && !copy) continue;
            // Counts changes of source rather than instructions: two copies from the same TN leave
            // the count at 1, while copies from two different TNs make it 2 and the variable is
            // refused.
            if (src && src != ins->INS_opnd[0]) copies++;
            if (!src) copies++;
            src = ins->INS_opnd[0];
        }
    }
    if (copies != 1 || !src || TN_Is_Literal(src) || !src->TN_def || Sr_Is_Copy(src->TN_def->INS_opcode)) return nullptr;
    return src;
}

int32_t Sr_Pending_Limit() {
    if (Sr_Test_Limits.pending >= 0) return Sr_Test_Limits.pending;
    // Callers raise the internal error once the table's size has reached the limit, so the
    // fallback of 1 still admits one entry.
    return Max_BB_Ins > 0 ? Max_BB_Ins : 1;
}

int32_t Sr_Active_TN_Limit() {
    if (Sr_Test_Limits.active_tns >= 0) return Sr_Test_Limits.active_tns;
    return Max_Rgn_Cands > 0 ? Max_Rgn_Cands : 1;
}

int32_t Sr_Active_Step_Limit() {
    if (Sr_Test_Limits.active_steps >= 0) return Sr_Test_Limits.active_steps;
    // Multiplied in 64 bits because a limit of 600000000 would give 2400000000, more than an
    // int32_t holds.
    int64_t n = int64_t(Sr_Active_TN_Limit()) * 4;
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

int32_t Sr_Shadow_Limit() {
    if (Sr_Test_Limits.shadow_tn >= 0) return Sr_Test_Limits.shadow_tn;
    return Max_TNcnt;
}

bool Sr_Decided(BV **family, int32_t bb, int32_t e) { return e > 0 && Sr_In(Fsa_At(family, bb), e); }

void Sr_Setup() {
    Sr = SR_STATE{};
    Sr.made = true;
    Sr.first_tn = Current_TN;
    Sr_Room(Rgn_Count > 0 ? Rgn_Count - 1 : 0);
}

// Entries already done stay in the queue until it is cleared, so its size can be larger than this
// count.
int32_t Sr_Pending_Count() {
    int32_t n = 0;
    for (const SR_PENDING &p : Sr.pending) n += p.state != SR_DONE;
    return n;
}

TN *Sr_Current_Shadow(int32_t e, int32_t region) {
    int32_t t = Fsa_Expr_TN(e);
    if (!Mgo_Do_SR || t < 2) return nullptr;
    return Sr_Shadow(t, region);
}

int32_t Sr_Is_Base_Step_Copy(INSCH *cell, int32_t region) {
    INS *ins = cell ? cell->INSCH_ins : nullptr;
    if (!Mgo_Do_SR || !ins || ins->INS_opcode != OP_REGCOPY || ins->INS_nopnds < 2) return 0;
    if (!Sr_In(Iv_Step_TNs, Sr_Num(ins->INS_TN))) return 0;
    int32_t v = Sr_Num(ins->INS_opnd[1]);
    if (v < 2 || region < 0 || size_t(region) >= Sr.reduced.size()) return 0;
    // Only candidates reduced for this very region count; unlike Sr_Shadow, the enclosing regions
    // are not searched.
    for (int32_t d : Sr_List_Values(&Iv_Derived, v))
        if (Sr.reduced[size_t(region)].count(d)) return 1;
    return 0;
}

void Sr_Finish() {
    Sr = SR_STATE{};
}

// Unlike Sr_Finish, this also drops the limits set by a test.
void Sr_Reset() {
    Sr = SR_STATE{};
    Sr_Test_Limits = {-1, -1, -1, -1};
}
