// Blocks and their instruction chains: the chain-cell pool with its free list, the current block
// and insertion point of instruction building, insertion and deletion of cells, starting and
// ending blocks, and prefix code built in a scratch block and moved to a block's start.
#include "core/unit/bb.h"

#include <climits>
#include <cstring>

#include "core/md/branch_cond.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/irb/irb_state.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

// Keeps each block's cells in a doubly linked list without a sentinel, so linking or unlinking
// repairs either a neighbour or the block's own end pointers. Append_INS works at Current_BB and
// Current_INSCH and moves the latter forward, while Insert_INS and Delete_INSCH take their block
// as an argument and leave both alone. Cells come from gen_insch and go back through Free_INSCH.
// Begin_Prefix_Code and End_Prefix_Code must be paired and not nested, since they share one
// scratch block and one saved position.
BB *Current_BB = nullptr;
INSCH *Current_INSCH = nullptr;
int32_t Current_Zone = 0;
int32_t BB_Count = 1;
BB *First_BB = nullptr;

const char *const BB_Exit_Names[7] = {"XX", "GOTO", "LOGIF", "VARGOTO", "RETURN", "DOHEAD", "DOTAIL"};

namespace {

// The unused rest of the newest chunk: the next cell to hand out, and below it how many remain.
INSCH *Cell_Cursor = nullptr;
int32_t Cells_Left = 0;
INSCH *Free_Cells = nullptr;

BB Prefix_BB;              // scratch block of Begin_Prefix_Code
BB *Prefix_Saved = nullptr;
INSCH *Prefix_Saved_Point = nullptr;

int32_t bb_number_of(const BB *bb) { return bb->BB_id; }
// The comma expression stores the hook during static initialization. Trace_BB_Number starts as a
// constant nullptr, set before any such code runs, so its own definition cannot overwrite the
// hook.
[[maybe_unused]] const bool Hooks_Set = (Trace_BB_Number = bb_number_of, true);

void link_only_cell(BB *bb, INSCH *c) {
    c->INSCH_next = c->INSCH_prev = nullptr;
    bb->BB_firstINSCH = bb->BB_lastINSCH = c;
}

void trace_ins(INS *ins) {
    if (!Trace_On(6, 0x400)) return;
    Print_INS(ins);
    if (ins->INS_AST) fPrint_Tree(Trace_File, ins->INS_AST);
}

}  // namespace

// Forgets the chunk and the free list without releasing memory. The unused argument fits the
// callback that pu_mark takes with each chunk.
void Reset_INSCH_Pool(void *) {
    Cell_Cursor = nullptr;
    Cells_Left = 0;
    Free_Cells = nullptr;
}

// Prefers a freed cell, then the next of the chunk, then a new chunk. Links, instruction, line and
// zone are set on both paths, because a recycled cell still holds its free-list link and old
// position.
INSCH *gen_insch(INS *ins, int32_t line, int32_t zone) {
    INSCH *c;
    if (Free_Cells) {
        c = Free_Cells;
        Free_Cells = c->INSCH_next;
        INS_Stats.cells_reused++;
    } else {
        if (Cells_Left == 0) {
            void *block = IR_Pool_Block_Alloc(MEM_CHUNK_SIZE);
            if (!block) VX_FATAL_ERROR("Out of space in gen_insch");
            pu_mark(block, Reset_INSCH_Pool);
            Cell_Cursor = static_cast<INSCH *>(block);
            Cells_Left = int32_t(MEM_CHUNK_SIZE / sizeof(INSCH));
        }
        c = Cell_Cursor++;
        Cells_Left--;
        INS_Stats.cells_made++;
    }
    c->INSCH_next = c->INSCH_prev = nullptr;
    c->INSCH_ins = ins;
    c->INSCH_line = line;
    c->INSCH_zone = zone;
    return c;
}

// Reuses INSCH_next as the free-list link, so a loop over a chain must read the next cell before
// freeing this one. The cell must be unlinked already; freeing it twice in a row would link it to
// itself.
void Free_INSCH(INSCH *cell) {
    cell->INSCH_ins = nullptr;
    cell->INSCH_prev = nullptr;
    cell->INSCH_next = Free_Cells;
    Free_Cells = cell;
}

