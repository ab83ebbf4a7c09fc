// The IR file's header values, run-wide, and the readers of the global part.
#pragma once
#include <cstdint>

extern int32_t IR_Pid;                       // "pid": first identity word
extern int32_t IR_Time;                      // "time": second identity word
extern const char *FE_Version;               // the front end's version text, or null
extern int32_t Num_PU_Cnt;                   // number of program units
extern int32_t Glob_Stab_Location;           // file offset of the global part
extern int32_t Elm_Count;                    // first element id of the xml object description
extern int32_t Suppress_Debug;               // non-zero: the empty debug-hook set
extern int32_t Alignof_Function_Body;
extern const char *Cmd_Line_Options_String;  // the front end's option text, or null

// Items 1 to 12 of the global part (global: the global form of array types).
void Read_Global_Symtab(int32_t global);
void Read_Source_Chunks();
void Read_Location_Maps();
void IR_Header_Reset();
