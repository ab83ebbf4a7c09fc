// Type codes: one numbering of 59 codes shared by the machine types (BETYPE, 0-11) and the front
// end's types (FETYPE, 12-58), with their printable names for messages and dumps.
#pragma once
#include <cstdint>

enum : int32_t {
    BETYPE_BAD = 0,
    BETYPE_I1 = 1,
    BETYPE_I2 = 2,
    BETYPE_I4 = 3,
    BETYPE_I8 = 4,
    BETYPE_U1 = 5,
    BETYPE_U2 = 6,
    BETYPE_U4 = 7,
    BETYPE_U8 = 8,
    BETYPE_R4 = 9,
    BETYPE_R8 = 10,
    BETYPE_R16 = 11,
    BETYPE_LAST = 11,
};

constexpr int32_t TYPE_CODE_COUNT = 59;  // codes 0..58

void Init_Type_Names();
// The name of a type code; a code outside 0..58 gives "TYPE_<code>" in the next of four buffers.
const char *Type_Code_Name(int32_t code);
