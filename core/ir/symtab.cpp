// The global and per-unit tables of symbols, types and members, the signed-index rule that
// names their rows, the run-wide lookups the IR reader fills, and the name tables of symbol
// classes, storage classes, forms and member kinds.
#include "core/ir/symtab.h"

#include <cstring>

#include "core/support/memory.h"

// Holds the state that the IR code shares: the row tables of the global part and of the current
// unit, the lookups, and the segment symbols with their sizes. The three index functions turn a
// signed index into a row address; the sign picks the table, and a negative index counts back from
// the end, so a global table and its row count must both be set before such an index is resolved.
// The name functions turn class, storage and form numbers into text for dumps. Symtab_Reset clears
// pointers and counts without freeing the records they led to.
ST *Global_ST = nullptr;
TY *Global_TY = nullptr;
FLD *Global_FLD = nullptr;
int32_t N_Global_Syms = 0, N_Global_Types = 0, N_Global_Flds = 0;
ST *Local_ST = nullptr;
TY *Local_TY = nullptr;
FLD *Local_FLD = nullptr;
int32_t N_Local_Syms = 0, N_Local_Labels = 0, N_Local_Types = 0, N_Local_Flds = 0;

TY *Be_Type_Tbl[12];
TY *Fe_Type_Tbl[FETYPE_LAST + 1];
TY *Comp_Res_Type = nullptr;
ST *Rdata_Sym, *Data_Sym, *Near_Data_Sym, *Near_Data2_Sym, *Bss_Sym, *String_Sym, *Const_Sym, *Literal_Sym;
int32_t Rdata_Size, Data_Size, Near_Data_Size, Near_Data2_Size, Bss_Size, String_Size, Const_Size, Literal_Size;
ST *Stack_Sym, *Frame_Sym, *Formal_Sym, *Frame_Len_Sym, *Reg_Save_Sym;
int32_t Stack_Size, Frame_Size, Frame_Len;
ST Bour_Sym;
TPDEF *Typedef_List = nullptr;
ASM_STR *Global_Asm_Strings = nullptr;
ASM_STR *Cur_Asm_Strings = nullptr;
int32_t File_Has_Asm_Stmts = 0;
int32_t Volatile_Type_Seen = 0;
SOURCE_CHUNK *Source_Chunks = nullptr;
int32_t N_Source_Chunks = 0;
int32_t *Location_Map_Seq = nullptr;
int32_t *Location_Map_Col = nullptr;
int32_t N_Location_Maps = 0;
ST *Primary_Entry_Sym = nullptr;

const char *const FLD_LETTERS[10] = {"noq", "noql", "qop", "mon", "mn", "q", "nq", "q", "op", "noq"};
const char *const FLD_Kind_Names[10] = {"FIELD",       "BITFIELD",    "BASE",        "MEMFUNC", "DATAMEM",
                                        "NESTEDCLASS", "NESTEDTPDEF", "NESTEDENUM", "LINENUM", "VTBL"};

// Global index -k is row n - k; the rule does not test for 0 or for range, the reader does.
ST *ST_From_Index(int32_t i) { return i < 0 ? &Global_ST[N_Global_Syms + i] : &Local_ST[i]; }
// With N_Global_Types at 5, index -1 gives row 4 and index -5 gives row 0, while index 3 gives
// Local_TY[3].
TY *TY_From_Index(int32_t i) { return i < 0 ? &Global_TY[N_Global_Types + i] : &Local_TY[i]; }
FLD *FLD_From_Index(int32_t i) { return i < 0 ? &Global_FLD[N_Global_Flds + i] : &Local_FLD[i]; }

namespace {

const char *const class_names[7] = {"CLASS_0", "CLASS_NEW", "CLASS_UNK", "CLASS_VAR", "CLASS_FUNC", "CLASS_CONST", "CLASS_LABEL"};
const char *const sclass_names[8] = {"BAD", "LOCAL", "FORMAL", "SAVED", "COMMON", "EXTERN", "STATIC", "DEFINED"};
const char *const form_names[4] = {"MEM", "CFORM", "REG", "RADICAL"};

// Text for unknown class numbers; a returned pointer keeps its text until the fourth later call of
// that sort reuses the buffer.
char class_buffers[4][80];
int32_t class_next = 0;

}  // namespace

const char *ST_Name_Text(const ST *s, const char *none_text) {
    if (!s) return none_text;
    if (ST_Class(s) == CLASS_CONST) return "<const>";
    if (ST_Class(s) == CLASS_LABEL) return "<label>";
    return s->ST_name ? s->ST_name : "<NULL>";
}

const char *ST_Class_Name(int32_t cls) {
    // ST_Class can yield 0 to 15, so 7 to 15 have no table row and are printed in hexadecimal:
    // class 10 gives "a".
    if (cls >= 0 && cls <= 6) return class_names[cls];
    char *b = class_buffers[class_next];
    class_next = (class_next + 1) % 4;
    snprintf(b, sizeof class_buffers[0], "%x", unsigned(cls));
    return b;
}

// The masks keep both indexes inside their arrays, so no range test is needed. Flags 0x250 give
// (0x250 >> 4) & 7 = 5, EXTERN, and (0x250 >> 8) & 3 = 2, REG.
const char *Storage_Class_Name(uint32_t flags) { return sclass_names[(flags >> 4) & 7]; }
const char *ST_Form_Name(uint32_t flags) { return form_names[(flags >> 8) & 3]; }

void Symtab_Reset() {
    Global_ST = nullptr;
    Global_TY = nullptr;
    Global_FLD = nullptr;
    N_Global_Syms = N_Global_Types = N_Global_Flds = 0;
    Local_ST = nullptr;
    Local_TY = nullptr;
    Local_FLD = nullptr;
    N_Local_Syms = N_Local_Labels = N_Local_Types = N_Local_Flds = 0;
    memset(Be_Type_Tbl, 0, sizeof Be_Type_Tbl);
    memset(Fe_Type_Tbl, 0, sizeof Fe_Type_Tbl);
    Comp_Res_Type = nullptr;
    Rdata_Sym = Data_Sym = Near_Data_Sym = Near_Data2_Sym = Bss_Sym = String_Sym = Const_Sym = Literal_Sym = nullptr;
    Rdata_Size = Data_Size = Near_Data_Size = Near_Data2_Size = Bss_Size = String_Size = Const_Size = Literal_Size = 0;
    Stack_Sym = Frame_Sym = Formal_Sym = Frame_Len_Sym = Reg_Save_Sym = nullptr;
    Stack_Size = Frame_Size = Frame_Len = 0;
    // This is a record and not a pointer, so it is emptied in place and keeps its address.
    Bour_Sym = ST{};
    Typedef_List = nullptr;
    Global_Asm_Strings = Cur_Asm_Strings = nullptr;
    File_Has_Asm_Stmts = Volatile_Type_Seen = 0;
    Source_Chunks = nullptr;
    N_Source_Chunks = 0;
    Location_Map_Seq = Location_Map_Col = nullptr;
    N_Location_Maps = 0;
    Primary_Entry_Sym = nullptr;
    Literal_Hash_Reset();
    class_next = 0;
}
