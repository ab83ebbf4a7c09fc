// The live controls table: lookup by name with a one-entry cache, the start values, list
// queries and printing, and the value-changed hook. Lists are walked without recursion so
// that a deeply nested or unbalanced list from a file cannot exhaust the stack.
#include "core/run/controls.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/run/configure.h"
#include "core/run/control_rows.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/support/memory.h"
#include "core/run/profile.h"
#include "core/tcon/tcon_settings.h"

// Holds the run's control settings and answers questions about them. Init_Controls copies the
// default rows, turns value positions into node pointers and clears the derived flags; it runs
// before main and can run again later. Find_Control maps a name to a row number, and most other
// functions work by that number. Storing and deriving are separate steps: after Set_Control_Value,
// flags such as Check_Ptr_Flag or Vms_Bits keep their old values until Control_Value_Changed is
// called for the row.
CONTROL_ROW Control_Table[CONTROL_ROWS];
CTRL_MSG_HOOK Ctrl_Error_Hook = Ctrl_Error;
CTRL_MSG_HOOK Ctrl_Warning_Hook = Ctrl_Warning;

int32_t Check_Divide_Flag = 0, Check_Ptr_Flag = 0, Check_Array_Flag = 0;
int32_t Default_Volatile_Bits = 0;
int32_t Default_Volatile_Flag = 0;
int32_t Return_Point_Flag = 0;
int32_t Vms_Bits = 0;
int32_t Symbolic_Debug_Mode = 0;
int32_t Max_Symbolic_Debug_Mode = 0;

