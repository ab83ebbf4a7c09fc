// The built-in names of the scalar type codes, which the stabs, own-format and AIX stabx writers
// give a type that has no name of its own, and the C-like text of a scalar in template texts.
// One table for all three: the writers differ only in which codes they know.
#pragma once
#include <cstdint>

enum BUILTIN_NAME_SET : uint8_t {
    NAMES_STABS = 1,
    NAMES_OWN = 2,  // all but FETYPE_ILL and FETYPE_ULL
    NAMES_AIX = 4,  // all but the 64-bit integer codes
};

// The name of code fetype in a writer's set, the Fortran one where it differs; null for a code
// the set does not name.
const char *Builtin_Type_Name(int32_t fetype, bool fortran, BUILTIN_NAME_SET set);

// The C-like text of a scalar of code fetype (the C name), null for a code without one (the
// Fortran-only and complex codes, and the codes the set does not name).
const char *Builtin_C_Text(int32_t fetype, BUILTIN_NAME_SET set);
