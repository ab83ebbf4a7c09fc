// Whether a TN is set on every path from the unit's entry to the end of a block. An insertion
// reads its operands where it is placed; an operand that some path reaches unset has to be
// computed there first, but one that every path has set already holds the value the moved
// computation read at its old place (no path between the two places changes it, or the move
// would not have been decided). Computing such an operand again would give it a new value: a
// load placed after a store to its location, or a computation after its operand variable moved
// on, replaces the value every later reader expects.
#include <vector>

#include "core/md/opcode_codes.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"

namespace {

// Predecessors by optimizer block number over the real blocks, made on the first question of a
// run: insertions change no edge.
std::vector<std::vector<int32_t>> Preds;
bool Preds_Made = false;

void add_pred(void *ctx, BB *target) {
    const int32_t from = *static_cast<const int32_t *>(ctx);
    if (!target || target->BB_id < 0 || size_t(target->BB_id) >= Preds.size()) return;
    Preds[size_t(target->BB_id)].push_back(from);
}

void make_preds() {
    Preds.assign(size_t(Opt_BB_Table_Size > 0 ? Opt_BB_Table_Size : 0), {});
    for (int32_t n = 0; n < Opt_BB_Table_Size; n++) {
        BB *b = Apply_BB(n);
        if (!Apply_Ordinary(b) || b->BB_id != n) continue;
        Opt_Ending_Succs(b, -1, add_pred, &n);
    }
    Preds_Made = true;
}

// t is the result of an instruction of b, or the variable of one of its register copies.
bool sets(const BB *b, const TN *t) {
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *i = c->INSCH_ins;
        if (i && (i->INS_TN == t || (i->INS_opcode == OP_REGCOPY && i->INS_nopnds >= 2 && i->INS_opnd[1] == t)))
            return true;
    }
    return false;
}

}  // namespace

int32_t Apply_Set_On_Every_Path(int32_t bb, const TN *t) {
    if (!Preds_Made) make_preds();
    if (bb < 0 || size_t(bb) >= Preds.size()) return 0;
    // Backward from the block: a path that meets no block setting t and reaches an entry (or a
    // block nothing enters) leaves t unset.
    std::vector<uint8_t> seen(Preds.size(), 0);
    std::vector<int32_t> work{bb};
    seen[size_t(bb)] = 1;
    while (!work.empty()) {
        int32_t n = work.back();
        work.pop_back();
        BB *b = Apply_BB(n);
        if (!b) return 0;
        if (sets(b, t)) continue;
        if ((b->BB_flag & BBF_ENTRY) || Preds[size_t(n)].empty()) return 0;
        for (int32_t p : Preds[size_t(n)])
            if (!seen[size_t(p)]) {
                seen[size_t(p)] = 1;
                work.push_back(p);
            }
    }
    return 1;
}

void Apply_Paths_Reset() {
    Preds.clear();
    Preds_Made = false;
}
