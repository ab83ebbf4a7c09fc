// Save and restore code of the used callee-saved registers. Stand-in: it keeps the vector it is
// given, so that the choice of registers can be checked before the code exists.
#include "codegen/save_restore.h"

#include <cstring>

uint8_t Save_Restore_Vector[90];
int32_t Save_Restore_Calls = 0;
int32_t Save_Restore_Out_Of_Range = 0;

// Still missing: the stores and loads (or millicode calls), link and condition register moves
// and the final frame size ("First runnable code: function and block emission, register saving
// and the post-allocation peephole").
int32_t Gen_Save_Restore(const uint8_t *save, int32_t count) {
    memset(Save_Restore_Vector, 0, sizeof Save_Restore_Vector);
    if (count > int32_t(sizeof Save_Restore_Vector)) count = int32_t(sizeof Save_Restore_Vector);
    if (save && count > 0) memcpy(Save_Restore_Vector, save, size_t(count));
    Save_Restore_Calls++;
    return Save_Restore_Out_Of_Range;
}
