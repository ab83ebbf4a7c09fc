// Operator mapping of expansion: the entries of the mapping table (one machine instruction
// pattern each, operand by operand), the TN-class table that records the descriptor expansion
// gives each TN, the five mapped slots, and the three steps that fill the slots from an
// instruction, test an entry against them and build the entry's machine instruction.
#pragma once
#include <cstdint>

#include "core/unit/ins.h"
#include "core/md/op_map.h"
#include "core/md/opcodes.h"
#include "core/support/sparse_array.h"

struct BB;
struct CGINS;
struct TN;

struct MAPPED_SLOT {
    TN *tn;
    uint32_t desc;
};
extern MAPPED_SLOT Mapped_Opnds[5];  // 0..3 operands, 4 the result

// The TN-class table by TN number (0: not known yet) and its capacity.
extern SA32 TN_Class_Map;
extern int32_t TN_Class_Capacity;
void set_tn_class(const TN *tn, uint32_t desc);
uint32_t get_tn_class(const TN *tn);
// Frees the table and sets the capacity to 0.
void TN_Class_Free();

// Per-block state of expansion, set by the block set-up (tests set it directly).
extern BB *Expand_BB;
extern int32_t Expand_Late;
extern int32_t Expand_Trace;      // "<cgex>" trace
extern int32_t Expand_Map_Trace;  // mapping trace

// The mapping table entry by index (the machine description's table).
const OP_MAP_ENTRY *Op_Map_Entry(int32_t index);

// A record is a chain cell or a machine instruction: its instruction and the chain cell that
// a made instruction names as its origin.
void map_operands(const INS *ins, const OPDT *row);
int32_t valid_mapping(int32_t index);
CGINS *map_instruction(int32_t index, const INS *ins, INSCH *origin);
// The same for an entry of another table (INDEX only names it in the trace).
int32_t valid_entry(const OP_MAP_ENTRY *e, int32_t index);
CGINS *map_entry(const OP_MAP_ENTRY *e, const INS *ins, INSCH *origin);
inline CGINS *map_instruction(int32_t index, INSCH *cell) {
    return map_instruction(index, cell->INSCH_ins, cell);
}

// A store made from an IR store names that store's location: `memory`, the IR store's result
// (a STORE TN with the alias data of the place), becomes its memory TN, so that redundant-load
// removal and the dependence graph see which loads it may reach. map_instruction does this for
// every store it makes. Nothing is set when `made` is no store, already has a memory TN or has
// `memory` as its own result, or when `memory` is no STORE TN or a volatile one (a volatile
// store stays ordered with every other access, as a store that names no place is).
void Keep_Store_Memory_TN(CGINS *made, TN *memory);
