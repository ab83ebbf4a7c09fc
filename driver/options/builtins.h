// The built-in commands "del", "copy", "cat" and "echo", run in the driver itself. A command
// is a built-in only when its first word is exactly one of these names, so a tool whose path
// merely begins with them (an install under "delivery/bin") still runs as a program.
#pragma once

#include <string>

// Runs the line when it is a built-in and stores its result (always 0: failures are
// warnings); returns false when the line is not a built-in.
bool run_builtin(const std::string &line, int &result);
