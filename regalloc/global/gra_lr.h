// Live ranges of the full global allocator: the record, its numbered pool, the interference
// graph between ranges, and the unit-wide work state that the allocator's steps share. A live
// range is a set of blocks over which one global TN stays in one register.
#pragma once
#include <cstdint>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"
#include "regalloc/shared/regset.h"

struct BB;
struct ND;
struct TN;

enum : uint16_t {
    LRF_COLORED = 0x0001,
    LRF_CONST = 0x0002,          // a constant quantity, rematerialised instead of stored
    LRF_EDEF = 0x0004,           // some block has an exposed definition
    LRF_EUSE = 0x0008,           // some block has an exposed use
    LRF_UNCONSTRAINED = 0x0020,  // out of the graph as unconstrained; coloured last
    LRF_SPILL_LISTED = 0x0040,
    LRF_PLAIN_COUNT = 0x0080,    // n_avail_clrs counts feasible rows plainly
    LRF_RECOMPUTE = 0x0100,      // recomputed from its definition instead of reloaded
    LRF_MEM_IMAGE = 0x0200,      // its home or its constant holds the value
    LRF_HAS_CALL = 0x0400,       // some block is a counting call block
    LRF_PAIR = 0x0800,           // LR_nregs is 2
    LRF_PARTIAL = 0x1000,        // made by splitting, coloured by partial colouring
    LRF_EDGES = 0x2000,          // a boundary needs a colour free only at that boundary
};

struct GRA_LR {
    GRA_LR *LR_next, *LR_prev;  // live list or free list
    BV LR_neighbors;            // by LR number
    REGSET LR_feasible;
    BV LR_bbs;                  // by block number
    LIST LR_bb_list;            // the same blocks in the order they joined
    float LR_priority;
    // Block and neighbour counts are 32-bit: a range over 32,768 blocks or with that many
    // neighbour registers would wrap a 16-bit count and look unconstrained.
    int32_t wght_ct;            // sum of the neighbours' LR_nregs
    int32_t LR_n_bbs;
    int32_t LR_first_bb;        // 65535 when empty
    int32_t LR_last_bb;         // 0 when empty
    int16_t n_avail_clrs;
    int16_t LR_color;           // register row, -1 before colouring
    int16_t LR_pref_reg;        // -1 before set-up, 0 none
    int32_t LR_num;
    int32_t LR_tn;
    int32_t LR_global;
    int16_t LR_nregs;           // 1, or 2 for a pair
    uint16_t LR_flags;
    // When the record last joined the live list: the list holds the newest first, so this
    // orders any set of live ranges as the list does.
    int64_t LR_born;
};

// The bytes the block-allocation trace counts per record.
constexpr int32_t GRA_LR_TRACE_BYTES = 116;

// The switches of kind 14 (and -3, -4) cached per unit.
struct GRA_SWITCHES {
    int32_t general;        // 14/1 or -4/1 (header and completion lines)
    int32_t t1;             // 14/1
    int32_t t2;             // 14/2
    int32_t t4;             // 14/4
    int32_t t8;             // 14/8
    int32_t t16;            // 14/16
    int32_t t32;            // 14/32
    int32_t t64;            // 14/64
    int32_t t128;           // 14/128
    int32_t t256;           // 14/256
    int32_t t512;           // 14/512
    int32_t t1024;          // 14/1024
    int32_t calls_at_setup; // 14/0x800
    int32_t tns_on_input;   // 14/0x2000
    int32_t ira_trace;      // 14/0x4000
    int32_t rare_calls;     // 14/0x8000
    int32_t no_prespill;    // 14/0x10000
    int32_t full_spill;     // -3/0x200
    int32_t timing;         // 14/1 or -4/2
    int32_t stats;          // 14/1, -4/2, 14/4 or -4/16
    int32_t short_stats;    // -4/16
};

struct GRA_SPILL_STAT {
    uint16_t loads, stores;
};

