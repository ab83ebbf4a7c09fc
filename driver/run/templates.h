// The command-template language: text with "$" variables, "(...)" output-name brackets, "*"
// escapes and a trailing "!" for clean-up commands, expanded against the current family row,
// the current input and the option state into one command line.
#pragma once

#include <string>

// Expands a template. With name_outputs, "(...)" stands for the "-o" output name when one is
// set. Returns "" when the template does not begin with a blank and its expansion is empty or
// begins with a blank or a tab (a leading variable that expanded to nothing).
std::string expand_template(const std::string &templ, bool name_outputs);

// The temporary base name ("$temp") without the scratch buffer.
std::string temp_base();

// The first existing candidate of `name` in a directory list (entries separated by ";" or a
// tab). None: under the dry run the last candidate; otherwise "(F) cannot find" (unless the
// error flag is already set and verbosity is below 3), the error flag, and the last candidate.
std::string find_tool(const std::string &dirs, const std::string &name);

// Base name of a path: after the last "/", "\\" or ":", without its suffix.
std::string path_base_name(const std::string &path);

// The text that the run's temporary directory stands as in commands: double-quoted when it
// holds a blank, as the temporary directory itself is.
std::string quoted_dir(const std::string &dir);
