// Data placement for symbols the code generator makes or must address in memory: anonymous
// data objects, variables made while IR is built, string literals and read-only constants.
// Each gets an offset in a data segment and, where the data must exist at once, its section
// line, padding and bytes in the second assembly output (Temp_Asm_File).
#pragma once
#include <cstdint>

struct ND;
struct ST;
struct TY;

// ST_moreflags bits set here.
enum : uint32_t {
    STM_SPACE_WRITTEN = 1u << 6,   // the variable's space was written as ".space"
    STM_NEAR = 1u << 23,           // addressed as near (small) data
    STM_NEAR2 = 1u << 24,          // in the second near section
};

// A static symbol named "Nst." and a number: the symbol that names data the code generator
// writes itself (Make_Nst_Symbol).
bool Is_Nst_Symbol(const ST *s);
// Such a symbol as the label an object written here is addressed from: its base and offset are
// the object's section symbol and its offset there in the file's layout.
bool Is_Own_Data_Label(const ST *s);
// The section symbol a symbol's data lies in: its base, or the base of its own label.
const ST *Data_Section_Of(const ST *s);

// Sizes above 0 and at most the small-data limit, of a type that is not volatile, are near.
bool Fits_Near_Data(const TY *type);

// A TK_ID leaf naming a new ".data%04d" object of the type, placed and reserved at once.
ND *Aux_Data_Object(TY *type);
// LOCAL variables get a frame slot; all others a place in the data segment, written at once.
void Alloc_Var_Storage(ST *symbol);
// Places a string literal symbol (see Get_String_Literal_Sym).
void Place_Literal(int32_t word_align, ST *symbol);
// The read-only constant symbol of n bytes (an array of I1), placed the first time it is asked.
ST *Get_String_Literal_Sym(const uint8_t *bytes, int32_t n, int32_t word_align);
// Gives a CONST symbol storage in a read-only or near section and writes its value; a signed
// constant and its unsigned twin (and the reverse) share one place.
void Gen_Read_Only_Constant(ST *symbol);
