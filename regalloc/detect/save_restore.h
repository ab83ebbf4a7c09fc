// Variables used before being set: the exposed-use checks with their warnings and defined
// sources, and, for variables that keep their value between calls, the loads from a static
// location at every entry and the stores back at every return.
#pragma once
#include <cstdint>

struct BB;
struct ND;

// The exposed-use checks of every block; fills the SAVE list.
void Check_Exposed_Uses();
// One exposed use of global g in block b; insert: give the TN a defined source at b's start.
void Warn_Exposed_Use(int32_t g, int32_t b, int32_t insert);
// The saving sequence (SAVE list not empty): locations, loads and saves, local optimisation of
// the changed blocks, the analysis redone, the saves that no modification reaches deleted.
void Save_Restore_Globals();
void Save_Uninit_Global();
void Insert_Static_Load(BB *bb);
void Insert_Static_Save(BB *bb);
// 1 when a save of the TN was deleted.
int32_t Delete_Unneeded_Save(int32_t tn_number, ND *location);
// Back to the start of a run (tests).
void Save_Restore_Reset();
