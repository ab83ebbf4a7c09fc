// The IR file of vxcgen: opening and checking it, and the header with the global part.
// Start-up's stand-in: the opening and the magic check; the header reader is not here yet.
#pragma once
#include <cstdint>
#include <cstdio>

extern FILE *IR_File;
extern uint32_t IR_Flags;        // the flags word after the magic
extern int32_t IR_Language;      // source-language code from the magic's low 4 bits

// Opens name for binary reading and checks its magic; fatal when either fails.
void Open_IR_File(const char *name);
// Reads the header and global part; returns the number of program units, or -1 when the
// header cannot be read by this build (message 1017 has then been reported).
int32_t Read_IR_Header(const char *name);
