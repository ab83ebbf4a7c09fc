// The scratch buffer that builds command text, and strvar_append, which rebuilds an option
// string through it. Appending never puts a blank right after a blank, except inside text
// that begins with a double quote or follows one, so quoted values keep their blanks.
#pragma once

#include <initializer_list>
#include <string>

void sbuf_clear();
void sbuf_append_char(char c);          // a blank after a blank is dropped
void sbuf_append(const std::string &text);
std::string sbuf_dup();                 // a copy of the buffer's contents
const std::string &sbuf_text();

// var = var followed by each text in turn, built through the scratch buffer. The old value is
// taken as it stands (it was built by the same rule), so a quoted stretch in it survives later
// appends; only the new texts are subject to the blank rule.
void strvar_append(std::string &var, std::initializer_list<std::string> texts);

// 0xFF stands for a blank inside one argument; it becomes a blank again within double quotes
// when a command is run, and messages show it as a blank.
constexpr char PROTECTED_BLANK = '\xff';

// Text with every blank turned into a protected blank.
std::string protect_blanks(const std::string &text);
