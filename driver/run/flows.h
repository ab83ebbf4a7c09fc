// The per-file flows and the steps around them: the checks of the "-o" name, its completion
// by the stop phase, the C, C++ and assembly flows of one input, and the link and library
// steps after the last input.
#pragma once

void check_outputs();
void complete_output_name();

void c_flow();
void cxx_flow();
void asm_flow();

void link_setup();
void link_step();
void build_library();
