// What the parts of the own-format writer share: the record writer (direct lines and the
// deferred chain with its continuation lines), the type numbers and type records, the C++
// descriptions, and the writer's state that the symbol and type records read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct ST;
struct TY;
struct TPDEF;
struct FLD;
struct PARAM;
struct ENUM_CONST;

// The kind information of a type, read only where the reader gave the type a block: a type
// whose kind word claims more than the file holds has none.
FLD *Own_Fields(TY *type);
ENUM_CONST *Own_Enums(TY *type);
TY *Own_Element(TY *type);
PARAM *Own_Tmpl_Args(TY *type);
TY *Own_Tmpl_Type(TY *type);
TY *Own_Result(TY *type);
TY *Own_Pmem_Class(TY *type);

// ---- Records (own_records.cpp) ---------------------------------------------------------------

// The deferred chain: one block of record text, the newest linked to the older ones.
struct DBUF {
    DBUF *prev;
    char *pos;     // write position in the data block
    int64_t left;  // bytes left
    int64_t cap;   // capacity in bytes
    char *data;
};

constexpr int32_t OWN_LINE_LIMIT = 512;

void Dbuf_New(int64_t size);
void Dbuf_Put_Byte(char byte);
void Dbuf_Put_String(const char *text, int32_t comma, int32_t quote);
void Dbuf_Put_Number(int32_t value, int32_t comma);
// Before an item of estimated length len: the separating comma, or, when the estimate would
// reach the limit, the end of the line and a continuation line (whose prefix holds the comma).
void Dbuf_Next_Item(int32_t len, int32_t deferred);
void Dbuf_End_Line(int32_t deferred);
// Writes the chain oldest first to the assembly output and frees it.
void Dbuf_Flush();

// Record items for a direct (deferred 0) or deferred record. A record begins with its directive
// and sets the continuation prefix.
void Own_Begin(int32_t deferred, const char *directive);
void Own_Text(int32_t deferred, const char *text);               // as it is
void Own_Name(int32_t deferred, const char *text, int32_t quote); // line breaks become blanks
void Own_Num(int32_t deferred, int32_t value);
void Own_Comma(int32_t deferred);
void Own_Set_Prefix(const char *prefix);
extern int32_t Own_Line_Estimate;
void Own_Records_Reset();

// ---- Type numbers and type records (own_types.cpp) -------------------------------------------

extern int32_t Own_Extended_Types;  // on at start; trace switch 75 turns it off
int32_t Qxv_Dbg_Type_Num(const TY *type);
void Qxv_Dbg_Set_Type_Num(const TY *type, int32_t number);
void Qxv_Dbg_Assign_Type_Num(TY *type);
int32_t Own_New_Type_Num();
const char *Qxv_Dbg_Type_Name(TY *type, const char *dflt);
void Qxv_Dbg_Init_Base_Type_Nums();
void Qxv_Dbg_Emit_Type(TY *type);
void Qxv_Dbg_Walk_Type(TY *type);
void Qxv_Dbg_Walk_Typedef(const char *name, TPDEF *tpdef);
// The function type record of number n: result, and the parameter list (-1 without one).
void Own_Function_Record(int32_t n, TY *result, const char *name, PARAM *params, int32_t with_params);
bool Own_Described(const TY *type);
bool Own_Qualified(const TY *type);
bool Own_Cxx();
bool Own_Java();
void Own_Types_Reset();

// ---- C++ descriptions (own_classes.cpp) ------------------------------------------------------

void Qxv_Dbg_Class_Desc(TY *type);
void Qxv_Dbg_Class_Item(int32_t code, int32_t attr, const char *first, const char *second);
int32_t Qxv_Dbg_Member_Attr(FLD *member);
void Qxv_Dbg_Put_Pmisc(ST *routine, const char *name);
void Own_Template_Record(TY *type);
void Own_Struct_Ref_Records(TY *type);
void Own_Symbol_Ref_Records(ST *symbol, const char *name, TY *type);
std::string Qxv_Dbg_Tmpl_Param_Text(PARAM *param, int32_t instance);
std::string Qxv_Dbg_C_Type_Text(TY *type);
std::string Qxv_Dbg_Const_Text(ST *constant);
