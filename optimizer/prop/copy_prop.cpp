// Copy propagation: register copies, plain copies and stores of values into variables are the
// items; while neither side of an item has been redefined (kill counters), uses of the target
// become uses of the source, redundant copies and stores are deleted and chains of copies
// collapse into copies of the first source. Locally per block, then over the optimizer's flow
// graph with the data flow shared with constant propagation.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/targ_imm.h"
#include "core/run/controls.h"
#include "core/support/sparse_array.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/flow/bb_lists.h"
#include "optimizer/local/ins_compare.h"
#include "optimizer/opt_controls.h"
#include "optimizer/prop/prop.h"
#include "optimizer/prop/prop_ops.h"
#include "optimizer/region/opt_graph.h"

// Rewrites instructions in place so that values are read from the first TN that held them, using
// one shared state object that exists only while the pass runs. Candidate instructions first get
// item numbers. Each block is then walked from top to bottom, with counters showing which items
// still hold, and the result becomes the block's Gen and Kill sets. If a graph exists, the shared
// solver turns these sets into Rel_In, and blocks are walked again with those items seeded, until
// a pass changes nothing or the limit is reached. A walk must be preceded by a reset, and its sets
// must be taken before the next reset.
int64_t Copy_Prop_Work_Size(int64_t blocks, int64_t tns) { return (blocks + 52) * tns; }

