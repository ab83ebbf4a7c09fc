// The local allocator's shared state and the functions its files share: the local live range
// (one TN from its definition to its last use in one scheduled block), the pool it comes from,
// the per-unit TN tables, the per-block state of one binding walk, the register sets of
// register selection, local spilling, instruction motion and the branch clean-up.
//
// Cycles are the instructions' CGINS_seq words. A range holds references to them, not copies, so
// renumbering a block moves every range with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "codegen/cgins.h"
#include "core/support/bitvec.h"
#include "regalloc/shared/regset.h"

struct BB;
struct ND;
struct TN;

// ---------------------------------------------------------------------------------------------
// The live range.

// LRA_LR flags.
enum : uint16_t {
    LLR_OPEN = 0x1,          // still being built
    LLR_COMPLETE = 0x2,      // every part of the value is defined
    LLR_PART_BOUND = 0x4,    // register reserved while the pair's second instruction is to come
    LLR_LIVE_IN = 0x8,
    LLR_LIVE_OUT = 0x10,
    LLR_THRU_CALL = 0x20,    // a call cycle lies strictly inside the range
    LLR_HAS_REG = 0x40,
    LLR_MOMENTARY = 0x80,    // no use and not live out
    LLR_FORCED = 0x100,      // register fixed by a binding or a calling convention
    LLR_PARM_DEF = 0x200,    // defines a parameter-register (dedicated) TN
    LLR_MEM_IMAGE = 0x400,   // the value has a valid image in memory
    LLR_RECOMPUTE = 0x800,   // easy to recompute
    LLR_CLASS_VALID = 0x1000,
    LLR_REG_FIXED = 0x2000,  // keeps its register when moved
    LLR_REG_FREED = 0x4000,  // its register was freed where it ends (reserving clears it)
    LLR_ADDR_UPDATE = 0x8000,  // base of an update-form access
};
constexpr int16_t LLR_NO_SPILL = 0x7fff;  // spill class of a range that must not be spilled

struct LRA_LR {
    LRA_LR *next;      // block list, newest first
    LRA_LR *prev;
    LRA_LR *tn_next;   // next range of the same TN (chain head in the TN table)
    CGINS *def;        // null: live on entry
    CGINS *last_use;   // null: no use
    TN *tn;
    int16_t reg;       // register-table row, -1 none
    uint16_t uses;     // operand occurrences in the range
    const uint32_t *start;  // the definition's cycle word, or LRA_Live_In_Word
    const uint32_t *end;    // the last use's cycle word, LRA_Block.exit_cycle, or start
    uint16_t flags;
    int16_t spill_class;
    uint32_t serial;   // creation order (the block list runs from the highest down); LLR_HELD bit
};
// LRA_LR serial bit: the range is in LRA_Block.held.
constexpr uint32_t LLR_HELD = 0x80000000u;

// The cycle word of every live-in range's start (0).
extern const uint32_t LRA_Live_In_Word;
inline int32_t LR_Start(const LRA_LR *lr) { return int32_t(*lr->start); }
inline int32_t LR_End(const LRA_LR *lr) { return int32_t(*lr->end); }

// CGINS_flags marks the local allocator keeps on the block's instructions. The first three are
// the ones the peephole pass clears after binding.
enum : uint32_t {
    LRA_CG_PROCESSED = 1u << 8,
    LRA_CG_INSERTED = 1u << 9,
    LRA_CG_MOVED = 1u << 10,
    LRA_CG_FIRST_OF_PAIR = 1u << 27,  // its pair mate follows
    LRA_CG_VISITED = 1u << 29,        // call predecessor already visited
    LRA_CG_COLLAPSED = 1u << 30,      // moved next to a partial use; its own step does not collapse
    LRA_CG_MARKS = LRA_CG_PROCESSED | LRA_CG_INSERTED | LRA_CG_MOVED | LRA_CG_FIRST_OF_PAIR |
                   LRA_CG_VISITED | LRA_CG_COLLAPSED,
    CGF_UNALIGNED = 1u << 2,          // unaligned access mark of expansion
};

