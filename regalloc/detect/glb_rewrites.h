// Rewrites before global allocation: copy symbols, debug-mode parameter copies, calls and stores,
// the in-block rewrites of the first collection and literal copies. Not built yet; each step
// leaves the unit unchanged.
#pragma once

struct BB;
struct INSCH;

void Mark_Copy_Symbols();
void Copy_Debug_Parms();
void Prepare_Calls_And_Stores();
// The in-block rewrites at one instruction of the first collection.
void First_Collection_Rewrites(BB *bb, INSCH *cell);
void Materialize_Literal_Copies();