namespace {

struct Item {
    int32_t tn;            // the item's number: a TN number
    TN *source;
    TN *target;
    // Store items only serve to delete a repeated store; substitution and chain collapsing both
    // skip them.
    bool store;
    std::vector<TN *> watch;  // every TN whose redefinition ends the item
    // The copy_kill_count sum at the moment the item became available in the current walk. It
    // means nothing after a reset, which is why seed and make_available write it anew.
    uint32_t recorded;
};

struct CopyProp {
    int32_t early = 0;
    // False in the first walk of each block, true in the walks after the solver. In a global walk
    // the only available items are the seeded ones and the collapsed copies made during that walk.
    bool global = false;
    // Entry 0 is a placeholder, so item number 0 can mean "no item" everywhere.
    std::vector<Item> items{Item{}};            // items 1 .. n
    std::unordered_map<const INS *, int32_t> item_of;
    std::unordered_map<int32_t, std::vector<int32_t>> watchers;  // TN number -> items
    std::vector<int32_t> new_items;
    std::vector<int32_t> store_items;
    SA kcount{};  // by TN, from 1 in every walk
    SA avail{};   // by TN: the item that makes it a copy now; -1 when two reach it
    std::vector<int32_t> killed;     // TNs killed in this walk, once each
    std::vector<int32_t> generated;  // items generated in this walk
    std::vector<int32_t> dropped;    // items that left Gen in this walk
    std::vector<std::vector<int32_t>> block_defined;  // by block: every TN a walk killed there
    std::vector<uint8_t> seen;                        // scratch by TN
    int32_t tn_cap = 0;
    bool changed = false;
};

// Null outside Global_Copy_Prop; the two exported queries test for that and return 0.
CopyProp *C = nullptr;

// TNs are created during the walks, so every index is checked here before use. With tn_cap and
// Max_TNcnt both 1000, number 998 still fits, while 999 raises Max_TNcnt to 1512 and grows all
// three arrays together.
void ensure_tn(int32_t n) {
    if (n < C->tn_cap - 1) return;
    while (n >= Max_TNcnt - 1) Max_TNcnt += 512;
    SA_Grow(&C->kcount, uint32_t(Max_TNcnt));
    SA_Grow(&C->avail, uint32_t(Max_TNcnt));
    C->seen.resize(size_t(Max_TNcnt), 0);
    C->tn_cap = Max_TNcnt;
}

// Null and literals give 0. Numbers 0 and 1 are not tracked: they have no counter, no watchers and
// no entry in avail.
int32_t tn_num(const TN *t) { return t && !TN_Is_Literal(t) ? t->TN_number : 0; }

uint32_t counter(const TN *t) {
    int32_t n = tn_num(t);
    if (n <= 1) return 0;
    ensure_tn(n);
    return uint32_t(C->kcount.values[n]);
}

void kill(TN *t) {
    int32_t n = tn_num(t);
    if (n <= 1) return;
    ensure_tn(n);
    // A counter of 1 means no kill yet in this walk, so testing it before the increment keeps the
    // list free of duplicates.
    if (C->kcount.values[n] == 1) C->killed.push_back(n);
    // Unsigned 32-bit counting: the sums compare equal again only after 2^32 kills.
    SA_Set(&C->kcount, uint32_t(n), intptr_t(uint32_t(C->kcount.values[n]) + 1u));
    // This clears only the entry where t is the target. Items that use t as source or merely watch
    // it keep their entry and are rejected later by their counter sum.
    SA_Set(&C->avail, uint32_t(n), 0);
}

void kill_vector(BV *v) {
    if (!v) return;
    BV_Start(v);
    for (int32_t i = BV_Next(v); i >= 0; i = BV_Next(v))
        if (i > 1 && i < Current_TN && i <= TN_Table_Capacity && TN_Table[i]) kill(TN_Table[i]);
}

// Memory a store or call may write without alias analysis having described it: every stored-to
// variable an item follows counts as written.
void kill_store_targets() {
    for (int32_t k : C->store_items) kill(C->items[size_t(k)].target);
}

bool described(const TN *t) {
    return t && (t->TN_flags & TN_HAS_XTN) && t->TN_xtn && (t->TN_xtn->XTN_flags & XTN_VDNE);
}

// The same test guards the source of a new item and the first source of a collapsed chain, so a
// rewritten copy cannot bring in a source that numbering would have refused.
bool propagatable_source(const TN *s) {
    return s && !TN_Is_Literal(s) && s != Sp_TN && !(s->TN_flags & (TN_ARG | TN_CALL | TN_PARM));
}

// A source takes its target's place without any conversion, so both must agree in size and in
// being float or not.
bool same_kind(const TN *a, const TN *b) {
    return a->TN_size == b->TN_size && ((a->TN_flags & TN_FLOAT) != 0) == ((b->TN_flags & TN_FLOAT) != 0);
}

int32_t add_item(int32_t tn, TN *source, TN *target, bool store, const std::vector<TN *> &watch) {
    int32_t k = int32_t(C->items.size());
    Item it{tn, source, target, store, watch, 0};
    // This may move the vector, so a reference to an Item must not be used after a call to
    // add_item. Item numbers stay valid because entries are only appended.
    C->items.push_back(it);
    for (TN *w : watch) {
        int32_t n = tn_num(w);
        if (n > 1) C->watchers[n].push_back(k);
    }
    if (store) C->store_items.push_back(k);
    // Item k needs bit k, hence at least k + 1 bits. With 64 bits, item 64 is the first that does
    // not fit, and the sets grow to 130.
    if (k + 1 > Prop_Sets.bits) Prop_Sets_Grow(2 * (k + 1));
    return k;
}

}  // namespace

// Source and target are counted once and skipped in the watch list, which normally holds them too.
// With counters 1 for the source, 2 for the target and 1 for one further watched TN, the sum is 4.
// An invalid item number gives 0.
uint32_t copy_kill_count(int32_t item, TN *source, TN *target) {
    if (!C || item <= 0 || item >= int32_t(C->items.size())) return 0;
    uint32_t sum = counter(source) + counter(target);
    for (TN *w : C->items[size_t(item)].watch)
        if (w != source && w != target) sum += counter(w);
    return sum;
}

// Counters only rise during a walk, so two changes cannot cancel out in the sum. If a copy records
// 1 + 2 = 3 and its source is then killed, the sum becomes 4 and the item no longer holds.
int32_t Copy_Still_Valid(int32_t item) {
    if (!C || item <= 0 || item >= int32_t(C->items.size())) return 0;
    const Item &it = C->items[size_t(item)];
    return copy_kill_count(item, it.source, it.target) == it.recorded ? 1 : 0;
}