// ---------------------------------------------------------------------------------------------
// Per-unit state (LRA_Init_PU .. LRA_Summary).

// A free spill temporary and the instruction of its last use in the block that released it
// (null: released in an earlier block), and that block: a last use recorded in another block
// says nothing about this one's cycles.
struct LRA_SPILL_TEMP {
    ND *home;
    const CGINS *last_use;
    const BB *block;
};

struct LRA_UNIT {
    // The three TN tables, all tn_len long: each TN's chain of ranges, the range holding its
    // register now, its spill home in the current block.
    LRA_LR **tn_chain;
    LRA_LR **tn_bound;
    ND **tn_home;
    int32_t tn_len;
    int32_t tn_count;               // Current_TN when the unit started
    std::vector<void *> pool_blocks;
    LRA_LR *free_list;
    int64_t records;                // records ever allocated this unit
    std::vector<LRA_SPILL_TEMP> spill_temps[12];  // free spill temporaries by type code
    int32_t spilled;                // spill code made in this unit
    BV home_written;                // TNs whose home was written in the current block
    BV match_written;               // the same for match TNs
    int32_t stats;                  // statistics counted (set per block by lra_init_bb)
    int32_t scheduled_blocks;
    int32_t entry_blocks;
    int32_t report_pending;         // first resource report of the unit still to come
    int32_t sets_made;              // the register sets exist (first unit)
};
extern LRA_UNIT LRA_Unit;

// The TN tables by TN; each grows the tables first when the TN is beyond them, so TNs made
// during the block (renaming, spill copies) are always in range.
LRA_LR *&LRA_TN_Chain(const TN *tn);
LRA_LR *&LRA_TN_Bound(const TN *tn);
ND *&LRA_TN_Home(const TN *tn);
// Grows the three tables to Current_TN * 6 / 5 when Current_TN has passed their length (trace
// "GROWING LRA TN tables" under 20/1); fatal when the new length overflows.
void lra_grow_tn_tables();
// TN-indexed bit vectors of the unit and the block, grown before any access.
int32_t LRA_TN_Bit(BV *set, const TN *tn);
void LRA_Set_TN_Bit(BV *set, const TN *tn);

// Allocation that stops with "LRA_Malloc: out of memory"; the zero-filled one used for the TN
// tables stops with "Clear_Growable_Malloc <lra>: out of memory". Both take their memory from
// LRA_Block_Alloc (malloc), which tests replace to see a refused block.
void *LRA_Malloc(size_t size);
void *Clear_Growable_Malloc(size_t size);
extern void *(*LRA_Block_Alloc)(size_t size);

// Everything of the local allocator back to the start of a run (tests).
void LRA_Reset();

// ---------------------------------------------------------------------------------------------
// Per-block state (lra_prepare_bb .. lra_finish_bb).

constexpr int32_t LRA_LOCK_SLOTS = 50;

