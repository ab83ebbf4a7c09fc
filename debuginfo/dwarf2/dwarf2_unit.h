// The DWARF 2 writer's compile unit: opening and closing the debug output of one assembly
// file (macro information, unit header and DIE, line-program header with the file table, the
// address-range and public-name headers, the frame section's CIE) and the rows of the line
// program. Everything is assembler text that the assembler sizes through local labels.
#pragma once
#include <cstdint>

struct ST;
struct TPDEF;

// Per-file state of the compile unit and the line program (the compile-unit counter,
// Dwarf2_Cu_Number, is declared with the output conventions).
extern int32_t Dwarf2_Line_Label_Count;  // "..Ll.i" numbers used
extern int32_t Dwarf2_Cur_File;          // file number of the last row, 0 for none
extern int32_t Dwarf2_Last_Line;         // line of the last row, for the line advance
extern int32_t Dwarf2_Last_Row_Line, Dwarf2_Last_Row_Column;
// Set when the begin-file hook opened the unit: only then is anything else written, and the
// end-file hook closes the sections whenever it is set, whatever the last unit's mode says.
extern int32_t Dwarf2_Unit_Open;

// The writer's per-routine words: the routine open in the writer (none between routines),
// whether register tracking is allowed, and whether the entry hook is walking the locals.
extern ST *Dwarf2_Cur_Routine;
extern int32_t Dwarf2_Tracking;
extern int32_t Dwarf2_Collecting;

// Debug output is on: the current mode has any of bits 0x7.
bool Dwarf2_Active();
// Active and the unit is open: what every hook after the file's beginning tests before writing.
bool Dwarf2_Writing();

// DW_AT_language of a source-language code: 1 Fortran 77, 2 C, 3 C89, others C++.
int32_t Dwarf2_Language_Code(int32_t language);
// The unit's name and compilation directory, computed once per run with '/' for '\\'.
const char *Dwarf2_Unit_Name();
const char *Dwarf2_Comp_Dir();

// Slot 1 and slot 2.
void Dwarf2_Begin_File();
void Dwarf2_End_File();
// The compile unit with everything that the file's beginning writes.
void Dwarf2_Emit_Compile_Unit();
// The typedef callback of the file's type walk.
void Dwarf2_Typedef_Filter(const char *name, TPDEF *tpdef);
// Slot 8: one row of the line program.
void Dwarf2_Line(int32_t ir_line);
// The file's closing: CIE end when no routine wrote it, the unit's DIE tree, the end of the
// line sequence, and the terminators of the abbreviation, range and name tables.
void Dwarf2_Close_Sections();

// Forgets the run's unit name, directory and counters (tests).
void Dwarf2_Unit_Reset();
// The whole DWARF 2 writer back to the start of a run: output state, unit, frame section and
// macro table (a new vxcgen run in the same process).
void Dwarf2_Writer_Reset();
