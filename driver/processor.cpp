// Processor lookup, accepting every name and forcing no float choice until the description
// lookup is wired in.
#include "driver/processor.h"

int proc_lookup(std::string &) { return -1; }