namespace {

// Call this after the instruction's own kills. A later kill of the target would clear the entry
// just set and raise the sum above the recorded one.
void make_available(int32_t k) {
    Item &it = C->items[size_t(k)];
    int32_t n = tn_num(it.target);
    if (n <= 1) return;
    ensure_tn(n);
    SA_Set(&C->avail, uint32_t(n), k);
    it.recorded = copy_kill_count(k, it.source, it.target);
    C->generated.push_back(k);
}

// The valid item that makes t a copy now, or 0.
int32_t available(const TN *t) {
    int32_t n = tn_num(t);
    if (n <= 1) return 0;
    ensure_tn(n);
    intptr_t k = C->avail.values[n];
    // Zero means no item and -1 means conflicting items. A positive entry can still be stale,
    // because redefining the source does not touch the target's entry.
    if (k <= 0 || !Copy_Still_Valid(int32_t(k))) return 0;
    return int32_t(k);
}

void leave_gen(int32_t k) {
    if (k > 0) C->dropped.push_back(k);
}

void delete_cell(BB *bb, INSCH *cell) {
    Forget_INS(cell->INSCH_ins);
    // Current_INSCH steps back first so that it does not stay on the cell being removed.
    if (cell == Current_INSCH) Current_INSCH = cell->INSCH_prev;
    Delete_INSCH(bb, cell);
    C->changed = true;
}

TN *new_item_tn(int32_t size) {
    TN *t = Gen_TN(size, 0);
    t->TN_flags |= TN_DUMMY;
    ensure_tn(t->TN_number);
    return t;
}

// Returns false when the copy's cell was deleted.
bool walk_copy(BB *bb, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *src = ins->INS_opnd[0], *tgt = Prop_Copy_Target(ins);
    // A register copy may name its target as second operand and have a separate TN as its result;
    // the instruction defines both. A null result is ignored by kill.
    if (ins->INS_TN != tgt) kill(ins->INS_TN);
    if (!tgt) return true;
    if (TN_Is_Literal(src) || !same_kind(src, tgt)) {
        kill(tgt);
        return true;
    }
    // Aliased TNs are killed before the lookups below, so items that rest on them are already
    // invalid when asked for.
    if (BV *alias = TN_Alias_Vector(tgt)) kill_vector(alias);
    auto found = C->item_of.find(ins);
    int32_t item = found == C->item_of.end() ? 0 : found->second;
    int32_t now = available(tgt);
    int32_t back = available(src);
    // The copy is redundant in two cases. Either its own item reaches it, for example around a
    // loop, or it copies a value back: after T7 = T5, the copy T5 = T7 finds the item of T7 with
    // source T5, its own target.
    if ((item && now == item) ||
        (back && !C->items[size_t(back)].store && C->items[size_t(back)].source == tgt)) {
        // The deleted instruction can no longer generate its item, so block_sets must take it out
        // of Gen. In a local walk the item was not made available yet and so has not entered Gen.
        if (C->global) leave_gen(item);
        delete_cell(bb, cell);
        return false;
    }
    // Collapses a chain: after T7 = T5, the copy T9 = T7 becomes T9 = T5. The result is a new
    // item, because its source and the TNs it rests on differ from those of the old one.
    if (back && !C->items[size_t(back)].store && C->items[size_t(back)].source != tgt &&
        same_kind(C->items[size_t(back)].source, tgt) && propagatable_source(C->items[size_t(back)].source)) {
        const Item &chain = C->items[size_t(back)];
        TN *first = chain.source;
        // The new item also inherits what the earlier copy rested on. In the example it watches
        // T5, T9 and T7, so a redefinition of T7 ends it too, although the new copy no longer
        // reads T7.
        std::vector<TN *> watch{first, tgt};
        for (TN *w : chain.watch)
            if (w != first && w != tgt) watch.push_back(w);
        INS *made;
        TN *item_tn;
        if (C->early || ins->INS_opcode == OP_COPY) {
            item_tn = new_item_tn(4);
            made = Make_INS(ins->INS_AST, OP_COPY, tgt, tgt->TN_size, 1, 0, 1, first);
            // A plain copy has its target as result, which leaves no room for the item's TN; the
            // number is kept negated in INS_mark, the form numbering reads back.
            made->INS_mark = -intptr_t(item_tn->TN_number);
        } else {
            item_tn = new_item_tn(tgt->TN_size);
            made = Make_INS(ins->INS_AST, OP_REGCOPY, item_tn, tgt->TN_size, 1, 0, 2, first, tgt);
            item_tn->TN_def = made;
        }
        made->INS_st = ins->INS_st;
        cell->INSCH_ins = made;
        if (tgt->TN_def == ins) tgt->TN_def = made;
        // The order matters: the old value of the target dies first, and only then is the new item
        // recorded against the raised counter.
        kill(tgt);
        int32_t k = add_item(item_tn->TN_number, first, tgt, false, watch);
        C->item_of[made] = k;
        C->new_items.push_back(k);
        make_available(k);
        if (C->global) leave_gen(item);
        C->changed = true;
        return true;
    }
    kill(tgt);
    // A global walk does not make the original item available again; its Gen bit from the local
    // walk stays in place instead.
    if (!C->global && item) make_available(item);
    return true;
}

// A store's item has the matched variable as target. If that item is still available here, the
// variable already holds this value and the store is deleted, unless its TN is volatile.
bool walk_store(BB *bb, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    TN *t = ins->INS_TN;
    auto found = C->item_of.find(ins);
    int32_t item = found == C->item_of.end() ? 0 : found->second;
    if (item && !(t->TN_flags & TN_VOLATILE)) {
        const Item &it = C->items[size_t(item)];
        if (available(it.target) == item) {
            if (C->global) leave_gen(item);
            delete_cell(bb, cell);
            return false;
        }
    }
    TN *var = (t->TN_flags & TN_HAS_XTN) && t->TN_xtn ? t->TN_xtn->XTN_match : nullptr;
    BV *alias = TN_Alias_Vector(t);
    if (alias) kill_vector(alias);
    if (var) kill(var);
    // Without a description of what the store may write, all followed variables are taken as
    // written, including its own. That is why its item is made available only after these kills.
    if (!described(t)) kill_store_targets();
    kill(t);
    if (!C->global && item) make_available(item);
    return true;
}

void substitute(INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    int32_t n = ins->INS_nopnds;
    // The rebuilding call takes exactly three operands, so longer instructions are left alone;
    // unused places stay null.
    if (n < 1 || n > 3) return;
    TN *ops[3] = {nullptr, nullptr, nullptr};
    bool any = false;
    for (int32_t i = 0; i < n; i++) {
        ops[i] = ins->INS_opnd[i];
        int32_t k = available(ops[i]);
        if (!k) continue;
        const Item &it = C->items[size_t(k)];
        // A store item's target is the load of the variable: a read of that load TN after the
        // store still sees the value loaded before it, not the stored one.
        if (it.store || !same_kind(it.source, ops[i])) continue;
        ops[i] = it.source;
        any = true;
    }
    if (!any) return;
    INS *now = Copy_INS_With_Operands(ins->INS_AST, ins, ops[0], ops[1], ops[2]);
    // Only the local array has been altered so far, so giving up here leaves the instruction as it
    // was.
    if (!now) return;
    TN *t = ins->INS_TN;
    // Copies and stores do not come through here, so the replaced instruction has no entry in
    // item_of that would have to move.
    cell->INSCH_ins = now;
    if (t && t->TN_def == ins) t->TN_def = now;
    C->changed = true;
}

void walk_block(BB *bb) {
    INSCH *next = nullptr;
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = next) {
        // Taken before the cell is handled, since walk_copy and walk_store may delete it.
        next = cell->INSCH_next;
        INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        int32_t op = ins->INS_opcode;
        TN *t = ins->INS_TN;
        bool writes_operands = Prop_Writes_Operands(ins) != 0;
        // Operands that the instruction itself writes are killed up front, and such an instruction
        // is not offered to substitute: replacing the operand would redirect the write to another
        // TN.
        if (writes_operands)
            for (int32_t i = 0; i < ins->INS_nopnds; i++) kill(ins->INS_opnd[i]);
        if (Prop_Is_Copy(ins)) {
            walk_copy(bb, cell);
        } else if (op == OP_ILDLIT || op == OP_FLDLIT || op == OP_LOADADDR ||
                   (t && (t->TN_flags & TN_LOAD) && !(t->TN_flags & TN_STORE))) {
            kill(t);
        } else if (Prop_Is_Call(op)) {
            if (t && !(t->TN_flags & TN_DUMMY)) kill(t);
            kill_vector(TN_Alias_Vector(t));
            // A call with no TN, or with one that lacks the description, ends every store item.
            if (!described(t)) kill_store_targets();
        } else if (Prop_Is_Marker(op)) {
            if (t && !(t->TN_flags & TN_DUMMY)) kill(t);
        } else if (t && (t->TN_flags & TN_STORE)) {
            walk_store(bb, cell);
        } else {
            // The operands are read before the result is written, so a use of a copy's target
            // in an instruction that writes the copy's source still reads the source.
            if (!writes_operands) substitute(cell);
            kill(t);
        }
    }
}

