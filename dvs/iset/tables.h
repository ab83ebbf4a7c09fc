// The assembler's instruction-set tables: mnemonics and register names in 253 hash buckets,
// registers by number in 1024 entries. Filled only by the install, never emptied during a run;
// the statement processor, operand scanner and encoder consult only these.
#pragma once

#include "dvs/model.h"

#include <cstdint>

constexpr int DVS_HASH_BUCKETS = 253;
constexpr int DVS_REGISTER_NUMBERS = 1024;

extern dvs_mnemonic *dvs_mnemonic_table[DVS_HASH_BUCKETS];
extern dvs_register *dvs_register_names[DVS_HASH_BUCKETS];
extern dvs_register *dvs_register_numbers[DVS_REGISTER_NUMBERS];

int dvs_hash(const char *name);  // bucket 0..252 of the exact bytes of the name
void dvs_clear_tables();
void dvs_free_tables();  // frees every installed record, then clears (for tests)

dvs_mnemonic *find_mnemonic(const char *name);   // exact match; callers pass upper case
dvs_mnemonic *enter_mnemonic(const char *name);  // existing entry or a new one in front
dvs_register *find_register_name(const char *name);
dvs_register *find_register_number(uint32_t number);  // first record; null for >= 1024

// The register an instruction operand denotes: `number` is the register number, and
// `written_as_name` says whether the source wrote a name (1) or a number (0).
dvs_register *find_register_operand(uint32_t number, int written_as_name, int type_code,
                                    int for_reading);
int is_timebase_register(uint32_t number);
