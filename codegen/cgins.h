// Machine instructions of code generation (CGINS) and the dependence cells (DEPLST) that join
// them into a block's dependence graph. Both come from pools of blocks registered on the
// per-unit arena; records are never freed one by one, a removed instruction or dropped edge is
// only unlinked. Each dependence cell sits on the target's predecessor list and the source's
// successor list at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/unit/ins.h"

struct BB;
struct TN;
struct ND;
struct DEPLST;

// CGINS_flags bits.
enum : uint32_t {
    CGF_CALL = 1u << 5,          // stands for a call
    CGF_COPY = 1u << 6,          // register copy of the copy builder
    CGF_BOUNDARY = 1u << 7,      // OP_NOOP_START / OP_NOOP_STOP of a block
    CGF_PAIR_FIRST = 1u << 12,
    CGF_PAIR_SECOND = 1u << 13,
    CGF_ARG_STORE = 1u << 14,    // stores an outgoing call argument
    CGF_CALL_SEQ = 1u << 15,     // opens a call sequence (the initcall's no-op)
    CGF_HIGH_SHIFT = 16,         // bits 16-19: operand k is a high half; bit 20 the result
    CGF_RES_HIGH = 1u << 20,
    CGF_LOW_SHIFT = 21,          // bits 21-24: operand k is a low half; bit 25 the result
    CGF_RES_LOW = 1u << 25,
    CGF_COND_HOLDER = 1u << 26,  // sets the condition register or carry for a later reader
    CGF_SPILL = 1u << 28,        // spill code of register allocation
};
inline uint32_t CGF_High(int32_t k) { return 1u << (CGF_HIGH_SHIFT + k); }
inline uint32_t CGF_Low(int32_t k) { return 1u << (CGF_LOW_SHIFT + k); }

// The fields before CGINS_preds are what a record keeps once its block is generated (the
// unit's copies of a block's records take those bytes only). The ones after them live while
// code generation works on the record's block: the dependence lists, cleared when the block is
// done, the scheduler's counts, which it sets for every record of the block before it reads
// them, and its live-range words, dead outside a scheduling pass, which clears them before it
// uses them.
struct CGINS {
    CGINS *CGINS_next;
    CGINS *CGINS_prev;
    INS *CGINS_ins;             // owned copy
    TN *CGINS_mem_tn;           // memory TN in place of the result, or null
    INSCH *CGINS_insch;         // chain cell expanded from
    uint32_t CGINS_num;         // number within the block
    uint32_t CGINS_flags;
    uint32_t CGINS_seq;         // position after scheduling
    int16_t CGINS_opnd_reg[4];  // CRDT row bound to operand 0..3, 0 none
    int16_t CGINS_res_reg;
    int16_t CGINS_nres;         // results defined
    DEPLST *CGINS_preds;        // dependences that end here
    DEPLST *CGINS_succs;        // dependences that start here
    int32_t CGINS_lstart;       // latest start cycle
    int32_t CGINS_npreds;
    void *CGINS_lr;             // scheduler's live range of the result
    void *CGINS_opnd_lr[1];     // one word per operand, at least one
};

inline size_t CGINS_Bytes(int32_t nopnds) {
    return offsetof(CGINS, CGINS_opnd_lr) + sizeof(void *) * size_t(nopnds > 1 ? nopnds : 1);
}
// The bytes of a record of a generated block: no dependence lists, no live-range words.
constexpr size_t CGINS_Kept_Bytes = offsetof(CGINS, CGINS_preds);

// Dependence kinds.
enum : uint8_t {
    DEP_UNKNOWN = 0, DEP_REG_IN = 1, DEP_REG_OUT = 2, DEP_REG_ANT = 3, DEP_MEM_IN = 4, DEP_MEM_OUT = 5,
    DEP_MEM_ANT = 6, DEP_PR_CALL = 7, DEP_PO_CALL = 8, DEP_RETURN = 9, DEP_BRANCH = 10, DEP_PR_TRAP = 11,
    DEP_PO_TRAP = 12, DEP_MISC = 13, DEP_LOCK1 = 14, DEP_LOCK2 = 15, DEP_PRT_WRD = 16,
};
constexpr int32_t DEP_KIND_COUNT = 17;
extern const char *const Dep_Kind_Names[DEP_KIND_COUNT];
// The trace name of a kind; "kind%d" (one static buffer) for any other value.
const char *Dep_Kind_Name(int32_t kind);

struct DEPLST {
    uint8_t DEPLST_kind;
    uint8_t DEPLST_mark;
    int32_t DEPLST_delay;
    CGINS *DEPLST_from;
    DEPLST *DEPLST_next_pred;  // next cell of the target's predecessor list
    CGINS *DEPLST_to;
    DEPLST *DEPLST_next_succ;  // next cell of the source's successor list
};

