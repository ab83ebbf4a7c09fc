// Processor selection by -p. For now every name is accepted; the description lookup, the
// float and command-file settings and the "/F" and "/NF" forms come with processor support.
#pragma once

#include <string>

// Returns the forced float choice given with the name: 1 "/F", 0 "/NF", -1 none.
int proc_lookup(std::string &name);
