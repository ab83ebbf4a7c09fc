// The optimizer's phases as the driver calls them. Until each phase is built its entry here
// does nothing but what the comment says, so the driver's order, messages and storage
// discipline hold already.
#pragma once
#include <cstdint>

#include "optimizer/local/loc_opt.h"
#include "optimizer/stores/store_removal.h"

// Non-zero when the pass changed the program.
int32_t Global_Const_Prop(int32_t first_pass, int32_t with_dummies, int32_t local_only);
int32_t Global_Copy_Prop(int32_t early_reg_copies, int32_t unused, int32_t local_only);
int64_t Const_Prop_Work_Size(int64_t blocks, int64_t tns);
int64_t Copy_Prop_Work_Size(int64_t blocks, int64_t tns);
// Flow-free data flow of the regions (with the first motion of invariants and store motion);
// the number of local optimisations it ran.
int32_t Flow_Free_Data_Flow();
void Motion_Of_Region_Invariants(int32_t first);
void Compute_Motion_Vectors(int32_t region);
void Main_Global_Opt(int32_t region);
void Limited_Software_Pipelining(int32_t headers_only, int32_t interleaved);

// A test seam: the next propagation passes report a change.
extern int32_t Opt_Test_Prop_Changes;
