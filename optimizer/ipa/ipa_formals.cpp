// Effects of formals: the beta graph of formals passed on, its components, overlaps among the
// parts of a formal, and the effects copied back to the actuals.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void make_beta() { VX_INTERNAL_ERROR("%s: not built yet", "make_beta"); }

IPA_IU *Covering_Part(IPA_IU *, const IPA_ACTUAL *, IPA_IU *) { VX_INTERNAL_ERROR("%s: not built yet", "Covering_Part"); }

void traverse_beta() { VX_INTERNAL_ERROR("%s: not built yet", "traverse_beta"); }

void alias_among_formals() { VX_INTERNAL_ERROR("%s: not built yet", "alias_among_formals"); }

void copy_to_globals() { VX_INTERNAL_ERROR("%s: not built yet", "copy_to_globals"); }
