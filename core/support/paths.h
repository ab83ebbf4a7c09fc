// Path helpers of vxcgen: pure string rules on file names ('\\' and '/' separate components,
// a drive letter ends at a second-place ':'), and the host's current directory.
#pragma once

// The last component of path (a pointer into it).
const char *Path_Base_Name(const char *path);
// A new text: path with everything after its last '.' replaced by ext, or "path.ext".
char *Path_Change_Ext(const char *path, const char *ext);
// A new text: path with every '\\' turned into '/'.
char *Path_To_Slashes(const char *path);
// A new text: the current directory, or fallback when the host cannot give it.
const char *Path_Cur_Dir(const char *fallback);
// A new text: path unchanged when it begins with '/', else the current directory, '/' and path.
char *Full_Path_Name(const char *path);
