// The pending queue: instructions that read a candidate still to be placed in the block, and
// candidates waiting to be processed, placed once what they wait for is there.
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/apply/apply_data.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/sr/sr_data.h"
#include "optimizer/sr/sr_state.h"

namespace {

// An operand is ready when it is literal, placed in the block, or not to be inserted here.
bool ready(TN *o, BB *bb) {
    int32_t n = Sr_Num(o);
    // Literals and null operands have number 0 here, so they never hold an entry back.
    if (n < 2 || Sr_Placed(n)) return true;
    return !Sr_Decided(Qinsert, bb->BB_id, Fsa_Expr(n));
}

// Has to run before the reader is inserted: each copy goes to the end of the block, and the reader
// must find the operand's value already written there.
void copy_from_shadows(INS *ins, int32_t region, BB *bb) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++) Sr_Copy_Out_Operand(ins->INS_opnd[i], region, bb);
}

bool try_entry(SR_PENDING &p, BB *bb, int32_t last_bb) {
    if (p.state == SR_WAIT_INS) {
        // All operands are tested before anything is emitted, so an entry that has to wait leaves
        // the block unchanged and can be tried again in the next pass.
        for (int32_t i = 0; i < p.ins->INS_nopnds; i++)
            if (!ready(p.ins->INS_opnd[i], bb)) return false;
        p.state = SR_DONE;
        copy_from_shadows(p.ins, p.region, bb);
        Apply_Insert_At_End(bb, p.ins);
        return true;
    }
    if (p.state == SR_WAIT_TN) {
        TN *t = Sr_TN(p.tn);
        // A value available on entry to the block counts as present even though nothing was placed
        // for it here.
        bool avail = p.expr > 0 && Sr_In(Fsa_At(Av_In, bb->BB_id), p.expr);
        if (!t || !(Sr_Placed(p.tn) || avail)) return false;
        p.state = SR_DONE;
        process_ebcand_or_ccand(t, Sr_Base_Of(t->TN_def, p.tn, p.region), t->TN_def, p.region, bb, last_bb, 0, p.active);
        return true;
    }
    return true;
}

// Places entry i with the entries of its operands first.
void force(size_t i, BB *bb, int32_t last_bb, int32_t depth) {
    if (i >= Sr.pending.size() || Sr.pending[i].state == SR_DONE || depth > int32_t(Sr.pending.size())) return;
    SR_PENDING p = Sr.pending[i];
    // Marked done before its operands are followed. If entry 0 reads the result of entry 1 and
    // entry 1 reads that of entry 0, the call for 1 finds 0 done, places 1, and then 0 is placed.
    Sr.pending[i].state = SR_DONE;
    if (p.state == SR_WAIT_INS && p.ins) {
        for (int32_t k = 0; k < p.ins->INS_nopnds; k++) {
            int32_t n = Sr_Num(p.ins->INS_opnd[k]);
            for (size_t j = 0; j < Sr.pending.size(); j++)
                if (Sr.pending[j].state != SR_DONE && Sr.pending[j].tn == n) force(j, bb, last_bb, depth + 1);
        }
        copy_from_shadows(p.ins, p.region, bb);
        Apply_Insert_At_End(bb, p.ins);
    } else if (p.state == SR_WAIT_TN) {
        TN *t = Sr_TN(p.tn);
        if (t && t->TN_def)
            process_ebcand_or_ccand(t, Sr_Base_Of(t->TN_def, p.tn, p.region), t->TN_def, p.region, bb, last_bb, 0, p.active);
    }
}

}  // namespace

// Tries the entries in queue order, pass after pass, since placing one entry can make an earlier
// one ready. What still waits is then forced in, so that no instruction queued for this block is
// lost when the queue is cleared.
void sr_place_pending(BB *bb, int32_t, int32_t last_bb) {
    if (!bb || Sr.pending.empty()) return;
    Sr_Enter_Block(bb);
    size_t passes = Sr.pending.size();
    for (size_t pass = 0; pass < passes; pass++) {
        bool blocked = false, progress = false;
        for (size_t i = 0; i < Sr.pending.size(); i++) {
            if (Sr.pending[i].state == SR_DONE) continue;
            SR_PENDING p = Sr.pending[i];
            if (try_entry(p, bb, last_bb)) {
                Sr.pending[i].state = SR_DONE;
                progress = true;
            } else {
                blocked = true;
            }
        }
        // A pass that placed nothing would only repeat itself, and one that blocked nothing has
        // finished the work.
        if (!blocked || !progress) break;
    }
    for (size_t i = 0; i < Sr.pending.size(); i++) force(i, bb, last_bb, 0);
    Sr.pending.clear();
}
