// The driver run after the command line: every input through its flow, then the link or the
// library; returns the exit code (the error flag).
#pragma once

int driver_loop();

// The -RL line: mode and the front-end choice for C and C++ sources.
void print_fe_choice_line();