void reset_walk() {
    SA_Reset(&C->kcount);
    SA_Reset(&C->avail);
    C->killed.clear();
    C->generated.clear();
    C->dropped.clear();
}

// Gen of block b after its walk, and the TNs it defines.
void block_sets(int32_t b) {
    if (b <= 0 || b >= Prop_Sets.blocks) return;
    std::vector<int32_t> &list = C->block_defined[size_t(b)];
    // Merges this walk's kills into the block's list, which is kept across walks: {5, 9} and {9,
    // 12} give {5, 9, 12}. The marks are cleared again afterwards because seen must be all zero
    // for the next block.
    for (int32_t n : list) C->seen[size_t(n)] = 1;
    for (int32_t n : C->killed)
        if (!C->seen[size_t(n)]) {
            C->seen[size_t(n)] = 1;
            list.push_back(n);
        }
    for (int32_t n : list) C->seen[size_t(n)] = 0;
    BV *gen = &Prop_Sets.gen[b], *kl = &Prop_Sets.kill[b];
    for (int32_t k : C->dropped) {
        BV_Clear_Bit(gen, k);
        BV_Set_Bit(kl, k);
    }
    // Only a local walk clears Gen by killed TNs, since it puts surviving items back through the
    // generated list below. In a global walk an original copy kills its own target without being
    // generated again, so the same step would wrongly drop its item.
    if (!C->global) {
        for (int32_t n : C->killed) {
            auto it = C->watchers.find(n);
            if (it == C->watchers.end()) continue;
            for (int32_t k : it->second) {
                BV_Clear_Bit(gen, k);
                BV_Set_Bit(kl, k);
            }
        }
    }
    for (int32_t k : C->generated) {
        const Item &it = C->items[size_t(k)];
        int32_t n = tn_num(it.target);
        // An item leaves the block only if it is still the latest one for its target and nothing
        // it rests on was killed after it.
        if (n > 1 && C->avail.values[n] == k && Copy_Still_Valid(k)) BV_Set_Bit(gen, k);
        else BV_Set_Bit(kl, k);
    }
}

