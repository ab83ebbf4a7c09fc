// Stand-ins for the DWARF 2 routine, block, label and inline hooks: each does only the part that
// the compile unit, the line program and the frame section rely on, and says what it leaves out.
#include "debuginfo/dwarf2_routines.h"

#include "core/symtab.h"
#include "debuginfo/dwarf2_frame.h"
#include "debuginfo/dwarf2_unit.h"

// Missing: clearing the register-variable table and writing the file-level types that have
// become due. Done: the routine number, and the CIE's end label before the first FDE.
void Dwarf2_Routine_Setup(ST *routine, int32_t) {
    Dwarf2_Routine_Number++;
    if (!Dwarf2_Active()) return;
    Dwarf2_Tracking = 0;
    if (Dwarf2_Writing() && !(routine && (routine->ST_moreflags & (1u << 7)))) Dwarf2_Frame_End_Once();
}

// Missing: the subprogram entry, its children's level and the walk of the routine's types,
// parameters and locals. Done: the first entry's symbol becomes the open routine.
void Dwarf2_Routine_Entry(ST *routine, int32_t) {
    Dwarf2_Tracking = 1;
    if (!Dwarf2_Cur_Routine) Dwarf2_Cur_Routine = routine;
}

// Missing: the routine's location lists. Done: the end-line row.
void Dwarf2_Routine_Finish(int32_t end_line) {
    if (!Dwarf2_Active() || !Dwarf2_Cur_Routine) return;
    if (end_line != 0) Dwarf2_Line(end_line);
}

// Missing: the end of the subprogram's children and its high-pc label. Done: the FDE's end,
// then no open routine.
void Dwarf2_Routine_End() {
    if (Dwarf2_Active() && Dwarf2_Cur_Routine) Dwarf2_Frame_Routine_End(Dwarf2_Cur_Routine);
    Dwarf2_Cur_Routine = nullptr;
}

// Missing: the lexical-block entry, its low-pc label and the block's types and variables.
void Dwarf2_Block_Begin(int32_t, int32_t) {}

// Missing: the end of a lexical block's or inlined routine's children and its high-pc label.
void Dwarf2_Block_End(int32_t, int32_t) {}

// Missing: the label entry of a block with a source label.
void Dwarf2_Label(BB *) {}

// Missing: the inlined-routine entry and the pending-scope list.
void Dwarf2_Inline_Begin(int32_t, int32_t, ST *) {}

// Nothing of its own to forget yet.
void Dwarf2_Routines_Reset() {}
