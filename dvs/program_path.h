// The running program's own full path, found the way a Linux shell would have found it.
// The assembler and the driver both take their description directory ("../dvs") and other
// files relative to this path, so symbolic links are deliberately not resolved.
#pragma once

#include <string>

// Full path of the program started as `name` (its argument 0). A name holding '/' is made
// absolute against the current directory with "." and ".." removed textually; a bare name is
// searched along PATH (an empty entry is the current directory), taking the first executable
// regular file. Returns the empty string when the name is missing, empty or not found.
std::string find_program_path(const char *name);

// `path` made absolute against the current directory, "." and ".." removed textually and
// repeated '/' collapsed. Used by find_program_path; exposed for tests.
std::string absolute_path_text(const std::string &path);
