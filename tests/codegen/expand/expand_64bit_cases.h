// The table of the 8-byte integer expansion, shared by its unit test and the GNU as check: each
// row is an IR instruction over the special table's operands (p and q are register pairs) and
// the machine instructions it must become, in the special table's line form.
#pragma once
#include <vector>

#include "tests/codegen/expand/expand_ppc_cases.h"

namespace long64 {

const std::vector<special::Case> &Cases();

}  // namespace long64
