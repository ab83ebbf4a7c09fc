// The operator mapping table of the machine description: one entry per alternative of a generic
// row and per component of a macro row, each a machine instruction pattern given operand by
// operand (where the operand comes from and what the mapped slot must be for the entry to apply).
// Rows reach their entries only through their (first, count) words.
#pragma once
#include <cstdint>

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

// 73 generic rows with 222 alternatives and 170 macro rows with 289 components.
constexpr int32_t OP_MAP_COUNT = 511;
extern const OP_MAP_ENTRY Op_Map[OP_MAP_COUNT];

// Macro rows whose own components give a NaN operand the wrong answer: the branch on a floating
// >= or <= ("not less", "not greater") and the value of one (the negated < or >). While a unit
// keeps the ordered floating relations exact (their inverses cleared), expansion makes these
// components instead: the compare, a cror that puts (greater or equal) or (less or equal) into
// the equal bit of a field of its own, and a test of that bit, which an unordered compare leaves
// clear.
struct EXACT_ORDER_ROW {
    uint16_t opcode;  // the macro row replaced
    uint16_t count;
    OP_MAP_ENTRY parts[3];
};
constexpr int32_t EXACT_ORDER_ROW_COUNT = 4;
extern const EXACT_ORDER_ROW Exact_Order_Rows[EXACT_ORDER_ROW_COUNT];
// The row's exact components, or null for a row that has none.
const EXACT_ORDER_ROW *Exact_Order_Row(int32_t opcode);
