// The controls table of vxcgen: named settings that every pass reads by row. This is the
// start-up's stand-in: the rows that start-up reads, numeric only, with their row numbers;
// the full table with value lists and the value-changed hook replaces it.
#pragma once
#include <cstdint>

struct CONTROL_ROW {
    const char *name;  // null for rows the stand-in does not carry
    int32_t index;
    uint32_t flags;
    int32_t initial;
    int32_t bare;      // value when named without one
    int32_t min, max;
    intptr_t current;  // read directly by the passes
};

// Row numbers of the controls that start-up and diagnostics read.
enum : int32_t {
    CTRL_alias = 1,
    CTRL_callmod = 10,
    CTRL_diag = 26,
    CTRL_flex = 37,
    CTRL_g = 48,
    CTRL_implicit = 50,
    CTRL_mopt = 65,
    CTRL_oform = 68,
    CTRL_quit = 80,
    CTRL_reg = 83,
    CTRL_sinllev = 91,
    CTRL_fsm = 134,
    CTRL_KR = 142,
    CTRL_Kspe = 143,
    CTRL_redir = 152,
    CONTROL_ROWS = 154,  // row 0, rows 1..152, the end row
};

extern CONTROL_ROW Control_Table[CONTROL_ROWS];

inline int32_t Ctrl_Int(int32_t row) { return int32_t(Control_Table[row].current); }

int32_t Find_Control(const char *name);
void Init_Controls();
void Set_Control_Value(int32_t row, intptr_t value);
int32_t Ipa_Needed();