struct LRA_BLOCK {
    BB *bb;
    uint32_t trace;            // trace kind 20 word, read once per block
    CGINS *next_to_bind;       // Next_Cgins_To_Bind
    LRA_LR *lrs;               // every range of the block, newest first
    LRA_LR *oldest;
    std::vector<LRA_LR *> forced;   // ranges with a forced register
    std::vector<TN *> home_tns;     // TNs that got a spill home in this block
    uint32_t last_cycle;
    uint32_t exit_cycle;       // last cycle + 1: the end word of live-out ranges
    BV call_cycles;            // one bit per cycle, set for every clobbering call
    CGINS *locks[LRA_LOCK_SLOTS];
    CGINS *lock_ends[LRA_LOCK_SLOTS];
    int32_t lock_count;        // goes on counting past the slots
    int32_t lock_ends_known;
    CGINS *liveout_restore;        // the live-out restore point
    CGINS *liveout_restore_lock;   // the lock-aware one
    int32_t forced_override;   // register spilling fixed for the next choice, -1 none
    int32_t loads, stores, deleted;
    int32_t has_call;          // block flag bit 5
    int32_t sched_on;          // control sched nonzero
    int32_t first_call;        // no call processed yet in this block
    int32_t inserted;          // instructions inserted while building
    BV tns;                    // per-block TN bit vector
    // Spilling and motion.
    int32_t lock_search;       // the lock-aware restore point search is still on
    int32_t since_motion;      // instructions processed since the last motion
    int32_t motion_failed;     // the last attempt to delay a definition was refused
    std::vector<LRA_LR *> opnd_lrs;  // operand ranges of the instruction being moved
    CGINS *last_store;         // the STORE spilling inserted last
    int32_t split_removed;     // the last split found its second half needless
    // Spills left to the block. Each instruction needs at most a few; a block that uses them
    // all goes round in circles (two values that both must end in one fixed register, which
    // no front end writes but a damaged file can), and stops rather than grow forever.
    int32_t spill_budget;
    uint32_t serials;          // ranges made in the block
    // Every range that may hold a register (LLR_HAS_REG without LLR_REG_FREED), in no order: the
    // ranges a victim scan looks at besides those of the TNs its first use reads. LRA_Note_Held
    // adds one where LLR_HAS_REG goes on; the scans drop those that gave their register up.
    std::vector<LRA_LR *> held;
    // CGINS_List_Changes when LRA_Renumber_Cycles last numbered the block, with no call in it;
    // LRA_NOT_NUMBERED when the numbers may be stale.
    uint64_t numbered_at;
    // The stretch the last move (LRA_Move_CGINS) changed, when the numbering was current before
    // it: the instruction before the stretch (null: the block's start) and the one after it
    // (null: the block's end), which both kept their numbers, and CGINS_List_Changes after the
    // move; LRA_NOT_NUMBERED when none is known.
    CGINS *moved_from;
    const CGINS *moved_to;
    uint64_t moved_at;
};
constexpr uint64_t LRA_NOT_NUMBERED = ~uint64_t(0);
extern LRA_BLOCK LRA_Block;
inline bool LRA_Trace(uint32_t bits) { return (LRA_Block.trace & bits) != 0; }

// ---------------------------------------------------------------------------------------------
// Register selection state.

struct LRA_SETS {
    REGSET busy;
    REGSET temp_reserved;
    REGSET candidates;
    REGSET saved_candidates;
    REGSET parm_excl;          // parameter-register exclusion
    REGSET liveout_excl;       // live-out exclusion
    REGSET call_split_work;
    REGSET ira_work1, ira_work2;
    int32_t parm_excl_on, liveout_excl_on;  // the set excludes something
    int32_t freed[4];          // register freed for operand 0..3 of the current instruction
    int32_t temp_slots[3];     // temporary reservations of the current instruction, -1 none
    int32_t pair_reuse;        // -1 none
    int32_t instr_deleted;
    int32_t special_reg;       // the specially picked register of spilling, -1 none
    CGINS *current;            // the instruction lra_bind_processing is working on
};
extern LRA_SETS LRA_Sets;

// ---------------------------------------------------------------------------------------------
// Records, pool and lookups (lra_lr.cpp).

// A new range of the TN at the head of the block list and the TN's chain.
LRA_LR *New_LRA_LR(TN *tn);
void Free_LRA_LR(LRA_LR *lr);
// The range goes into LRA_Block.held when it may hold a register.
void LRA_Note_Held(LRA_LR *lr);
// Whether LRA_Block.held must keep the range.
inline bool LRA_Held(const LRA_LR *lr) { return (lr->flags & LLR_HAS_REG) && !(lr->flags & LLR_REG_FREED); }
// Unit end: every pool block released.
void LRA_Pool_Release();

