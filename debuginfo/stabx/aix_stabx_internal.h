// What the AIX writer's parts share: the entry being written (value, storage class, size and the
// running estimate of its string's length), the type numbers and names, the type references.
#pragma once
#include <cstdint>

struct FLD;
struct ST;
struct TY;
struct TPDEF;
struct ND;

// XCOFF storage classes.
enum : int32_t {
    C_GSYM = 128, C_LSYM = 129, C_PSYM = 130, C_RSYM = 131, C_STSYM = 133, C_ECOML = 136, C_DECL = 140,
    C_FUN = 142,
};

// ---- Symbols and types (aix_stabx_writer.cpp) --------------------------------------------------

// The callbacks of the walks: a symbol's entry, a type's, a typedef's.
void Aix_Emit_Symbol(ST *symbol, const char *name);
void Aix_Walk_Type_Cb(TY *type);
void Aix_Walk_Typedef_Cb(const char *name, TPDEF *tpdef);

// ---- Entries and type strings (aix_stabx_types.cpp) ------------------------------------------

// Opens an entry line: "\t.stabx\t\"" now, the value, class and size at Aix_Stab_End_Line.
void Aix_Begin_Entry(const char *symbol, int32_t value, int32_t storage_class, int32_t size);
void Aix_Stab_End_Line(int32_t final);
void Aix_Put(const char *text, int32_t grow = 0);
void Aix_Printf(int32_t grow, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A name inside the string, with '"', '\\' and control characters escaped.
void Aix_Put_Name(const char *name, int32_t grow = 0);
// Continues the entry on a new line when the item would take the estimate above 255.
void Aix_Continue_Before(int32_t allowance);

void Aix_Stab_Type_Ref(TY *type, int32_t define, int32_t pointer);
const char *Aix_Type_Name(TY *type);
const char *Aix_Bound_Text(ND *bound);
void Aix_Put_Struct_Members(FLD *member, const char *prefix, int32_t base);
void Aix_Set_Type_Num(TY *type, int32_t number);
void Aix_Init_Base_Type_Nums();
// The text after a number packed into a generated name; n gets the number. Decoding stops at
// the end of the text (null is returned then).
const char *Decode_Name_Number(const char *text, int32_t *n);
void Aix_Mark_Described(TY *type, bool described);
extern TY *Aix_Default_Type;
void Aix_Types_Reset();