// Kill of every block again: an item is killed wherever one of the TNs it rests on is defined,
// also for items made after the block's last walk.
void refresh_kill() {
    for (int32_t b = 1; b < Prop_Sets.blocks; b++)
        for (int32_t n : C->block_defined[size_t(b)]) {
            auto it = C->watchers.find(n);
            if (it == C->watchers.end()) continue;
            for (int32_t k : it->second)
                if (!BV_Bit(&Prop_Sets.gen[b], k)) BV_Set_Bit(&Prop_Sets.kill[b], k);
        }
}

// Needs freshly reset counters and must run before the block is walked.
void seed(int32_t b) {
    BV *in = &Prop_Sets.rel_in[b];
    int32_t count = int32_t(C->items.size());
    std::vector<int32_t> met;
    BV_Start(in);
    // The Rel sets start out filled with ones and may be wider than the item list, so set bits
    // past the last item are ignored.
    for (int32_t k = BV_Next(in); k >= 0 && k < count; k = BV_Next(in)) {
        if (k < 1) continue;
        int32_t n = tn_num(C->items[size_t(k)].target);
        if (n <= 1) continue;
        ensure_tn(n);
        intptr_t now = C->avail.values[n];
        if (now == 0) {
            SA_Set(&C->avail, uint32_t(n), k);
            met.push_back(k);
        } else if (now != k) {
            // Two different copies of the same target reach the block, so neither source can be
            // relied on. If items 3 and 8 both target T7, the entry goes from 3 to -1, and a third
            // item keeps it at -1.
            SA_Set(&C->avail, uint32_t(n), -1);
        }
    }
    // All counters are 1 at this point, so an item resting on three distinct tracked TNs records
    // 3.
    for (int32_t k : met) {
        Item &it = C->items[size_t(k)];
        it.recorded = copy_kill_count(k, it.source, it.target);
    }
}