// The result TN of the instruction's INS (null when none); a real result is one without TN flag
// 0x4 (TN_DUMMY).
TN *LRA_Result_TN(const CGINS *cg);
int32_t LRA_Real_Result(const TN *tn);
int32_t LRA_Is_Pair(const CGINS *cg);
inline int32_t LRA_Cycle(const CGINS *cg) { return int32_t(cg->CGINS_seq); }
int32_t Is_Clobbering_Call(const CGINS *cg);
// The opcode is not plain: a call, branch, trap, store, update form, barrier, or more than one
// result (what may not be reordered or recomputed freely).
int32_t LRA_Opcode_Not_Plain(const CGINS *cg);
// The condition-register and carry bits of the opcode's row (0: no lock flags).
uint32_t LRA_Lock_Flags(const CGINS *cg);

LRA_LR *Find_Open_LRA_LR(const TN *tn);
LRA_LR *Find_LRA_LR_At(const CGINS *cg, const TN *tn);
LRA_LR *Find_LRA_LR_Of_Def(const CGINS *cg, const TN *tn);
LRA_LR *LRA_LR_Of_TN_At(const CGINS *cg, const TN *tn);
// Ranges whose last use is cg and that are not live out, after `from` (null: from the start):
// in the block list when tn is null, else in the TN's chain.
LRA_LR *LRA_LR_Ending_At(const CGINS *cg, LRA_LR *from, const TN *tn);
// The first instruction in [from, to] (to null: the block's last; from null: none) naming the
// TN as an operand; with calls_count a clobbering call counts as a use. *count (when given)
// gets the occurrences.
CGINS *Find_Next_TN_Use(const TN *tn, int32_t calls_count, CGINS *from, CGINS *to, int32_t *count);
CGINS *Find_Pair_Mate(CGINS *cg);
CGINS *LRA_LR_Start_Or_Mate(const LRA_LR *lr);
int32_t Count_TN_Operands(const CGINS *cg, const TN *tn);
int32_t TN_Operand_Index(const CGINS *cg, const TN *tn);
int32_t Count_Partial_Operands(const CGINS *cg);
int32_t CGINS_Uses_TN(const TN *tn, const CGINS *cg);
// 1 when cg is a call that reads tn, a parameter register, without naming it as an operand.
int32_t LRA_Implicit_Call_Use(const CGINS *cg, const TN *tn);
int32_t Lives_Through_Call(const LRA_LR *lr);
int32_t In_Locked_Window(int32_t cycle);
// The range's last use becomes `last`; with none, and not live out, the range is momentary.
void LRA_End_Range_At(LRA_LR *lr, CGINS *last);
// The operand ranges of an instruction about to be deleted lose its uses: a range whose last use
// it was ends at the previous use of its TN, one left without uses is momentary. With trace, the
// updates are shown under -tt20,0x80.
void LRA_Drop_Uses(CGINS *x, bool trace);
// Renumbers LRA_Block.bb 0, 1, ... in list order (call-cycle vector and lives-through-call flags
// too when the block has calls); fatal above LRA_Cycle_Limit. Where the numbering is current it
// stays as it is, and after a move of one instruction in a block numbered before it, only the
// stretch between its old and new places is renumbered: nothing else changed its number.
void LRA_Renumber_Cycles();
// Whether the block's numbers are those of its list: nothing went in or out since
// LRA_Renumber_Cycles, and the block has no call.
bool LRA_Numbering_Current();
// After instructions went in only after `anchor` (one that was there when the block was
// numbered, and so keeps its number) into a block whose numbering was current before: the
// same numbers as LRA_Renumber_Cycles, written from the anchor on. A long block renumbered in
// full after every spill costs its whole length each time. `inserted` is one of what went in;
// when the walk does not meet it, or meets a call, the block is renumbered in full.
void LRA_Renumber_Cycles_After(CGINS *anchor, const CGINS *inserted);

