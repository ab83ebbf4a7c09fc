// Stand-in controls table: the handful of numeric rows that start-up, diagnostics and the
// IPA decision read, at their row numbers and with their initial and bare values.
#include "core/controls.h"

#include <cstring>

CONTROL_ROW Control_Table[CONTROL_ROWS];

namespace {

struct InitRow {
    int32_t row;
    const char *name;
    int32_t initial, bare, min, max;
};

// One row per line: row, name, initial, bare, range.
const InitRow init_rows[] = {
    {1, "alias", 1, 4, 0, 4},
    {10, "callmod", 1, 2, 0, 2},
    {26, "diag", 1, 2, 0, 2},
    {37, "flex", 0, 1, 0, 2},
    {48, "g", 0, 2, 0, 2},
    {50, "implicit", 1, 0, 0, 1},
    {65, "mopt", 1, 3, 0, 4},
    {80, "quit", 0, 1, 0, 2},
    {83, "reg", 0, 3, 0, 3},
    {91, "sinllev", 3, 5, 0, 5},
    {134, "fsm", 0, 2, 0, 2},
    {142, "KR", 0, 2, 0, 2},
    {143, "Kspe", 0, 2, 0, 2},
};

// Controls hold their initial values from the start, so a report made before the flags are
// read (or in a test that never reads them) sees control diag at 1, not 0.
struct InitAtStart {
    InitAtStart() { Init_Controls(); }
} init_at_start;

}  // namespace

int32_t Find_Control(const char *name) {
    for (int32_t i = 1; i < CONTROL_ROWS; i++)
        if (Control_Table[i].name && strcmp(Control_Table[i].name, name) == 0) return i;
    return 0;
}

void Init_Controls() {
    for (CONTROL_ROW &r : Control_Table) r = CONTROL_ROW{};
    for (const InitRow &r : init_rows)
        Control_Table[r.row] = CONTROL_ROW{r.name, r.row, 0, r.initial, r.bare, r.min, r.max, r.initial};
}

void Set_Control_Value(int32_t row, intptr_t value) { Control_Table[row].current = value; }

int32_t Ipa_Needed() {
    return Ctrl_Int(CTRL_reg) >= 3 || Ctrl_Int(CTRL_callmod) >= 2 || Ctrl_Int(CTRL_alias) >= 4 ||
           Ctrl_Int(CTRL_flex) >= 2;
}
