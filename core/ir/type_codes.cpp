// Names of the 59 type codes. The table is filled on first use; a code outside it is printed as
// "TYPE_<code>" into a ring of four small buffers, so that a message can name two such codes.
#include "core/ir/type_codes.h"

#include <cstdio>

namespace {

// Turns a type code into its printable name. Type_Code_Name fills the pointer table from the
// constant rows on its first call, answers codes in range from it and formats other codes into the
// ring. A name from the table lasts for the whole run, whereas a formatted one lasts until the
// fourth later call with a code out of range.
const char *Type_Names[TYPE_CODE_COUNT];
int32_t Type_Names_Ready = 0;

// A row's position is its code, so the order must match the enums in both headers. If
// TYPE_CODE_COUNT grew without a new row here, the last entries would be null.
const char *const Type_Name_Rows[TYPE_CODE_COUNT] = {
    /*  0 */ "BETYPE_BAD",
    /*  1 */ "BETYPE_I1",
    /*  2 */ "BETYPE_I2",
    /*  3 */ "BETYPE_I4",
    /*  4 */ "BETYPE_I8",
    /*  5 */ "BETYPE_U1",
    /*  6 */ "BETYPE_U2",
    /*  7 */ "BETYPE_U4",
    /*  8 */ "BETYPE_U8",
    /*  9 */ "BETYPE_R4",
    /* 10 */ "BETYPE_R8",
    /* 11 */ "BETYPE_R16",
    /* 12 */ "FETYPE_BAD",
    /* 13 */ "FETYPE_UNK",
    /* 14 */ "FETYPE_NONE",
    /* 15 */ "FETYPE_L1",
    /* 16 */ "FETYPE_L2",
    /* 17 */ "FETYPE_L4",
    /* 18 */ "FETYPE_I1",
    /* 19 */ "FETYPE_I2",
    /* 20 */ "FETYPE_I4",
    /* 21 */ "FETYPE_I8",
    /* 22 */ "FETYPE_R4",
    /* 23 */ "FETYPE_R8",
    /* 24 */ "FETYPE_R16",
    /* 25 */ "FETYPE_C8",
    /* 26 */ "FETYPE_C16",
    /* 27 */ "FETYPE_C32",
    /* 28 */ "FETYPE_CH",
    /* 29 */ "FETYPE_CHAR",
    /* 30 */ "FETYPE_U1",
    /* 31 */ "FETYPE_U2",
    /* 32 */ "FETYPE_U4",
    /* 33 */ "FETYPE_IL",
    /* 34 */ "FETYPE_UL",
    /* 35 */ "FETYPE_DL",
    /* 36 */ "FETYPE_VOID",
    /* 37 */ "FETYPE_COMMON",
    /* 38 */ "FETYPE_EQU",
    /* 39 */ "FETYPE_RECORD",
    /* 40 */ "FETYPE_STRUCT",
    /* 41 */ "FETYPE_UNION",
    /* 42 */ "FETYPE_CLASS",
    /* 43 */ "FETYPE_ANON_UNION",
    /* 44 */ "FETYPE_REFERENCE",
    /* 45 */ "FETYPE_POINTER",
    /* 46 */ "FETYPE_PTRMEM",
    /* 47 */ "FETYPE_PTRMEMFUNC",
    /* 48 */ "FETYPE_TMPL_INSTANCE",
    /* 49 */ "FETYPE_CLASS_TMPL",
    /* 50 */ "FETYPE_STRUCT_TMPL",
    /* 51 */ "FETYPE_UNION_TMPL",
    /* 52 */ "FETYPE_U8",
    /* 53 */ "FETYPE_BOOL",
    /* 54 */ "FETYPE_WCHAR_T",
    /* 55 */ "FETYPE_INTERFACE",
    /* 56 */ "FETYPE_ILL",
    /* 57 */ "FETYPE_ULL",
    /* 58 */ "FETYPE_LAST",
};

constexpr int32_t NAME_RING = 4;
// The longest text is "TYPE_-2147483648", 16 characters and the closing zero, so 32 bytes hold any
// code.
constexpr int32_t NAME_BUF_SIZE = 32;
char Name_Ring[NAME_RING][NAME_BUF_SIZE];
int32_t Name_Ring_Next = 0;

}  // namespace

void Init_Type_Names() {
    for (int32_t i = 0; i < TYPE_CODE_COUNT; i++) Type_Names[i] = Type_Name_Rows[i];
    Type_Names_Ready = 1;
}

const char *Type_Code_Name(int32_t code) {
    // Callers need not run Init_Type_Names first; running it again only stores the same pointers.
    if (!Type_Names_Ready) Init_Type_Names();
    if (code >= 0 && code < TYPE_CODE_COUNT) return Type_Names[code];
    char *buf = Name_Ring[Name_Ring_Next];
    Name_Ring_Next = (Name_Ring_Next + 1) % NAME_RING;
    snprintf(buf, NAME_BUF_SIZE, "TYPE_%1d", code);
    return buf;
}
