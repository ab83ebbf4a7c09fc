// Runs the driver's start-up in-process for the unit tests: identify under a program name,
// parse a command line with the messages captured, and read the resulting state back as
// named fields, so a table row can say which fields an option changes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#define PB "\xff"  // a protected blank inside expected strings

namespace drvtest {

extern const char *const kArgv0;  // an installed driver: /opt/vx/bin/vxcppc

// drv_reset, drv_identify(argv0) and parse_command_line(args); returns the messages printed.
// A run that ends on a fatal message adds "<exit N>" and a newline after them.
std::string parse(const std::vector<std::string> &args, const char *argv0 = kArgv0);

// Resets and identifies only; returns the messages printed.
std::string identify(const char *argv0);

// Starts capturing driver messages into a fresh string and returns it.
std::string &capture();

// Every observable setting as (name, value): the user options of each tool slot, the
// preprocessor options, the option settings, the programs and directory lists, the inputs.
std::vector<std::pair<std::string, std::string>> snapshot();
std::string field(const std::string &name);

}  // namespace drvtest
