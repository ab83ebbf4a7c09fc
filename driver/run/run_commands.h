// Running templates: one template (expand, skip after an error, argument file, echo, dry run,
// execute), a list of templates with its error rule, one expanded command (built-ins,
// redirection) and the start of one program from a command line.
#pragma once

#include <string>
#include <vector>

// 0 for success or skip, the tool's exit code, 1 when skipped after an error or when a
// redirection file cannot be opened, -1 when the program cannot be started.
int run_template(const std::string &templ, bool name_outputs);

// Runs the list in order; after the first non-zero result only the templates that end in "!"
// run, and at the end of the list the error flag is set. Returns true when every result was 0.
bool run_template_list(const std::vector<std::string> &list, bool name_outputs);

// Moves the arguments of a front-end command into an argument file when the command is 1920
// characters or more, or always under -Rd. Returns the command to run and sets `file` to the
// argument file's name ("" when none was made). Under the dry run no file is written.
std::string make_argument_file(const std::string &command, std::string &file);

int execute_command(const std::string &line);
int drv_spawn(const std::string &line);

enum { ARGUMENT_FILE_LIMIT = 1920 };
// The longest link line that goes to the linker directly; longer ones use a command file.
enum { LINK_LINE_LIMIT = 1919 };
