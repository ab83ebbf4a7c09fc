// The driver run after the command line: for now it ends after -Vv or -Rv, and otherwise
// returns the error flag; the per-file flows and the link come with the command runner.
#pragma once

int driver_loop();

// The -RL line: mode and the front-end choice for C and C++ sources.
void print_fe_choice_line();
