// Turning register-to-register copies of the IR into plain copies before allocation.
#pragma once
#include <cstdint>

extern int32_t Reg_Copies_Converted;
void Convert_Reg_Copies();
