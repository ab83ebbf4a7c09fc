// Block-level machine optimisation of one expanded block, before it is scheduled: operations
// whose results nobody reads go (a backward walk over liveness bytes), then one forward walk
// removes copies by renaming, removes loads that repeat an earlier load, and gives every
// definition that is not the block's last one of its TN a fresh TN, so that the scheduler is not
// held back by reused names. This file holds the order of the steps, the set-up and the dumps.
#include "codegen/peephole/block_opt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"

BLOCK_OPT Block_Opt;
void *(*Block_Opt_Live_Alloc)(size_t size) = nullptr;
uint32_t Block_Opt_Number_Start = 0;

namespace block_opt_main {

constexpr int32_t TRACE_KIND = 17;

void dump(BB *bb, const char *title) {
    const std::string rule(64, '=');
    fprintf(Trace_File, "\n%sBB:%d -- %s\n%s\n", (rule + "\n").c_str(), int(bb->BB_num), title, rule.c_str());
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) Print_CGINS(c, CGT_TRACE, 0);
}

void mark_live(const TN *tn) {
    if (!tn || TN_Is_Literal(tn)) return;
    int32_t n = tn->TN_number;
    if (n >= 0 && uint32_t(n) < Block_Opt.live_size) {
        Block_Opt.live_tn[n] = 3;
        Block_Opt.live_written.push_back(n);
    }
}

// The block's liveness bytes are done with: the ones it wrote are cleared for the next block.
void end_live() {
    BLOCK_OPT &B = Block_Opt;
    for (int32_t n : B.live_written) B.live_bytes[n] = 0;
    B.live_written.clear();
    B.live_tn = nullptr;
    B.live_size = 0;
}

void free_live() {
    end_live();
    free(Block_Opt.live_bytes);
    Block_Opt.live_bytes = nullptr;
    Block_Opt.live_room = 0;
}

}  // namespace block_opt_main

using namespace block_opt_main;

void rename_setup(BB *bb) {
    BLOCK_OPT &B = Block_Opt;
    B.bb = bb;
    B.trace_dead = Trace_On(TRACE_KIND, 1, bb);
    B.trace_rename = Trace_On(TRACE_KIND, 2, bb);
    B.trace_load = Trace_On(TRACE_KIND, 4, bb);
    B.dump_mark = Trace_On(TK_DUMP_BBS, TRACE_KIND, bb);
    B.copy_removal = (Ctrl_Int(CTRL_sched) != 0 || (Ctrl_Int(CTRL_reg) != 0 && Trace_On(TRACE_KIND, 0x40, bb))) &&
                     !Trace_On(TK_WORD3, 0x10);
    B.first_new_tn = Current_TN;
    Block_Opt_Setup_Maps();
    // One byte per TN number the maps can hold now; TNs made later read as 0.
    end_live();
    uint32_t size = Block_Opt_Map_Capacity() + 1;
    if (!B.live_bytes || size > B.live_room) {
        free_live();
        B.live_bytes = static_cast<uint8_t *>(Block_Opt_Live_Alloc ? Block_Opt_Live_Alloc(size) : malloc(size));
        if (!B.live_bytes) {
            Report_Msg(MSG_OUT_OF_MEMORY, "rename_setup Live_TN");  // fatal: ends the run
            return;
        }
        memset(B.live_bytes, 0, size);
        B.live_room = size;
    }
    B.live_tn = B.live_bytes;
    B.live_size = size;
    // Dedicated TNs are asked one by one (Block_Opt_Dedicated), not marked here for every block.
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if (g->GRB_flags & GRB_LIVE_OUT) mark_live(g->GRB_tn);
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        mark_live(BB_condval1(bb));
        mark_live(BB_condval2(bb));
        break;
    case BB_VARGOTO:
        mark_live(BB_vargoto(bb));
        break;
    case BB_RETURN:
        mark_live(BB_return_tn(bb));
        mark_live(BB_return_tn2(bb));
        break;
    default:
        break;
    }
}

void CG_optimize(BB *bb) {
    rename_setup(bb);
    if (Block_Opt.trace_dead) dump(bb, "Before Dead Op Removal");
    Remove_Dead_Ops();
    if (Block_Opt.trace_dead || Block_Opt.trace_rename) dump(bb, "After Dead Op Removal");
    CG_Opt_DDG_Pass();
    end_live();
    pass_release();
    if (Block_Opt.trace_rename || Block_Opt.dump_mark) dump(bb, "After TN renaming (cgopt)");
    Block_Opt.bb = nullptr;
}

void Block_Opt_Reset() {
    free_live();
    Block_Opt_Free_Maps();
    Block_Opt_Loads_Start();
    Block_Opt = BLOCK_OPT{};
    Block_Opt_Live_Alloc = nullptr;
    Block_Opt_Number_Start = 0;
}
