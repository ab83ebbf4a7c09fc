// Emission of a unit's code: the function start with its frame code, each block, the function
// end and the jump tables of the unit's variable gotos.
#pragma once

struct BB;

void Emit_Function_Start();
void Emit_BB(BB *bb);
void Emit_Function_End();
void Emit_Jump_Tables();
// A unit left out (an unreferenced static routine): the symbols of its tables are defined, empty.
void Emit_Skipped_Unit_Jump_Tables();
