// The exact components of the ordered floating relations that the mapping table gives as a
// negation: a >= b is not "not less" and a <= b not "not greater" when an operand is a NaN,
// since an unordered compare sets neither less, greater nor equal. The cror writes the equal
// bit of a field of its own from the greater (less) and equal bits of the compare's field; the
// bit numbers are filled in when the cror itself is expanded.
#include "core/md/op_map.h"

#include "core/md/op_map_operands.h"
#include "core/md/opcode_codes.h"

using namespace op_map_operands;

// The branch macros have the slots a, b, target: the compare's field is made in slot 3, the
// cror's field is the macro's result, which the branch reads. The value macros have the slots
// a, b: the compare's field in slot 2, the cror's in slot 3, and the equal bit (2) becomes r.
const EXACT_ORDER_ROW Exact_Order_Rows[EXACT_ORDER_ROW_COUNT] = {
    {MAC_BRFGEDD, 3,
     {{MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(3)},
      {MOP_cror_e_ge, 1, 1, {TMP(3), NONE, NONE, NONE}, TMPRES(4)},
      {MAC_BCEQ, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY}}},
    {MAC_BRFLEDD, 3,
     {{MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(3)},
      {MOP_cror_e_le, 1, 1, {TMP(3), NONE, NONE, NONE}, TMPRES(4)},
      {MAC_BCEQ, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY}}},
    {OP_FGEDD, 3,
     {{MOP_fcmpo, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(2)},
      {MOP_cror_e_ge, 1, 1, {TMP(2), NONE, NONE, NONE}, TMPRES(3)},
      {MAC_GETCRFBIT, 2, 1, {TMP(3), K(14), NONE, NONE}, RES}}},
    {OP_FLEDD, 3,
     {{MOP_fcmpo, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(2)},
      {MOP_cror_e_le, 1, 1, {TMP(2), NONE, NONE, NONE}, TMPRES(3)},
      {MAC_GETCRFBIT, 2, 1, {TMP(3), K(14), NONE, NONE}, RES}}},
};

const EXACT_ORDER_ROW *Exact_Order_Row(int32_t opcode) {
    for (const EXACT_ORDER_ROW &row : Exact_Order_Rows)
        if (row.opcode == opcode) return &row;
    return nullptr;
}