// The work state of one unit, made by gra_setup and freed by gra_finish.
struct GRA_STATE {
    GRA_SWITCHES sw;
    // The pool: every record ever carved, by number; the colour table of the same length.
    GRA_LR **lr_table;
    GRA_LR **color_table;
    int32_t lr_count;         // records carved
    void *lr_blocks;          // chain of carved blocks (first word links)
    GRA_LR *live_list;        // newest first
    GRA_LR *free_list;
    int32_t n_globals;        // global TNs at set-up (the first block's size)
    // Lists of LR numbers.
    LIST unconstrained, spill_list, retry_list;
    LIST load_needed[2], store_needed[2];
    int32_t split_count, split_threshold;
    int32_t sched_on;
    int32_t spills_happened;
    int32_t full_spill_mode, simple_to_actual, precise_call_test;
    int32_t partial_coloring;
    int32_t single_entry;     // block number, 0 none
    BV bbs_a, bbs_b, bbs_c;   // scratch sets over blocks
    BV call_bbs;              // the call-block set (words only when the unit has calls)
    int32_t all_call_blocks_count;
    int32_t pic_ret_reserved; // the PIC return register was withheld at an entry
    int32_t max_nest;
    ND **homes;               // memory home by global number
    int32_t homes_len;
    // By global number: the instructions writing it at set-up (one placed in several blocks
    // counts once), 2 standing for two or more.
    uint8_t *writers;
    int32_t color_hint;       // -1 none
    int32_t benefit;          // left by lr_split_cost
    // Spill statistics: per block, and the unit's plain and weighted counters.
    GRA_SPILL_STAT *bb_stats;
    int32_t loads, stores, defs_deleted, uses_deleted;
    int32_t loads_w, stores_w, defs_deleted_w, uses_deleted_w;
};
extern GRA_STATE Gra;

// Run-wide: the class-conflict matrix of classes 1-11 and the allocator's scratch sets, made at
// the first unit that reaches the set-up; the first-unit flag of the pair-class probe.
extern uint8_t Class_Conflict[12][12];
extern int32_t Class_Conflict_Made;
extern REGSET Gra_Scratch[4];
extern int32_t GRA_First_Unit;
extern int32_t Pair_Class_Active;

void Make_Class_Conflict_Matrix();

// The pool.
GRA_LR *alloc_gra_lr();
// Counts every range added to or taken off the live list, so that a caller can tell whether the
// list it walked is still the same.
int64_t lr_list_changes();
GRA_LR *new_lr_like(const GRA_LR *lr);
void free_lr(GRA_LR *lr);
// Test hook: how the pool sizes its next block, given the records carved so far.
int32_t lr_block_size(int32_t carved, int32_t n_globals);
GRA_LR *LR_Of_Num(int32_t n);
TN *LR_TN(const GRA_LR *lr);
// Adds a block to a range (bit, list, count, lowest and highest numbers).
void lr_add_bb(GRA_LR *lr, int32_t bb_num);
// The range's blocks in list order, copied, for walks that take blocks out of the range.
std::vector<int32_t> lr_block_numbers(const GRA_LR *lr);
// Frees every record's vectors and list, the record blocks and both tables (the end of a unit).
void gra_free_pool();

// The graph.
// Whether two block sets share a block, given bounds of each: every member of a lies in
// [a_lo, a_hi] and every member of b in [b_lo, b_hi] (a range's first and last blocks bound
// its blocks). Only the words where the bounds overlap are read.
int32_t lr_bbs_meet(BV *a, int32_t a_lo, int32_t a_hi, BV *b, int32_t b_lo, int32_t b_hi);
int32_t lrs_interfere(const GRA_LR *a, const GRA_LR *b);
void build_interference_graph();
void remove_lr_from_graph(GRA_LR *lr);
// One edge both ways, each side's wght_ct changed by the other's register count.
void lr_add_edge(GRA_LR *a, GRA_LR *b);
void lr_drop_edge(GRA_LR *a, GRA_LR *b);
void rebuild_lr_neighbors(GRA_LR *lr);
// rebuild_lr_neighbors of each range in turn, for a batch during which no range changes its
// blocks and the live list stays the same.
void rebuild_lr_neighbors_of(const std::vector<GRA_LR *> &batch);
void prune_lr_interference(GRA_LR *lr);

// Set-up and the steps around colouring.
void gra_setup();
void build_initial_lrs();
int32_t lr_preferred_register(GRA_LR *lr);
void build_global_reg_bindings();
void gra_finish();
void swap_neutral_copy_blocks();
// A block that no ending reaches and that is no entry never runs, but its values have no
// binding, so its code could not be bound: it keeps only a jump to the next block.
void empty_unreachable_blocks();

// Whether block b counts as a call block for the allocator (the call flag, and either all call
// blocks count or b is in the call-block set).
int32_t Gra_Counting_Call_BB(int32_t bb_num);
// The block of a number (global detection's table).
BB *Gra_BB(int32_t bb_num);

// Back to the start of a run (tests): the run-wide items too.
void GRA_State_Reset();
