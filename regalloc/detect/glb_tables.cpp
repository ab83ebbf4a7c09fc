// The priority table and block weights. The table's size is counted in 64 bits: a large unit
// wraps a 32-bit product to a small number and would be given a dense table far too small. A
// sparse block keeps its pair count, as its pairs lie back to back with the next block's and
// nothing else would end the walk of the last block. Weights and dense entries saturate rather
// than wrap, so that a deep loop never weighs less than a shallow one.
#include "regalloc/detect/glb_tables.h"

#include <cstdio>

#include "core/diag/trace.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/detect/reg_reservations.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_query.h"

// Builds the table of how heavily each block refers to each global, in one of two layouts chosen
// by size, and the loop weights that scale it. Setup_Global_Tables drives the work: it allocates
// the table, fills the weights, narrows the non-dedicated registers, and only then computes the
// register reservations block by block. Reference counts go in through Record_Global_Refs and come
// out through bb_global_weight, which hide the layout from callers. The sparse layout takes its
// pairs from EUSE and EDEF, so both must be final before the table is allocated.
int32_t *BB_Weights = nullptr;
int32_t **Priority_Rows = nullptr;
PRIO_PAIR **Priority_Pairs = nullptr;
int32_t *Priority_Pair_Counts = nullptr;
int32_t Priority_Dense = 0;
REGSET NONDEDICATED_REGS;
SA Global_Ref_Counts;

namespace {

// The one block that the row or run pointers point into; freeing it releases them all, so no
// single row or run is ever freed by itself.
void *Priority_Storage = nullptr;  // the rows or the pairs
BV Debug_Scratch;                  // debug mode: globals that stand for user variables

int32_t saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// True when the global is in the block's EUSE or EDEF set. Only EUSE's count bounds the block
// number, so EDEF must cover the same blocks. The width tests keep a global beyond a set's bits
// from being read.
bool in_exposed(int32_t n, int32_t g) {
    if (!EUSE.base || n < 1 || uint32_t(n) > EUSE.count) return false;
    BV *u = BV_Array_At(&EUSE, uint32_t(n)), *d = BV_Array_At(&EDEF, uint32_t(n));
    return (g < u->nbits && BV_Bit(u, g)) || (g < d->nbits && BV_Bit(d, g));
}

// Answers 1 while no weights are allocated, so a dense entry recorded before then is left
// unscaled.
int32_t weight(int32_t n) { return BB_Weights && n >= 1 && n < BB_Count ? BB_Weights[n] : 1; }

bool user_variable(const TN *tn) { return tn && (tn->TN_flags & TN_RADICAL) && TN_User_Symbol(tn); }

}  // namespace

// Ten to the power of the nesting level: level 2 gives 100, and 0 or less gives 1. Stopping at
// nine steps keeps the result at 1000000000, as a tenth would overflow 32 bits.
int32_t Nest_Level_Weight(int32_t level) {
    int32_t w = 1;
    for (int32_t i = 0; i < level && i < 9; i++) w *= 10;
    return w;
}

