// The DWARF version 1 debug writer: a ".debug" section of entries, each with its length word and
// a sibling reference, and a ".line" section of (line, address) rows, all as assembler
// directives among the code. Installed by Install_Dwarf1_Hooks (debuginfo/hooks.h); nothing in
// the configuration selects it, only the test switch of debuginfo/writer_select.h.
#pragma once
#include <cstdint>

struct BB;
struct ST;
struct TY;
struct TPDEF;

void Dwarf1_Noop(ST *symbol, int32_t line);
void Dwarf1_Begin_File();
void Dwarf1_End_File();
void Dwarf1_Routine_Entry(ST *symbol, int32_t line);
void Dwarf1_Routine_Finish(int32_t end_line);
void Dwarf1_Routine_End();
void Dwarf1_Line(int32_t ir_line);
void Dwarf1_Block_Begin(int32_t scope, int32_t line);
void Dwarf1_Block_End(int32_t scope, int32_t line);
void Dwarf1_Label(BB *bb);

// The entry of a routine or variable (the callback of the symbol walks).
void Dwarf1_Emit_Symbol(ST *symbol, const char *name);
// The entry's tag, 0 for none.
int32_t Dwarf1_Symbol_Tag(ST *symbol);
// A type's entry, once.
void Dwarf1_Emit_Type(TY *type);
// The type and typedef callbacks of the type walks.
void Dwarf1_Type_Callback(TY *type);
void Dwarf1_Typedef_Callback(const char *name, TPDEF *tpdef);
// The fundamental-type code of a scalar type, 0 when it has none.
int32_t Dwarf1_Fund_Type(const TY *type);

// Everything back to the start of a run (tests run many files in one process).
void Dwarf1_Writer_Reset();
