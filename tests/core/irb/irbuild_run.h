// irbuild: builds statements into the blocks of a unit read from an IR file, then dumps the
// blocks or lets vxcgen's phase loop finish the unit into assembly. The skeleton is an IR file
// (UNIT.B) or a fixture text (UNIT.ir, written in memory by the fixture writer, which also names
// its TNs and blocks); the statement language is in fixtures/README.md.
#pragma once
#include <string>
#include <vector>

namespace irbuild {

// One run from an argument vector ("irbuild UNIT STMTS [--dump] [-s OUT.s] [vxcgen flags]").
// Ends the process through vxcgen's exit (status 0, or the status of the report that stopped it);
// returns only on a usage or statement-file error, with status 2 and a message on standard error.
int Run(const std::vector<std::string> &args);

}  // namespace irbuild