void Alloc_Priority_Table() {
    Free_Priority_Tables();
    int32_t rows = BB_Count > 0 ? BB_Count : 1;
    // Blocks are numbered from 1, so there is one row fewer than BB_Count: 1001 blocks and 500
    // globals need 1000 * 500 * 4 = 2000000 bytes.
    int64_t size = int64_t(BB_Count > 1 ? BB_Count - 1 : 0) * Glb.count * 4;
    if (Glb.sw.resources) fprintf(Trace_File, "\t(priority array size needed is %lld bytes)\n", (long long)size);
    if (size <= PRIORITY_DENSE_MAX) {
        Priority_Rows = static_cast<int32_t **>(GRA_Calloc(sizeof(int32_t *) * size_t(rows)));
        int32_t *storage = static_cast<int32_t *>(GRA_Calloc(size_t(size)));
        Priority_Storage = storage;
        for (int32_t n = 1; n < BB_Count; n++) Priority_Rows[n] = storage + int64_t(n - 1) * Glb.count;
        Priority_Dense = 1;
        Glb.priority_dense = 1;
        return;
    }
    Priority_Pairs = static_cast<PRIO_PAIR **>(GRA_Calloc(sizeof(PRIO_PAIR *) * size_t(rows)));
    Priority_Pair_Counts = static_cast<int32_t *>(GRA_Calloc(sizeof(int32_t) * size_t(rows)));
    // Sparse, as the block's sets are: a dense union as wide as the unit's globals would cost
    // every block the globals' count.
    BV work;
    BV_Init_Sparse(&work, Glb.count);
    int64_t total = 0;
    for (int32_t n = 1; n < BB_Count; n++) {
        BV_Or(&work, BV_Array_At(&EUSE, uint32_t(n)), BV_Array_At(&EDEF, uint32_t(n)));
        Priority_Pair_Counts[n] = BV_Count(&work);
        total += Priority_Pair_Counts[n];
    }
    PRIO_PAIR *pairs = static_cast<PRIO_PAIR *>(GRA_Calloc(size_t(total) * sizeof(PRIO_PAIR)));
    Priority_Storage = pairs;
    if (Glb.sw.progress || Glb.sw.resources)
        fprintf(Trace_File, "\t(max allowed is %d, using sparse technique with %lld bytes)\n", int(PRIORITY_DENSE_MAX),
                (long long)(total * 8));
    // Runs are laid end to end: counts of 3, 0 and 2 start at pairs 0, 3 and 3. The unions must
    // match those of the counting pass, or the runs would overrun the storage.
    PRIO_PAIR *next = pairs;
    for (int32_t n = 1; n < BB_Count; n++) {
        Priority_Pairs[n] = next;
        BV_Or(&work, BV_Array_At(&EUSE, uint32_t(n)), BV_Array_At(&EDEF, uint32_t(n)));
        BV_Start(&work);
        for (int32_t g = BV_Next(&work); g >= 0; g = BV_Next(&work)) (next++)->global = g;
    }
    BV_Free_Words(&work);
    Priority_Dense = 0;
    Glb.priority_dense = 0;
}

void Compute_BB_Weights() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_id >= 1 && bb->BB_id < BB_Count) BB_Weights[bb->BB_id] = Nest_Level_Weight(bb->BB_nest);
}

// Replaces the entry rather than adding to it, so the caller passes the block's whole count. The
// dense layout stores count times weight; the sparse one stores the bare count and leaves the
// scaling to bb_global_weight. Three references at level 2 read back as 300 either way.
void Record_Global_Refs(int32_t n, int32_t g, int32_t count) {
    if (n < 1 || n >= BB_Count || g < 0 || g >= Glb.count) return;
    if (Priority_Dense) {
        if (Priority_Rows) Priority_Rows[n][g] = saturate(int64_t(weight(n)) * count);
        return;
    }
    if (!Priority_Pairs || !in_exposed(n, g)) return;
    for (int32_t i = 0; i < Priority_Pair_Counts[n]; i++)
        if (Priority_Pairs[n][i].global == g) {
            // The pair's count is held to 16 bits, so larger counts are capped before the cast
            // instead of turning negative.
            Priority_Pairs[n][i].count = int16_t(count > INT16_MAX ? INT16_MAX : count);
            return;
        }
}

int32_t bb_global_weight(int32_t n, int32_t g) {
    if (n < 1 || n >= BB_Count || g < 0 || g >= Glb.count) return 0;
    if (Priority_Dense) return Priority_Rows ? Priority_Rows[n][g] : 0;
    if (!in_exposed(n, g)) return 0;
    if (Priority_Pairs)
        for (int32_t i = 0; i < Priority_Pair_Counts[n]; i++)
            if (Priority_Pairs[n][i].global == g) return saturate(int64_t(Priority_Pairs[n][i].count) * weight(n));
    // Reached only for an exposed global with no pair to read; it counts as a single reference.
    return weight(n);
}