// A null where means the chain's first or last cell, depending on before; otherwise where must lie
// in bb, whose end pointers are repaired. Current_INSCH does not move: with the point at the last
// cell X, inserting N after it and then appending A gives X, A, N.
INSCH *Insert_INS(BB *bb, INS *ins, INSCH *where, int32_t before) {
    INSCH *c = gen_insch(ins, 0, 1);
    if (!bb->BB_firstINSCH) {
        link_only_cell(bb, c);
        return c;
    }
    if (!where) where = before ? bb->BB_firstINSCH : bb->BB_lastINSCH;
    if (before) {
        c->INSCH_next = where;
        c->INSCH_prev = where->INSCH_prev;
        if (where->INSCH_prev) where->INSCH_prev->INSCH_next = c;
        else bb->BB_firstINSCH = c;
        where->INSCH_prev = c;
    } else {
        c->INSCH_prev = where;
        c->INSCH_next = where->INSCH_next;
        if (where->INSCH_next) where->INSCH_next->INSCH_prev = c;
        else bb->BB_lastINSCH = c;
        where->INSCH_next = c;
    }
    return c;
}

INSCH *Insert_INS_In_BB(BB *bb, INS *ins, int32_t at_start) { return Insert_INS(bb, ins, nullptr, at_start); }

void Delete_INSCH(BB *bb, INSCH *cell) {
    if (cell->INSCH_prev) cell->INSCH_prev->INSCH_next = cell->INSCH_next;
    else bb->BB_firstINSCH = cell->INSCH_next;
    if (cell->INSCH_next) cell->INSCH_next->INSCH_prev = cell->INSCH_prev;
    else bb->BB_lastINSCH = cell->INSCH_prev;
    Free_INSCH(cell);
}

// The cell must be in Current_BB. The insertion point steps back before the cell is freed, or the
// next append would link to a cell on the free list. Deleting the first cell leaves the point
// null, so the next append goes first.
void Delete_Current_INSCH(INSCH *cell) {
    if (cell == Current_INSCH) Current_INSCH = cell->INSCH_prev;
    Delete_INSCH(Current_BB, cell);
}

INSCH *Append_INS(INS *ins, int32_t line) {
    trace_ins(ins);
    BB *bb = Current_BB;
    INSCH *c = gen_insch(ins, line, Current_Zone);
    INSCH *after = Current_INSCH;
    if (!after) {
        // No insertion point: the cell goes first.
        c->INSCH_next = bb->BB_firstINSCH;
        if (bb->BB_firstINSCH) bb->BB_firstINSCH->INSCH_prev = c;
        else bb->BB_lastINSCH = c;
        bb->BB_firstINSCH = c;
    } else {
        c->INSCH_prev = after;
        c->INSCH_next = after->INSCH_next;
        if (after->INSCH_next) after->INSCH_next->INSCH_prev = c;
        else bb->BB_lastINSCH = c;
        after->INSCH_next = c;
    }
    // Moving the point keeps successive appends in order: in A, B with the point at A, appending X
    // and then Y gives A, X, Y, B.
    Current_INSCH = c;
    // A result TN already marked live is noted as overwritten; Insert_INS makes no such mark.
    if (ins->INS_TN && (ins->INS_TN->TN_flags & TN_LIVE)) ins->INS_TN->TN_flags |= TN_DESTROYED;
    return c;
}

// Building resumes after the last cell, or with a null point when the block is empty. The block
// must not be null.
void Set_Current_BB(BB *bb) {
    Current_BB = bb;
    Current_INSCH = bb->BB_lastINSCH;
}

void Set_Current_BB_If(BB *bb) {
    if (bb) Set_Current_BB(bb);
}

// Makes bb current but neither numbers it nor links it into the unit's chain. The caller gets the
// previous block back to restore it later; the insertion point is lost unless saved beforehand.
BB *Init_BB(BB *bb) {
    BB *prev = Current_BB;
    bb->BB_label = nullptr;
    bb->BB_firstINSCH = bb->BB_lastINSCH = nullptr;
    bb->BB_firstCG = bb->BB_lastCG = nullptr;
    bb->BB_grb = nullptr;
    Current_BB = bb;
    Current_INSCH = nullptr;
    return prev;
}

BB *Alloc_BB() { return static_cast<BB *>(pu_alloc(sizeof(BB))); }

