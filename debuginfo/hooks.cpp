// The debug hook table and its two installers: the DWARF 2 writer's sixteen functions, and the
// empty set (no-op functions where emission calls without a test, none in slots 12 to 16).
#include "debuginfo/hooks.h"

#include "debuginfo/dwarf2/dwarf2_frame.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_routines.h"
#include "debuginfo/dwarf2/dwarf2_symbols.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"

// Holds the single table through which code emission reaches a debug writer, and fills it with
// either no-op functions or the DWARF 2 writer's. Static storage starts all slots at null, so an
// installer must run before emission calls a slot that it does not test.
DBG_HOOKS Dbg_Hooks;

namespace {

void no_file() {}
void no_routine(ST *, int32_t) {}
void no_finish(int32_t) {}
void no_scope(int32_t, int32_t) {}
void no_label(BB *) {}
void no_line(int32_t) {}

}  // namespace

void Install_Null_Hooks() {
    // Clears slots 12 to 16, which would otherwise keep the functions of a writer installed
    // earlier.
    Dbg_Hooks = DBG_HOOKS{};
    Dbg_Hooks.begin_file = no_file;
    Dbg_Hooks.end_file = no_file;
    Dbg_Hooks.routine_setup = no_routine;
    Dbg_Hooks.routine_start = no_routine;
    Dbg_Hooks.routine_entry = no_routine;
    Dbg_Hooks.routine_finish = no_finish;
    Dbg_Hooks.routine_end = no_file;
    Dbg_Hooks.line = no_line;
    Dbg_Hooks.block_begin = no_scope;
    Dbg_Hooks.block_end = no_scope;
    Dbg_Hooks.label = no_label;
}

void Install_Dwarf2_Hooks() {
    // Nothing is cleared first because all sixteen slots are assigned below; a new slot needs its
    // own line here.
    Dbg_Hooks.begin_file = Dwarf2_Begin_File;
    Dbg_Hooks.end_file = Dwarf2_End_File;
    Dbg_Hooks.routine_setup = Dwarf2_Routine_Setup;
    Dbg_Hooks.routine_start = Dwarf2_Routine_Start;
    Dbg_Hooks.routine_entry = Dwarf2_Routine_Entry;
    Dbg_Hooks.routine_finish = Dwarf2_Routine_Finish;
    Dbg_Hooks.routine_end = Dwarf2_Routine_End;
    Dbg_Hooks.line = Dwarf2_Line;
    Dbg_Hooks.block_begin = Dwarf2_Block_Begin;
    Dbg_Hooks.block_end = Dwarf2_Block_End;
    // The slot's type selects the overload that takes a BB.
    Dbg_Hooks.label = Dwarf2_Label;
    Dbg_Hooks.set_loc = Dwarf2_Set_Loc;
    Dbg_Hooks.reg_location = Dwarf2_Reg_Location;
    Dbg_Hooks.inline_begin = Dwarf2_Inline_Begin;
    Dbg_Hooks.routine_no_code = Dwarf2_Routine_No_Code;
    Dbg_Hooks.stmt_label = Dwarf2_Stmt_Label;
}
