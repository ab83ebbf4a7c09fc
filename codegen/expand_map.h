// Operator mapping of expansion: the entries of the mapping table (one machine instruction
// pattern each, operand by operand), the TN-class table that records the descriptor expansion
// gives each TN, the five mapped slots, and the three steps that fill the slots from an
// instruction, test an entry against them and build the entry's machine instruction.
#pragma once
#include <cstdint>

#include "core/ins.h"
#include "core/opcodes.h"
#include "core/sparse_array.h"

struct BB;
struct CGINS;
struct TN;

// Where an operand or the result of a made instruction comes from.
enum : uint16_t {
    MAP_SRC_CONST = 1,    // a literal of the unit immediate kind named by the index
    MAP_SRC_DEDREG = 2,   // the dedicated register TN of the class named by the index
    MAP_SRC_SLOT = 4,     // the mapped slot named by the index
    MAP_SRC_DUMMY = 5,    // result only: a new DUMMY TN of size 0
    MAP_SRC_SLOT_NEW = 6, // as 4; for the result a new TN when the slot is empty
    MAP_SRC_LOW = 9,      // the slot, marked as a low half
    MAP_SRC_HIGH = 10,    // the slot, marked as a high half
};

// What a mapped slot must be for the entry to apply.
enum : uint16_t {
    MAP_REQ_IMM = 1,       // the slot's descriptor is an immediate
    MAP_REQ_REG = 2,       // a register compatible with the class named by the value
    MAP_REQ_SAME = 4,      // the same TN as the slot named by the value
    MAP_REQ_ANY = 7,
    MAP_REQ_EMPTY = 8,
    MAP_REQ_LIT_IN = 11,   // a numeric literal within the immediate kind named by the value
    MAP_REQ_LIT_HIGH = 12, // a numeric literal with low half 0, high half within that kind
};

struct MAP_SPEC {
    uint16_t src_kind;
    uint16_t src_index;
    uint16_t req_kind;
    uint16_t req_value;
};

struct OP_MAP_ENTRY {
    uint16_t opcode;
    uint8_t nopnds;
    uint8_t nres;
    MAP_SPEC opnd[4];
    MAP_SPEC res;
};

struct MAPPED_SLOT {
    TN *tn;
    uint32_t desc;
};
extern MAPPED_SLOT Mapped_Opnds[5];  // 0..3 operands, 4 the result

// The TN-class table by TN number (0: not known yet) and its capacity.
extern SA TN_Class_Map;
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
inline CGINS *map_instruction(int32_t index, INSCH *cell) {
    return map_instruction(index, cell->INSCH_ins, cell);
}
