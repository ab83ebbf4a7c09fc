// Stand-in for the profiling calls.
#include "codegen/profile_calls.h"

void Insert_Profile_Calls() {}
