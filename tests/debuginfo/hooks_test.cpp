// The debug hook table: emission calls slots 1-7 and 9-11 without testing them, and slot 8 is
// filled by every set, so after installation none of these may be empty.
#include <gtest/gtest.h>

#include "debuginfo/hooks.h"

namespace {

TEST(DebugHooks, SlotsCalledWithoutATestAreFilled) {
    Dbg_Hooks = DBG_HOOKS{};
    Install_Dwarf2_Hooks();
    const struct {
        int slot;
        bool filled;
    } rows[] = {
        {1, Dbg_Hooks.begin_file != nullptr},     {2, Dbg_Hooks.end_file != nullptr},
        {3, Dbg_Hooks.routine_setup != nullptr},  {4, Dbg_Hooks.routine_start != nullptr},
        {5, Dbg_Hooks.routine_entry != nullptr},  {6, Dbg_Hooks.routine_finish != nullptr},
        {7, Dbg_Hooks.routine_end != nullptr},    {8, Dbg_Hooks.line != nullptr},
        {9, Dbg_Hooks.block_begin != nullptr},    {10, Dbg_Hooks.block_end != nullptr},
        {11, Dbg_Hooks.label != nullptr},
    };
    for (const auto &r : rows) EXPECT_TRUE(r.filled) << "slot " << r.slot;
}

// The empty set leaves slots 12 to 16 none, so that their callers skip them.
TEST(DebugHooks, EmptySetLeavesTheTestedSlotsNone) {
    Dbg_Hooks = DBG_HOOKS{};
    Install_Dwarf2_Hooks();
    Install_Null_Hooks();
    const struct {
        int slot;
        bool none;
    } rows[] = {
        {12, Dbg_Hooks.set_loc == nullptr},         {13, Dbg_Hooks.reg_location == nullptr},
        {14, Dbg_Hooks.inline_begin == nullptr},    {15, Dbg_Hooks.routine_no_code == nullptr},
        {16, Dbg_Hooks.stmt_label == nullptr},
    };
    for (const auto &r : rows) EXPECT_TRUE(r.none) << "slot " << r.slot;
}

}  // namespace
