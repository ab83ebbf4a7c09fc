// Expansion of a block's IR into machine instructions: the per-unit and per-block set-up, the
// walk over a block's chain, expansion of one instruction by the kind of its opcode's row, the
// class checks and copies of its operands, and the list being built for the block.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct INS;
struct INSCH;
struct OPDT;
struct TN;

// The list being built for the current block (Expand_BB of expand_map.h).
extern CGINS *Expand_Head;
extern CGINS *Expand_Tail;
// The 4-byte literal 0 with class {1, 0}, found or made by CG_Expand_Setup.
extern TN *Zero_Literal_TN;
// Per unit, one word per block number (BB_num) and one more: the label TN of each block, made
// on first use by the block endings. CG_Expand_PU_Setup makes the table.
extern TN **BB_Label_TNs;
extern int32_t BB_Label_TN_Count;
// Run-wide number added to BB_num in "L..%d" labels, so that labels stay unique in one file.
extern int32_t Label_Base;
// A load or store with a numeric displacement outside -32768..32767 was made in the unit
// (cleared by the rewrite through r0) / in the current block.
extern int32_t Large_Offsets_Pending;
extern int32_t BB_Large_Offsets;

void CG_Expand_PU_Setup();
void CG_Expand_Setup(BB *bb, int32_t late);
void CG_expand(BB *bb);
// An OP_NOOP_START at the head and an OP_NOOP_STOP at the tail of the block's machine list, both
// flagged CGF_BOUNDARY; either may be handed back.
void Insert_Boundary_Markers(BB *bb, CGINS **start, CGINS **stop);
void CG_Expand_Insts(BB *bb);
// Expands one chain cell or one made machine instruction; what it makes is appended to the list.
void Expand_CGINS(INSCH *cell);
void Expand_CGINS(CGINS *cg);
// Expands a made instruction again and returns the first instruction appended (or null).
CGINS *Reexpand_CGINS(CGINS *source);
// Reexpand_CGINS for a record that only its caller knows: one that its expansion replaces goes
// back to the pools afterwards.
void Reexpand_Own_CGINS(CGINS *source);
// Whether expansion replaces a record of the instruction by what it makes, so that nothing
// refers to the record afterwards; asked before the expansion, which may change the opcode.
bool Expansion_Replaces(const INS *ins);
void Add_To_CGINS_List(CGINS *cg);
// Holds a record's operands against its row (not in the late pass): returns the record, or the
// copy that replaces it with stand-ins for missing operands and class-corrected operands.
CGINS *Check_CGINS_Operands(CGINS *record, const OPDT *row);
TN *Gen_Rclass_Copy(TN *tn, int32_t from, int32_t to);
void CG_Expand_PU_Finish();
// Everything back to the start of a run (tests).
void Expand_Reset();
