// The solver's storage and names: chunks that live until the solve ends, interned names compared by
// address, and the procedure table.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void *ipa_alloc(size_t) { VX_INTERNAL_ERROR("%s: not built yet", "ipa_alloc"); }

void ipa_free_all() { VX_INTERNAL_ERROR("%s: not built yet", "ipa_free_all"); }

uint32_t ipa_name_hash(const char *) { VX_INTERNAL_ERROR("%s: not built yet", "ipa_name_hash"); }

const char *ipa_intern_name(const char *) { VX_INTERNAL_ERROR("%s: not built yet", "ipa_intern_name"); }

IPA_PROC *ipa_enter_proc(const char *, IPA_FILE *, int32_t, bool) { VX_INTERNAL_ERROR("%s: not built yet", "ipa_enter_proc"); }