// Blocks of both pools come from here; tests replace it to see a refused block.
extern void *(*CG_Pool_Block_Alloc)(size_t size);
// The edge-request trace of Add_DEPLST (dependence-graph trace bit 8), read by the graph
// builder's set-up.
extern int32_t Dep_Add_Trace;

CGINS *CGINS_Alloc(int32_t nopnds);
// Gives back a record, made with room for its instruction's operands, and that instruction,
// when nothing refers to either any more; later records and instructions of the same operand
// count reuse their room.
void Recycle_CGINS(CGINS *cg);
// n is 0..4; any other n gives null.
CGINS *Gen_CGINS(int32_t opcode, ND *tree, TN *result, int32_t size, int32_t dummy, int32_t n, ...);
CGINS *Gen_CGINS_Copy(const INS *ins);
CGINS *Gen_CGINS_From_Insch(INSCH *cell);
CGINS *Gen_CGINS_Replacing(INSCH *cell, TN *old_tn, TN *new_tn);
CGINS *Gen_CGINS_Replacing(CGINS *cg, TN *old_tn, TN *new_tn);
CGINS *Dup_CGINS(const CGINS *cg);
void Replace_Opnd_TN(CGINS *cg, TN *old_tn, TN *new_tn);
TN *Dup_TN_For_Rename(TN *tn);

void Insert_CGINS(BB *bb, CGINS *cg, CGINS *anchor, int32_t before);
void Remove_CGINS(BB *bb, CGINS *cg, int32_t bridge);
// Bridging a removed instruction's edges costs the product of its predecessor and successor
// counts, and the edges it makes raise the counts of the next ones: in a long block where the
// local allocator moves many instructions, far more than the rest of its work. Most of those
// edges are never read before the graph is dropped. Once Defer_Edge_Bridges is called, removals
// with bridging only queue their instruction; Settle_Edge_Bridges makes the queued bridges, in
// order, so a reader of edges must call it first and sees the graph the removals would have
// left. Drop_Dep_Graph forgets the queue and ends the deferral.
void Defer_Edge_Bridges();
void Settle_Edge_Bridges();
// Counts the changes to instruction lists made by the two above (and by the copy insertion of
// the allocators, which links its records itself): a pass that numbered a block can tell that
// nothing went in or out since.
extern uint64_t CGINS_List_Changes;

DEPLST *Add_DEPLST(int32_t kind, int32_t delay, CGINS *from, CGINS *to);
// Adds a new edge without looking for an equal one, for a caller that knows there is none (the
// graph builder keeps an index of the edges it made, so that long blocks do not pay a walk of a
// growing list for every edge).
DEPLST *Push_DEPLST(int32_t kind, int32_t delay, CGINS *from, CGINS *to);
void Copy_Preds_To(CGINS *a, CGINS *b);
void Copy_Succs_To(CGINS *a, CGINS *b);
int32_t Has_Preds(const CGINS *cg);
int32_t Has_Succs(const CGINS *cg);
int32_t Has_Other_Succ(const CGINS *cg, const CGINS *other);

// Dumps to the trace stream (cgins_dump.cpp).
void Print_DEPLST(const DEPLST *cell, int32_t from_side);
void Print_CGINS_Deps(CGINS *cg);
void Print_Dep_Graph(BB *bb);
void Print_Dep_Graph_Lstart(BB *bb);
void Print_CGINS_With_Regs(CGINS *cg, int32_t with_tree);

// Ends the life of every dependence cell: the instructions of bb forget their edges and the
// cell pool cuts new cells from its first block again. Code generation calls it when it is done
// with a block, whose graph is the only one that exists then.
void Drop_Dep_Graph(BB *bb);

// The records of one block's generation: from Begin_Block_Records on, new records come from a
// scratch pool; Keep_Block_Records moves the records listed in bb from it to the unit's pool
// (same order, same fields, CGINS_Kept_Bytes each: without the dependence lists, empty then, and
// the scheduler's live-range words) and rewinds it, so that the records the block's steps made and dropped take no room beyond the
// block. Nothing but the block's list may refer to a scratch record when the block is kept.
void Begin_Block_Records();
void Keep_Block_Records(BB *bb);
// A record that leaves the block being generated for another block's list, unlinked: its copy in
// the unit's pool when it is a scratch record, else itself.
CGINS *Keep_Record(CGINS *cg);
// While one lives, new records come from the unit's pool even inside a block's generation: for
// records that the unit keeps beyond the block (templates made on first use).
struct Unit_Records_Scope {
    bool saved;
    Unit_Records_Scope();
    ~Unit_Records_Scope();
};

// The pools' reset routine (the per-unit arena calls it) and everything back to the start
// of a run (tests).
void Reset_CGINS_Pools(void *block);
void CGINS_Reset();
