// The built-in type names, shared by the debug writers that name scalars by their type code.
#include "debuginfo/builtin_type_names.h"

#include "core/ir/symtab.h"

namespace {

// Looks up a scalar type code in one constant table and returns its name for the writer that asks.
// Both public functions go through find_row, which filters rows by the writer's set bits, so a
// code unknown to that writer gives null just as a missing code does. Nothing here changes at run
// time, and the returned strings are literals that callers must not free.
constexpr uint8_t ALL = NAMES_STABS | NAMES_OWN | NAMES_AIX;
constexpr uint8_t NOT_AIX = NAMES_STABS | NAMES_OWN;

struct NAME_ROW {
    int32_t code;
    const char *name;
    const char *fortran_name;  // null: the same as name
    uint8_t sets;              // BUILTIN_NAME_SET bits of the writers that know the code
    bool c_text;               // the name is also the scalar's C-like text
};

const NAME_ROW Name_Rows[] = {
    {FETYPE_L1, "logical*1", nullptr, ALL, false},
    {FETYPE_L2, "logical*2", nullptr, ALL, false},
    {FETYPE_L4, "logical*4", nullptr, ALL, false},
    {FETYPE_I1, "signed char", "char", ALL, true},
    {FETYPE_I2, "short", "integer*2", ALL, true},
    {FETYPE_I4, "int", "integer*4", ALL, true},
    {FETYPE_I8, "long long", "integer*8", NOT_AIX, true},
    {FETYPE_R4, "float", "real", ALL, true},
    {FETYPE_R8, "double", "double precision", ALL, true},
    {FETYPE_R16, "real*16", nullptr, ALL, false},
    {FETYPE_C8, "complex", nullptr, ALL, false},
    {FETYPE_C16, "double complex", nullptr, ALL, false},
    {FETYPE_C32, "complex*32", nullptr, ALL, false},
    {FETYPE_CH, "character", nullptr, ALL, false},
    {FETYPE_CHAR, "char", nullptr, ALL, true},
    {FETYPE_U1, "unsigned char", nullptr, ALL, true},
    {FETYPE_U2, "unsigned short", nullptr, ALL, true},
    {FETYPE_U4, "unsigned int", nullptr, ALL, true},
    {FETYPE_U8, "unsigned long long", nullptr, NOT_AIX, true},
    {FETYPE_IL, "long", nullptr, ALL, true},
    {FETYPE_UL, "unsigned long", nullptr, ALL, true},
    {FETYPE_DL, "long double", nullptr, ALL, true},
    {FETYPE_VOID, "void", nullptr, ALL, true},
    {FETYPE_BOOL, "bool", nullptr, ALL, true},
    {FETYPE_WCHAR_T, "wchar_t", nullptr, ALL, true},
    {FETYPE_ILL, "long long", nullptr, NAMES_STABS, true},
    {FETYPE_ULL, "unsigned long long", nullptr, NAMES_STABS, true},
};

// The first row with the code decides: if its sets lack the asked bit the search stops with null,
// so a second row for the same code would never be reached.
const NAME_ROW *find_row(int32_t code, BUILTIN_NAME_SET set) {
    for (const NAME_ROW &r : Name_Rows)
        if (r.code == code) return (r.sets & set) ? &r : nullptr;
    return nullptr;
}

}  // namespace

const char *Builtin_Type_Name(int32_t fetype, bool fortran, BUILTIN_NAME_SET set) {
    const NAME_ROW *r = find_row(fetype, set);
    if (!r) return nullptr;
    // FETYPE_I4 gives "integer*4" for Fortran and "int" otherwise; FETYPE_L1 has no separate
    // Fortran name and gives "logical*1" both ways.
    return fortran && r->fortran_name ? r->fortran_name : r->name;
}

const char *Builtin_C_Text(int32_t fetype, BUILTIN_NAME_SET set) {
    const NAME_ROW *r = find_row(fetype, set);
    // Uses name even where a Fortran name exists, so FETYPE_I1 gives "signed char".
    return r && r->c_text ? r->name : nullptr;
}
