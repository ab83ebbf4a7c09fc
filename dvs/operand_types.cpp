// The operand type table: type names of operands and registers and their codes. The rows are
// in the order the lookup searches them, which is not the order of the codes.
#include "dvs/model.h"

#include <cctype>
#include <cstring>

const dvs_type_row dvs_type_table[] = {
    {"GREG", 1},
    {"FREG", 2},
    {"SREG", 3},
    {"SPR", 4},
    {"SPR_R", 23},
    {"SPR_W", 24},
    {"UIMM", 5},
    {"UIMM_P1", 16},
    {"UIMM32", 10},
    {"SIMM", 6},
    {"SIMM_M2", 7},
    {"REL26", 8},
    {"REL26_PC", 9},
    {"BO", 11},
    {"BO_4", 15},
    {"REL16", 12},
    {"REL16_PC", 13},
    {"VREG", 19},
    {"DCR", 20},
    {"DCR_R", 27},
    {"DCR_W", 28},
    {"PMR", 21},
    {"PMR_R", 25},
    {"PMR_W", 26},
    {"CRREG", 22},
    {"DISP", 17},
    {"DISPDIV2", 31},
    {"DISPDIV4", 32},
    {"DISPDIV8", 33},
    {"NSIMM", 29},
    {"NSIMM_M2", 30},
    {"MSREG", 14},
};
const int dvs_type_table_size = sizeof dvs_type_table / sizeof dvs_type_table[0];

static bool equal_upper(const char *text, const char *upper) {
  for (; *text != '\0' && *upper != '\0'; text++, upper++) {
    if (std::toupper(static_cast<unsigned char>(*text)) != static_cast<unsigned char>(*upper))
      return false;
  }
  return *text == '\0' && *upper == '\0';
}

int operand_type_code(const char *type_name) {
  if (type_name == nullptr) return 0;
  for (int i = 0; i < dvs_type_table_size; i++) {
    if (equal_upper(type_name, dvs_type_table[i].name)) return dvs_type_table[i].code;
  }
  return 0;
}
