// Reading the J data back, word by word and string by string.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

uint32_t get_j_word() { VX_INTERNAL_ERROR("%s: not built yet", "get_j_word"); }

void get_str(char *, size_t) { VX_INTERNAL_ERROR("%s: not built yet", "get_str"); }