namespace {

// Row of the last successful lookup; 0 means none, since searches start at row 1.
int32_t Find_Cache = 0;
// The nodes that single-name controls start with, one pair (initial, bare) per row; they are
// static so that releasing the arenas between runs in one process leaves them valid.
CTRL_VAL Init_Nodes[CONTROL_ROWS][2];
FILE *Redir_File = nullptr;  // a diagnostic file that redir opened

bool is_text(const CTRL_VAL *v, const char *t) { return v->text && strcmp(v->text, t) == 0; }
bool negated(const char *qual) { return qual && strcmp(qual, "-") == 0; }

// The p-th node of a value list, or null.
const CTRL_VAL *nth_value(const CTRL_VAL *values, intptr_t p) {
    for (intptr_t i = 1; values && i < p; i++) values = values->next;
    return values;
}

// Position 0 is caught here because nth_value would return the head for it. Zero and positions
// past the end give 0, the empty list. Only the text is copied, so the new node does not drag
// along the rest of the value list.
intptr_t single_node(CTRL_VAL *slot, const CTRL_VAL *values, intptr_t p) {
    const CTRL_VAL *v = p > 0 ? nth_value(values, p) : nullptr;
    if (!v) return 0;
    *slot = CTRL_VAL{v->text, nullptr, nullptr};
    return reinterpret_cast<intptr_t>(slot);
}

void close_redir_file() {
    if (Redir_File) {
        // Diag_File must not keep pointing at a closed stream. Redir_File never holds stdout or
        // stderr, so neither is closed here.
        if (Diag_File == Redir_File) Diag_File = stderr;
        fclose(Redir_File);
        Redir_File = nullptr;
    }
}

int32_t set_diag_file(const CTRL_VAL *v) {
    close_redir_file();
    Diag_File = stderr;
    if (!v || is_text(v, "stderr")) return 0;
    if (is_text(v, "stdout")) {
        Diag_File = stdout;
        return 0;
    }
    // Append mode keeps what the file already holds. If the open fails, Diag_File is already back
    // at stderr.
    Redir_File = fopen(v->text, "a");
    if (!Redir_File) {
        Ctrl_Error_Hook("could not open diagnostic file \"%s\"", v->text);
        return 1;
    }
    Diag_File = Redir_File;
    return 0;
}

// Rebuilds the bits from zero, so an empty list gives 0. Names and numbers combine by OR: quote
// with recl gives 8 | 2 = 10, and a further 5 makes 15. An illegal value returns 1 and leaves the
// bits gathered so far.
int32_t vms_bits(const CTRL_VAL *list) {
    Vms_Bits = 0;
    for (const CTRL_VAL *v = list; v; v = v->next) {
        if (is_text(v, "(") || is_text(v, ")")) continue;
        if (v->text == Ctrl_All_Text || is_text(v, "%all")) Vms_Bits |= 0xF;
        else if (is_text(v, "quote")) Vms_Bits |= 8;
        else if (is_text(v, "bslash")) Vms_Bits |= 1;
        else if (is_text(v, "recl")) Vms_Bits |= 2;
        else if (is_text(v, "param")) Vms_Bits |= 4;
        else if (v->text[0] >= '0' && v->text[0] <= '9') {
            // Unsigned arithmetic lets an oversized number wrap instead of overflowing a signed
            // integer.
            uint32_t n = 0;
            for (const char *p = v->text; *p >= '0' && *p <= '9'; p++) n = n * 10u + uint32_t(*p - '0');
            Vms_Bits |= int32_t(n);
        } else {
            Ctrl_Error_Hook("Illegal value for control-variable vms: %s", v->text);
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Both strings are kept by pointer, not copied, so they must live as long as the node.
CTRL_VAL *New_Ctrl_Val(const char *text, const char *qual, CTRL_VAL *next) {
    CTRL_VAL *v = static_cast<CTRL_VAL *>(perm_alloc(sizeof(CTRL_VAL)));
    v->text = text;
    v->qual = qual;
    v->next = next;
    return v;
}

int32_t Find_Control(const char *name) {
    if (Find_Cache && strcmp(Control_Table[Find_Cache].name, name) == 0) return Find_Cache;
    for (int32_t i = 1; i <= CONTROL_MAX; i++) {
        if (Control_Table[i].flags & CF_HIDDEN) continue;
        if (strcmp(Control_Table[i].name, name) == 0) return Find_Cache = i;
    }
    return 0;
}

void Init_Controls() {
    const CONTROL_ROW *defaults = Control_Row_Defaults();
    // The fresh copy turns initial and bare back into positions; without it a repeated call would
    // take the pointers stored below for positions.
    for (int32_t i = 0; i < CONTROL_ROWS; i++) Control_Table[i] = defaults[i];
    for (int32_t i = 1; i <= CONTROL_MAX; i++) {
        CONTROL_ROW *r = &Control_Table[i];
        if (!r->name[0]) break;
        // For these rows min heads the list of allowed names. An initial of 2 becomes a pointer to
        // a node holding the second name.
        if ((r->flags & CF_LIST) && (r->flags & CF_SINGLE) && r->min) {
            const CTRL_VAL *values = reinterpret_cast<const CTRL_VAL *>(r->min);
            r->bare = single_node(&Init_Nodes[i][1], values, r->bare);
            r->initial = single_node(&Init_Nodes[i][0], values, r->initial);
        }
        // A list control's current shares its nodes with initial, so editing one in place would
        // change the start value too.
        r->current = r->initial;
    }
    Find_Cache = 0;
    Ctrl_Error_Hook = Ctrl_Error;
    Ctrl_Warning_Hook = Ctrl_Warning;
    Check_Divide_Flag = Check_Ptr_Flag = Check_Array_Flag = 0;
    Default_Volatile_Bits = Default_Volatile_Flag = Return_Point_Flag = Vms_Bits = 0;
    Symbolic_Debug_Mode = Max_Symbolic_Debug_Mode = 0;
    close_redir_file();
    Tcon_Settings_Reset();
    Profile_Reset();
}

void Set_Control_Value(int32_t row, intptr_t value) { Control_Table[row].current = value; }

// Keeps f for the current nesting level and saves the outer result at each "(". A group ending
// with 1 sets the outer result to 1, or to 0 if the group is negated; one ending with 0 leaves it
// alone. Looking up b in a+-(b+c), f becomes 1 inside the group and closing it gives 0.
CTRL_VAL *Control_List_Lookup(CTRL_VAL *list, const char *name, int32_t n, int32_t *found,
                              const char **qual) {
    struct Group {
        int32_t outer_found;
        bool negated;
    };
    std::vector<Group> open;
    int32_t f = 0;
    auto close_group = [&]() {
        Group g = open.back();
        open.pop_back();
        int32_t inner = f;
        f = g.outer_found;
        if (inner) f = g.negated ? 0 : 1;
    };
    for (CTRL_VAL *v = list; v; v = v->next) {
        if (is_text(v, "(")) {
            open.push_back(Group{f, negated(v->qual)});
            f = 0;
            continue;
        }
        if (is_text(v, ")")) {
            if (open.empty()) {
                *found = f;
                return v;
            }
            close_group();
            continue;
        }
        bool match = v->text == Ctrl_All_Text ||
                     (n == 0 ? strcmp(v->text, name) == 0 : strncmp(v->text, name, size_t(n)) == 0);
        if (!match) continue;
        f = negated(v->qual) ? 0 : 1;
        // Left untouched when nothing matches, so callers set a default first. A minus on an
        // enclosing group shows in found, not here.
        if (qual) *qual = v->qual;
    }
    while (!open.empty()) close_group();
    *found = f;
    return nullptr;
}

int32_t Control_Has_Value(const char *name, int32_t row) {
    // A numeric row's current is a plain number and must not be followed as a pointer.
    if (!Ctrl_Is_List(row)) return 0;
    int32_t found = 0;
    const char *qual = nullptr;
    Control_List_Lookup(Ctrl_List(row), name, 0, &found, &qual);
    return found;
}

int32_t Control_Value_Changed(int32_t row) {
    switch (row) {
    case CTRL_check:
        Check_Divide_Flag = Control_Has_Value("divide", row);
        Check_Ptr_Flag = Control_Has_Value("ptr", row);
        Check_Array_Flag = Control_Has_Value("array", row);
        return 0;
    case CTRL_defvol:
        Default_Volatile_Bits = (Control_Has_Value("ptr", row) ? 4 : 0) |
                                (Control_Has_Value("stat", row) ? 2 : 0) |
                                (Control_Has_Value("glob", row) ? 1 : 0);
        // Only raised here: emptying defvol later clears the bits but not this flag, which
        // Init_Controls resets.
        if (Default_Volatile_Bits) Default_Volatile_Flag = 1;
        return 0;
    case CTRL_retpts:
        // Reads the debug mode as it stands now, so a later change of mode needs another call for
        // this row. The bits 0x6 from g meet the mask; 0x8 and 0x18 from fp do not.
        Return_Point_Flag = (Symbolic_Debug_Mode & 0x7) || Ctrl_Int(CTRL_retpts) == 1;
        return 0;
    case CTRL_vms: return vms_bits(Ctrl_List(row));
    case CTRL_KQ: Tcon_Settings.kq = Ctrl_Int(CTRL_KQ) == 1; return 0;
    case CTRL_KR: Reg_Names_Flag = Reg_Number_Flag == 0 || Ctrl_Int(CTRL_KR) != 0; return 0;
    // The word -Kspe sets the same variable, so the later of the two wins.
    case CTRL_Kspe: Kspe_Flag = Ctrl_Int(CTRL_Kspe); return 0;
    case CTRL_redir: return set_diag_file(Ctrl_List(row));
    default: return 0;  // hdrstop, main and pch carry the hook flag to no effect
    }
}

// A plus is left out at the start, after an opening bracket and before a closing one. The nodes a,
// negated (, b, c, ), d print as a+-(b+c)+d.
void Print_Control_List(intptr_t value, int32_t row) {
    if (!Ctrl_Is_List(row)) {
        printf("%1d", int32_t(value));
        return;
    }
    bool first = true;
    for (const CTRL_VAL *v = reinterpret_cast<const CTRL_VAL *>(value); v; v = v->next) {
        bool close = is_text(v, ")");
        if (!first && !close) putchar('+');
        if (is_text(v, "(")) {
            fputs(negated(v->qual) ? "-(" : "(", stdout);
            first = true;
            continue;
        }
        first = false;
        if (close) fputs(")", stdout);
        else if (negated(v->qual)) printf("-%s", v->text);
        else if (v->qual) printf("%s:%s", v->text, v->qual);
        else fputs(v->text, stdout);
    }
}

void Show_Controls() {
    static const int32_t shown[] = {CTRL_alias, CTRL_callmod, CTRL_cih, CTRL_constp, CTRL_copyp,
                                    CTRL_deflib, CTRL_fcm, CTRL_flow, CTRL_fltfold, CTRL_inllev,
                                    CTRL_ivrep, CTRL_mopt, CTRL_reg, CTRL_sched, CTRL_sinllev,
                                    CTRL_unroll, CTRL_xopt, CTRL_zone};
    for (int32_t row : shown) {
        printf("CONTROL %s = ", Control_Table[row].name);
        Print_Control_List(Control_Table[row].current, row);
        putchar('\n');
    }
}

// One threshold is enough: callmod 2 gives 1 even with the others at 0.
int32_t Ipa_Needed() {
    return Ctrl_Int(CTRL_reg) >= 3 || Ctrl_Int(CTRL_callmod) >= 2 || Ctrl_Int(CTRL_alias) >= 4 ||
           Ctrl_Int(CTRL_flex) >= 2;
}

// Overwrites both mode variables. With fp 2 and g 1 the bits are 0x18 | 0x6 = 0x1E; an fp other
// than 1 or 2 adds none.
void Derive_Debug_Level() {
    int32_t bits = 0;
    if (Ctrl_Int(CTRL_fp) == 1) bits = 0x8;
    else if (Ctrl_Int(CTRL_fp) == 2) bits = 0x18;
    if (Ctrl_Int(CTRL_g) != 0) bits |= 0x6;
    Symbolic_Debug_Mode = Max_Symbolic_Debug_Mode = bits;
}

namespace {
// Controls hold their initial values from the start, so a report made before the flags are
// read (or in a test that never reads them) sees control diag at 1, not 0.
struct InitAtStart {
    // Runs during static initialisation, when objects in other files may not be constructed yet,
    // so whatever Init_Controls calls must work that early.
    InitAtStart() { Init_Controls(); }
} init_at_start;
}  // namespace
