// DWARF 2 type entries: the dispatch by kind and the type walk's callback.
#pragma once
#include <cstdint>

struct TY;

// The type callback of the type walks: the type's entry unless it has one.
void Dwarf2_Emit_Type_If_Needed(TY *type);
// Run-wide state of this writer, forgotten for a new run.
void Dwarf2_Types_Reset();

struct ST;

// The entry of a type and of the types it needs, unless it is described already or gets none.
void Dwarf2_Emit_Type(TY *type);
// A template instance whose arguments depend on a template parameter stands for its template;
// any other type for itself.
TY *Dwarf2_Resolve_Template_Instance(TY *type);
// The DW_TAG of a symbol's entry.
int32_t Dwarf2_Symbol_Tag(const ST *s);
// The walk callback for the parameters and locals of an abstract instance.
void Dwarf2_Emit_Symbol_Mode_1(ST *s, const char *name);
// 1 when the aggregate writer has defined this member label ("..Lt.i" n "_" k): a routine's
// DW_AT_specification may name only such a label.
int32_t Dwarf2_Member_Label_Defined(const char *label);
// The aggregate writer's note that it has defined a member label.
void Dwarf2_Note_Member_Label(const char *label);
