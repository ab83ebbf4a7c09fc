// Stand-in control assignments: "name=number" or "namenumber" pairs separated by ',', stored
// into the rows that the stand-in table carries; a name the table does not carry (the "O"
// group among them) is passed over, as the full assignment grammar is not here yet.
#include "core/control_assign.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/controls.h"
#include "core/diag.h"

int32_t Parse_Control_Assignment(const char *text, int32_t mode) {
    if (!*text) {
        Ctrl_Warning("Empty control-assignment");
        return 0;
    }
    const char *p = text;
    while (*p) {
        std::string name;
        while (isalpha(static_cast<unsigned char>(*p)) || *p == '_') name += *p++;
        if (name.empty()) {
            Ctrl_Error("Syntax error in control control_assignment %s", text);
            return 1;
        }
        if (*p == '=') p++;
        bool has_value = isdigit(static_cast<unsigned char>(*p));
        int64_t value = 0;
        while (isdigit(static_cast<unsigned char>(*p))) value = value < 100000000 ? value * 10 + (*p++ - '0') : (p++, value);
        int32_t row = Find_Control(name.c_str());
        if (row) {
            const CONTROL_ROW &r = Control_Table[row];
            int64_t v = has_value ? value : r.bare;
            if (v < r.min) v = r.min;
            if (v > r.max) v = r.max;
            Set_Control_Value(row, intptr_t(v));
        }
        // Anything up to the next ',' belongs to an assignment the stand-in does not model.
        while (*p && *p != ',') p++;
        if (*p == ',') p++;
    }
    return 0;
}

void Read_IR_Controls(int32_t) {}

void Settle_Controls() {}
