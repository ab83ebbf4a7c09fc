// DWARF 2 type entries: the dispatch by kind and the type walk's callback.
#pragma once
#include <cstdint>

struct TY;

// The type callback of the type walks: the type's entry unless it has one.
void Dwarf2_Emit_Type_If_Needed(TY *type);
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Types_Reset();

struct ST;

void Dwarf2_Emit_Type(TY *type);
TY *Dwarf2_Resolve_Template_Instance(TY *type);
// The DW_TAG of a symbol's entry.
int32_t Dwarf2_Symbol_Tag(const ST *s);
// The walk callback for the parameters and locals of an abstract instance.
void Dwarf2_Emit_Symbol_Mode_1(ST *s, const char *name);
// 1 when the aggregate writer has defined this member label.
int32_t Dwarf2_Member_Label_Defined(const char *label);