void numbering() {
    for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
        int32_t b = bb->BB_id;
        if ((bb->BB_flag & BBF_ENTRY) && b > 0 && b < Prop_Sets.blocks) BV_Clear_All(&Prop_Sets.rel_in[b]);
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *ins = cell->INSCH_ins;
            // An instruction has at most one item, even if it is met again.
            if (!ins || C->item_of.count(ins)) continue;
            TN *t = ins->INS_TN;
            if (Prop_Is_Copy(ins)) {
                TN *src = ins->INS_opnd[0], *tgt = Prop_Copy_Target(ins);
                if (!tgt || !propagatable_source(src) || src == tgt || tgt == Sp_TN || !same_kind(src, tgt)) continue;
                int32_t tn;
                if (ins->INS_opcode == OP_COPY) {
                    intptr_t m = ins->INS_mark;
                    // A positive word is a definition number of constant propagation: the
                    // copy gets an item of its own, as one never converted.
                    if (m < 0 && -m < Current_TN) tn = int32_t(-m);
                    else tn = new_item_tn(4)->TN_number;
                } else {
                    if (!t) continue;
                    tn = t->TN_number;
                }
                C->item_of[ins] = add_item(tn, src, tgt, false, {src, tgt});
            } else if (t && (t->TN_flags & TN_STORE) && (t->TN_flags & TN_HAS_XTN) && t->TN_xtn && t->TN_xtn->XTN_match &&
                       ins->INS_nopnds >= 1) {
                TN *src = ins->INS_opnd[0], *var = t->TN_xtn->XTN_match;
                // A store that also writes its operands would change the very TNs its item rests
                // on.
                if (!propagatable_source(src) || src == var || Prop_Writes_Operands(ins)) continue;
                std::vector<TN *> watch{src, var};
                // The remaining operands are watched as well: once one of them is redefined, the
                // same instruction no longer performs the same store.
                for (int32_t i = 1; i < ins->INS_nopnds; i++)
                    if (ins->INS_opnd[i] && !TN_Is_Literal(ins->INS_opnd[i])) watch.push_back(ins->INS_opnd[i]);
                C->item_of[ins] = add_item(t->TN_number, src, var, true, watch);
            }
        }
    }
}

}  // namespace

