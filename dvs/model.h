// The processor-variant model: the one variant descriptor each program holds, the instruction
// forms, operand fields and registers it is read into, and the operand type codes that give
// operand and register type names their meaning. Strings are malloc'd copies owned by records.
#pragma once

#include <cstdint>

// Operand and register type codes; 18 has no name.
enum dvs_type_code : uint8_t {
  DVS_GREG = 1, DVS_FREG = 2, DVS_SREG = 3, DVS_SPR = 4, DVS_UIMM = 5, DVS_SIMM = 6,
  DVS_SIMM_M2 = 7, DVS_REL26 = 8, DVS_REL26_PC = 9, DVS_UIMM32 = 10, DVS_BO = 11,
  DVS_REL16 = 12, DVS_REL16_PC = 13, DVS_MSREG = 14, DVS_BO_4 = 15, DVS_UIMM_P1 = 16,
  DVS_DISP = 17, DVS_VREG = 19, DVS_DCR = 20, DVS_PMR = 21, DVS_CRREG = 22, DVS_SPR_R = 23,
  DVS_SPR_W = 24, DVS_PMR_R = 25, DVS_PMR_W = 26, DVS_DCR_R = 27, DVS_DCR_W = 28,
  DVS_NSIMM = 29, DVS_NSIMM_M2 = 30, DVS_DISPDIV2 = 31, DVS_DISPDIV4 = 32, DVS_DISPDIV8 = 33,
};

// Instruction form flags (bit set when the attribute is present, whatever its value).
enum : uint32_t {
  DVS_INS_SUPERVISOR = 0x01,
  DVS_INS_PSEUDO = 0x02,
  DVS_INS_PREDICTION = 0x04,
  DVS_INS_ALLOW_SDAOP = 0x08,
  DVS_INS_PEXP_REQUIRED = 0x10,
  DVS_INS_PEXP_DEFAULT = 0x20,
  DVS_INS_GENERIC = 0x40,
  DVS_INS_TESTED = 0x80,  // set by the self-test generator
};

// Register flags.
enum : uint32_t {
  DVS_REG_NOT_READABLE = 0x01,
  DVS_REG_NOT_WRITEABLE = 0x02,
  DVS_REG_SUPERVISOR = 0x04,
  DVS_REG_GENERIC = 0x08,
  DVS_REG_TIMEBASE = 0x10,
  DVS_REG_TESTED = 0x20,  // set by the self-test generator
};

struct dvs_operand {
  char *name;         // used by the report
  char *type_name;    // as written
  uint8_t type_code;  // filled at install; 0 when the name is not in the table
  uint8_t start_bit;  // most significant bit of the field, bit 0 = MSB of the word
  uint8_t size;       // field width in bits
  uint8_t maybe_reloc;
  dvs_operand *next;
};

struct dvs_instruction {
  char *mnemonic;  // upper case
  uint32_t flags;  // DVS_INS_*
  uint8_t operand_count;
  int32_t action;         // special encoding work, 0 = none
  uint32_t pattern;       // the instruction word with all operand fields zero
  uint32_t special_mask;  // "is-special" mask of the defining file, 0 when none
  dvs_operand *operands;  // document order
  dvs_instruction *next;  // variant's list while loading; next form of the mnemonic after install
};

struct dvs_register {
  char *name;       // upper case
  char *type_name;  // as written
  uint16_t value;   // number as encoded; only 0..1023 are installed
  uint8_t type_code;
  uint32_t flags;  // DVS_REG_*
  dvs_register *next_by_number;
  dvs_register *next_by_name;  // also the variant's register list while loading
};

enum { DVS_HIER_REQUIRES = 0, DVS_HIER_SAME_AS = 1 };

struct dvs_hierarchy_entry {
  char *name;
  int kind;  // DVS_HIER_REQUIRES or DVS_HIER_SAME_AS
  dvs_hierarchy_entry *next;
};

struct dvs_variant {
  char *family;      // upper-cased family word ("PPC")
  char *name;        // asked-for name, else same-as name, else identification name
  char *ident_name;  // identification name of the top file
  char *version;
  char *command_file;  // linker command file, first file that names one
  uint32_t special_mask;
  int has_float;  // 1 / 0 from "has-float"; 2 when the top file has no identification
  int spe_fpu;
  int data_bus;  // bits; 0 when unknown
  uint32_t ident_value;
  dvs_instruction *instructions;  // only when instructions were asked for
  dvs_register *registers;        // linked through next_by_name
  dvs_hierarchy_entry *hierarchy;  // probe mode only
  int loaded;
};

// One mnemonic of the assembler's mnemonic table: forms chained through their next field,
// at most one per operand count.
struct dvs_mnemonic {
  char *name;
  int macro;  // set by the assembler when a macro of this name is defined
  dvs_instruction *forms;
  dvs_mnemonic *next;  // next mnemonic of the same hash bucket
};

struct dvs_type_row {
  const char *name;
  uint8_t code;
};

// The operand type table in its search order (32 rows).
extern const dvs_type_row dvs_type_table[];
extern const int dvs_type_table_size;

// Code of a type name compared after conversion to upper case; 0 when not in the table.
int operand_type_code(const char *type_name);
