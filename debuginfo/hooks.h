// The table of debug hooks through which code emission calls the debug-information writer,
// and the installers that fill it.
#pragma once
#include <cstdint>

struct BB;
struct CGINS;
struct ST;

// The record of slot 12: one call-frame change. Kinds: 1 register saved at offset, 2 register
// restored, 3 register undefined, 4 register keeps its value, 5 register held in reg2,
// 6 remember state, 7 restore state, 8 frame address is reg + offset, 9 frame-address
// register becomes reg, 10 frame-address offset grows by offset.
struct DBG_LOC_REC {
    int32_t kind;
    int32_t reg;     // register-table row
    int32_t reg2;    // register-table row (kind 5)
    int32_t offset;  // bytes
};

struct DBG_HOOKS {
    void (*begin_file)();                                         // 1
    void (*end_file)();                                           // 2
    void (*routine_setup)(ST *entry, int32_t line);               // 3
    void (*routine_start)(ST *entry, int32_t line);               // 4
    void (*routine_entry)(ST *entry, int32_t line);               // 5
    void (*routine_finish)(int32_t end_line);                     // 6
    void (*routine_end)();                                        // 7
    void (*line)(int32_t ir_line);                                // 8, tested before use
    void (*block_begin)(int32_t scope, int32_t line);             // 9
    void (*block_end)(int32_t scope, int32_t line);               // 10
    void (*label)(BB *bb);                                        // 11
    void (*set_loc)(const DBG_LOC_REC *rec);                      // 12, called by nobody
    void (*reg_location)(BB *bb, CGINS *ins);                     // 13, tested
    void (*inline_begin)(int32_t scope, int32_t line, ST *inl);   // 14, tested
    void (*routine_no_code)(ST *routine);                         // 15, tested
    void (*stmt_label)(BB *epilogue, CGINS *ins);                 // 16, tested
};

extern DBG_HOOKS Dbg_Hooks;

// Fills Dbg_Hooks with the DWARF 2 writer's functions.
void Install_Dwarf2_Hooks();
// Fills Dbg_Hooks with the empty set: no-op functions where emission calls without a test.
void Install_Null_Hooks();
// The further writers' installers: each fills slots 1 to 11 and leaves the others as they are.
// Only the test switches of debuginfo/writer_select.h call them.
void Install_Stabs_Dbg_Hooks();
void Install_Aix_Dbg_Hooks();
void Install_Dwarf1_Hooks();
void Install_CV_Dbg_Hooks();
void Install_Qxv_Dbg_Hooks();  // also slot 13
