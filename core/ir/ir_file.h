// The IR file of vxcgen: opening and checking it, and reading the header with the global part.
// The fields themselves are read by core/ir/ir_fields.h.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/ir/ir_fields.h"

extern uint32_t IR_Flags;        // the flags word after the magic, kept for the run
extern int32_t IR_Language;      // source-language code: the magic's low 4 bits, then the header's

// Opens name for binary reading, reads the magic and flags words and checks the magic; fatal
// when either fails. Leaves the stream at the control-settings block.
void Open_IR_File(const char *name);
// The same on a stream already open (tests read files held in memory); the stream becomes the
// reader's and is closed by its reset.
void Open_IR_Stream(FILE *stream, const char *name);
// Reads the header and global part (core/ir/ir_header.cpp) and leaves the stream at the first
// program unit; returns the number of program units.
int32_t Read_IR_Header(const char *name);
