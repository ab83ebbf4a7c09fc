// The set-up of one unit for the full global allocator: the modes, the call-block set, the
// registers taken out of the blocks before any range exists (the PIC return register at entries,
// the registers that do not survive a block's calls under the set-up rule, the zero registers),
// the renaming and direct binding of the globals that already have a register, and the initial
// ranges with their graph.
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/ir_unit.h"
#include "core/ir/symtab.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/controls.h"
#include "core/run/profile.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_colored_at.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_prebound.h"
#include "regalloc/global/gra_trace.h"
#include "regalloc/shared/counting_call.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/tn_query.h"

namespace {

REGSET &potential_regs() { return MD_Run_Sets[0]; }

void remove_reg_and_overlaps(REGSET *set, int32_t reg) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(set, r) && Regs_Overlap(reg, r)) BV_Clear_Bit(set, r);
}

void print_reservations() {
    fputs("\n\n-----------------------------------\n", Trace_File);
    fputs("---------- Beginning GRA ----------\n", Trace_File);
    fputs("-----------------------------------\n\n", Trace_File);
    BV_Print(&potential_regs(), "All Potential GRA Registers");
    for (int32_t b = 1; b < BB_Count; b++) {
        BV *colors = BV_Array_At(&GLOBAL_COLORS, uint32_t(b));
        if (BV_Equal(colors, &potential_regs())) continue;
        fprintf(Trace_File, "Registers reserved for LRA in BB:%d\n", b);
        for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) {
            if (!BV_Bit(&potential_regs(), r) || BV_Bit(colors, r)) continue;
            fprintf(Trace_File, "    CREG[%2d]: ", r);
            Print_Reg(r);
            fputc('\n', Trace_File);
        }
    }
}

// A counted call of a named routine whose profile gives it less than 3% of the run time.
int32_t calls_rare_routine(BB *bb) {
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (!ins || !Is_Counting_Call(ins)) continue;
        const ND *tree = ins->INS_AST;
        if (!tree || ND_Kid_Count(tree) == 0) continue;
        const ND *callee = ND_Kid(tree, 0);
        if (callee->ND_op != TK_ID || !callee->ND_val) continue;
        const ST *sym = static_cast<const ST *>(callee->ND_val);
        if (ST_Class(sym) != CLASS_FUNC || !sym->STF_prof_est) continue;
        if (static_cast<const PROF_EST *>(sym->STF_prof_est)->share < 0.03f) return 1;
    }
    return 0;
}

int32_t single_entry_block() {
    int32_t found = 0;
    for (int32_t b = 1; b < BB_Count; b++) {
        BB *bb = Gra_BB(b);
        if (!bb || !(bb->BB_flag & BBF_ENTRY)) continue;
        if (found) return 0;
        found = b;
    }
    BB *first = Gra_BB(found);
    return first && first == First_BB ? found : 0;
}

void bind_zero_tns(BB *bb) {
    struct {
        TN *tn;
        int32_t reg;
    } const zeros[4] = {{Zero_TN, MD_Dedicated.zero},
                        {Zero_I8_TN, MD_Dedicated.zero_i8},
                        {Zero_R4_TN, MD_Dedicated.zero_r4},
                        {Zero_R8_TN, MD_Dedicated.zero_r8}};
    for (const auto &z : zeros)
        if (z.tn && z.reg > 0) Build_GRB(z.tn, z.reg, bb, 1, 1);
}

// A global that more than one instruction writes is not the value of its defining instruction
// alone: strength reduction advances a candidate's own TN after its initialisation, and
// recomputing the initialisation where the value is reloaded would undo every step. One
// instruction placed in several blocks (the front end's value-numbered expressions) is one
// writer. Sized as the homes, by the globals at set-up.
void count_writers() {
    Gra.writers = static_cast<uint8_t *>(GRA_Calloc(size_t(Glb.count > 0 ? Glb.count : 1)));
    std::vector<const INS *> first(size_t(Glb.count > 0 ? Glb.count : 1), nullptr);
    for (int32_t b = 1; b < BB_Count; b++) {
        BB *bb = Gra_BB(b);
        for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            const TN *t = ins ? ins->INS_TN : nullptr;
            if (!t || TN_Is_Literal(t) || (t->TN_flags & TN_DUMMY)) continue;
            int32_t g = TN_Gtn(t);
            if (g < 0 || g >= Glb.count) continue;
            if (!first[size_t(g)]) {
                first[size_t(g)] = ins;
                Gra.writers[g] = 1;
            } else if (first[size_t(g)] != ins) {
                Gra.writers[g] = 2;
            }
        }
    }
}

// Step 7 of the set-up, block by block.
void prepare_blocks() {
    int32_t pic_ret = MD_Dedicated.rp_actual;
    int32_t withhold_pic = Ctrl_Int(CTRL_pidreg) != 0 && pic_ret > 0 && Ctrl_Int(CTRL_prof) != 0;
    Gra.max_nest = 0;
    for (int32_t b = 1; b < BB_Count; b++) {
        BB *bb = Gra_BB(b);
        if (!bb) continue;
        BV *colors = BV_Array_At(&GLOBAL_COLORS, uint32_t(b));
        if (withhold_pic && (bb->BB_flag & BBF_ENTRY)) {
            remove_reg_and_overlaps(colors, pic_ret);
            Gra.pic_ret_reserved = 1;
        }
        if (bb->BB_nest > Gra.max_nest) Gra.max_nest = bb->BB_nest;
        if (bb->BB_flag & BBF_HAS_CALL) {
            if (Gra.call_bbs.words) {
                if (Gra.sw.rare_calls && !GRA_Debug_Mode && calls_rare_routine(bb))
                    Gra.all_call_blocks_count = 0;
                else
                    BV_Set_Bit(&Gra.call_bbs, b);
            }
            if (Gra.sw.calls_at_setup) BV_And_With(colors, IRA_Regs_Kept_In_BB(b));
        }
        bind_zero_tns(bb);
    }
}

