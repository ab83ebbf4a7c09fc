// Control assignments of vxcgen: "-X" texts, the "-O" group, the IR file's control block and
// the settlement after it. Start-up's stand-in: numeric assignments to the rows it carries.
#pragma once
#include <cstdint>

// Parses and stores "name[=]number{,name[=]number}"; returns 0, or 1 after a syntax error.
int32_t Parse_Control_Assignment(const char *text, int32_t mode);
// Reads the IR file's control block (the IR reader supplies it; nothing to read yet).
void Read_IR_Controls(int32_t names_wanted);
// The derivations after the IR file's control block.
void Settle_Controls();
