// The controls that the IR file carries: the file-level block after the magic and flags words
// (a set of present rows, then their values in row order) and the per-unit changes closed by
// -44. Counts and row numbers are checked against the table and the rest of the file; item
// texts are copied into the permanent arena because per-unit values outlive their unit.
#include <cstring>

#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/ir/ir_fields.h"
#include "core/support/memory.h"

namespace {

constexpr int32_t UNIT_CONTROLS_END = -44;
constexpr int32_t CHANGED_WORDS = 5;

// The trace name of a control value: "NCTRL" and 49 blanks, its first letter set by kind and,
// when names are wanted, the control's name from the seventh character on.
struct FIELD_NAME {
    char text[55];
    const char *make(char kind, int32_t row, int32_t names_wanted) {
        memcpy(text, "NCTRL", 5);
        memset(text + 5, ' ', sizeof text - 6);
        text[sizeof text - 1] = 0;
        text[0] = kind;
        if (names_wanted) {
            strncpy(text + 6, Control_Table[row].name, sizeof text - 7);
            text[sizeof text - 1] = 0;
        }
        return text;
    }
};

// One item pair of a list: the item text (required) and its qualifier (a value whose first
// character is a blank, or none, means no qualifier).
CTRL_VAL *read_item(CTRL_VAL *next) {
    const char *item = Get_IR_String("nlist ctrl item");
    const char *val = Get_IR_String("nlist ctrl val");
    if (!item) IR_FAIL("control list item without text");
    const char *text = strcmp(item, "%all") == 0 ? Ctrl_All_Text : perm_strdup(item);
    const char *qual = val && val[0] != ' ' ? perm_strdup(val) : nullptr;
    return New_Ctrl_Val(text, qual, next);
}

// Each item pair takes at least its two length bytes.
void check_item_count(int32_t count) { IR_Check_Count(count, "control list items", 2); }

void changed(int32_t row) {
    if (Control_Table[row].flags & CF_HOOK) Control_Value_Changed(row);
}

}  // namespace

void Read_IR_Controls(int32_t names_wanted) {
    int32_t count = Get_IR_Word("CONTROL_MAX_CONTROL");
    if (count != CONTROL_COUNT) IR_FAIL("Inconsistent number of controls %1d != %1d", count, CONTROL_COUNT);
    uint32_t present[CHANGED_WORDS];
    for (uint32_t &w : present) w = uint32_t(Get_IR_Word("changed_control"));
    FIELD_NAME field;
    for (int32_t row = 1; row <= CONTROL_MAX; row++) {
        if (!((present[row / 32] >> (row % 32)) & 1)) continue;
        if (!Ctrl_Is_List(row)) {
            Set_Control_Value(row, Get_IR_Word(field.make('I', row, names_wanted)));
        } else {
            int32_t n = Get_IR_Word(field.make('N', row, names_wanted));
            check_item_count(n);
            CTRL_VAL *first = nullptr, **tail = &first;
            for (int32_t i = 0; i < n; i++) {
                *tail = read_item(nullptr);
                tail = &(*tail)->next;
            }
            Set_Control_Value(row, reinterpret_cast<intptr_t>(first));
        }
        changed(row);
    }
    if (Ctrl_List(CTRL_show)) Show_Controls();
}

void Read_Incremental_Controls(int32_t names_wanted) {
    FIELD_NAME field;
    for (;;) {
        int32_t row = Get_IR_Word("unit control");
        if (row == UNIT_CONTROLS_END) return;
        if (row < 1 || row > CONTROL_MAX) IR_FAIL("control number %d out of range", row);
        if (!Ctrl_Is_List(row)) {
            Set_Control_Value(row, Get_IR_Word(field.make('+', row, names_wanted)));
        } else {
            int32_t n = Get_IR_Word("nlist control count");
            check_item_count(n);
            CTRL_VAL *list = nullptr;
            for (int32_t i = 0; i < n; i++) list = read_item(list);
            Set_Control_Value(row, reinterpret_cast<intptr_t>(list));
        }
        changed(row);
    }
}
