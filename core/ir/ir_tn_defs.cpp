// Settling the defining instructions of a unit just read: the writes of every regular TN are
// counted over the distinct instructions of the blocks, and a TN written more than once keeps
// its defining instruction only as a home copy.
#include "core/ir/ir_tn_defs.h"

#include <vector>

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/tree_node.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"

namespace {

// Counts how many distinct instructions write each regular TN, then clears TN_def on those written
// more than once unless TN_Is_Home_Copy accepts them. Settle_TN_Defs walks the block list twice in
// effect: once through the cells to count, and once over the collected instructions to take back
// the INS_mark it used. It needs the blocks, instructions and TN_Table of the unit to be complete.
bool is_load(int32_t op) {
    switch (op) {
    case OP_LOAD: case OP_LOADBYTE: case OP_LOADUBYTE: case OP_LOADHALF: case OP_LOADUHALF:
    case OP_LOADDOUBLE: case OP_LOADSDOUBLE: case OP_LOADQUAD:
    case OP_LOAD_SCALED: case OP_LOADBYTE_SCALED: case OP_LOADUBYTE_SCALED: case OP_LOADHALF_SCALED:
    case OP_LOADUHALF_SCALED: case OP_LOADDOUBLE_SCALED: case OP_LOADQUAD_SCALED:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool TN_Is_Home_Copy(const TN *tn) {
    const INS *def = tn ? tn->TN_def : nullptr;
    // A definition whose own result is a different TN does not count.
    if (!def || def->INS_TN != tn || !is_load(def->INS_opcode)) return false;
    const ND *tree = def->INS_AST;
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val) return false;
    return ST_Class(static_cast<const ST *>(tree->ND_val)) == CLASS_VAR;
}

TN_DEF_COUNTS Settle_TN_Defs() {
    TN_DEF_COUNTS counts{};
    if (Current_TN <= 2) return counts;
    std::vector<uint8_t> writes(size_t(Current_TN), 0);
    std::vector<const INS *> seen;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *ins = cell->INSCH_ins;
            // The mark makes an instruction shared by several blocks count once; it has to be 0 on
            // entry.
            if (!ins || ins->INS_mark) continue;
            ins->INS_mark = 1;
            seen.push_back(ins);
            const TN *res = ins->INS_TN;
            if (!res || TN_Is_Literal(res) || res->TN_number < 2 || res->TN_number >= Current_TN) continue;
            uint8_t &w = writes[size_t(res->TN_number)];
            // Stopping at 2 is enough for the test below and keeps the byte from wrapping.
            if (w < 2) w++;
        }
    }
    // Marks go back to 0 so that later users of INS_mark start clean.
    for (const INS *ins : seen) const_cast<INS *>(ins)->INS_mark = 0;
    for (int32_t n = 2; n < Current_TN && n <= TN_Table_Capacity; n++) {
        TN *tn = TN_Table[n];
        if (!tn || writes[size_t(n)] < 2 || !tn->TN_def) continue;
        counts.several++;
        if (TN_Is_Home_Copy(tn)) counts.home_copies++;
        else tn->TN_def = nullptr;
    }
    return counts;
}
