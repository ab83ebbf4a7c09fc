// The directive table: every directive name (upper case, with its period) and its code.
#pragma once

#include <cstdint>

constexpr int DIRECTIVE_ROWS = 69;

struct DirectiveRow {
    const char *name;
    uint8_t code;
    uint8_t redefined;  // bit 0: a macro of the same name was defined
};
extern DirectiveRow directive_table[DIRECTIVE_ROWS];

// Binary search over the sorted rows; byte-wise comparison of the upper-cased name.
DirectiveRow *find_directive(const char *upper_name);
void directive_table_reset();  // clears the "redefined" marks

// Directive codes the statement processor handles itself.
enum {
    DIR_END = 6, DIR_PAGE = 7, DIR_LIST = 9, DIR_NOLIST = 10, DIR_FILE = 25, DIR_CPUTYPE = 49,
    DIR_ALON = 153, DIR_ALOFF = 154, DIR_MEXPOFF = 155, DIR_MEXPON = 156, DIR_WRAPOFF = 161,
    DIR_WRAPON = 162, DIR_SUPERVISOROFF = 167, DIR_SUPERVISORON = 168,
};
