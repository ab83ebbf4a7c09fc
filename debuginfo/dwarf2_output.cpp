// The DWARF 2 output conventions: per-file state, output primitives and label text.
#include "debuginfo/dwarf2_output.h"

#include "core/diag.h"

// Defines the state that the DWARF 2 output layer shares, together with the bodies of its
// primitives. The variables are plain globals, so a value stored by one caller is what the next
// one sees. Each function ignores its arguments and reports an internal error carrying its own
// name, so the message tells which primitive was reached. Functions with a result then return zero
// or an empty string, should the report come back.
int32_t Dwarf2_Comments_On;
// Static storage starts every element at zero, a value DWARF keeps for null entries, so an
// untouched element cannot be taken for a real abbreviation code.
int32_t Dwarf2_Abbrev_Codes[DWARF2_SHAPE_COUNT];
// Starts at 1 because code 0 in .debug_info marks the null entry that ends a chain of siblings.
int32_t Dwarf2_Next_Abbrev_Code = 1;
int32_t Dwarf2_Die_Label_Count;
int32_t Dwarf2_New_Level;
int32_t Dwarf2_Cu_Number;
DW2_STACK Dwarf2_Sibling_Stack;
DW2_STACK Dwarf2_Hi_Pc_Stack;
const char *Dwarf2_Info_Section = ".debug_info";
const char *Dwarf2_Line_Section = ".debug_line";
const char *Dwarf2_Frame_Section = ".debug_frame";
const char *Dwarf2_Section_Suffix = "";

void Dwarf2_Reset_Output_State(int32_t) { VX_INTERNAL_ERROR("Dwarf2_Reset_Output_State: not built yet"); }
void Dwarf2_Output_Reset_For_Run() { VX_INTERNAL_ERROR("Dwarf2_Output_Reset_For_Run: not built yet"); }
// Shares its name with the Dwarf2_Label(BB *) hook; only the parameter types tell the two apart.
std::string Dwarf2_Label(const char *, int32_t) { VX_INTERNAL_ERROR("Dwarf2_Label: not built yet"); return {}; }
void Dwarf2_Push_File_Section(const char *) { VX_INTERNAL_ERROR("Dwarf2_Push_File_Section: not built yet"); }
void Dwarf2_Push_Section(const char *) { VX_INTERNAL_ERROR("Dwarf2_Push_Section: not built yet"); }
void Dwarf2_Pop_Section() { VX_INTERNAL_ERROR("Dwarf2_Pop_Section: not built yet"); }
void Dwarf2_Put_Byte(uint32_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_Byte: not built yet"); }
void Dwarf2_Put_ULEB128(uint64_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_ULEB128: not built yet"); }
// Signed values belong here: the uint64_t parameter of Dwarf2_Put_ULEB128 would turn -1 into
// 18446744073709551615, which takes ten bytes in ULEB128, while SLEB128 holds -1 in the single
// byte 0x7f.
void Dwarf2_Put_SLEB128(int64_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_SLEB128: not built yet"); }
void Dwarf2_Put_Short(uint32_t) { VX_INTERNAL_ERROR("Dwarf2_Put_Short: not built yet"); }
void Dwarf2_Put_Word(uint32_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_Word: not built yet"); }
void Dwarf2_Put_Label_Ref(const char *, int32_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_Label_Ref: not built yet"); }
// The two text and number pairs have the same types, so the compiler accepts them in either order.
void Dwarf2_Put_Label_Diff(const char *, int32_t, const char *, int32_t, const char *) {
    VX_INTERNAL_ERROR("Dwarf2_Put_Label_Diff: not built yet");
}
// Takes writable text; a string literal fits only Dwarf2_Put_Const_String.
void Dwarf2_Put_String(char *, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_String: not built yet"); }
void Dwarf2_Put_Const_String(const char *, const char *) { VX_INTERNAL_ERROR("Dwarf2_Put_Const_String: not built yet"); }
void Dwarf2_Put_Align(uint32_t) { VX_INTERNAL_ERROR("Dwarf2_Put_Align: not built yet"); }
void Dwarf2_Define_Label(const char *, int32_t) { VX_INTERNAL_ERROR("Dwarf2_Define_Label: not built yet"); }
void Dwarf2_Define_Name_Label(const char *, const char *) { VX_INTERNAL_ERROR("Dwarf2_Define_Name_Label: not built yet"); }
std::string Dwarf2_ULEB128_Bytes(uint64_t) { VX_INTERNAL_ERROR("Dwarf2_ULEB128_Bytes: not built yet"); return {}; }
std::string Dwarf2_SLEB128_Bytes(int64_t) { VX_INTERNAL_ERROR("Dwarf2_SLEB128_Bytes: not built yet"); return {}; }
void Dwarf2_Sprint_Byte(std::string &, uint32_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Sprint_Byte: not built yet"); }
void Dwarf2_Sprint_ULEB128(std::string &, uint64_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Sprint_ULEB128: not built yet"); }
void Dwarf2_Sprint_SLEB128(std::string &, int64_t, const char *) { VX_INTERNAL_ERROR("Dwarf2_Sprint_SLEB128: not built yet"); }
int32_t Dwarf2_Abbrev(const DW2_SHAPE &) { VX_INTERNAL_ERROR("Dwarf2_Abbrev: not built yet"); return 0; }
int32_t Dwarf2_Start_Die(const DW2_SHAPE &) { VX_INTERNAL_ERROR("Dwarf2_Start_Die: not built yet"); return 0; }
void Dwarf2_Open_Children() { VX_INTERNAL_ERROR("Dwarf2_Open_Children: not built yet"); }
void Dwarf2_End_Children() { VX_INTERNAL_ERROR("Dwarf2_End_Children: not built yet"); }
void Dwarf2_Put_Sibling_Attr() { VX_INTERNAL_ERROR("Dwarf2_Put_Sibling_Attr: not built yet"); }
void Dwarf2_Grow_Sibling_Stack() { VX_INTERNAL_ERROR("Dwarf2_Grow_Sibling_Stack: not built yet"); }
// Takes the stack by pointer because this file has two of them, Dwarf2_Sibling_Stack and
// Dwarf2_Hi_Pc_Stack.
void Dwarf2_Grow_Word_Stack(DW2_STACK *) { VX_INTERNAL_ERROR("Dwarf2_Grow_Word_Stack: not built yet"); }
void Dwarf2_Push_Word(DW2_STACK *, int32_t) { VX_INTERNAL_ERROR("Dwarf2_Push_Word: not built yet"); }
int32_t Dwarf2_Pop_Word(DW2_STACK *) { VX_INTERNAL_ERROR("Dwarf2_Pop_Word: not built yet"); return 0; }
void Dwarf2_Put_Type_Attr(TY *) { VX_INTERNAL_ERROR("Dwarf2_Put_Type_Attr: not built yet"); }
int32_t Dwarf2_Type_Ref_Is_Null(TY *) { VX_INTERNAL_ERROR("Dwarf2_Type_Ref_Is_Null: not built yet"); return 0; }
int32_t Dwarf2_Reg_Number(int32_t) { VX_INTERNAL_ERROR("Dwarf2_Reg_Number: not built yet"); return 0; }
