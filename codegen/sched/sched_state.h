// The list scheduler's own state, shared by its files (sched*.cpp) and by nothing else: the
// block being scheduled with its instructions by number, the ready set and the lock
// bookkeeping, the pass-1 open set and range starts, the scheduler's live ranges and
// the register-pressure counters. Everything that one CG_Schedule call makes lives on the pass
// arena and is gone when the call ends.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/support/bitvec.h"

struct BB;
struct CGINS;
struct TN;

// SCHED_LR flags.
enum : uint8_t { SLR_LIVE_IN = 1u << 0, SLR_LIVE_OUT = 1u << 1 };

// One definition of a TN in the block with its uses (or a value live on entry with its uses).
// Counts and numbers are 32-bit: a long block has more than 65,535 of either.
struct SCHED_LR {
    uint8_t flags;
    uint8_t need;        // low 4 bits general registers, high 4 bits floating point
    uint32_t remaining;  // uses not placed yet, once the range is open
    uint32_t number;     // from 1 per block
    int16_t reg;         // register on entry (live in) or the definer's result register
    SCHED_LR *next;      // next range of the block
    TN *tn;
    SCHED_LR *next_def;  // the range of the TN's next definition in the block
    uint32_t has_def;    // 1 when cg[0] is the defining instruction
    uint32_t nuses;
    CGINS *cg[1];  // the definer (when has_def), then the users in block order
};

inline CGINS *const *SLR_Users(const SCHED_LR *lr) { return lr->cg + lr->has_def; }
inline int32_t SLR_Gen_Need(const SCHED_LR *lr) { return lr->need & 0xF; }
inline int32_t SLR_Flt_Need(const SCHED_LR *lr) { return lr->need >> 4; }

// Lock flags of the list loop: a condition-register region or a carry region has readers
// still to place.
enum : uint32_t { SCHED_LOCK_CR = 0x100, SCHED_LOCK_CARRY = 0x200 };

// CGINS_flags bits that the list loop uses while it runs.
enum : uint32_t {
    SCF_LOCK_CR = 1u << 8,     // starts or ends a condition-register region
    SCF_LOCK_CARRY = 1u << 9,  // sets or ends the carry
    SCF_IN_CR = 1u << 10,      // reader of an open condition-register region
    SCF_IN_CARRY = 1u << 11,   // reader of an open carry region
    SCF_LOCK_BITS = 0xF00u,
};

// Bits of the pass's trace kind (19 in pass 1, 27 in pass 2).
enum : uint32_t {
    STR_STRATEGY = 0x7,
    STR_TIMING = 0x8,
    STR_POST = 0x10,
    STR_CRIT = 0x20,
    STR_LATENCY = 0x40,
    STR_LR_BUILD = 0x80,
    STR_LR_DETAIL = 0x100,
    STR_PICK = 0x200,
    STR_PRESSURE = 0x400,
    STR_PICK_DETAIL = 0x800,
    STR_ENTRY_DUMP = 0x1000,
    STR_BANNERS = 0x1FF0,
};

constexpr uint32_t SCHED_NO_RSTART = 0x7FFFFFF8;
constexpr uint32_t SCHED_NO_CRIT_PATH = 9999;

struct SCHED_STATE {
    BB *bb;
    int32_t pass;
    uint32_t bits;      // trace bits of the pass's kind for this block
    int32_t dump_mark;  // the "-tr" mark of the pass's phase
    uint32_t n;
    CGINS **cgins;       // the block's instructions by CGINS_num
    uint32_t placed;     // instructions put back into the block by the list loop
    uint8_t *is_placed;  // by number, while the list loop runs; null otherwise
    int32_t cycle_mode;  // the block was list scheduled: issue cycles mean something

    BV zp_set;  // ready instructions by number
    int32_t zp_size;
    int64_t zp_sum;
    int32_t zp_max;

    uint32_t lock_flags;
    int32_t lock1_count, lock2_count;
    CGINS *lock1_target, *lock2_target;  // readers that themselves set or end the region

    uint32_t crit_path_len;

    void (*zp_new)(CGINS *c);
    CGINS *(*zp_pick)();
    void (*zp_start)();

    // Pass-1 bookkeeping.
    BV not_done;
    BV open_anc;  // the open users and every instruction that reaches one of them
    BV scratch;
    uint32_t *rstart;

    int32_t lrs_built;  // build_LRs ran in this call: the range words are valid
    SCHED_LR *lrs;      // the block's ranges, in the order they were made
    SCHED_LR **lrs_tail;
    uint32_t lr_count;

    int32_t live_gen, live_flt;  // registers the open ranges hold
    int32_t max_gen, max_flt;
    int32_t avail_gen, avail_flt;
};

extern SCHED_STATE Sched;
// Pressure weights of this call: compiler parameters 37 to 39, else 6, 8 and 2.
extern int32_t W37, W38, W39;

// Ranges (sched_lr.cpp).
void build_LRs(BB *bb);
SCHED_LR *gen_LR(TN *tn, int32_t tn_number, CGINS *def, int32_t reg);
// The range of operand k of c, or null (literals, parameter registers, repeats of an earlier
// operand, and values with neither a definition in the block nor a live-on-entry binding).
SCHED_LR *Sched_Opnd_LR(const CGINS *c, int32_t k);
SCHED_LR *Sched_Res_LR(const CGINS *c);
char SLR_Mark(const SCHED_LR *lr);
void Sched_LR_Reset();

// The list loop (sched_list.cpp).
void Calc_Crit_Path();
void Schedule_BB_List();
// Lock bits of c's row (OPDT_flags bits 0-5); 0 for rows that have none.
uint32_t Sched_Lock_Bits(const CGINS *c);
int32_t Sched_Eligible(const CGINS *c);

// The choice functions and their per-block starts (sched_pick.cpp).
void zp_new_by_zp_vec(CGINS *c);
CGINS *zp_pick_reg_min();
CGINS *zp_pick_seq_reg();
CGINS *zp_pick_for_resched();
void Sched_Start_Pass1();
void Sched_Start_Pass2();

// Register pressure (sched_pressure.cpp): with commit 0 the penalty of placing c next, with
// commit 1 the live counters take c's change (the result is then 0).
int32_t Sched_Pressure_Delta(CGINS *c, int32_t commit);

// Dumps (sched_dump.cpp), to the trace stream.
void Print_Sched_Block(const char *title, int32_t cycle_mode);
void Print_Sched_CGINS(CGINS *c, int32_t cycle_mode);
void Print_Sched_Operands(CGINS *c);
void Print_Sched_LR(const SCHED_LR *lr);
void Print_Sched_Live_Info(const char *prefix, const char *suffix);
void Print_Zp_Set(const char *prefix, int32_t detailed);
void Sched_Print_BV(const char *prefix, BV *bv, const char *suffix);
void Sched_Reg_Pressure(int32_t after);
