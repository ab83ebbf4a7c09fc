// What the CodeView type and symbol writers share: the text forms of record fields, the type
// index table and queue, and the type-walk callbacks.
#pragma once
#include <cstdint>
#include <string>

struct ST;
struct TY;
struct TPDEF;
struct FLD;

// A record being built: its text and its byte count after the length field.
struct CV_RECORD {
    std::string text;
    int32_t bytes = 0;
};

// Field forms (the comment is "\t# NAME (VALUE)" where a name is given).
void CV_Put_Short(CV_RECORD &r, uint32_t value, const char *comment);
void CV_Put_Pair(CV_RECORD &r, uint32_t a, uint32_t b, const char *comment);
void CV_Put_Long_Text(CV_RECORD &r, const std::string &operand, const char *comment);  // 4 bytes
void CV_Put_Short_Text(CV_RECORD &r, const std::string &operand, const char *comment); // 2 bytes
void CV_Put_Byte(CV_RECORD &r, uint32_t value, const char *comment);
// A name: its length (at most 255) and quoted text; an empty name is a 0 byte.
void CV_Put_Name(CV_RECORD &r, const char *name);
void CV_Put_Numeric_Leaf(CV_RECORD &r, int64_t value);
void CV_Put_Padding(CV_RECORD &r);

// Writes a type record: "# Type Index" comment, length, leaf and the fields.
void CV_Type_Record_Header(int32_t index, int32_t length, uint32_t leaf);
void CV_Write_Type_Record(int32_t index, uint32_t leaf, const CV_RECORD &fields);

int32_t CV_Type_Index(const TY *type);
void CV_Set_Type_Index(const TY *type, int32_t index);
int32_t CV_Assign_Type_Index(TY *type, int32_t mark);
int32_t CV_New_Index();
// Gives a template parameter 0x0070; otherwise an index, and its description queued.
int32_t CV_Queue_Type(TY *type);
// A queue entry: leaf 0 asks for the type's description.
void CV_Queue_Type_Record(uint32_t leaf, int32_t index, TY *type, intptr_t word1, intptr_t word2);
void CV_Flush_Type_Queue();
void CV_Emit_Type(TY *type);
const char *CV_Type_Name(TY *type, const char *fallback);
uint32_t CV_Member_Attr(const FLD *member);
bool CV_Described(const TY *type);
// The types section, once per run.
void CV_Emit_Types_Section();
// The primitive index of a basic type code, 0 when none.
int32_t CV_Primitive_Index(const TY *type);
void CV_Types_Reset();

// Callbacks (codeview_symbols.cpp).
void CV_Emit_Data_Symbol(ST *symbol, const char *name);
void CV_Walk_Var_Type(ST *symbol, const char *name);
void CV_Walk_Type(TY *type);
void CV_Walk_Typedef(const char *name, TPDEF *tpdef);
// A record in ".debug$S" for a Fortran common block (written by the type callback).
void CV_Common_Block_Symbol(TY *type);
