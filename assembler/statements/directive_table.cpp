// The 69 directive names with their codes, sorted by name in byte order for the binary
// search of the opcode lookup. The code is also the record kind the directive leaves for
// pass 2; .GLOBL and .EXTERN share 23.
#include "assembler/statements/directive_table.h"

#include <cstring>

// Turns a directive name into its row, whose code steers pass 1 through lookup_opcode and
// dispatch. Only the redefined column changes: mark_name_redefined sets bit 0, and lookup_opcode
// then tries the macro of that name first, falling back to the directive if none is found. Rows
// must stay in place, since the opcode cache keeps pointers to them. A new row needs its sorted
// position, a code that fits in 8 bits and acceptance by handled_here, or its statement goes to
// unknown_opcode.
DirectiveRow directive_table[DIRECTIVE_ROWS] = {
    {".ALIGN", 99, 0},  // 1
    {".ALOFF", 154, 0},  // 2
    {".ALON", 153, 0},  // 3
    {".BYTE", 104, 0},  // 4
    {".COMM", 123, 0},  // 5
    {".CPUTYPE", 49, 0},  // 6
    {".DOUBLE", 105, 0},  // 7
    {".DROP", 163, 0},  // 8
    {".DSECT", 37, 0},  // 9
    {".ELSE", 56, 0},  // 10
    {".ELSEIF", 165, 0},  // 11
    {".END", 6, 0},  // 12
    {".ENDIAN", 164, 0},  // 13
    {".ENDIF", 15, 0},  // 14
    {".ENDREPT", 98, 0},  // 15
    {".EQU", 2, 0},  // 16
    {".ERROR", 39, 0},  // 17
    {".EXTERN", 23, 0},  // 18
    {".FILE", 25, 0},  // 19
    {".FLOAT", 106, 0},  // 20
    {".GLOBL", 23, 0},  // 21
    {".IF", 42, 0},  // 22
    {".IFDEF", 110, 0},  // 23
    {".IFEQS", 34, 0},  // 24
    {".IFINS", 132, 0},  // 25
    {".IFNDEF", 111, 0},  // 26
    {".IFNES", 35, 0},  // 27
    {".INCLUDE", 29, 0},  // 28
    {".IREP", 96, 0},  // 29
    {".IREPC", 97, 0},  // 30
    {".LFLAGS", 8, 0},  // 31
    {".LIST", 9, 0},  // 32
    {".LONG", 108, 0},  // 33
    {".MACRO", 16, 0},  // 34
    {".MDEPTH", 160, 0},  // 35
    {".MEND", 17, 0},  // 36
    {".MERGE_END", 170, 0},  // 37
    {".MERGE_START", 169, 0},  // 38
    {".MEXIT", 28, 0},  // 39
    {".MEXPOFF", 155, 0},  // 40
    {".MEXPON", 156, 0},  // 41
    {".MUNDEF", 116, 0},  // 42
    {".NOLIST", 10, 0},  // 43
    {".ORG", 1, 0},  // 44
    {".PAGE", 7, 0},  // 45
    {".PAGELEN", 157, 0},  // 46
    {".POP_SECT", 176, 0},  // 47
    {".PREV", 127, 0},  // 48
    {".PUSH_SECT", 175, 0},  // 49
    {".RENAME", 166, 0},  // 50
    {".REPT", 95, 0},  // 51
    {".SECT", 20, 0},  // 52
    {".SET", 12, 0},  // 53
    {".SHORT", 107, 0},  // 54
    {".SPACE", 4, 0},  // 55
    {".STITLE", 115, 0},  // 56
    {".STRING", 112, 0},  // 57
    {".SUPERVISOROFF", 167, 0},  // 58
    {".SUPERVISORON", 168, 0},  // 59
    {".TITLE", 13, 0},  // 60
    {".UADOUBLE", 177, 0},  // 61
    {".UAFLOAT", 178, 0},  // 62
    {".UALONG", 179, 0},  // 63
    {".UASHORT", 180, 0},  // 64
    {".USING", 31, 0},  // 65
    {".VBYTE", 159, 0},  // 66
    {".WIDTH", 158, 0},  // 67
    {".WRAPOFF", 161, 0},  // 68
    {".WRAPON", 162, 0},  // 69
};

// The name must already be upper case, because strcmp tells cases apart; 69 rows take at most
// seven probes. For ".ORG" the probes are indexes 34, 51, 42, 46, 44 and 43, the last being its
// row.
DirectiveRow *find_directive(const char *upper_name) {
    int lo = 0, hi = DIRECTIVE_ROWS - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = strcmp(upper_name, directive_table[mid].name);
        if (cmp == 0) return &directive_table[mid];
        if (cmp < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    // Null is an ordinary result: mark_name_redefined also passes names that are no directive.
    return nullptr;
}

// Mnemonics carry their own macro mark, which this leaves alone. Cached row pointers remain valid,
// as only the mark changes.
void directive_table_reset() {
    for (DirectiveRow &row : directive_table) row.redefined = 0;
}
