// Operator codes and the opcode rows of the PowerPC machine description: the name table of
// codes 0-780, the OPDT rows of codes 781-1152 and of the TQIR opcodes that expansion handles,
// the opcode index, the assembly formats, immediate kinds, address modes and BETYPE rows.
// The tables are static data; only configuration changes them (the mnemonic of machine rows).
#pragma once
#include <cstdint>
#include "core/md/opcode_codes.h"

constexpr int32_t OP_NAME_SLOTS = 781;       // name table slots 0..780
constexpr int32_t MD_FIRST_OPCODE = 781;     // first machine-description opcode
constexpr int32_t MD_LAST_OPCODE = 1152;
constexpr int32_t OPCODE_INDEX_SIZE = 1153;  // opcode index covers 0..1152
constexpr int32_t MACHINE_ROW_COUNT = 214;
constexpr int32_t MACRO_ROW_COUNT = 241;
constexpr int32_t GENERIC_ROW_COUNT = 84;
constexpr int32_t ASM_FORMAT_COUNT = 26;
constexpr int32_t IMM_KIND_COUNT = 38;
constexpr int32_t ADDR_MODE_COUNT = 7;
constexpr int32_t BETYPE_ROW_COUNT = 12;

// Operand and result descriptors: low 16 bits the kind, high 16 bits the register class (kind 2)
// or the immediate kind (kind 1).
enum : uint32_t { DESC_NONE = 0, DESC_IMM = 1, DESC_REG = 2, DESC_ANY = 7 };
constexpr uint32_t D_REG(uint32_t rclass) { return (rclass << 16) | DESC_REG; }
constexpr uint32_t D_IMM(uint32_t kind) { return (kind << 16) | DESC_IMM; }
constexpr uint32_t D_ANY = DESC_ANY;
inline uint32_t Desc_Kind(uint32_t desc) { return desc & 0xFFFF; }
inline uint32_t Desc_Value(uint32_t desc) { return desc >> 16; }

// OPDT_props bits.
enum : uint32_t {
    OPP_MACHINE = 1u << 0,
    OPP_MACRO = 1u << 1,
    OPP_GENERIC = 1u << 2,
    OPP_SPECIAL = 1u << 3,     // expanded by the PowerPC special expansion
    OPP_MARKER = 1u << 4,      // produces no machine code
    OPP_LOAD = 1u << 5,
    OPP_STORE = 1u << 6,
    OPP_ADDR_UPDATE = 1u << 7, // access that moves its base; no row sets it
    OPP_BRANCH = 1u << 8,      // calls included
    OPP_CALL = 1u << 9,
    OPP_CONVERT = 1u << 10,    // macro mapping one to one onto a machine instruction
    OPP_INSERT = 1u << 12,     // result register is also an input
    OPP_OPT_OPND1 = 1u << 15,  // operand i may be missing: bit 14 + i, i = 1..3
    OPP_OPT_OPND2 = 1u << 16,
    OPP_OPT_OPND3 = 1u << 17,
};

// OPDT_flags bits.
enum : uint32_t {
    OPF_SETS_CR = 1u << 0,
    OPF_SETS_CARRY = 1u << 1,
    OPF_READS_CR = 1u << 2,
    OPF_READS_CARRY = 1u << 3,
    OPF_ENDS_CR = 1u << 4,
    OPF_ENDS_CARRY = 1u << 5,
    OPF_FLOAT_RESULT = 1u << 6,
    OPF_MODEL_MASK = 0xF00u,   // processor models: 0x100, 0x200, 0x400, 0x800
    OPF_UPDATE = 1u << 12,     // address-update form
    OPF_GUARDED_DIV = 1u << 13,
};

// What the in-memory row does not know yet (not an OPDT word): the macro and generic rows'
// descriptors and most of their bits are derived when their expansion is built.
enum : uint8_t {
    OPDT_UNKNOWN_DESC = 1,  // counts, descriptors, width, format and unnamed property/flag bits
    OPDT_UNKNOWN_MAP = 2,   // the expansion word (macro) or the alternatives (generic)
};
// Bits of a placeholder row that are known all the same.
constexpr uint32_t OPP_KNOWN_IN_PLACEHOLDER = 0x31Fu;
constexpr uint32_t OPF_KNOWN_IN_PLACEHOLDER = OPF_SETS_CR | OPF_MODEL_MASK | OPF_UPDATE;

struct MD_RESV_STAGE;

struct OPDT {
    uint32_t OPDT_code;     // result count << 24 | operand count << 16 | opcode
    uint32_t OPDT_opnd[4];  // operand descriptors, 0 = none
    uint32_t OPDT_res;      // result descriptor
    uint32_t OPDT_props;
    uint32_t OPDT_flags;
    const char *OPDT_name;
    uint32_t OPDT_form;     // width in bits << 16 | assembly format
    // Machine rows: the scheduling word (ready cycle, operand-0 and operand-1 needs, 0, from the
    // high byte), class and reservation stages (core/md/md_sched.h fills them), and the mnemonic,
    // which configuration may replace.
    uint32_t OPDT_sched;
    uint32_t OPDT_sched_class;  // class << 16 | number of reservation stages
    const MD_RESV_STAGE *OPDT_resv;
    const char *OPDT_mnemonic;
    uint32_t OPDT_expansion;    // macro rows: first mapping entry << 16 | component count
    uint32_t OPDT_alt_count;    // generic rows: alternatives in the mapping table
    uint32_t OPDT_alt_first;
    uint8_t OPDT_unknown;       // OPDT_UNKNOWN_* bits
};

