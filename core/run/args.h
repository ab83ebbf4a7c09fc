// Argument files of vxcgen: every argument that begins with '@' stands for the lines of the
// file it names, one argument per line.
#pragma once

// Replaces the '@' arguments of argv by the lines of their files; returns the new count and may
// point argv at a new vector (in the permanent arena). A file that cannot be read is fatal.
int Expand_Response_Files(int argc, char ***argv);