int32_t in_potential_sets(int32_t reg) {
    return reg > 0 && reg < CRDT_ROW_COUNT && (BV_Bit(&potential_regs(), reg) || BV_Bit(&MD_Run_Sets[1], reg));
}

// Dedicated TNs that are not globals but hold a register allocation could use get one fresh TN
// instead, so the register is free for the ranges.
void rename_dedicated_locals() {
    for (int32_t n = 2; n < First_Regular_TN && n < Current_TN; n++) {
        TN *tn = TN_Table[n];
        if (!tn || !tn->TN_def || TN_Gtn(tn) >= 0) continue;
        if (!(tn->TN_flags & TN_PARM) || !in_potential_sets(tn->TN_reg)) continue;
        rename_dedicated_tn(-1, tn);
    }
}

int32_t is_prebound(TN *tn) {
    if (tn->TN_number < First_Regular_TN) return 1;
    if (GRA_Debug_Mode && Gra.single_entry && (tn->TN_flags & TN_RADICAL)) {
        const ST *sym = TN_User_Symbol(tn);
        if (sym && ((sym->ST_flags >> 8) & 3) == 2) return 1;
    }
    if ((tn->TN_flags & TN_PARM) && tn->TN_reg > 0 && tn->TN_reg < CRDT_ROW_COUNT &&
        !(CRDT_Rows[tn->TN_reg].CRDT_flags & CRF_ALLOC))
        return 1;
    return 0;
}

}  // namespace

void gra_setup() {
    // 1.
    if (Gra.sw.t256) print_reservations();
    // 2.
    if (!Class_Conflict_Made) Make_Class_Conflict_Matrix();
    // 3.
    if (Gra.lr_table) gra_free_pool();
    colored_at_reset();
    Gra.lr_count = 0;
    Gra.n_globals = Glb.count;
    Gra.split_count = 0;
    Gra.split_threshold = BB_Count >= 351 && Glb.count >= 701 ? 25 : 1000;
    Gra.sched_on = Ctrl_Int(CTRL_sched) != 0;
    for (LIST *l : {&Gra.unconstrained, &Gra.spill_list, &Gra.retry_list, &Gra.load_needed[0], &Gra.load_needed[1],
                    &Gra.store_needed[0], &Gra.store_needed[1]})
        List_Init(l);
    Gra.spills_happened = 0;
    Gra.live_list = Gra.free_list = nullptr;
    Gra.partial_coloring = 0;
    Gra.color_hint = -1;
    Gra.pic_ret_reserved = 0;
    // 4.
    Gra.full_spill_mode = Gra.sw.full_spill;
    Gra.simple_to_actual = 1;
    Gra.precise_call_test = 1;
    if (GRA_Debug_Mode) {
        Gra.full_spill_mode = 1;
        Gra.simple_to_actual = 0;
        Gra.precise_call_test = 0;
        Gra.sw.calls_at_setup = 1;
        Gra.sw.no_prespill = 1;
    }
    // 5.
    Gra.single_entry = single_entry_block();
    // 6.
    int32_t bits = BB_Count > 0 ? BB_Count : 1;
    for (BV *v : {&Gra.bbs_a, &Gra.bbs_b, &Gra.bbs_c}) BV_Init(v, bits, 0);
    if (!GRA_Leaf_Flag) BV_Init(&Gra.call_bbs, bits, 0);
    Gra.all_call_blocks_count = 1;
    // 7.
    prepare_blocks();
    // 8.
    Gra.homes_len = Glb.count;
    Gra.homes = static_cast<ND **>(GRA_Calloc(sizeof(ND *) * size_t(Glb.count > 0 ? Glb.count : 1)));
    count_writers();
    // 9.
    if (!GRA_Debug_Mode) rename_dedicated_locals();
    // 10.
    for (int32_t g = 0; g < Glb.count; g++) {
        TN *tn = Gtn_TN(g);
        if (tn && is_prebound(tn)) bind_prebound_global(g, tn);
    }
    // 11.
    build_initial_lrs();
    build_interference_graph();
    if (Gra.sw.t16)
        for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) print_LR(lr);
    // 12.
    Gra.loads = Gra.stores = Gra.defs_deleted = Gra.uses_deleted = 0;
    Gra.loads_w = Gra.stores_w = Gra.defs_deleted_w = Gra.uses_deleted_w = 0;
    if (Gra.sw.stats) Gra.bb_stats = static_cast<GRA_SPILL_STAT *>(GRA_Calloc(sizeof(GRA_SPILL_STAT) * size_t(bits)));
    // 13.
    if (Gra.sw.t512) print_interference_graph("Initial Interference Graph");
}