extern OPDT Machine_Rows[MACHINE_ROW_COUNT];
extern OPDT Macro_Rows[MACRO_ROW_COUNT];
extern OPDT Generic_Rows[GENERIC_ROW_COUNT];
extern const char *const Op_Name_Table[OP_NAME_SLOTS];

// The current processor-model mask (bits among 0x100..0x800); 0 until configuration sets it,
// so no row is valid before that.
extern uint32_t Cur_Model_Mask;

// The opcode index: the row of an opcode whatever the model, or null (also outside 0..1152).
const OPDT *Opdt_Row(int32_t opcode);
// The row when it exists and is valid for the current model, else null.
const OPDT *Opdt_Valid_Row(int32_t opcode);
inline bool Opdt_Valid_For_Model(const OPDT *row) {
    return (row->OPDT_flags & Cur_Model_Mask & OPF_MODEL_MASK) != 0;
}

// Printable name of any code; "OP_<%1d>" in one of ten buffers when there is none.
const char *Op_Name(int32_t opcode);

// Checked readers of a row. The kind bits, name and model mask are always known; the readers
// below stop with an internal error naming the row when asked for what a placeholder row does
// not know yet.
inline uint32_t OPDT_Kind(const OPDT *row) { return row->OPDT_props & 7u; }
inline int32_t OPDT_Opcode(const OPDT *row) { return int32_t(row->OPDT_code & 0xFFFF); }
const OPDT *Opdt_Known(const OPDT *row, const char *what);
uint32_t OPDT_Opnd_Count(const OPDT *row);
uint32_t OPDT_Res_Count(const OPDT *row);
uint32_t OPDT_Opnd(const OPDT *row, int32_t i);
uint32_t OPDT_Res(const OPDT *row);
uint32_t OPDT_Width(const OPDT *row);
uint32_t OPDT_Format(const OPDT *row);
uint32_t OPDT_Prop(const OPDT *row, uint32_t bits);   // props & bits
uint32_t OPDT_Flag(const OPDT *row, uint32_t bits);   // flags & bits
uint32_t OPDT_Expansion(const OPDT *row);
uint32_t OPDT_Alt_Count(const OPDT *row);
uint32_t OPDT_Alt_First(const OPDT *row);

// Assembly formats: the first "%s" takes the mnemonic (or row name); then the sources in order.
enum : int8_t { ASRC_RESULT = -1 };  // sources 0..3 are operands 0..3
struct ASM_FORMAT {
    int32_t number;
    const char *format;
    int32_t nsrc;       // listed sources; formats 20-22 list one more than they print
    int8_t src[5];
};
extern const ASM_FORMAT Asm_Formats[ASM_FORMAT_COUNT];
// Number of sources that the format prints.
int32_t Asm_Format_Printed(const ASM_FORMAT *f);

struct IMM_KIND {
    int32_t smallest;
    int32_t largest;
    uint32_t mask;
    int32_t is_signed;
    int32_t kind;
    const char *name;
};
extern const IMM_KIND Imm_Kinds[IMM_KIND_COUNT];

struct ADDR_MODE {
    int32_t number;
    int32_t form;         // 1 displacement, 2 register, 3 base and displacement, 4 base and index
    uint32_t base;        // descriptor
    uint32_t disp;        // displacement or index descriptor
    uint32_t flags;
    uint32_t word;
    const char *format;
};
extern const ADDR_MODE Addr_Modes[ADDR_MODE_COUNT];

struct BETYPE_ROW {
    int32_t code;
    int32_t is_signed;
    int32_t is_float;
    int32_t reg_width;
    int32_t size;
    int32_t container_width;
    int32_t log2_size;       // capped at 6
    int32_t log2_reg_width;  // capped at 6
    int32_t log2_container;  // capped at 6
    const char *name;
};
extern const BETYPE_ROW BEType_Rows[BETYPE_ROW_COUNT];

// The machine description's root record: the operator mapping table (core/md/op_map.h), the
// reservation stages of the pipeline models (core/md/md_sched.h), the opcode index, the class copies
// and the branch opcodes by condition.
struct OP_MAP_ENTRY;
struct MD_ROOT {
    const OP_MAP_ENTRY *op_map;
    int32_t op_map_count;
    const MD_RESV_STAGE *resv_stages;
    const OPDT *const *opcode_index;
    const int16_t (*rclass_copy)[12];
    const int16_t (*branch_ops)[3];
    int32_t branch_cond_count;
};
extern MD_ROOT MD_Root;
