// Alias analysis finds nothing yet: every memory reference keeps its may-alias default.
#include "optimizer/alias/alias.h"

void Alias_Analysis() {}
