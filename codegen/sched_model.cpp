// Stand-in for the pipeline models: no model is installed, every latency is 0 and nothing waits.
#include "codegen/sched_model.h"

namespace {
int32_t standin_latency(CGINS *, CGINS *, DEPLST *) { return 0; }
int32_t standin_trial_issue(CGINS *) { return 0; }
void standin_issue(CGINS *) {}
}  // namespace

int32_t (*md_latency)(CGINS *, CGINS *, DEPLST *) = standin_latency;
int32_t (*md_trial_issue)(CGINS *) = standin_trial_issue;
void (*md_issue)(CGINS *) = standin_issue;
int32_t Md_Model = 2;
int32_t TM1 = 20, TM2 = 3, TM3 = 10, TM4 = 25, TM5 = 2, TM11 = 30, TM12 = 1;

// Still missing: both models, their tuning integers and the reservation ring.
void Select_Pipeline_Model() {}
void Md_Block_Setup(BB *, int32_t, int32_t) {}
int32_t Sched_Cycle_Of(const CGINS *) { return 0; }
int32_t Md_Reg_Avail() { return 26 | (29 << 8); }
int32_t Md_LR_Need(int32_t) { return 1; }
int32_t Md_Replay_Cycles(BB *) { return 0; }
void Sched_Model_Reset() {}
