// The entries of strength reduction that the application of the decisions calls.
#include "optimizer/sr/sr_data.h"

SR_TEST_LIMITS Sr_Test_Limits = {-1, -1, -1, -1};

// Not built yet: nothing is made, every candidate is inserted by its caller as it is.
void Sr_Setup(RGN *, RGN *) {}
void Sr_Insert_Candidate(int32_t, BB *, int32_t, int32_t) {}
int32_t Sr_Queue_Plain(INS *, int32_t, BB *, int32_t) { return 0; }
void Sr_Note_Step_Value(int32_t, BB *, int32_t, int32_t) {}
int32_t Sr_Pending_Count() { return 0; }
void sr_place_pending(BB *, int32_t, int32_t) {}
TN *Sr_Current_Shadow(int32_t, int32_t) { return nullptr; }
int32_t Sr_Is_Base_Step_Copy(INSCH *, int32_t) { return 0; }
void sr_merge_shadow_chains(int32_t, int32_t, int32_t) {}
void Sr_Prepare_Region(int32_t) {}
void sr_update_at_step(int32_t, BB *, INSCH *) {}
void Sr_Finish() {}
void Sr_Reset() { Sr_Test_Limits = {-1, -1, -1, -1}; }
