// DWARF 2 base-type entries and type names. The type codes' encodings and names are one table
// of rows; the name rule is shared with the aggregate writer, which spells template arguments
// with it.
#include "debuginfo/dwarf2/dwarf2_base_types.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/run/controls.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "debuginfo/dwarf2/dwarf2_output.h"

namespace {

// Encoding -1: the control `char` decides. Encoding -2: the machine type code decides.
constexpr int32_t BY_CHAR_CONTROL = -1;
constexpr int32_t BY_MACHINE_TYPE = -2;

struct BASE_TYPE_ROW {
    int32_t code;
    int32_t encoding;
    const char *name;          // null: no built-in name
    const char *fortran_name;
};

// Codes not listed have encoding 0 and no built-in name.
const BASE_TYPE_ROW Base_Type_Rows[] = {
    {BETYPE_I1, DW_ATE_signed_char, nullptr, nullptr},
    {BETYPE_I2, DW_ATE_signed, nullptr, nullptr},
    {BETYPE_I4, DW_ATE_signed, nullptr, nullptr},
    {BETYPE_I8, DW_ATE_signed, nullptr, nullptr},
    {BETYPE_U1, DW_ATE_unsigned_char, nullptr, nullptr},
    {BETYPE_U2, DW_ATE_unsigned, nullptr, nullptr},
    {BETYPE_U4, DW_ATE_unsigned, nullptr, nullptr},
    {BETYPE_U8, DW_ATE_unsigned, nullptr, nullptr},
    {BETYPE_R4, DW_ATE_float, nullptr, nullptr},
    {BETYPE_R8, DW_ATE_float, nullptr, nullptr},
    {FETYPE_L1, DW_ATE_unsigned_char, "logical*1", "logical*1"},
    {FETYPE_L2, DW_ATE_unsigned, "logical*2", "logical*2"},
    {FETYPE_L4, DW_ATE_unsigned, "logical*4", "logical*4"},
    {FETYPE_I1, DW_ATE_signed_char, "signed char", "char"},
    {FETYPE_I2, DW_ATE_signed, "short", "integer*2"},
    {FETYPE_I4, DW_ATE_signed, "int", "integer*4"},
    {FETYPE_I8, DW_ATE_signed, "long long", "integer*8"},
    {FETYPE_R4, DW_ATE_float, "float", "real"},
    {FETYPE_R8, DW_ATE_float, "double", "double precision"},
    {FETYPE_R16, DW_ATE_float, "real*16", "real*16"},
    {FETYPE_C8, DW_ATE_complex_float, "complex", "complex"},
    {FETYPE_C16, DW_ATE_complex_float, "double complex", "double complex"},
    {FETYPE_C32, DW_ATE_complex_float, "complex*32", "complex*32"},
    {FETYPE_CH, DW_ATE_none, "character", "character"},
    {FETYPE_CHAR, BY_CHAR_CONTROL, "char", "char"},
    {FETYPE_U1, DW_ATE_unsigned_char, "unsigned char", "unsigned char"},
    {FETYPE_U2, DW_ATE_unsigned, "unsigned short", "unsigned short"},
    {FETYPE_U4, DW_ATE_unsigned, "unsigned int", "unsigned int"},
    {FETYPE_IL, DW_ATE_signed, "long", "long"},
    {FETYPE_UL, DW_ATE_unsigned, "unsigned long", "unsigned long"},
    {FETYPE_DL, DW_ATE_float, "long double", "long double"},
    {FETYPE_VOID, DW_ATE_unsigned, "void", "void"},
    {FETYPE_U8, DW_ATE_unsigned, "unsigned long long", "unsigned long long"},
    {FETYPE_BOOL, DW_ATE_boolean, "bool", "bool"},
    {FETYPE_WCHAR_T, BY_MACHINE_TYPE, "wchar_t", "wchar_t"},
    {FETYPE_ILL, DW_ATE_signed, "long long", "long long"},
    {FETYPE_ULL, DW_ATE_unsigned, "unsigned long long", "unsigned long long"},
};

const BASE_TYPE_ROW *row_of(int32_t code) {
    for (const BASE_TYPE_ROW &row : Base_Type_Rows)
        if (row.code == code) return &row;
    return nullptr;
}

int32_t encoding_of(int32_t code) {
    const BASE_TYPE_ROW *row = row_of(code);
    return row && row->encoding >= 0 ? row->encoding : DW_ATE_none;
}

// The unnamed types named so far in the run.
int32_t Nameless_Count;

// The two larger complex codes always take their built-in names.
bool own_name_usable(const char *name, int32_t code) {
    return name && name[0] != '%' && code != FETYPE_C16 && code != FETYPE_C32;
}

// Pointer chains of a sound IR are short; a damaged one may loop.
constexpr int32_t POINTER_CHAIN_LIMIT = 1000;

// The name of a type that is not taken from a pointee: its own, the built-in one, or a made one.
const char *name_without_pointee(TY *t, bool *pointer) {
    *pointer = false;
    if (own_name_usable(t->TY_username, t->TY_fetype)) return t->TY_username;
    if (own_name_usable(t->TY_name, t->TY_fetype)) return t->TY_name;
    if (t->TY_kind == KIND_POINTER) {
        *pointer = true;
        return nullptr;
    }
    if (!(t->TY_flags & TYF_ENUM)) {
        int32_t code = t->TY_fetype;
        if (code == FETYPE_BAD || code == FETYPE_UNK || code == FETYPE_NONE) return nullptr;
        const BASE_TYPE_ROW *row = row_of(code);
        const char *name = row ? (IR_Language == 1 ? row->fortran_name : row->name) : nullptr;
        if (name) return name;
    }
    if (t->TY_name && t->TY_name[0] == '%') {
        const char *p = t->TY_name;
        while (*p == '%') p++;
        return p;
    }
    char made[32];
    snprintf(made, sizeof made, "~_nameless%d", int(++Nameless_Count));
    t->TY_name = save_str(made);
    return t->TY_name;
}

}  // namespace

