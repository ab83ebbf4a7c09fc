// Profiling calls of a unit.
#pragma once

struct BB;
struct INSCH;

void Insert_Profile_Calls();
// Where the profiling call of an entry block goes: the instruction it follows, null for the
// block's start.
INSCH *Profile_Insert_Point(BB *entry);
