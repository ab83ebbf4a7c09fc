// Per block, the split of each register group between the global allocator and the local one:
// the local allocator's peak need is reserved out of the block's GLOBAL_COLORS.
#pragma once
#include <cstdint>

#include "regalloc/shared/regset.h"

struct BB;
struct INSCH;
struct TN;

// The per-block work state, kept visible for the tests of the split.
struct RESV_STATE {
    int32_t gra_req[4];
    int32_t pass[4];
    int32_t lra_cur[4];
    int32_t lra_req[4];
    int32_t local_cur[12];
    int32_t local_max[12];
    int32_t globals[12];
    int32_t self_loop;
    int32_t trace;
};
extern RESV_STATE Resv;

int32_t Is_Local_For_BB(const TN *tn, BB *bb);
void Compute_Reg_Reservations(BB *bb);
void Split_Regs_For_BB(int32_t bb_num, int32_t ins_count);
// Returns the number of registers reserved.
int32_t Reserve_Shared_Regs(BB *bb, int32_t count, REGSET *shared, int32_t from_top, REGSET *preferred);
int32_t Push_Reg_Requests(int32_t group, int32_t gra_push, int32_t lra_push);
int32_t In_Innermost_Loop(int32_t bb_num);
// The LRA requests scaled by the block's instruction count.
int32_t Scale_LRA_Request(int32_t request, int32_t ins_count);
// Whether one of the last (first) `window` instructions of the block defines the TN, or, for
// the early case, the TN is not used after the window either.
int32_t Late_Def(const TN *tn, BB *bb, int32_t window);
int32_t Early_Last_Use(const TN *tn, BB *bb, int32_t window);
