// The symbol directives (.EQU, .SET, .EXTERN/.GLOBL, .COMM, .MUNDEF, .RENAME, .USING, .DROP)
// and the section directives, as the statement processor calls them in pass 1, and the pass-2
// actions of the records they leave. The base-register table of .USING lives here.
#pragma once

#include "assembler/expr/expressions.h"

#include <cstdint>

struct ListedStatement;

// Whether pass 1 hands this directive code to symbol_directive.
bool is_symbol_directive(int code);
// The pass-1 handler of a symbol or section directive; writes the statement's record.
int symbol_directive(int code);
// The pass-2 action of record kinds 2, 12, 23, 31, 69, 163, 166 and 170; false for other kinds.
bool symbol_directive_pass2(int kind, ListedStatement &listed);

// Base registers of .USING: an item list per general register 0..31, or empty.
constexpr int BASE_REGISTERS = 32;
const expr_item *base_register(int number);  // null when empty
void using_table_reset();

extern bool common_seen;  // a .COMM was assembled: the default alignment may no longer change
void symbol_directives_reset();
