// Auxiliary symbols and types: the state that restarts with every unit.
#include "core/aux_syms.h"

int32_t Aux_Counter = 0;
AUX_TYPE_CELL *Aux_Made_Types = nullptr;

void Aux_Reset() {
    Aux_Counter = 0;
    Aux_Made_Types = nullptr;
}
