// Section directives for the kinds of data: which configured section a segment of the frame
// table is written in, and the ".sect" line that opens the data section.
#pragma once
#include <cstdint>
#include <cstdio>

// The section directive for the data of segment `kind` (1..13 of the segment table).
const char *Get_Section_Name(int32_t kind);
// A permanent text: ".sect\t" under the default dialect (nothing otherwise), then name and suffix.
const char *Make_Sect_Directive(const char *name, const char *suffix);
// "\t<data section>\n", except under the xml description, which has no section lines.
void Emit_Data_Section_Line(FILE *stream);
