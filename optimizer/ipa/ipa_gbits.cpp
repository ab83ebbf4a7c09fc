// Numbering of global objects (GBITs): one number per name, offset and length.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void make_com_units() { VX_INTERNAL_ERROR("%s: not built yet", "make_com_units"); }

void assign_gbit(IPA_IU *) { VX_INTERNAL_ERROR("%s: not built yet", "assign_gbit"); }
