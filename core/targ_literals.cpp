// Target answers about literal texts. The frame-length symbol that a deferred literal names is
// not known to this module yet, so no text is deferred.
#include "core/targ_literals.h"

int32_t Is_Deferred_Literal_Text(const char *) { return 0; }
