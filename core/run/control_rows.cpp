// The 152 rows of the controls table, one per line as {row, name, type and flags, scope class,
// initial, bare, range or value list}, with the texts as the user writes them; the row
// records are built from these lines once, before anything reads the table.
#include "core/run/control_rows.h"

#include <cstdlib>
#include <cstring>

namespace {

// Types of the text rows: numeric, one name, names of the value list, free names.
enum : uint32_t {
    // Without the list bit, build_row reads initial, bare and range as decimal numbers, so all
    // three texts must be present.
    K_INT = 0,
    // store_list refuses a second value for such a row. With a range, build_row turns the initial
    // and bare names into positions; without one, as for "main", they become lists.
    K_NAME = CF_LIST | CF_SINGLE,
    // Names are checked only where the row has a range: "classpath" has none, so store_list takes
    // any name for it.
    K_NAMES = CF_LIST,
    // store_list skips the name check for these rows even when a range is given, as in the row of
    // "progress".
    K_FREE = CF_LIST | CF_FREE,
};

// The strings mean numbers or names depending on flags, and build_row converts them accordingly,
// so changing the type of a row means changing its texts too.
struct ROW_TEXT {
    // The number is the row's place in the built table. Read_IR_Controls also tests the bit with
    // this number and reads values in this order, so renumbering a row would send values from an
    // IR file to another control.
    int32_t row;
    const char *name;
    uint32_t flags;
    int32_t scope;
    const char *initial;  // null: none
    // The value taken when the control is written without one: "alias" alone sets 4.
    const char *bare;
    // A numeric row must contain the two dots, because build_row steps past them without a test. A
    // list row may have null here, which leaves no names to check against.
    const char *range;    // "lo..hi", or names joined with '+'
};

// As an example, alias is numeric with scope 3, starts at 1, becomes 4 when given bare and accepts
// 0 to 4. Names here must consist of letters and underscores, because the assignment tokenizer
// ends a name at any other character, and a name of one capital letter would be taken for a group.
const ROW_TEXT Row_Texts[] = {
    {  1, "alias",           K_INT|CF_BE,           3, "1", "4", "0..4"},
    {  2, "alnref",          K_INT,                 3, "0", "1", "0..255"},
    {  3, "alnstd",          K_INT,                 3, "0", "1", "0..1"},
    {  4, "asm",             K_INT,                 4, "0", "1", "0..1"},
    {  5, "asmmem",          K_INT,                 4, "1", "0", "0..1"},
    {  6, "asmreg",          K_INT,                 4, "1", "0", "0..1"},
    {  7, "assume_aligned",  K_INT,                 4, "0", "1", "0..1"},
    {  8, "bss",             K_INT,                 3, "1", "2", "0..2"},
    {  9, "c",               K_NAMES,               4, "mixed", "ansi", "ansi+mixed+knr+const+volatile+signed+cfront+cp+tolerant+arm+c_func_decl+noknr+exceptions+inline+restrict+bool+wchar_t+msvc_ext+rtti+array_nd+stdlib+old_for_init+single_defs+revdtors+gnu_ext+tmplname+c99"},
    { 10, "callmod",         K_INT,                 3, "1", "2", "0..2"},
    { 11, "case",            K_INT,                 4, "0", "1", "0..1"},
    { 12, "char",            K_NAME,                4, "signed", "signed", "unsigned+signed"},
    { 13, "check",           K_NAMES|CF_HOOK,       4, nullptr, "ptr+array+divide", "ptr+array+divide"},
    { 14, "cih",             K_INT|CF_BE,           3, "0", "1", "0..1"},
    { 15, "_cl",             K_NAME,                0, nullptr, nullptr, nullptr},
    { 16, "classpath",       K_NAMES,               4, nullptr, nullptr, nullptr},
    { 17, "cmul",            K_INT|CF_BE,           1, "8", "4", "4..8"},
    { 18, "comname",         K_INT,                 4, "1", "1", "0..1"},
    { 19, "compat",          K_NAME,                4, "TQ40", "TQ40", "TQ31+TQ40"},
    { 20, "constp",          K_INT|CF_BE,           3, "0", "2", "0..2"},
    { 21, "copyp",           K_INT|CF_BE,           3, "0", "2", "0..2"},
    { 22, "deflib",          K_INT,                 1, "1", "2", "0..2"},
    { 23, "defvol",          K_NAMES|CF_HOOK,       1, nullptr, "ptr+glob", "ptr+stat+glob"},
    { 24, "dejnm",           K_FREE|CF_BE,          1, nullptr, nullptr, nullptr},
    { 25, "_diagfmt",        K_INT,                 4, "0", "1", "0..1"},
    { 26, "diag",            K_INT|CF_BE,           1, "1", "2", "0..2"},
    { 27, "diaglimit",       K_INT|CF_BE,           4, "10", "20", "0..1000000"},
    { 28, "dline",           K_INT,                 1, "0", "1", "0..1"},
    { 29, "domain",          K_INT,                 3, "1", "1", "0..1"},
    { 30, "entry",           K_NAME,                0, "mainCRTstartup", "WinMainCRTstartup", nullptr},
    { 31, "expr",            K_INT|CF_HIDDEN|CF_BE, 1, "1", "2", "0..2"},
    { 32, "f",               K_INT,                 5, "77", "90", "77..90"},
    { 33, "fblank",          K_INT,                 5, "1", "1", "0..1"},
    { 34, "fcm",             K_INT|CF_BE,           3, "0", "1", "0..3"},
    { 35, "fcols",           K_INT|CF_BE,           5, "72", "0", "0..2147483647"},
    { 36, "fcont",           K_INT,                 5, "99", "200", "19..1000000"},
    { 37, "flex",            K_INT,                 5, "0", "1", "0..2"},
    { 38, "flow",            K_INT,                 3, "0", "1", "0..1"},
    { 39, "fltacc",          K_INT|CF_BE,           3, "1", "2", "0..2"},
    { 40, "fltconst",        K_INT,                 4, "0", "4", "0..8"},
    { 41, "fltdbl",          K_INT,                 3, "2", "1", "0..2"},
    { 42, "fltedge",         K_INT,                 3, "2", "3", "1..3"},
    { 43, "fltfold",         K_INT,                 3, "2", "2", "0..2"},
    { 44, "fp",              K_INT,                 3, "0", "2", "0..2"},
    { 45, "fstmt",           K_INT,                 5, "4095", "16383", "4..1048575"},
    { 46, "ftab",            K_INT,                 5, "2", "2", "0..2"},
    { 47, "ftype",           K_NAMES,               3, nullptr, "r+d+i+l", "d+r+r4+r8+r16+i+i1+i2+i4+l+l1+l2+l4"},
    { 48, "g",               K_INT,                 5, "0", "2", "0..2"},
    { 49, "hdrstop",         K_FREE|CF_BE|CF_HOOK,  5, nullptr, nullptr, nullptr},
    { 50, "implicit",        K_INT,                 3, "1", "0", "0..1"},
    { 51, "inclpath",        K_NAME,                4, "relative", "absolute", "relative+absolute"},
    { 52, "inline",          K_FREE|CF_BE,          1, nullptr, nullptr, nullptr},
    { 53, "inllev",          K_INT,                 3, "0", "3", "0..5"},
    { 54, "intedge",         K_INT,                 3, "0", "1", "0..1"},
    { 55, "ivrep",           K_INT|CF_BE,           3, "0", "1", "0..1"},
    { 56, "java",            K_NAME,                5, "java2", "card21", "java2+jdk12+jdk11+card20+card21+personal+embedded"},
    { 57, "javah",           K_INT,                 5, "0", "1", "0..2"},
    { 58, "jnm",             K_FREE|CF_BE,          1, nullptr, nullptr, nullptr},
    { 59, "jnmlev",          K_INT,                 5, "0", "1", "0..6"},
    { 60, "join",            K_INT,                 5, "0", "1", "0..1"},
    { 61, "kap",             K_NAMES|CF_BE,         5, "no", "sp", "no+sp+mp+retry+kapc+mpkapc"},
    { 62, "main",            K_NAME|CF_HOOK,        0, nullptr, ".", nullptr},
    { 63, "memlimit",        K_INT|CF_BE,           4, "512", "0", "0..2147483647"},
    { 64, "modgen",          K_INT,                 5, "0", "2", "0..2"},
    { 65, "mopt",            K_INT|CF_BE,           3, "1", "3", "0..4"},
    { 66, "noinline",        K_FREE,                1, nullptr, nullptr, nullptr},
    { 67, "nojnm",           K_FREE|CF_BE,          1, nullptr, nullptr, nullptr},
    { 68, "oform",           K_NAME,                5, "qxv", "qxv", "winnt+aix+qxv+gnu+wince+eabi+xml"},
    { 69, "onetrip",         K_INT,                 2, "0", "1", "0..1"},
    { 70, "pack",            K_INT,                 1, "0", "1", "0..4"},
    { 71, "pch",             K_NAME|CF_BE|CF_HOOK,  5, nullptr, ".", nullptr},
    { 72, "_pn",             K_INT,                 4, "0", "1", "0..1"},
    { 73, "prefetch",        K_INT|CF_BE,           3, "0", "1", "0..1"},
    { 74, "preinit",         K_FREE|CF_BE,          5, nullptr, "%all", nullptr},
    { 75, "prof",            K_INT|CF_BE,           5, "0", "1", "0..15"},
    { 76, "progress",        K_FREE|CF_BE,          3, "files", "functions+files", "%none+usertime+utime+rtime+realtime+subphases+sizes+phases+memory+functions+files+failures+actions+templates+includes"},
    { 77, "pstat",           K_FREE|CF_BE,          5, nullptr, nullptr, nullptr},
    { 78, "ptrvol",          K_FREE,                1, nullptr, nullptr, nullptr},
    { 79, "pva",             K_INT|CF_BE,           3, "0", "1", "0..3"},
    { 80, "quit",            K_INT|CF_BE,           5, "0", "1", "0..2"},
    { 81, "range",           K_INT|CF_BE,           3, "0", "1", "0..3"},
    { 82, "recursive",       K_FREE,                1, nullptr, nullptr, nullptr},
    { 83, "reg",             K_INT,                 3, "0", "3", "0..3"},
    { 84, "retpts",          K_INT|CF_HOOK,         3, "1", "0", "0..1"},
    { 85, "safeintr",        K_INT,                 1, "0", "1", "0..1"},
    { 86, "save",            K_INT,                 3, "0", "1", "0..1"},
    { 87, "sched",           K_INT|CF_BE,           3, "0", "2", "0..2"},
    { 88, "_sck",            K_FREE,                5, nullptr, nullptr, nullptr},
    { 89, "sform",           K_INT,                 5, "0", "2", "0..2"},
    { 90, "singledef",       K_INT,                 5, "0", "1", "0..1"},
    { 91, "sinllev",         K_INT,                 4, "3", "5", "0..5"},
    { 92, "sizet",           K_NAME|CF_BE,          5, "uint", "ulong", "int+short+char+schar+long+ushort+uint+uchar+ulong"},
    { 93, "show",            K_FREE|CF_BE,          1, nullptr, "%changed", nullptr},
    { 94, "space",           K_INT,                 3, "1", "4", "0..5"},
    { 95, "_srcpath",        K_NAMES,               4, nullptr, nullptr, nullptr},
    { 96, "stddiag",         K_INT,                 1, "0", "1", "0..2"},
    { 97, "tmpl",            K_NAMES|CF_BE,         5, "used+noautoincl", "none+noautoincl", "used+none+all+retry+local+auto+noautoincl"},
    { 98, "unroll",          K_INT|CF_BE,           2, "0", "1", "0..2147483647"},
    { 99, "unrollexact",     K_INT|CF_BE,           2, "0", "1", "0..1"},
    {100, "vast",            K_NAMES|CF_BE,         5, "no", "sp", "no+sp+mp"},
    {101, "vms",             K_FREE|CF_BE|CF_HOOK,  1, nullptr, "quote+bslash+param+recl+f90", nullptr},
    {102, "_vm",             K_NAME|CF_BE,          5, "cvm", "pj", "cvm+pj"},
    {103, "volatile",        K_FREE,                1, nullptr, nullptr, nullptr},
    {104, "wchart",          K_NAME|CF_BE,          5, "ushort", "ulong", "int+short+char+schar+long+ushort+uint+uchar+ulong"},
    {105, "whole",           K_INT,                 5, "0", "1", "0..1"},
    {106, "wholeprog",       K_FREE|CF_BE,          5, nullptr, "%all", nullptr},
    {107, "writable_strings", K_INT,                 1, "1", "2", "0..2"},
    {108, "xopt",            K_INT,                 3, "0", "4", "0..5"},
    {109, "xref",            K_INT,                 4, "0", "1", "0..1"},
    {110, "_xreffile",       K_NAME,                4, nullptr, nullptr, nullptr},
    {111, "zone",            K_INT|CF_BE,           3, "0", "1", "0..1"},
    {112, "targ",            K_NAME,                5, "603", "603", "603"},
    {113, "maf",             K_INT,                 3, "1", "1", "0..1"},
    {114, "hsflt",           K_INT,                 3, "0", "1", "0..1"},
    {115, "endian",          K_NAME,                5, "big", "little", "little+big"},
    {116, "farcall",         K_INT|CF_BE,           1, "0", "1", "0..2"},
    {117, "hooksrc",         K_INT,                 5, "0", "1", "0..1"},
    {118, "entryhk",         K_FREE|CF_BE,          5, nullptr, nullptr, nullptr},
    {119, "exithk",          K_FREE|CF_BE,          5, nullptr, nullptr, nullptr},
    {120, "gnum",            K_INT,                 5, "0", "32", "0..32767"},
    {121, "sfpe",            K_INT,                 5, "0", "1", "0..1"},
    {122, "swbr",            K_INT,                 5, "0", "1", "0..1"},
    {123, "switchintext",    K_INT,                 5, "0", "1", "0..1"},
    {124, "initbl",          K_INT,                 5, "0", "1", "0..1"},
    {125, "ufr",             K_INT,                 4, "0", "1", "0..2"},
    {126, "disreg",          K_FREE,                4, nullptr, nullptr, nullptr},
    {127, "picreg",          K_INT,                 5, "0", "1", "0..30"},
    {128, "pidreg",          K_INT,                 5, "0", "30", "0..30"},
    {129, "romabs",          K_INT,                 5, "0", "1", "0..1"},
    {130, "divgrd",          K_INT,                 5, "0", "1", "0..1"},
    {131, "_sympfx",         K_NAME,                5, nullptr, nullptr, nullptr},
    {132, "asminsertchar",   K_INT,                 5, "0", "0", "0..0"},
    {133, "cmtndbg",         K_INT,                 5, "0", "1", "0..1"},
    {134, "fsm",             K_INT,                 5, "0", "2", "0..2"},
    {135, "fullpath",        K_INT,                 5, "0", "2", "0..2"},
    {136, "intprefix",       K_FREE,                5, nullptr, nullptr, nullptr},
    {137, "intsepsect",      K_INT,                 5, "1", "1", "0..1"},
    {138, "intshjump",       K_INT,                 5, "0", "0", "0..1"},
    {139, "intusestack",     K_INT,                 5, "1", "1", "0..1"},
    {140, "KF",              K_INT,                 5, "0", "2", "0..2"},
    {141, "KQ",              K_INT|CF_HOOK,         5, "0", "2", "0..2"},
    {142, "KR",              K_INT|CF_HOOK,         5, "0", "2", "0..2"},
    {143, "Kspe",            K_INT|CF_HOOK,         5, "0", "2", "0..2"},
    {144, "maxasmsize",      K_INT|CF_BE,           3, "0", "0", "0..2147483647"},
    {145, "memcpcons",       K_INT,                 3, "0", "1", "0..1"},
    {146, "rentext",         K_FREE,                5, nullptr, nullptr, nullptr},
    {147, "renbss",          K_FREE,                5, nullptr, nullptr, nullptr},
    {148, "renstrs",         K_FREE,                5, nullptr, nullptr, nullptr},
    {149, "rendata",         K_FREE,                5, nullptr, nullptr, nullptr},
    {150, "rencons",         K_FREE,                5, nullptr, nullptr, nullptr},
    {151, "reninit",         K_FREE,                5, nullptr, nullptr, nullptr},
    {152, "redir",           K_NAME|CF_HOOK,        5, nullptr, nullptr, "stderr"},
};

// This counts lines only. The row numbers must also be distinct and run from 1 to CONTROL_MAX,
// since each row is stored at its own number: a repeated number would overwrite one row and leave
// another one zeroed.
static_assert(sizeof Row_Texts / sizeof Row_Texts[0] == CONTROL_MAX, "one line per control");

// Static nodes of the table's own lists: they live as long as the program.
CTRL_VAL *static_list(const char *text) {
    if (!text) return nullptr;
    // tail points at the link to fill next, so the items keep the order of the text; position_in
    // depends on that order.
    CTRL_VAL *first = nullptr, **tail = &first;
    for (const char *p = text; *p;) {
        // In "ptr+array+divide" the first '+' is at offset 3, so n is 3 and the item is ptr. For
        // divide no '+' is left, and strlen gives 6.
        const char *end = strchr(p, '+');
        size_t n = end ? size_t(end - p) : strlen(p);
        // The item is copied because in the row's text it ends at a '+', not at a terminator, for
        // which the extra byte is added.
        char *t = new char[n + 1];
        memcpy(t, p, n);
        t[n] = 0;
        // store_list recognises "%all" by address, so such an item must carry the shared pointer.
        // Its copy is then freed, while other copies stay in use by their nodes.
        const char *shared = strcmp(t, "%all") == 0 ? Ctrl_All_Text : t;
        if (shared != t) delete[] t;
        *tail = new CTRL_VAL{shared, nullptr, nullptr};
        tail = &(*tail)->next;
        // After the last item p lands on the terminator, which ends the loop.
        p = end ? end + 1 : p + n;
    }
    return first;
}

// The 1-based position of text in a value list (0 when absent or none).
intptr_t position_in(const CTRL_VAL *values, const char *text) {
    // Counting starts at 1 so that 0 can stand for no value. A name that is absent from the list
    // gives 0 as well, so initial and bare must be spelt exactly as in the range.
    if (!text) return 0;
    intptr_t i = 1;
    // For "sizet" the list runs int, short, char, schar, long, ushort, uint, uchar, ulong, so the
    // initial uint gives 7 and the bare ulong gives 9.
    for (const CTRL_VAL *v = values; v; v = v->next, i++)
        if (strcmp(v->text, text) == 0) return i;
    return 0;
}

// The meaning of the fields depends on the type: min is a number or a list pointer, while initial
// and bare are numbers, positions or list pointers. Look at the flags before reading them.
CONTROL_ROW build_row(const ROW_TEXT &t) {
    // All fields start at zero, and current is not set below: the starting value is found only in
    // initial.
    CONTROL_ROW r{};
    r.name = t.name;
    r.index = t.row;
    // The scope shares the word with the type bits, from bit 8 up: scope 3 adds 0x300.
    r.flags = t.flags | uint32_t(t.scope) << 8;
    if (!(t.flags & CF_LIST)) {
        r.initial = strtol(t.initial, nullptr, 10);
        r.bare = strtol(t.bare, nullptr, 10);
        const char *dots = strstr(t.range, "..");
        // strtol stops at the first dot, so "19..1000000" gives 19 here, and the text after the
        // dots gives 1000000 for max.
        r.min = strtol(t.range, nullptr, 10);
        // The result is narrowed to 32 bits, so an upper bound may not exceed 2147483647, which is
        // also the largest one in the table.
        r.max = int32_t(strtol(dots + 2, nullptr, 10));
        return r;
    }
    CTRL_VAL *values = static_list(t.range);
    // The permitted names go into min as a pointer, which is where store_list looks for them; max
    // stays 0.
    r.min = reinterpret_cast<intptr_t>(values);
    // Only a single-name row with a range gets positions: for "java", java2 is 1 and card21 is 5.
    // A single-name row without a range, such as "entry", has nothing to count in and keeps its
    // names as lists.
    if ((t.flags & CF_SINGLE) && values) {
        r.initial = position_in(values, t.initial);
        r.bare = position_in(values, t.bare);
    } else {
        // Each call builds its own nodes, so initial, bare and min share none, even where the
        // texts are equal, as for "check".
        r.initial = reinterpret_cast<intptr_t>(static_list(t.initial));
        r.bare = reinterpret_cast<intptr_t>(static_list(t.bare));
    }
    return r;
}

}  // namespace

// Code such as store_list compares this pointer itself, so it must be taken from here: another
// "%all" literal may have a different address. It is a constant initialisation, so the pointer is
// already set if rows are built while other static objects are being initialised.
const char *const Ctrl_All_Text = "%all";

// Builds the rows on the first call and returns the same array afterwards, so pointers into it
// stay valid until the program ends. Building again would allocate all the lists a second time.
const CONTROL_ROW *Control_Row_Defaults() {
    static CONTROL_ROW rows[CONTROL_ROWS];
    static bool built = false;
    if (!built) {
        // Row 0 is no control: store_ctrl takes 0 from Find_Control to mean that the name is
        // unknown. Its name is an empty string, not null.
        rows[0] = CONTROL_ROW{"", 0, 0, 0, 0, 0, 0, 0, nullptr};
        for (const ROW_TEXT &t : Row_Texts) rows[t.row] = build_row(t);
        // This is written after the loop, so CONTROL_ROWS must leave a slot beyond CONTROL_MAX;
        // otherwise the nameless row would replace a real control.
        rows[CONTROL_ROWS - 1] = CONTROL_ROW{"", CONTROL_ROWS - 1, 0, 0, 0, 0, 0, 0, nullptr};
        built = true;
    }
    return rows;
}
