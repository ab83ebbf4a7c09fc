// Starting a GNU binutils program for the linker and librarian layers: its exit status comes
// back as ours; a program that cannot be started gives "<layer>: cannot run <program>" on
// standard error and status 1.
#pragma once

#include <string>
#include <vector>

// Standard streams are inherited; with `input` set, the program reads that text instead.
int run_gnu_tool(const char *layer, const std::vector<std::string> &argv,
                 const std::string *input = nullptr);
