// The DWARF 2 writer's frame section: one CIE per file whose initial rules (frame address in
// r1 + 0, return address in the link register) cover every routine, and one FDE per routine
// without instructions, from the routine's first word to a label on its last one.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct DBG_LOC_REC;
struct ST;

extern int32_t Dwarf2_Routine_Number;     // incremented by every routine set-up
extern int32_t Dwarf2_Frame_End_Written;  // "..dframe.e" 1 is written
// Per routine: slot 4 opened the FDE ("..Lf.l" k written), slot 16 ran ("..Lst.i"/"..Lf.h" k).
extern int32_t Dwarf2_Fde_Open;
extern int32_t Dwarf2_Stmt_Label_Written;

// The CIE, written with the compile unit.
void Dwarf2_Emit_Cie();
// "..dframe.e" 1 in the frame section, once per file.
void Dwarf2_Frame_End_Once();
// Slot 4: the low-pc label, the entry-line row and, for the first entry block, the FDE header.
void Dwarf2_Routine_Start(ST *routine, int32_t entry_line);
// Slot 16: "..Lst.i" k and "..Lf.h" k before the routine's last real instruction.
void Dwarf2_Stmt_Label(BB *epilogue, CGINS *ins);
// The frame side of slot 7: the FDE's end, and its address labels when slot 16 never ran.
void Dwarf2_Frame_Routine_End(ST *routine);
// Slot 12: one call-frame instruction (kinds 1 to 10; nothing calls it).
void Dwarf2_Set_Loc(const DBG_LOC_REC *rec);

// Forgets the routine counter and the frame-instruction state (tests).
void Dwarf2_Frame_Reset();
