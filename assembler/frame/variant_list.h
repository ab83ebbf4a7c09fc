// The "-P" list of the processor variants that the description directory offers.
#pragma once

#include <string>
#include <vector>

// Names (lower case, without ".dvs") of the directory's descriptions that have an
// identification name, sorted; empty without a description directory.
std::vector<std::string> valid_variant_names();
void list_variants();  // prints the list on standard output (nothing when it is empty)
