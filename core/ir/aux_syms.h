// Auxiliary symbols and types that the code generator makes itself. The counter numbers the
// ".spill%04d" and ".data%04d" names; the list keeps the types made here so that a derived type
// is made once. Both restart with every unit.
#pragma once
#include <cstdint>

struct ST;
struct TY;

struct AUX_TYPE_CELL {
    AUX_TYPE_CELL *next;
    TY *type;
};

extern int32_t Aux_Counter;
extern AUX_TYPE_CELL *Aux_Made_Types;  // cells in the permanent arena

// Counter to 0 and the list of made types forgotten (not freed).
void Aux_Reset();

// A new variable of the unit named by the format (".spill%04d" or ".data%04d") with the next
// counter value, of the given type and CLASS_VAR; the rest of the symbol is zero.
ST *Aux_New_Var(const char *format, TY *type);
