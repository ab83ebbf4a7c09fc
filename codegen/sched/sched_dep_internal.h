// What the files of the dependence-graph builder share while one block's graph is made: the
// block and its markers, the walk's running state (first branch, last call, current condition
// and carry setters), the trace switches, the definer map by TN number, and the small row and
// register queries that every file asks. Pass 1 fills it in CG_Prep_BB, pass 2 in
// Build_Bound_Reg_Deps; the lock redo of pass 2 walks the same block again.
#pragma once
#include <cstdint>

#include "core/support/sparse_array.h"

struct BB;
struct CGINS;
struct OPDT;
struct TN;

struct DEP_BUILD {
    BB *bb;
    int32_t pass;           // 1: by TN before binding, 2: by hardware register after it
    CGINS *first;           // the block's first CGINS (the start marker)
    CGINS *last;            // its last CGINS (the stop marker)
    CGINS *branch;          // the first branch found; the last CGINS while there is none
    CGINS *last_call;
    CGINS *last_initcall;   // the marker that opened the last call's argument set-up
    CGINS *cr_setter;       // current condition-register setter (a LOCK1 holder to be)
    CGINS *carry_setter;    // current carry setter (a LOCK2 holder to be)
    int32_t lock_added;     // a LOCK1 or LOCK2 edge was made
    int32_t trace_ins;      // kind 18 bit 2: per-instruction and memory-edge traces
    int32_t trace_removal;  // kind 18 bit 0x20: removed memory edges
};
extern DEP_BUILD Dep_Build;

// TN number to the CGINS that last defined it in the block so far (the first CGINS standing
// for a definition before the block). Its capacity persists across blocks.
extern SA Prep_Map;
void Prep_Map_Setup();
CGINS *Prep_Map_Get(int32_t n);
void Prep_Map_Set(int32_t n, CGINS *c);
// Makes room for TN number n, or stops with "Program too big: ran out of temporary names".
void Prep_Map_Grow_For(int32_t n);

// Numbers the block's CGINS 0, 1, .. and empties their dependence lists.
void Dep_Number_Block(BB *bb);

// The opcode row of c, or null.
const OPDT *Dep_Row(const CGINS *c);
// The low six flag bits of c's row: sets, reads and ends the condition register and the carry.
uint32_t Dep_Lock_Bits(const CGINS *c);
bool Dep_Is_Load_Store(const CGINS *c);
bool Dep_Is_Call(const CGINS *c);
// A branch, or an instruction that ends straight-line code as a branch does: a check's trap
// label and the guarded divide's trap call carry no branch property, yet code after them must
// not rise above them.
bool Dep_Is_Branch(const CGINS *c);
// The pair mate of a first (the CGINS after it) or of a second (the one before it), or null.
CGINS *Dep_Mate(const CGINS *c);
bool Dep_Pair_First(const CGINS *c);
bool Dep_Pair_Second(const CGINS *c);
bool Dep_Before(const CGINS *a, const CGINS *b);  // by CGINS_num
bool Dep_Reads_TN(const CGINS *c, const TN *tn);
TN *Dep_Result(const CGINS *c);  // the result TN unless missing or a literal

// One edge with delay 0; an edge from an instruction to itself is never made. While a whole
// graph is built, an index of the edges made so far stands in for the walk of the source's list
// that Add_DEPLST would make to find an equal edge.
void Dep_Edge(int32_t kind, CGINS *from, CGINS *to);
// A memory edge of the walk back from an access (load then store, store then load or store):
// no other step makes an edge of these kinds, and the walk meets each earlier access once, so
// the edge is new and goes in without the index. Most edges of a long block are these.
void Dep_Mem_Edge(int32_t kind, CGINS *from, CGINS *to);
// The index's life: from the numbering of a block to the end of its graph.
void Dep_Index_Begin(BB *bb);
void Dep_Index_End();
// Enters c's predecessor edges, made by Copy_Preds_To outside Dep_Edge.
void Dep_Index_Note_Preds(CGINS *c);

// Register rows and binding. The register of operand k (or of the result, k = -1): in pass 2
// the bound register of the CGINS, else (and in pass 1) the TN's own register when it is bound.
int32_t Dep_Opnd_Reg(const CGINS *c, int32_t k);
// The field a condition setter writes: a compare's bound result when that is a condition field,
// any other setter field 0.
int32_t Dep_Setter_Field(const CGINS *c);
// The field a condition reader reads: its operand 0 when bound to a condition field, else 0.
int32_t Dep_Reader_Field(const CGINS *c);
// Hardware register indexes of a row (the hardware number, plus 32 for a floating register; a
// pair also occupies the next index). The whole condition register stands for the eight
// condition-field indexes. Returns the count written to out (at most 8).
int32_t Dep_Reg_Indexes(int32_t row, int32_t out[8]);
constexpr int32_t DEP_HW_INDEXES = 64;

// The loads, stores and calls that the memory edges of later accesses look back at: emptied
// at the start of a block's walk, and told of each instruction once the walk has passed it.
void Mem_History_Begin();
void Mem_History_Note(CGINS *c);

// Step 1 of the graph walk for one CGINS: LOCK1 and LOCK2 edges with the holder marks, and the
// condition-register and carry regions.
void Dep_Lock_Step(CGINS *c);
// The lock walk from one predecessor of a LOCK1 or LOCK2 reader back to the holder.
void Add_Lock_Deps_Rec(CGINS *from, CGINS *holder, int32_t kind);

// The capacity of the first-pass TN maps of the PowerPC hooks, and their reset (tests).
extern uint32_t Reg_Map_Capacity;
void Sched_Dep_Regs_Reset();