// The block's order as an array beside its list (lra_order.cpp): at[i] is the i-th instruction
// where the array is right. Walks check it against the links and mend it as they go.
struct LRA_ORDER {
    const BB *bb;  // the block the array was made for
    std::vector<CGINS *> at;
};
extern LRA_ORDER LRA_Order;
constexpr size_t LRA_ORDER_NONE = ~size_t(0);
void LRA_Order_Reset();
// An empty array for the block, filled by the caller's walk of its list.
void LRA_Order_Start(const BB *bb);
// Where c stands in the array, looked for around its number; LRA_ORDER_NONE when not there.
size_t LRA_Order_Find(const CGINS *c);
// The array after at[*i] disagrees with the links: n (at[*i]'s successor in the list) is put in
// its place, or what stands before it dropped; *i moves to n.
CGINS *LRA_Order_Mend(size_t *i, CGINS *n);
// The successor in the list of at[*i], the instruction a walk stands on; *i moves to it. The
// instructions some way ahead are fetched early, their places known from the array.
constexpr size_t LRA_ORDER_FETCH_AHEAD = 12;
inline CGINS *LRA_Order_Next(size_t *i) {
    const std::vector<CGINS *> &at = LRA_Order.at;
    size_t k = *i;
    if (k + LRA_ORDER_FETCH_AHEAD < at.size()) {
        __builtin_prefetch(at[k + LRA_ORDER_FETCH_AHEAD]);
        // The instruction record of one fetched a while ago (the searches read its operands).
        __builtin_prefetch(at[k + LRA_ORDER_FETCH_AHEAD / 2]->CGINS_ins);
    }
    CGINS *n = at[k]->CGINS_next;
    if (k + 1 < at.size() && at[k + 1] == n) {
        *i = k + 1;
        return at[k + 1];
    }
    return LRA_Order_Mend(i, n);
}
// Walks the list from `from` to its end until f(c) holds: that c, or null. The walk follows the
// array while `from` is found in it, the links otherwise.
template <typename F>
CGINS *LRA_Walk(CGINS *from, F f) {
    size_t i = LRA_Order_Find(from);
    if (i == LRA_ORDER_NONE) {
        for (CGINS *c = from; c; c = c->CGINS_next)
            if (f(c)) return c;
        return nullptr;
    }
    for (CGINS *c = from; c; c = LRA_Order_Next(&i))
        if (f(c)) return c;
    return nullptr;
}
extern int64_t LRA_Cycle_Limit;  // 2147483639; tests lower it
// 1 when the two instructions are independent enough to exchange.
int32_t Ops_Can_Swap(const CGINS *a, const CGINS *b);

// Dumps (lra_lr_dump.cpp).
void print_lr_range(const LRA_LR *lr);
void Print_LRA_LR(const LRA_LR *lr);
void Print_LRA_LRs(BB *bb);

// ---------------------------------------------------------------------------------------------
// Building (lra_build.cpp, lra_call_lrs.cpp, lra_close.cpp).

void lra_build_lrs(BB *bb);
void lra_lrs_at_ins(CGINS *cg);
void lra_call_lrs(CGINS *call);
void Split_Live_In_LR(LRA_LR *lr);
void Close_LRA_LR(LRA_LR *lr);
int32_t Is_Easy_Recompute(const LRA_LR *lr);
int32_t TN_Equals_Home(TN *tn, CGINS *def, LRA_LR *lr);
void collapse_partial_uses(TN *tn, CGINS *cg);
int32_t Can_Swap_Def_With_Next(CGINS *def, LRA_LR *lr, CGINS *next);
// Building step 6: call-crossing definitions moved down past a dedicated-register definition.
void lra_move_call_crossing_defs();
// The dedicated TNs a call writes its value (and second value) into, null when none; answers
// how many were found. Building opens their ranges at the call; selection reserves them there.
int32_t LRA_Call_Result_TNs(const CGINS *call, TN *out[2]);
// 1 when the last Close_LRA_LR deleted a pointless load/store pair and freed its range.
extern int32_t LRA_Close_Deleted;

// ---------------------------------------------------------------------------------------------
// Register sets (lra_regs.cpp).

