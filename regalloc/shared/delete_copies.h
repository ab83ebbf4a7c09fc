// Removal of register copies after local allocation has bound a block.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct LRA_LR;

// Deletes the block's redundant copies: the live-range step, then (unless -tt16,1) the
// register-level removal and the copy-back step.
void Delete_Copies(BB *bb);
// Called with the block as copy removal starts (tests: the list as binding left it).
extern void (*Delete_Copies_Hook)(BB *bb);
void Delete_Copy_Back(BB *bb);
void Remove_Copy_After_Alloc(BB *bb);
int32_t Rename_Dst(CGINS *move, int32_t src_reg);
// The local range a move defines (for a pair move, the one its first half defines).
LRA_LR *LRA_LR_Defined_By(CGINS *move);
