// Where vxcgen is: the phase name, the current unit and the current IR line.
#include "core/run/phase.h"

const char *Cur_Phase_Name = "Just beginning common core";
const char *Cur_PU_Name = nullptr;
int32_t Cur_Line = 0;
const char *Src_File_Name = "";

void Phase_Reset() {
    Cur_Phase_Name = "Just beginning common core";
    Cur_PU_Name = nullptr;
    Cur_Line = 0;
    Src_File_Name = "";
}
