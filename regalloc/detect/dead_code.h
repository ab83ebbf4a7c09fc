// Dead-code elimination of global detection: instructions whose results nobody needs go, with a
// second pass over liveness that ignores uses by dead instructions, so that chains of dead
// definitions across blocks disappear; emptied blocks are compressed away and the analysis redone.
#pragma once
#include <cstdint>

struct BB;
struct INS;

void Dead_Code_Elimination();
// One block's removal pass.
void Delete_Dead_Code_In_BB(BB *bb);
// 1 when the instruction must stay; reads the live-TN set and the keep-next flag.
int32_t Ins_Must_Stay(const INS *ins);
// The refined local step of one block: its exposed uses from the refined live-out, ignoring
// instructions that are dead. Nothing is deleted.
void BB_Backward_Live(int32_t bb_num);
// EUSE, PLIVE_IN and PLIVE_OUT replaced by the refined sets.
void Refine_Liveness();
// The block graph and the global analysis rebuilt (availability excepted); grew: the block count
// rose, so the per-block sets are made again first.
void Redo_Global_Dataflow(int32_t grew);
// Back to the start of a run (tests).
void Dead_Code_Reset();
