// Loop nest levels of a unit's blocks derived from the front end's loop markers, for units whose
// levels no analysis has set: along the chain, a DOHEAD block opens a level for the blocks after
// it and a DOTAIL block closes it.
#pragma once

// Walks the chain while every block met so far has level 0: a running depth starts at 0; a
// DOTAIL block first lowers it (a fall below 0 stops the walk); every other block then gets the
// depth, and a DOHEAD block raises it afterwards.
void Derive_Nest_Levels();
