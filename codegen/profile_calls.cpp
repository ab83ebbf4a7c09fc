// Profiling calls of a unit. Stand-in: nothing is inserted.
#include "codegen/profile_calls.h"

// Still missing: the profiling symbols and the counter-slot call in every entry block ("First
// runnable code: function and block emission, register saving and the post-allocation peephole").
void Insert_Profile_Calls() {}

INSCH *Profile_Insert_Point(BB *) { return nullptr; }
