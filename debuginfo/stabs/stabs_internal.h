// What the parts of the stabs writer share: the entry being built (its code, description and
// value, and the running estimate of its string's length), the type numbers, the default types
// and the include-file switch that the symbol and type writers call before they write.
#pragma once
#include <cstdint>

struct ST;
struct TY;
struct TPDEF;
struct FLD;
struct ND;
struct PARAM;

// Stab codes.
enum : int32_t {
    N_GSYM = 0x20, N_FUN = 0x24, N_STSYM = 0x26, N_LCSYM = 0x28, N_MAIN = 0x2a, N_RSYM = 0x40,
    N_SLINE = 0x44, N_SO = 0x64, N_LSYM = 0x80, N_BINCL = 0x82, N_SOL = 0x84, N_PSYM = 0xa0,
    N_EINCL = 0xa2, N_ENTRY = 0xa4, N_LBRAC = 0xc0, N_RBRAC = 0xe0, N_BCOMM = 0xe2, N_ECOMM = 0xe4,
};

// The value of an entry: a symbol, a symbol plus a number, or a number alone.
struct STABS_VALUE {
    const char *symbol;  // null: the number alone
    int32_t number;
};

// ---- Entries (stabs_entry.cpp) ------------------------------------------------------------

// Starts a string entry: "\t.stabs\t\"" now, the rest at Stabs_End_Line.
void Stabs_Begin_Entry(int32_t code, int32_t desc, STABS_VALUE value);
// Closes the entry (final 1), or continues it on a new ".stabs" line with the same code,
// description and value (final 0). The estimate becomes 0.
void Stabs_End_Line(int32_t final);
// Text of the grammar, written as it is; the estimate grows by grow.
void Stabs_Put(const char *text, int32_t grow = 0);
void Stabs_Printf(int32_t grow, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A name inside a string: '"', '\\' and control characters escaped so that the assembler reads
// the name back unchanged.
void Stabs_Put_Name(const char *name, int32_t grow = 0);
// Before an item of length len with its margin: continues the entry when the estimate would
// reach 256.
void Stabs_Continue_Before(int32_t len, int32_t margin);
// A whole entry at once: stabs(s, c, d, v) with s a name, and stabn(c, d, v).
void Stabs_Entry(const char *name, int32_t code, int32_t desc, STABS_VALUE value);
void Stabs_Entry_N(int32_t code, int32_t desc, int32_t value);
// Label n, and a stabn entry whose value is L(n)-E, E the current unit's entry label.
void Stabs_Define_Label(int32_t n);
void Stabs_Entry_N_At_Label(int32_t code, int32_t desc, int32_t n);
void Stabs_Entry_Reset();

// ---- Writer state (stabs_writer.cpp) ---------------------------------------------------------

extern TY *Stabs_Default_Int;
extern TY *Stabs_Default_Char;
extern ST *Stabs_Cur_Routine;
extern int32_t Stabs_Type_Counter;    // the last type number given
extern int32_t Stabs_Alt_Entry_Line;  // description of an alternate entry's own entry
bool Stabs_Debug_On();
bool Stabs_Types_On();
bool Stabs_Cxx();                      // Language 4 to 7
// Include tracking: the file of an IR line becomes current (only while tracking is on).
void Stabs_Set_File_For_Line(int32_t ir_line);
void Stabs_Main_File_Current();

// ---- Symbols, types and typedefs (stabs_symbols.cpp) ---------------------------------------

void Stabs_Symbol(ST *symbol, const char *name);
void Stabs_Type(TY *type);
void Stabs_Typedef(const char *name, TPDEF *tpdef);
// The remembered result variable written again for an alternate entry: its type and name.
void Stabs_Put_Result_Again(TY *type, const char *name);
// The remembered result variable and its register home, forgotten at the routine's end.
void Stabs_Forget_Result();
extern ST *Stabs_Result_Copy;
void Stabs_Symbols_Reset();

// ---- Type strings (stabs_types.cpp) --------------------------------------------------------

void Stabs_Type_Ref(TY *type, int32_t define, int32_t pointer);
const char *Stabs_Type_Name(TY *type);
// The built-in name of a basic type code, or null (enumerations have none).
const char *Stabs_Builtin_Name(const TY *type);
const char *Stabs_Array_Dims(ND *bound);
void Stabs_Put_Struct_Members(FLD *member);
void Stabs_Put_Class(TY *type);
void Stabs_Method_Attrs(FLD *member);
void Stabs_Template_Args(PARAM *params);
const char *Stabs_Type_Text(TY *type);
// The type's number, given now when it has none (the counter grows).
int32_t Stabs_Type_Number(TY *type);
// 1 when the type has a number.
int32_t Stabs_Has_Number(TY *type);
bool Stabs_Described(const TY *type);
void Stabs_Mark_Described(TY *type, bool described);
void Stabs_Types_Reset();
