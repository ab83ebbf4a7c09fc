// The run of one assembly: start-up, command line, pass 1, pass 2, summary and exit status.
#pragma once

#include <string>
#include <vector>

// The whole program: ends through asm_exit with status 0 or 1.
[[noreturn]] void asm_main(int argc, char **argv);
// From the predefined sections to the summary, on the source and settings already in g_asm;
// returns the exit status (the object is kept or discarded as the run decides).
int asm_run_passes();
void install_signal_handlers();
std::string join_command_line(const std::vector<std::string> &args);
std::string listing_date_text();