int32_t Dwarf2_Base_Type_Encoding(const TY *type) {
    if (!type) return DW_ATE_none;
    int32_t code = type->TY_fetype;
    if (code == FETYPE_WCHAR_T) return encoding_of(type->TY_btype >= BETYPE_I1 && type->TY_btype <= BETYPE_R16 ? type->TY_btype : 0);
    if (code == FETYPE_CHAR) return Control_Has_Value("signed", CTRL_char) ? DW_ATE_signed_char : DW_ATE_unsigned_char;
    return encoding_of(code);
}

const char *Dwarf2_Base_Type_Name(TY *type) {
    if (!type) return nullptr;
    // A pointer's name is its pointee's followed by one "*" or "&" per pointer on the way.
    std::string suffix;
    TY *t = type;
    bool pointer = false;
    const char *base = name_without_pointee(t, &pointer);
    while (pointer) {
        suffix.insert(suffix.begin(), t->TY_fetype == FETYPE_REFERENCE ? '&' : '*');
        t = TY_pointed(t);
        // A pointer to nothing, or a chain that does not end, is named by its marks alone.
        if (!t || suffix.size() > size_t(POINTER_CHAIN_LIMIT)) {
            base = nullptr;
            break;
        }
        base = name_without_pointee(t, &pointer);
    }
    if (suffix.empty()) return base;
    size_t n = (base ? strlen(base) : 0) + suffix.size() + 2;
    char *text = static_cast<char *>(pass_alloc(n));
    snprintf(text, n, "%s%s", base ? base : "", suffix.c_str());
    return text;
}

namespace {

const DW2_ATTR_FORM Base_Type_Attrs[] = {
    {DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data4}, {DW_AT_encoding, DW_FORM_data1}};
const DW2_SHAPE Base_Type_Shape = {DW2_SHAPE_TYPE_FIRST, DW_TAG_base_type, 0, Base_Type_Attrs, 3, nullptr};

void emit_base_entry(const TY *type, const char *name, int32_t size, int32_t encoding) {
    Dwarf2_Abbrev(Base_Type_Shape);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_Define_Label(Dwarf2_Type_Label(type).c_str(), 0);
    Dwarf2_Start_Die(Base_Type_Shape);
    // The stored name is left as it is; only the written copy has its backslashes turned.
    std::string text = name ? name : "";
    Dwarf2_Put_String(&text[0], "DW_AT_name");
    Dwarf2_Put_Word(uint32_t(size), "DW_AT_byte_size");
    Dwarf2_Put_Byte(uint32_t(encoding), "DW_AT_encoding");
    Dwarf2_Pop_Section();
}

}  // namespace

void Dwarf2_Emit_Base_Type(TY *type) {
    if (!type) return;
    emit_base_entry(type, Dwarf2_Base_Type_Name(type), type->TY_size, Dwarf2_Base_Type_Encoding(type));
}

void Dwarf2_Emit_Ptr_To_Member_Type(TY *type) {
    if (!type) return;
    emit_base_entry(type, "void", 4, DW_ATE_unsigned);
}

void Dwarf2_Base_Types_Reset() { Nameless_Count = 0; }