void Setup_Global_Tables() {
    Alloc_Priority_Table();
    SA_Init(&Global_Ref_Counts, uint32_t(Glb.count), 0);
    // Must follow Alloc_Priority_Table, which begins by freeing the old tables, BB_Weights among
    // them.
    BB_Weights = static_cast<int32_t *>(GRA_Calloc(sizeof(int32_t) * size_t(BB_Count > 0 ? BB_Count : 1)));
    Compute_BB_Weights();
    if (!NONDEDICATED_REGS.words) REGSET_Init(&NONDEDICATED_REGS);
    // Starts again from all registers for each unit, since the set's words are kept from one call
    // to the next.
    BV_Set_All(&NONDEDICATED_REGS);
    if (GRA_Debug_Mode) {
        BV_Free_Words(&Debug_Scratch);
        BV_Init(&Debug_Scratch, Glb.count, 0);
    }
    for (int32_t g = 0; g < Glb.count; g++) {
        const TN *tn = Gtn_TN(g);
        if (!tn) continue;
        // Each global with the PARM flag and a register in range intersects the set with that
        // register's non-overlapping ones, so what remains overlaps none of them.
        if ((tn->TN_flags & TN_PARM) && tn->TN_reg > 0 && tn->TN_reg < CRDT_ROW_COUNT &&
            CRDT_Rows[tn->TN_reg].CRDT_non_overlap)
            BV_And_With(&NONDEDICATED_REGS, CRDT_Rows[tn->TN_reg].CRDT_non_overlap);
        if (GRA_Debug_Mode && user_variable(tn)) BV_Set_Bit(&Debug_Scratch, g);
    }
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_id < 1 || bb->BB_id >= BB_Count) continue;
        // Narrows the block's referenced globals in place to user variables, which is why the scan
        // over all globals has to finish first.
        if (GRA_Debug_Mode && REF_GLOBALS.base) BV_And_With(BV_Array_At(&REF_GLOBALS, uint32_t(bb->BB_id)), &Debug_Scratch);
        Compute_Reg_Reservations(bb);
    }
    // Both work sets are released before the early return below, so runs without dumps free them
    // too.
    SA_Free(&Global_Ref_Counts);
    BV_Free_Words(&Debug_Scratch);
    if (!Glb.sw.dumps) return;
    fputs("\n * * * * *  Global Colors bitvectors:  * * * * *\n", Trace_File);
    for (int32_t n = 1; n < BB_Count; n++) BV_Print(BV_Array_At(&GLOBAL_COLORS, uint32_t(n)), "\nGlobal Colors [%d]", int(n));
    fputs("\n         Priority Table: BB by Global TN\n", Trace_File);
    fputs("       ", Trace_File);
    // Headings and entries are six characters wide after a seven-character margin, so columns line
    // up until a weight needs more than six digits.
    for (int32_t g = 0; g < Glb.count; g++) fprintf(Trace_File, " TN%-3d", int(Glb.gtn_tn[g]));
    fputs("\n       ", Trace_File);
    for (int32_t g = 0; g < Glb.count; g++) fprintf(Trace_File, "   %3d", int(g));
    fputs("\n", Trace_File);
    for (int32_t n = 1; n < BB_Count; n++) {
        fprintf(Trace_File, " BB:%-2d ", int(n));
        for (int32_t g = 0; g < Glb.count; g++) fprintf(Trace_File, "%6ld", long(bb_global_weight(n, g)));
        fputs("\n", Trace_File);
    }
    for (int32_t g = 0; g < Glb.count; g++) print_reaching_summary(Gtn_TN(g));
}

// Clears each pointer after freeing it, so it can run before every allocation as well as at the
// end of the unit.
void Free_Priority_Tables() {
    GRA_Free(Priority_Storage);
    Priority_Storage = nullptr;
    GRA_Free(Priority_Rows);
    Priority_Rows = nullptr;
    GRA_Free(Priority_Pairs);
    Priority_Pairs = nullptr;
    GRA_Free(Priority_Pair_Counts);
    Priority_Pair_Counts = nullptr;
    GRA_Free(BB_Weights);
    BB_Weights = nullptr;
    Priority_Dense = 0;
}
