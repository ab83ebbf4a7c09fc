// Run-wide state of where vxcgen is: the phase name that fatal messages and the signal
// report print, the current program unit's name and the current IR line.
#pragma once
#include <cstdint>

extern const char *Cur_Phase_Name;  // "Just beginning common core" at start
extern const char *Cur_PU_Name;     // routine of the current unit, null outside units
extern int32_t Cur_Line;            // current IR line, 0 when unknown
extern const char *Src_File_Name;   // primary source file from the IR header, "" until read

void Phase_Reset();
