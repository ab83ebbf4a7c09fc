// The small operations the application of the decisions and strength reduction share: placing
// an instruction at a block's end, making a TN the run's tables know, making a register copy,
// and the instructions that wait for the end of the current block.
#include <cstdlib>
#include <cstring>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"

BV *Apply_Wait_TNs = nullptr;
INS **Apply_Wait_Ins = nullptr;
int32_t Apply_Wait_Size = 0;
int32_t Apply_Aggressive = 0;

namespace {

void mark_placed(const TN *t) {
    if (!Sr_Placed_TNs || !t || t->TN_number < 0) return;
    if (t->TN_number >= Sr_Placed_TNs->nbits) BV_Resize(Sr_Placed_TNs, t->TN_number + 64, 0);
    BV_Set_Bit(Sr_Placed_TNs, t->TN_number);
}

// The waiting table covers every TN number made so far; a TN made after it was sized widens it.
void wait_room(int32_t n) {
    if (n < Apply_Wait_Size) return;
    int32_t size = n + 256;
    INS **grown = static_cast<INS **>(calloc(size_t(size), sizeof(INS *)));
    if (Apply_Wait_Ins) memcpy(grown, Apply_Wait_Ins, sizeof(INS *) * size_t(Apply_Wait_Size));
    free(Apply_Wait_Ins);
    Apply_Wait_Ins = grown;
    Apply_Wait_Size = size;
    if (!Apply_Wait_TNs) Apply_Wait_TNs = BV_Create(size, 0);
    else if (Apply_Wait_TNs->nbits < size) BV_Resize(Apply_Wait_TNs, size, 0);
}

}  // namespace

INSCH *Apply_Insert_At_End(BB *bb, INS *ins) {
    INSCH *cell = Insert_INS(bb, ins, bb->BB_lastINSCH, 0);
    mark_placed(ins->INS_TN);
    return cell;
}

int32_t Apply_Computed_In(const BB *bb, const TN *t) {
    for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == t) return 1;
    return 0;
}

TN *Apply_New_TN(int32_t size, int32_t floating) {
    int32_t before = Current_TN;
    TN *t = Gen_TN(size, floating);
    mgo_grow_for_new_tn(nullptr, before);
    return t;
}

INS *Apply_Make_Regcopy(TN *src, TN *var) {
    TN *res = Apply_New_TN(var->TN_size, (var->TN_flags & TN_FLOAT) ? 1 : 0);
    res->TN_flags |= TN_DUMMY;
    INS *copy = Make_INS(nullptr, OP_REGCOPY, res, var->TN_size, 1, 0, 2, src, var);
    res->TN_def = copy;
    copy->INS_mark = 0;
    return copy;
}

void Apply_Wait(INS *ins) {
    if (!ins || !ins->INS_TN) return;
    int32_t n = ins->INS_TN->TN_number;
    if (n < 0) return;
    wait_room(n);
    Apply_Wait_Ins[n] = ins;
    BV_Set_Bit(Apply_Wait_TNs, n);
}

void Apply_Flush_Waiting(BB *bb) {
    if (!Apply_Wait_TNs) return;
    for (int32_t n = 0; n < Apply_Wait_Size; n++) {
        if (n >= Apply_Wait_TNs->nbits || !BV_Bit(Apply_Wait_TNs, n)) continue;
        BV_Clear_Bit(Apply_Wait_TNs, n);
        INS *ins = Apply_Wait_Ins[n];
        Apply_Wait_Ins[n] = nullptr;
        if (ins) Apply_Insert_At_End(bb, ins);
    }
}

void Apply_Reset() {
    if (Apply_Wait_TNs) BV_Destroy(Apply_Wait_TNs);
    Apply_Wait_TNs = nullptr;
    free(Apply_Wait_Ins);
    Apply_Wait_Ins = nullptr;
    Apply_Wait_Size = 0;
    Apply_Aggressive = 0;
    // A run stopped inside apply_opt leaves its held set behind.
    if (Apply_Held) BV_Destroy(Apply_Held);
    Apply_Held = nullptr;
    Apply_Paths_Reset();
}
