// Checked signed indexes of the IR reader: a global index must lie between -1 and -n of its
// table, a positive index is valid only while a unit is read, and 0 gives none only where the
// field allows it. The unchecked rule itself is ST_From_Index and its companions (symtab.h).
#pragma once
#include <cstdint>

struct ST;
struct TY;
struct FLD;

extern int32_t IR_In_Unit;  // 1 while a program unit is read

ST *IR_ST(int32_t index, int32_t zero_is_none, const char *field);
TY *IR_TY(int32_t index, const char *field);  // 0 always gives none
FLD *IR_FLD(int32_t index, const char *field);
// Reads a type index and gives its type, 0 = none.
TY *Get_IR_TY(const char *name);
// Reads a symbol index; zero_is_none as for IR_ST.
ST *Get_IR_ST(const char *name, int32_t zero_is_none);
