// The bit-field rows of the special expansion's case table: every field operator at the widths
// and positions that reach each end of the word, the set masks and the mask bits, worked out by
// hand. They run as the special rows do (special::Run, special::Describe), also through GNU as.
#pragma once
#include <vector>

#include "tests/codegen/expand/expand_ppc_cases.h"

namespace special {

const std::vector<Case> &Bitfield_Cases();

}  // namespace special
