// A typedef alias of the IR: a type that is another name for the type it qualifies (qualifier
// bit 2, without the hidden mark of bit 4 and without const or volatile). The stabs and AIX
// stabx writers describe it as a typedef of that type rather than as the type itself, so that
// a variable declared with the alias keeps it.
#pragma once

struct TY;

// The alias's name (its user name, else its name), or null when t is no named typedef alias.
const char *Typedef_Alias_Name(TY *t);