// The sets made on the first unit.
void LRA_Sets_Init();
// The class set of the range's TN.
const REGSET *LRA_LR_Class_Regs(const LRA_LR *lr);
// The registers kept over the range into *out.
void LRA_Regs_Kept_Over_LR(const LRA_LR *lr, REGSET *out);
void LRA_Reserve_Register(LRA_LR *lr, int32_t reg, CGINS *cg, int32_t tn_num);
void LRA_Free_Register(int32_t reg, int32_t tn_num);
void LRA_Mark_Reg_Free(int32_t reg);
void temp_reserve_register(int32_t reg);
void temp_release_register(int32_t reg);
int32_t Reg_Overlaps_Set(int32_t reg);
// Under IRA: the registers of the other operands' ranges at the TN's uses inside the range
// leave *cands.
void Use_Conflict_Complex_Spill(const LRA_LR *lr, REGSET *cands);

// ---------------------------------------------------------------------------------------------
// Selection (lra_select.cpp) and the allocation step (lra_bind_proc.cpp).

int32_t setup_register_selection(LRA_LR *lr);
void Restrict_Regs_By_Live_LRs(LRA_LR *lr, int32_t mode);
int32_t check_paired_interference(LRA_LR *l, LRA_LR *f);
int32_t get_reg_for_lr(LRA_LR *lr);
void alloc_call_result_reg(TN *tn, CGINS *call);
void lra_bind_processing(CGINS *cg);

// ---------------------------------------------------------------------------------------------
// Binding (lra_bind.cpp).

void lra_bind_lr_reg(LRA_LR *lr);
// The component of a pair register holding the high (or low) word, by the configured
// endianness; reg itself when it is no pair.
int32_t LRA_Pair_Component(int32_t reg, bool high);
void move_2nd_of_pair_backward(CGINS *first, CGINS *second, CGINS *current);
int32_t collapse_paired_instructions(LRA_LR *lr, CGINS *current);

// ---------------------------------------------------------------------------------------------
// The block driver (lra_driver.cpp).

void lra_init_bb(BB *bb);
void lra_prepare_bb(BB *bb);
void lra_live_copies(BB *bb);
void lra_alloc_and_bind(BB *bb);
void lra_finish_bb(BB *bb);

// ---------------------------------------------------------------------------------------------
// Local spilling: choosing a victim (lra_spill_select.cpp).

// The register for the current range cur (defined by cg) when none is free; -1 none.
int32_t get_reg_by_spilling(LRA_LR *cur, CGINS *cg);
// The victim to spill for cur, or null (then LRA_Sets.special_reg may hold the register).
LRA_LR *select_spill_lr(LRA_LR *cur);
// The spill class of p against cur; first is the first instruction after cur's start.
int16_t lr_spill_class(LRA_LR *p, LRA_LR *cur, CGINS *first);
// The register to free for cur among cands when no simple spill gives one.
int32_t choose_reg_for_lr(LRA_LR *cur, REGSET *cands);
// Frees register reg for cur, spilling whatever holds it.
void make_reg_available(LRA_LR *cur, int32_t reg);

// ---------------------------------------------------------------------------------------------
// Local spilling: the driver and restore points (lra_spill_driver.cpp).

// Spills the victim s to make room for cur.
void LRA_spill_driver(LRA_LR *cur, LRA_LR *s);
CGINS *Spill_Point(LRA_LR *s, LRA_LR *cur);
// The restore point of s for cur; null: the block's end.
CGINS *find_liveout_restore_point(LRA_LR *s, LRA_LR *cur);
// Sets LRA_Block.liveout_restore, liveout_restore_lock and lock_search for the block.
void Liveout_Restore_Point();

// ---------------------------------------------------------------------------------------------
// Local spilling: spill code (lra_spill_code.cpp).

