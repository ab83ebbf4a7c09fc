// What the files of the PowerPC special expansion share: the per-block state of the expander,
// the builder of one machine instruction of a macro (its tree, origin and operands), the append
// that also records the made result's class, and the routines of the dispatch table. A routine
// appends what it makes, or returns a chain (linked by CGINS_next) that Special_Expand hands back.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "codegen/emit/emit_unit_setup.h"

struct BB;
struct CGINS;
struct ND;
struct TN;

// Per-block state, cleared by CGP_BB_Setup.
constexpr int32_t PPC_REG_TABLE_SIZE = 64;
extern BB *PPC_BB;
extern TN *PPC_Value_TNs[4];  // the two conversion constants, 0.0 and one spare
extern CGINS *PPC_Last_Cror;
extern CGINS *PPC_Last_Writer[PPC_REG_TABLE_SIZE];
extern CGINS *PPC_Last_Reader[PPC_REG_TABLE_SIZE];

// Number of the block being expanded, for messages.
int32_t PPC_BB_Num();
// Operand k (from 0) of the instruction, or null when it has fewer.
TN *PPC_Opnd(const CGINS *cg, int32_t k);
// Operand k, which must be there: an internal error naming it and the operator otherwise.
TN *PPC_Need_Opnd(const CGINS *cg, int32_t k);
ND *PPC_Tree(const CGINS *cg);
TN *PPC_Result(const CGINS *cg);
// The 4-byte literal of the value.
TN *PPC_Lit(int32_t value);
bool PPC_Has_Value(const TN *tn);
bool PPC_Big_Endian();

// A new machine instruction: the origin's chain cell, a new result of the size when none is
// given (DUMMY when asked), and the operands; the flags are or-ed into CGINS_flags.
CGINS *PPC_Gen(const CGINS *origin, int32_t opcode, ND *tree, TN *result, int32_t size, int32_t dummy,
               std::initializer_list<TN *> opnds, uint32_t flags = 0);
// Appends a made instruction to the block's list; the result gets the class word (0: the
// opcode row's result descriptor), never for a DUMMY or literal result. Returns the instruction.
CGINS *PPC_Append(CGINS *cg, uint32_t class_word = 0);

// The routines of the dispatch table. Each returns a chain to hand back, or null.
CGINS *Expand_Copy(CGINS *m);
CGINS *Expand_Ncopy(CGINS *m);
CGINS *Expand_Addr_Update(CGINS *m);
CGINS *Expand_Ildlit(CGINS *m);
CGINS *Expand_Split(CGINS *m);
CGINS *Expand_Clear_Gpr(CGINS *m);
CGINS *Expand_Band(CGINS *m);
CGINS *Expand_Bor32(CGINS *m);
CGINS *Expand_Load_Store(CGINS *m);
CGINS *Expand_Branch_On_Bit(CGINS *m);
CGINS *Expand_Dec_Branch(CGINS *m);
CGINS *Expand_Get_Crf_Bit(CGINS *m);
CGINS *Expand_Cror(CGINS *m);
CGINS *Expand_Cmp64_Tail(CGINS *m);

// Families that later work expands; until then each stops (ppc_expand_long.cpp and the others).
CGINS *Expand_Long_Op(CGINS *m);
CGINS *Expand_Bitfield_Op(CGINS *m);
CGINS *Expand_Float_Op(CGINS *m);
CGINS *Expand_Call_Op(CGINS *m);
CGINS *Expand_Check_Op(CGINS *m);
// The internal error "BB:%d: no expansion yet for %s".
[[noreturn]] void PPC_No_Expansion_Yet(const CGINS *m);
