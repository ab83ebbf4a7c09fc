// FORTRAN common blocks: every unit names the blocks it uses; the file writes each block once,
// with the largest size any unit gave it, unless the file defines the block itself.
#pragma once
#include <cstdint>

struct COMMON_BLOCK {
    COMMON_BLOCK *next;
    char *name;    // own copy
    int32_t size;  // largest size seen; -1 when a unit defines the block (never written)
};

extern COMMON_BLOCK *Common_Blocks;  // newest first

void Reset_Common_Blocks();
// Notes the common and defined variables of the file-level and current unit's tables (FORTRAN).
void Collect_Common_Blocks();
// Writes the blocks into the second output (FORTRAN; main's end step).
void Emit_Common_Blocks();
