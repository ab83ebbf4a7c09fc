// Pass 1: reads the source line by line, splits each statement, classifies its opcode
// (directive, instruction, macro call) and leaves one record per statement on the record
// streams for pass 2.
#pragma once

#include <string>

void pass1();
int pass1_statement();  // 1, or -1 when the statement ended the source
// 0 or message code 28; sets the statement's record kind.
// A '!' in front of the field (`suppress_macro`) keeps a macro of the same name from answering.
int lookup_opcode(const std::string &opcode, bool suppress_macro = false);
int pass1_record_kind();  // kind chosen by the last lookup
struct dvs_mnemonic;
dvs_mnemonic *find_instruction(const std::string &upper_name);  // the installed mnemonic table
// A macro of this name was defined: the directive or mnemonic now calls the macro unless
// written with '!'.
void mark_name_redefined(const std::string &name);
void pass1_count_line();    // the current line, at the current nesting level
int pass1_end_directive();  // .END at the line cursor; returns -1
void pass1_reset();
