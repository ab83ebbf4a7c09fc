// Renaming a temporary within a stretch of a block's IR chain and in its ending. With
// Rename_Copies_INS set an instruction is copied before its first change, because value
// numbering shares instructions between blocks and other records point at them.
#include "regalloc/shared/tn_rename.h"

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/tn_query.h"

int32_t Rename_Copies_INS = 0;

namespace {

struct RENAMING {
    TN *old_tn;
    TN *new_tn;
    TN *fresh() {
        if (!new_tn) new_tn = Gen_TN(old_tn->TN_size, TN_Is_Float(old_tn));
        return new_tn;
    }
};

// The instruction of the cell, copied first when copies are asked for and it is still shared.
INS *writable(INSCH *cell, bool *copied) {
    if (Rename_Copies_INS && !*copied) {
        cell->INSCH_ins = Copy_INS(cell->INSCH_ins);
        *copied = true;
    }
    return cell->INSCH_ins;
}

}  // namespace

// The fields are those every ending use is counted from (BB_Ending_Uses_TN): a RETURN's return
// address too, or a value renamed around a call would still be read from its old register there.
void Rename_TN_In_Ending(TN *old_tn, TN *new_tn, BB *bb) {
    if (old_tn == new_tn) return;
    auto swap = [&](TN *&slot) {
        if (slot == old_tn) slot = new_tn;
    };
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        swap(BB_condval1(bb));
        swap(BB_condval2(bb));
        break;
    case BB_VARGOTO: swap(BB_vargoto(bb)); break;
    case BB_RETURN:
        swap(BB_return_tn(bb));
        swap(BB_return_tn2(bb));
        swap(BB_return_addr(bb));
        break;
    default: break;
    }
}

TN *Rename_TN_In_BB(BB *bb, TN *old_tn, TN *new_tn, INSCH *first, INSCH *last) {
    RENAMING r{old_tn, new_tn};
    for (INSCH *c = first ? first : bb->BB_firstINSCH; c; c = c->INSCH_next) {
        bool copied = false;
        if (c->INSCH_ins && c != first) {
            for (int32_t i = 0; i < c->INSCH_ins->INS_nopnds; i++) {
                if (c->INSCH_ins->INS_opnd[i] != old_tn) continue;
                TN *to = r.fresh();
                writable(c, &copied)->INS_opnd[i] = to;
            }
        }
        if (c->INSCH_ins && c != last && c->INSCH_ins->INS_TN == old_tn) {
            bool made = r.new_tn == nullptr;
            TN *to = r.fresh();
            INS *ins = writable(c, &copied);
            ins->INS_TN = to;
            if (made) to->TN_def = ins;
        }
        if (c == last) break;
    }
    if (!last && BB_Ending_Uses_TN(old_tn, bb)) Rename_TN_In_Ending(old_tn, r.fresh(), bb);
    return r.new_tn;
}
