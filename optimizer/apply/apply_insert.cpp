// Step 3 of the application: the computations Qinsert asks for are placed at the ends of their
// blocks, region by region from the top, each block's in ascending expression order (an operand
// made by the same block's insertions comes first). Candidates of strength reduction go through
// it; the rest are the defining instructions themselves. An ending that tests an inserted TN is
// made to test the value the TN had before the insertion.
#include <unordered_set>
#include <vector>

#include "core/md/opcode_codes.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/apply/apply_walk.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/sr/sr_data.h"

void mgo_guard_ending_operand(BB *bb, int32_t ending, int32_t side, TN *t) {
    if (!bb || !t) return;
    TN *fresh = Apply_New_TN(t->TN_size, (t->TN_flags & TN_FLOAT) ? 1 : 0);
    // The copy into the fresh TN, not a new value: its result is the usual DUMMY one.
    INS *copy = Apply_Make_Regcopy(t, fresh);
    // After everything the block does, a final copy into t included: the ending must see the value
    // t holds at the block's end as the program had it, and the insertion that follows changes it.
    Apply_Insert_At_End(bb, copy);
    if (ending == BB_LOGIF) {
        if (side == 0) BB_condval1(bb) = fresh;
        else BB_condval2(bb) = fresh;
    } else if (ending == BB_VARGOTO) {
        BB_vargoto(bb) = fresh;
    }
}

namespace {

// The ending operands of b that read t: LOGIF sides 0 and 1, the VARGOTO selector (side 0).
void guard_ending(BB *b, TN *t) {
    if (b->BB_ending_type == BB_LOGIF) {
        for (int32_t side = 0; side < 2; side++) {
            TN *read = side == 0 ? BB_condval1(b) : BB_condval2(b);
            if (read == t) mgo_guard_ending_operand(b, BB_LOGIF, side, t);
        }
    } else if (b->BB_ending_type == BB_VARGOTO && BB_vargoto(b) == t) {
        mgo_guard_ending_operand(b, BB_VARGOTO, 0, t);
    }
}

bool is_volatile(const TN *t) { return Apply_In(Volatile_TNs, t->TN_number); }

// An insertion at the end of b reads its operands there. The decisions can place a computation at
// a block's end without its operand computation being available there (a product of a candidate
// placed in front of an inner loop while the candidate itself is computed only inside it): such an
// operand is computed first, its own operands before it, so that the inserted instruction never
// reads a TN no path has set. An operand that every path has set keeps its value: its computation
// may no longer be available only because what it read has changed since (a load before a loop
// that stores over its location).
void supply_operands(int32_t bb, BB *b, const INS *ins, int32_t depth) {
    if (depth > 32) return;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *o = ins->INS_opnd[k];
        if (!o || TN_Is_Literal(o) || o->TN_number < 2 || (o->TN_flags & TN_DUMMY)) continue;
        INS *def = o->TN_def;
        if (!def || def->INS_TN != o || is_volatile(o) || Apply_Is_Held(o)) continue;
        int32_t e = Apply_Expr_Of(o);
        if (e <= 0 || Apply_In(Fsa_At(Av_Out, bb), e) || Apply_Computed_In(b, o)) continue;
        if (Apply_Set_On_Every_Path(bb, o)) continue;
        supply_operands(bb, b, def, depth + 1);
        Apply_Insert_At_End(b, def);
    }
}

// The insertions of one block. They go in ascending expression order, but an operand that the
// same block inserts comes first whatever its number: a copy of a value is often numbered below
// the value (a variable's TN before the expression assigned to it), and read before it is set
// the copy would take whatever the register held.
struct BlockInsertion {
    int32_t bb;
    BB *b;
    int32_t region, last_bb;
    int32_t width;                       // the expressions of the start: 0 .. width - 1
    std::unordered_set<int32_t> started;  // the expressions taken up in this block
};

void insert_expr(BlockInsertion &k, int32_t e, int32_t depth) {
    BV *qi = Fsa_At(Qinsert, k.bb);
    if (!qi || e < 0 || e >= k.width || !k.started.insert(e).second) return;
    TN *t = Apply_Expr_TN(e);
    INS *def = t ? t->TN_def : nullptr;
    if (!def || def->INS_TN != t || is_volatile(t) || (t->TN_flags & TN_DUMMY) || Apply_Is_Held(t)) return;
    if (depth < 32)
        for (int32_t i = 0; i < def->INS_nopnds; i++) {
            int32_t oe = Apply_Expr_Of(def->INS_opnd[i]);
            if (oe > 0 && oe != e && Apply_In(qi, oe)) insert_expr(k, oe, depth + 1);
        }
    guard_ending(k.b, t);
    supply_operands(k.bb, k.b, def, 0);
    if (Apply_In(Arith_TNs, t->TN_number) || Sr_Is_Derived_TN(t->TN_number)) {
        Sr_Insert_Candidate(e, k.b, k.region, k.last_bb);
    } else if (!(Mgo_Do_SR && Sr_Queue_Plain(def, e, k.b, k.region))) {
        Apply_Insert_At_End(k.b, def);
    }
    if (Apply_In(Biv_Step_Values, t->TN_number)) Sr_Note_Step_Value(t->TN_number, k.b, k.region, k.last_bb);
}

void insert_block(int32_t bb, BB *b, int32_t region, int32_t last_bb) {
    BV *qi = Fsa_At(Qinsert, bb);
    if (Sr_Placed_TNs && Sr_Placed_TNs->words) BV_Clear_All(Sr_Placed_TNs);
    if (!Apply_Empty(qi)) {
        // The guards' TNs widen the vectors; the expressions to insert are those of the start.
        int32_t width = qi->nbits;
        BlockInsertion k{bb, b, region, last_bb, width, {}};
        for (int32_t e = BV_Find_Next(qi, 0); e >= 0 && e < width; e = BV_Find_Next(qi, e + 1)) {
            insert_expr(k, e, 0);
            qi = Fsa_At(Qinsert, bb);  // the family may have been widened
            if (!qi) break;
        }
    }
    Apply_Flush_Waiting(b);
    if (Sr_Pending_Count()) sr_place_pending(b, region, last_bb);
}

}  // namespace

void apply_insertions(RGN *top, RGN *last) {
    int32_t last_bb = last->lastbbnum;
    for (RGN *q = top; q; q = q->nextrgn) {
        int32_t region = q->rgnnum;
        Apply_For_Blocks(q, [&](int32_t bb, BB *b) {
            if (bb < 1 || !Apply_Ordinary(b)) return;
            insert_block(bb, b, region, last_bb);
        });
        if (q == last) break;
    }
}
