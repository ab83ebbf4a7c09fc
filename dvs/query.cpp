// Variant query: the single descriptor of the program. A loaded variant is handed out again
// only to an identification query of exactly the same name; every other query empties the
// descriptor and loads the variant afresh through the reader.
#include "dvs/query.h"

#include "dvs/reader.h"

#include <cstdlib>
#include <cstring>

static dvs_variant variant;

dvs_variant *dvs_current_variant() { return &variant; }

// Also run when nothing is marked loaded: a failed load may have left strings behind.
void dvs_release_variant() {
  std::free(variant.family);
  std::free(variant.name);
  std::free(variant.ident_name);
  std::free(variant.version);
  std::free(variant.command_file);
  dvs_free_variant_lists(&variant);
  variant = dvs_variant{};
}

void dvs_query_reset() { dvs_release_variant(); }

dvs_variant *dvs_query_variant(const char *name, int with_instructions, int need_identification,
                               int no_float, int probe) {
  bool named = name != nullptr && name[0] != '\0';
  // A variant loaded by a probe may lack what an identification query demands: reload it.
  bool identified = variant.ident_name != nullptr && variant.command_file != nullptr &&
                    variant.data_bus != 0;
  if (variant.loaded && !with_instructions && named && variant.name != nullptr &&
      std::strcmp(name, variant.name) == 0 && (!need_identification || identified))
    return &variant;
  dvs_release_variant();
  if (!dvs_select_file(name)) return nullptr;
  variant.name = named ? dvs_strdup(name) : nullptr;
  variant.has_float = 2;  // no identification element seen yet
  dvs_load_variant(&variant, with_instructions, need_identification, no_float, probe);
  if (need_identification && variant.ident_name == nullptr) return nullptr;
  if (variant.name == nullptr)
    variant.name = dvs_strdup(variant.ident_name);  // "" when there is none either
  variant.loaded = 1;
  return &variant;
}

dvs_variant *dvs_get_variant(const char *name, int need_identification, int no_float) {
  return dvs_query_variant(name, 1, need_identification, no_float, 0);
}

dvs_variant *dvs_probe_variant(const char *name) { return dvs_query_variant(name, 0, 0, 1, 1); }
