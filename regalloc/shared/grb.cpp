// Global register bindings: the cell pool on the per-unit arena, the builder that keeps at most
// one entry and one exit binding per TN and block, the lookups, the merge of exit bindings and
// the dump. Lookups take the first matching cell from the list's head.
#include "regalloc/shared/grb.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

// Must hand back room for the whole size asked, since new_cell carves GRB_BLOCK_CELLS cells out of
// each block; a null return ends in a fatal error there.
void *(*GRB_Block_Alloc)(size_t size) = malloc;
// Every link is resolved through this pointer, so it has to follow Blocks_Taken whenever that
// vector grows or is emptied.
GRB **GRB_Blocks = nullptr;

namespace {

static_assert(GRB_BLOCK_CELLS * sizeof(GRB) <= MEM_CHUNK_SIZE, "a pool block holds GRB_BLOCK_CELLS cells");

// Null and 0 make the next new_cell take a fresh block.
char *Pool_Cursor = nullptr;
size_t Pool_Left = 0;
// The blocks in the order taken (GRB_Blocks is its data), and the same blocks by address with
// their places in that order, for the number of a cell.
std::vector<GRB *> Blocks_Taken;
// Kept sorted by address, because blocks can arrive in any address order and cell_number searches
// by halving.
std::vector<std::pair<GRB *, uint32_t>> Blocks_By_Address;

// The inverse of reading a GRB_LINK. The cell at index 4 of the second block taken (place 1) gets
// 1 * 1023 + 4 + 1 = 1028; reading it back, 1027 / 1023 gives block 1 and 1027 % 1023 gives index
// 4. The added 1 keeps 0 free for null.
uint32_t cell_number(const GRB *cell) {
    if (!cell) return 0;
    // Finds the first block that starts above the cell, so only the block before it can hold the
    // cell. std::less is used because a plain < between pointers into separate allocations has no
    // guaranteed order.
    auto it = std::upper_bound(Blocks_By_Address.begin(), Blocks_By_Address.end(), cell,
                               [](const GRB *c, const std::pair<GRB *, uint32_t> &b) { return std::less<const GRB *>()(c, b.first); });
    if (it != Blocks_By_Address.begin()) {
        --it;
        if (std::less<const GRB *>()(cell, it->first + GRB_BLOCK_CELLS))
            return it->second * GRB_BLOCK_CELLS + uint32_t(cell - it->first) + 1;
    }
    VX_INTERNAL_ERROR("GRB cell outside the pool");
}

// A flag of 0 accepts any cell of the TN, even one that is live neither on entry nor on exit.
GRB *first_with(const TN *tn, const BB *bb, uint16_t flag) {
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if (g->GRB_tn == tn && (flag == 0 || (g->GRB_flags & flag))) return g;
    return nullptr;
}

GRB *new_cell(TN *tn, int32_t reg, BB *bb, uint16_t flags) {
    if (Pool_Left < sizeof(GRB)) {
        void *block = GRB_Block_Alloc(MEM_CHUNK_SIZE);
        if (!block) VX_FATAL_ERROR("Out of space in Build_GRB");
        pu_mark(block, GRB_Pool_Reset);
        Pool_Cursor = static_cast<char *>(block);
        // Counts whole cells only, not the chunk's full size: a 1024th cell in a block would share
        // its number with the first cell of the next.
        Pool_Left = GRB_BLOCK_CELLS * sizeof(GRB);
        GRB *cells = static_cast<GRB *>(block);
        std::pair<GRB *, uint32_t> entry(cells, uint32_t(Blocks_Taken.size()));
        Blocks_By_Address.insert(std::upper_bound(Blocks_By_Address.begin(), Blocks_By_Address.end(), entry,
                                                  [](const std::pair<GRB *, uint32_t> &a, const std::pair<GRB *, uint32_t> &b) {
                                                      return std::less<GRB *>()(a.first, b.first);
                                                  }),
                                 entry);
        Blocks_Taken.push_back(cells);
        // push_back may have moved the array, so the pointer is taken again before any link is
        // read.
        GRB_Blocks = Blocks_Taken.data();
    }
    GRB *g = reinterpret_cast<GRB *>(Pool_Cursor);
    Pool_Cursor += sizeof(GRB);
    Pool_Left -= sizeof(GRB);
    g->GRB_tn = tn;
    g->GRB_reg = int16_t(reg);
    g->GRB_flags = flags;
    // The old head is linked before the new cell replaces it; the assignment turns the pointer
    // into a cell number, which needs the old head's block in the address table.
    g->GRB_next = bb->BB_grb;
    bb->BB_grb = g;
    return g;
}

}  // namespace

// Null stores 0; a cell that lies in no pool block raises the internal error of cell_number.
GRB_LINK &GRB_LINK::operator=(GRB *cell) {
    number = cell_number(cell);
    return *this;
}

