// Profiling calls of a unit.
#pragma once

void Insert_Profile_Calls();
