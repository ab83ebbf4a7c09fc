// The macro-information records of the IR file: text records after the global part, up to the
// end of the file.
#pragma once
#include <cstdio>

// Reads the macro records from stream to its end.
void read_macro_info_table(FILE *stream);