// Ignores its argument and drops the state of all blocks at once, so running it again for another
// block changes nothing. Links kept past this point can no longer be resolved.
void GRB_Pool_Reset(void *) {
    Pool_Cursor = nullptr;
    Pool_Left = 0;
    Blocks_Taken.clear();
    Blocks_By_Address.clear();
    GRB_Blocks = nullptr;
}

GRB *Push_GRB(TN *tn, int32_t reg, BB *bb, uint16_t flags) { return new_cell(tn, reg, bb, flags); }

GRB *Build_GRB(TN *tn, int32_t reg, BB *bb, int32_t on_entry, int32_t on_exit) {
    GRB *first = first_with(tn, bb, 0);
    if (first) {
        // The register is not compared here: a binding across the whole block wins over the one
        // asked for, so callers should read GRB_reg from the result.
        if ((first->GRB_flags & GRB_LIVE_IN) && (first->GRB_flags & GRB_LIVE_OUT)) return first;
        GRB *e = first_with(tn, bb, GRB_LIVE_IN);
        GRB *x = first_with(tn, bb, GRB_LIVE_OUT);
        if (e && x) return on_entry ? e : x;
        // With a TN live on entry in register 5, asking for an exit binding in 5 widens this cell
        // to both; asking for one in 6 falls through to a new cell.
        if (e && e->GRB_reg == reg) {
            if (on_exit) e->GRB_flags |= GRB_LIVE_OUT;
            return e;
        }
        if (x && x->GRB_reg == reg) {
            if (on_entry) x->GRB_flags |= GRB_LIVE_IN;
            return x;
        }
    }
    return new_cell(tn, reg, bb, uint16_t((on_entry ? GRB_LIVE_IN : 0) | (on_exit ? GRB_LIVE_OUT : 0)));
}

GRB *Find_GRB(const TN *tn, const BB *bb) { return first_with(tn, bb, 0); }
GRB *Find_GRB_On_Entry(const TN *tn, const BB *bb) { return first_with(tn, bb, GRB_LIVE_IN); }
GRB *Find_GRB_On_Exit(const TN *tn, const BB *bb) { return first_with(tn, bb, GRB_LIVE_OUT); }

// A result of 0 means either no cell or a cell without a register; the two lookups below share
// this.
int32_t GRB_Reg(const TN *tn, const BB *bb) {
    const GRB *g = Find_GRB(tn, bb);
    return g ? g->GRB_reg : 0;
}
int32_t GRB_Reg_On_Entry(const TN *tn, const BB *bb) {
    const GRB *g = Find_GRB_On_Entry(tn, bb);
    return g ? g->GRB_reg : 0;
}
int32_t GRB_Reg_On_Exit(const TN *tn, const BB *bb) {
    const GRB *g = Find_GRB_On_Exit(tn, bb);
    return g ? g->GRB_reg : 0;
}
int32_t GRB_Live_On_Entry(const TN *tn, const BB *bb) { return GRB_Reg_On_Entry(tn, bb) != 0; }
int32_t GRB_Live_On_Exit(const TN *tn, const BB *bb) { return GRB_Reg_On_Exit(tn, bb) != 0; }

// Gives a the exit bindings of b in place of its own; the entry bindings of a stay, and the list
// of b is only read.
void Merge_GRB_Exits(BB *a, BB *b) {
    GRB *kept = nullptr;  // the last cell left on the list
    for (GRB *g = a->BB_grb; g;) {
        GRB *next = g->GRB_next;
        if ((g->GRB_flags & GRB_LIVE_OUT) && !(g->GRB_flags & GRB_LIVE_IN)) {
            // Unlinked; the cell is not reused.
            if (kept) kept->GRB_next = next;
            else a->BB_grb = next;
        } else {
            g->GRB_flags &= uint16_t(~GRB_LIVE_OUT);
            kept = g;
        }
        g = next;
    }
    for (GRB *g = b->BB_grb; g; g = g->GRB_next) {
        if (!(g->GRB_flags & GRB_LIVE_OUT)) continue;
        // No cell of a is live on exit at first, so a match is usually an entry binding to widen.
        // It may also be a cell with neither live flag, which Build_GRB would not reuse.
        GRB *mine = first_with(g->GRB_tn, a, 0);
        if (mine && mine->GRB_reg == g->GRB_reg) mine->GRB_flags |= GRB_LIVE_OUT;
        else Build_GRB(g->GRB_tn, g->GRB_reg, a, 0, 1);
    }
}

void Print_GRB(const BB *bb) {
    FILE *f = Trace_File;
    fputs("Global TNs:\n", f);
    for (const GRB *g = bb->BB_grb; g; g = g->GRB_next) {
        fprintf(f, "TN%d is ", g->GRB_tn ? int(g->GRB_tn->TN_number) : 0);
        bool in = g->GRB_flags & GRB_LIVE_IN, out = g->GRB_flags & GRB_LIVE_OUT;
        if (in && out) fputs("live on entry and exit in ", f);
        else if (in) fputs("live on entry in ", f);
        else if (out) fputs("live on exit in ", f);
        fPrint_Reg(f, g->GRB_reg);
        fputc('\n', f);
    }
}
