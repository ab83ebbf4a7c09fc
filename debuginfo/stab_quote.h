// Text inside the quoted string of a .stabs or .stabx directive: the quote and the backslash
// are escaped, and control characters written as octal escapes, so that any name assembles.
#pragma once
#include <cstdio>

void Stab_Put_Quoted(FILE *f, const char *text);
