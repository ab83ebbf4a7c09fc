// 64-bit constants that fit a sign-extended word: one OP_ILDLIT of the low word with an 8-byte
// result; the others are left to the caller.
#include "core/md/targ_int64_const.h"

#include <cstdint>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"

TN *Load_Int64_Const(ND *tree, const TCON *c, TN *target) {
    int64_t value = Targ_To_Host64(*c);
    int32_t low = int32_t(uint32_t(uint64_t(value)));
    if (int64_t(low) != value) return nullptr;
    TN *result = target ? target : Gen_TN(8, 0);
    INS *ins = Make_INS(tree, OP_ILDLIT, result, 8, 1, 0, 1, Gen_Literal_TN(low, 4, 0));
    Append_INS(ins, 0);
    result->TN_flags |= TN_INVARIANT;
    return result;
}