// Stores s after the spill point and reloads (or recomputes) it before restore (null: at the
// block's end); splits s.
void spill_lr_to_memory(LRA_LR *s, LRA_LR *cur, CGINS *restore, CGINS *spill_point);
// Keeps s in register reg from the spill point to restore; 1 done, 0 refused.
int32_t spill_lr_to_register(LRA_LR *s, LRA_LR *cur, int32_t reg, CGINS *restore, REGSET *cands);

// ---------------------------------------------------------------------------------------------
// Local spilling: splitting ranges (lra_split.cpp).

// Splits s: the first half ends at end, the second starts at begin. Answers the second half,
// null when it was needless (LRA_Block.split_removed set).
LRA_LR *Split_LRA_LR(LRA_LR *s, LRA_LR *cur, CGINS *end, CGINS *begin);
// 1 when the range was removed as needless (freed).
int32_t Remove_Needless_LR(LRA_LR *lr);
int32_t Is_Reload_Of_Spill(const CGINS *load, const CGINS *store);
void Delete_Def_And_Mate(CGINS *def);
// Splits a call-crossing range without candidates at its calls (class set LRA_Sets.candidates'
// source, work set LRA_Sets.call_split_work); sets LRA_Sets.instr_deleted when its definition
// went.
int32_t split_lr_at_calls(LRA_LR *cur);
void split_lr_at_call(LRA_LR *cur, CGINS *call);

// ---------------------------------------------------------------------------------------------
// Local spilling: spill homes (lra_spill_home.cpp).

ND *Get_Spill_Home(TN *tn, LRA_LR *s, CGINS *restore);
// The TN's own variable home when it may serve as its spill home (recorded as written), else null.
ND *TN_Own_Home(TN *tn);
// The TN's home in this block goes back (a temporary to its list, with its last use).
void Release_Spill_Home(TN *tn, const CGINS *last_use);

// ---------------------------------------------------------------------------------------------
// Instruction motion (lra_motion.cpp).

// Moves (move 1) or duplicates (move 0) lr's definition down to its next use; cur is the
// current range. 1 when done.
int32_t Move_Def_To_Use(LRA_LR *lr, int32_t move, LRA_LR *cur);
int32_t Can_Delay_Def(CGINS *def, CGINS *target);
int32_t Operand_Available_At(TN *opnd, CGINS *def, CGINS *target);
CGINS *Adjust_Move_Target(CGINS *def, CGINS *target);
CGINS *LRA_Move_CGINS(CGINS *cg, CGINS *before, int32_t move);
// The operand ranges of an instruction moved (or copied) down to `moved` that reach past it
// without ending there (live out of the block) get it as their last read.
void Last_Read_At_Moved(const std::vector<LRA_LR *> &opnds, CGINS *moved);
int32_t Can_Move_Use_Up(LRA_LR *p, LRA_LR *cur);
void Move_Use_Up(LRA_LR *p, LRA_LR *cur);
int32_t Can_Move_Store_Up(CGINS *from, CGINS *store);
int32_t Has_Barrier_Between(CGINS *from, CGINS *to);
int32_t Has_Pair_Operand(const CGINS *cg);

// ---------------------------------------------------------------------------------------------
// Branch clean-up at the unit's end (lra_branches.cpp).

void Delete_Branches_To_Next();
// The format block labels are written in (codegen/expand/expand_ending.cpp and the block-label
// emitter write "L..%d"); its prefix is derived on the first clean-up of a run. Tests change the
// format and forget the derived prefix.
extern const char *LRA_Block_Label_Format;
void LRA_Label_Form_Reset();
int32_t Falls_Through_To(BB *bb, int64_t label);
int32_t Has_Label_Or_Trap(BB *bb);
int32_t Is_Short_Return_Target(BB *bb);
void Duplicate_Return_Block(BB *bb);
int32_t Follows_Branch(const CGINS *cg);
// The slack A of RETURN block copies: a copy holds at most 6 - A instructions. 3 (no copies)
// in single-return mode; else 0 when no save/restore record was made, 2 when it saves nothing.
int32_t Return_Copy_Slack();