int32_t Global_Copy_Prop(int32_t early_reg_copies, int32_t unused, int32_t local_only) {
    (void)unused;
    CopyProp state;
    C = &state;
    C->early = early_reg_copies ? 1 : 0;
    bool graph = Prop_Have_Graph() != 0;
    if (!graph) local_only = 1;
    int32_t blocks = Prop_Block_Limit();
    Prop_Sets_Make(blocks, 64);
    if (Max_TNcnt < Current_TN + 1) Max_TNcnt = Current_TN + 1;
    SA_Init(&C->kcount, uint32_t(Max_TNcnt), 1);
    SA_Init(&C->avail, uint32_t(Max_TNcnt), 0);
    C->seen.assign(size_t(Max_TNcnt), 0);
    C->tn_cap = Max_TNcnt;
    C->block_defined.resize(size_t(blocks));
    // Every return after the setup goes through here, so that the arrays and shared sets are
    // released and C does not keep pointing to the local state.
    auto finish = [&](int32_t result) {
        SA_Free(&C->kcount);
        SA_Free(&C->avail);
        Prop_Sets_Free();
        C = nullptr;
        return result;
    };

    numbering();
    // Only the placeholder is present, so there is nothing to propagate.
    if (C->items.size() <= 1) return finish(0);
    C->global = false;
    for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
        if (!bb->BB_firstINSCH) continue;
        reset_walk();
        walk_block(bb);
        block_sets(bb->BB_id);
    }
    // Saved now, because each global pass resets the flag to learn whether that pass changed
    // anything.
    bool any_change = C->changed;
    int32_t passes = 0;
    bool last_changed = false;
    if (!local_only) {
        int32_t xopt = Ctrl_Int(CTRL_xopt);
        // A control value of 2 allows 10 passes; zero or a negative value allows 5.
        int32_t limit = xopt > 0 ? 5 * xopt : 5;
        C->global = true;
        // Only blocks the solver reaches have a Rel_In of its making.
        std::vector<uint8_t> reached(size_t(Prop_Sets.blocks), 0);
        for (LIST_CELL *c = DFS_Entries.first; c && c != &List_End; c = c->next)
            if (c->value > 0 && c->value < Prop_Sets.blocks) reached[size_t(c->value)] = 1;
        while (passes < limit) {
            C->new_items.clear();
            refresh_kill();
            // The solver works downward from full sets. Bits of items made since the last solve
            // are clear, and around a loop they would stay clear: the header meets the empty set
            // of its own back edge. The first pass still has its initial fill.
            if (passes > 0)
                for (int32_t b = 0; b < Prop_Sets.blocks; b++) {
                    BV_Set_All(&Prop_Sets.rel_in[b]);
                    BV_Set_All(&Prop_Sets.rel_out[b]);
                }
            passes++;
            cons_prp_iterate(0);
            C->changed = false;
            for (BB *bb = Prop_First_Block(); bb; bb = Prop_Next_Block(bb)) {
                int32_t b = bb->BB_id;
                // Entry blocks have nothing available on entry, so their local walk was enough.
                if (b <= 0 || b >= Prop_Sets.blocks || !reached[size_t(b)] || (bb->BB_flag & BBF_ENTRY) || !bb->BB_firstINSCH)
                    continue;
                if (BV_Is_Empty(&Prop_Sets.rel_in[b])) continue;
                reset_walk();
                seed(b);
                walk_block(bb);
                block_sets(b);
            }
            last_changed = C->changed;
            any_change = any_change || C->changed;
            // A changed pass may have made items that reach further blocks, which only another
            // solve can show.
            if (!last_changed) break;
        }
        if (Opt_Trace) {
            if (last_changed) fprintf(Trace_File, "OPT: Global Copy Propagation stopped after %d-th iteration\n", int(passes));
            else fprintf(Trace_File, "OPT: Global Copy Propagation done in %d iterations\n", int(passes));
        }
    }
    return finish(any_change ? 1 : 0);
}
