// The command line of vxcgen: the flag walk with its letter handlers and special words, the
// file names derived from the IR file's name, and the run-wide flags that the words set.
#pragma once
#include <cstdint>

extern const char *Program_Name;    // copy of argument 0
extern const char *IR_File_Name;    // -b or the one bare argument
extern const char *Asm_File_Name;   // -s, default <IR>.s
extern const char *Temp_File_Name;  // -d, default <IR>.D
extern const char *IPA_File_Name;   // -j, default <IR>.J
extern const char *IPA_Version_Arg; // the whole -F argument, or null

// Flags of the special words.
extern int32_t Fakedata_Flag;   // -fakedata
extern int32_t Kr_Flag;         // -Kr: interrupt functions end with bclr
extern const char *Ext_Name;    // -T<name>: the emission extensions' name, "ovppc" by default
extern int32_t Qwo_Flag;        // -Qwo
extern int32_t No_Kmac_Flag;    // -nKmac
extern int32_t Ksod_Flag;       // -Ksod
extern int32_t Kkold_Flag;      // -Kkold
extern int32_t Reg_Number_Flag; // 1: registers are written as numbers; -KR clears it
extern int32_t Kspe_Flag;       // -Kspe
extern int32_t Flc_Flag;        // -Flc
extern int32_t Kap_Z_Flag;      // -z: control kap looks for kapc and mpkapc

// Values cached by Open_Input_And_Configure for later Parts.
extern int32_t Emit_Trace_D100;  // trace word -3 bit 0x100
extern int32_t Fsm_Value;        // control fsm
extern int32_t Callmod_Above_1;  // for the IPA reader
extern int32_t IPA_Needed_Flag;  // for the IR reader
extern int32_t Trace_Switch_42;  // for the IPA reader

void Parse_Flags(int argc, char **argv);
int32_t Parse_Special_Flag(const char *arg);
void Open_Input_And_Configure(const char *bare_name);

void Flags_Reset();
