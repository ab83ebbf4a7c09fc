// The writer of the J data, in memory or to the J file.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void write_call_vectors() { VX_INTERNAL_ERROR("%s: not built yet", "write_call_vectors"); }

void write_proc_call_vectors(IPA_PROC *) { VX_INTERNAL_ERROR("%s: not built yet", "write_proc_call_vectors"); }

void ipa_buf_reserve(size_t) { VX_INTERNAL_ERROR("%s: not built yet", "ipa_buf_reserve"); }
