// The unit-wide work state of the full global allocator and its run-wide items.
#include "regalloc/global/gra_lr.h"

#include <cstring>

GRA_STATE Gra;
uint8_t Class_Conflict[12][12];
int32_t Class_Conflict_Made = 0;
REGSET Gra_Scratch[4];
int32_t GRA_First_Unit = 1;
int32_t Pair_Class_Active = 0;

void GRA_State_Reset() {
    std::memset(&Gra, 0, sizeof Gra);
    std::memset(Class_Conflict, 0, sizeof Class_Conflict);
    Class_Conflict_Made = 0;
    GRA_First_Unit = 1;
    Pair_Class_Active = 0;
}
