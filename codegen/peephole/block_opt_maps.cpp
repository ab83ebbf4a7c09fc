// The per-TN tables of block optimisation: the liveness bytes and the three sparse maps by TN
// number. The maps keep their storage from block to block and are cleared per block; a block
// that makes more TNs than a map holds grows it on demand, never below Current_TN.
#include <cstdint>
#include <vector>

#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "core/diag/diag.h"
#include "core/unit/tn.h"

SA Def_Map, Rename_Map, Copy_Map;

namespace block_opt_maps {

[[noreturn]] void too_big() { VX_FATAL_ERROR("Program too big: ran out of temporary names"); }

// Room for TN number n: min(Current_TN * 5 / 4, n + 100) + 1 entries, which must reach
// Current_TN.
void grow_for(SA *sa, int64_t n) {
    if (n < int64_t(sa->size)) return;
    int64_t by_unit = int64_t(Current_TN) * 5 / 4, by_number = n + 100;
    int64_t size = (by_unit < by_number ? by_unit : by_number) + 1;
    if (size < Current_TN || size <= n || size > INT32_MAX) too_big();
    if (!sa->values)
        SA_Init(sa, uint32_t(size), 0);
    else
        SA_Grow(sa, uint32_t(size));
}

void set(SA *sa, int32_t n, intptr_t v) {
    if (n < 0) return;
    grow_for(sa, n);
    SA_Set(sa, uint32_t(n), v);
}

intptr_t get(const SA *sa, int32_t n) { return n >= 0 && uint32_t(n) < sa->size ? sa->values[n] : 0; }

// The entries of Rename_Map that were given the TN numbered v, as a list by v: a renaming of v
// rewrites those entries only, not every entry set in the block (a long block renames thousands
// of TNs). An entry given another TN since stays listed; it is passed over by its value. The
// lists' cells live in one table emptied per block, so the unit's TNs cost a word each.
struct HOLDER {
    uint32_t key;
    int32_t next;  // the next cell of the same list, or -1
};
std::vector<int32_t> Holder_Head;  // by TN number: the list's first cell, or -1
std::vector<HOLDER> Holder_Cells;
std::vector<uint32_t> Held;  // the numbers whose list was started in this block

void hold(uint32_t v, uint32_t key) {
    if (v >= Holder_Head.size()) Holder_Head.resize(size_t(v) + 1, -1);
    if (Holder_Head[v] < 0) Held.push_back(v);
    Holder_Cells.push_back({key, Holder_Head[v]});
    Holder_Head[v] = int32_t(Holder_Cells.size() - 1);
}

void clear_holders() {
    for (uint32_t v : Held) Holder_Head[v] = -1;
    Held.clear();
    Holder_Cells.clear();
}

void setup_one(SA *sa) {
    int64_t cur = Current_TN;
    if (sa->values && int64_t(sa->size) > cur) {
        SA_Reset(sa);
        return;
    }
    int64_t size = cur + (cur / 2 > 100 ? cur / 2 : 100) + 1;
    if (size > INT32_MAX) too_big();
    SA_Free(sa);
    SA_Init(sa, uint32_t(size), 0);
}

}  // namespace block_opt_maps

using namespace block_opt_maps;

CGINS *Def_Map_Get(int32_t n) { return reinterpret_cast<CGINS *>(get(&Def_Map, n)); }
TN *Rename_Map_Get(int32_t n) { return reinterpret_cast<TN *>(get(&Rename_Map, n)); }
CGINS *Copy_Map_Get(int32_t n) { return reinterpret_cast<CGINS *>(get(&Copy_Map, n)); }

void Def_Map_Set(int32_t n, CGINS *c) { set(&Def_Map, n, reinterpret_cast<intptr_t>(c)); }
void Copy_Map_Set(int32_t n, CGINS *c) { set(&Copy_Map, n, reinterpret_cast<intptr_t>(c)); }

void Rename_Map_Set(int32_t n, TN *x) {
    if (n < 0) return;
    int64_t need = n;
    if (x && x->TN_number > need) need = x->TN_number;
    grow_for(&Rename_Map, need);
    if (!x || x->TN_number == n) {
        // Renaming a TN to itself is no renaming at all.
        SA_Set(&Rename_Map, uint32_t(n), 0);
        return;
    }
    SA_Set(&Rename_Map, uint32_t(n), reinterpret_cast<intptr_t>(x));
    uint32_t xn = uint32_t(x->TN_number);
    hold(xn, uint32_t(n));
    // Entries hold TNs; the one numbered n is found through the TN table.
    TN *old = n >= 2 && n < Current_TN && TN_Table && n <= TN_Table_Capacity ? TN_Table[n] : nullptr;
    if (!old || uint32_t(n) >= Holder_Head.size()) return;
    intptr_t was = reinterpret_cast<intptr_t>(old), now = reinterpret_cast<intptr_t>(x);
    int32_t cell = Holder_Head[uint32_t(n)];
    Holder_Head[uint32_t(n)] = -1;
    while (cell >= 0) {
        // Read before hold() adds cells to the table.
        HOLDER h = Holder_Cells[size_t(cell)];
        cell = h.next;
        if (h.key < Rename_Map.size && Rename_Map.values[h.key] == was) {
            Rename_Map.values[h.key] = now;
            hold(xn, h.key);
        }
    }
}

void Block_Opt_Setup_Maps() {
    setup_one(&Def_Map);
    setup_one(&Rename_Map);
    clear_holders();
    setup_one(&Copy_Map);
}

uint32_t Block_Opt_Map_Capacity() {
    uint32_t n = Def_Map.size;
    if (Rename_Map.size < n) n = Rename_Map.size;
    if (Copy_Map.size < n) n = Copy_Map.size;
    return n;
}

void Block_Opt_Free_Maps() {
    SA_Free(&Def_Map);
    SA_Free(&Rename_Map);
    clear_holders();
    SA_Free(&Copy_Map);
}

int32_t Live_TN_Of(int32_t n) {
    if (n < 0 || !Block_Opt.live_tn || uint32_t(n) >= Block_Opt.live_size) return 0;
    return Block_Opt.live_tn[n];
}

int32_t Is_Final_Live_Out_Def(CGINS *c) {
    TN *r = Block_Opt_Result(c);
    if (!r) return 0;
    CGINS *final_def = Def_Map_Get(r->TN_number);
    if (!final_def) return 0;
    CGINS *mate = (c->CGINS_flags & CGF_PAIR_FIRST) ? Block_Opt_Pair_Mate(c) : nullptr;
    if (final_def != c && final_def != mate) return 0;
    return Block_Opt_Live_On_Exit(r);
}
