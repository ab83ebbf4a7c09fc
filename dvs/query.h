// Variant query: the one entry through which a program obtains a processor variant. It owns
// the single descriptor, hands out the loaded variant again when it can, and otherwise empties
// it and loads the asked-for variant afresh.
#pragma once

#include "dvs/model.h"

// The descriptor, or null. A null or empty name reads "default".
dvs_variant *dvs_query_variant(const char *name, int with_instructions, int need_identification,
                               int no_float, int probe);
// The assembler's install: instructions, never reused.
dvs_variant *dvs_get_variant(const char *name, int need_identification, int no_float);
// The variant list: top file only, no identification demanded.
dvs_variant *dvs_probe_variant(const char *name);

dvs_variant *dvs_current_variant();  // the descriptor itself, loaded or not
void dvs_release_variant();          // empties the descriptor
void dvs_query_reset();              // same, for tests
