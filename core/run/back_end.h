// The two ends of the back end around the unit loop: "Initializing back end" writes the banner
// and the file header and decides the register-level cap; "Emit_Data" writes the trailer, the
// common blocks and the collected data.
#pragma once
#include <cstdint>

// The banner's name of a source-language code ("Unknown Language" for codes without a name).
const char *Language_Name(int32_t code);
// The banner's "Options:" text: the IR header's option text when not empty, else "none".
void Set_Options_Text();
void Init_Back_End(int32_t units);
void Emit_Data();