// Links the block right after the current one, not at the chain's end: with A, C and A current,
// starting B gives A, B, C. Without a current block it is linked only as First_BB, if there is
// none yet.
void Start_New_BB(BB *bb) {
    // Checked before the increment, so that the counter never wraps.
    if (BB_Count == INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of basic block numbers");
    bb->BB_id = bb->BB_num = BB_Count;
    BB_Count++;
    INS_Stats.blocks_started++;
    if (Trace_On(6, 0x400)) fprintf(Trace_File, " BB%1d\n", int(bb->BB_id));
    if (Current_BB) {
        bb->BB_next = Current_BB->BB_next;
        Current_BB->BB_next = bb;
    } else if (!First_BB) {
        First_BB = bb;
    }
    Current_BB = bb;
    Current_INSCH = nullptr;
    if (Irb_Guarded_Region) bb->BB_moreflag |= 1u << 9;
    if (Irb_Block_Flag5) bb->BB_moreflag |= 1u << 5;
    if (Irb_Block_Flag7) bb->BB_moreflag |= 1u << 7;
    bb->BB_tb = Irb_Try_Block;
}

BB *New_BB() {
    BB *bb = Alloc_BB();
    Start_New_BB(bb);
    return bb;
}

// Only records the ending; the block stays current until another is set or started. Numbers begin
// at 1, so 0 in the trace means no target.
void End_BB_With_GOTO(BB *target) {
    BB *bb = Current_BB;
    bb->BB_ending_type = BB_GOTO;
    BB_goto(bb) = target;
    if (Trace_On(6, 0x400)) fprintf(Trace_File, " BB%1d --> BB%1d\n", int(bb->BB_id), target ? int(target->BB_id) : 0);
}

void Fall_Into_New_BB() {
    BB *from = Current_BB;
    BB *bb = Alloc_BB();
    from->BB_ending_type = BB_GOTO;
    BB_goto(from) = bb;
    // The new block gets its number only in Start_New_BB, so the trace shows the counter value it
    // is about to receive.
    if (Trace_On(6, 0x400)) fprintf(Trace_File, " BB%1d --> BB%1d\n", int(from->BB_id), int(BB_Count));
    Start_New_BB(bb);
}

void End_BB_With_LOGIF_TNs(TN *left, int32_t condition, TN *right, BB *true_bb, BB *false_bb) {
    BB *bb = Current_BB;
    if (Trace_On(6, 0x400)) {
        fprintf(Trace_File, " BB%1d --> (", int(bb->BB_id));
        fPrint_TN(Trace_File, left);
        fprintf(Trace_File, " %s ", Branch_Cond_Name(condition));
        fPrint_TN(Trace_File, right);
        fprintf(Trace_File, ") ? BB%1d : BB%1d\n", true_bb ? int(true_bb->BB_id) : 0,
                false_bb ? int(false_bb->BB_id) : 0);
    }
    bb->BB_ending_type = BB_LOGIF;
    BB_condition(bb) = condition;
    BB_condval1(bb) = left;
    BB_condval2(bb) = right;
    BB_branch(bb, 0) = true_bb;
    BB_branch(bb, 1) = false_bb;
}

void Begin_Prefix_Code() {
    // Saved before Init_BB, which clears the insertion point.
    Prefix_Saved_Point = Current_INSCH;
    Prefix_Saved = Init_BB(&Prefix_BB);
}

void End_Prefix_Code(BB *bb) {
    // Read before the loop relinks the cells; null when no prefix code was built.
    INSCH *last_moved = Prefix_BB.BB_lastINSCH;
    Current_BB = Prefix_Saved;
    Current_INSCH = Prefix_Saved_Point;
    // Building that had no insertion point in this block goes on after the prefix code.
    if (!Current_INSCH && Current_BB == bb) Current_INSCH = last_moved;
    Prefix_Saved = nullptr;
    Prefix_Saved_Point = nullptr;
    // Goes backwards and pushes each cell to the front, which keeps the order: P1, P2 before A
    // becomes P2, A and then P1, P2, A. The previous cell is read first because the push
    // overwrites that link.
    for (INSCH *c = Prefix_BB.BB_lastINSCH, *prev; c; c = prev) {
        prev = c->INSCH_prev;
        c->INSCH_prev = nullptr;
        c->INSCH_next = bb->BB_firstINSCH;
        if (bb->BB_firstINSCH) bb->BB_firstINSCH->INSCH_prev = c;
        else bb->BB_lastINSCH = c;
        bb->BB_firstINSCH = c;
    }
    // The cells belong to bb now, so the scratch block must not keep pointing at them.
    Prefix_BB.BB_firstINSCH = Prefix_BB.BB_lastINSCH = nullptr;
}

// Scope and line-number cells do not count as content, so a block holding nothing else is empty,
// as is one without cells.
int32_t BB_Is_Empty(BB *bb) {
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        int32_t op = c->INSCH_ins ? c->INSCH_ins->INS_opcode : 0;
        if (op != OP_SCOPE && op != OP_LINENO) return 0;
    }
    return 1;
}

// Drops the pointers only; blocks and chunks are not released here.
void BB_Reset() {
    Current_BB = nullptr;
    Current_INSCH = nullptr;
    Current_Zone = 0;
    BB_Count = 1;
    First_BB = nullptr;
    Prefix_BB = BB{};
    Prefix_Saved = nullptr;
    Prefix_Saved_Point = nullptr;
    Reset_INSCH_Pool(nullptr);
}
