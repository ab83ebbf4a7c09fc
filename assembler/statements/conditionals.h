// Conditional assembly (.IF, .ELSEIF, .ELSE, .ENDIF, .IFDEF, .IFNDEF, .IFEQS, .IFNES, .IFINS)
// with its 15-level stack and the skip mode of the statement processor, and .INCLUDE, which
// reads another file through the statement processor in place of the statement.
#pragma once

#include <string>

enum {
    DIR_ENDIF = 15, DIR_INCLUDE = 29, DIR_IFEQS = 34, DIR_IFNES = 35, DIR_IF = 42, DIR_ELSE = 56,
    DIR_IFDEF = 110, DIR_IFNDEF = 111, DIR_IFINS = 132, DIR_ELSEIF = 165,
};

constexpr int COND_MAX_DEPTH = 15;
constexpr int INCLUDE_MAX_LEVEL = 20;
// The nesting limit alone lets a file that includes itself twice be read 2^20 times (three
// times, 3^20): past this many files read, an .INCLUDE is refused as one nested too deeply.
constexpr long INCLUDE_MAX_OPENS = 100000;

bool is_conditional_directive(int code);  // the .IF family, .ELSE, .ELSEIF, .ENDIF
bool cond_skipping();                     // inside a false branch
int cond_depth();
// The end of an expansion: constructs opened inside it are dropped, which leaves skip mode.
void cond_restore_depth(int level);
// Pass 1: a conditional directive's handler; writes its record.
int conditional_directive(int code);
// Pass 1 in skip mode: the statement of kind `code` (0 or 28 for none/unknown); returns 1.
int skipped_statement(int code, bool has_label);

// Ends the constructs opened at include level `level` or deeper, each with warning 711.
int cond_close_include_level(int level);

// Pass 1: .INCLUDE; returns 1, or -1 when an .END inside the file ended the assembly.
int include_directive();

void conditionals_reset();
