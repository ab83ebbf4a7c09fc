// Stand-in DWARF 2 hook set: no-op functions in every slot that emission calls without a
// test, and none in slots 12 to 16, which their callers test, until the DWARF 2 writer fills them.
#include "debuginfo/hooks.h"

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

// The DWARF 2 writer is not built yet; its set is the empty one until it is.
void Install_Dwarf2_Hooks() { Install_Null_Hooks(); }
