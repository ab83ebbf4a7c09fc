// Global detection of the simple allocator: every TN used in a block before that block defines
// it gets a memory home, a load from the home before the use and a store to it after every
// definition; dedicated TNs are bound to their registers in every block, and parameter-register
// TNs are read through a per-unit copy whose home is filled from the register at entry.
#include <cstdio>
#include <cstring>
#include <vector>

#include "codegen/expand/helper_calls.h"
#include "codegen/emit/profile_calls.h"
#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/unit/ins.h"
#include "core/irb/irb_addr.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/parm_regs.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reserve_fp.h"
#include "regalloc/simple/simple_alloc.h"
#include "regalloc/shared/tn_insert.h"
#include "regalloc/shared/tn_query.h"

void (*Simple_Detection_Test_Hook)() = nullptr;

namespace {

// One row per register: the unit's copy of a parameter register, the register's TN, and
// whether the copy's home still needs the store from the register at entry.
struct PARM_COPY {
    TN *copy;
    TN *parm;
    int32_t store_at_entry;
    int32_t marked;  // referenced in the current block (two-entry units: bound live on entry)
};

struct DETECT {
    std::vector<uint8_t> seen;  // TNs loaded or defined in the current block, by number
    std::vector<size_t> marked;  // the numbers set in seen, so that a block clears only those
    PARM_COPY copies[CRDT_ROW_COUNT];
    int32_t reg_nonzero;
    int32_t multi_entry;
    int32_t loads_inserted;
    int32_t entry_stores;
    int32_t helpers_needed;
};
DETECT D;

bool seen(const TN *tn) {
    size_t n = size_t(tn->TN_number);
    return n < D.seen.size() && D.seen[n];
}

void mark_seen(const TN *tn) {
    size_t n = size_t(tn->TN_number);
    if (n >= D.seen.size()) D.seen.resize(n + 64, 0);
    if (!D.seen[n]) D.marked.push_back(n);
    D.seen[n] = 1;
}

ND *home_of(const TN *tn) { return reinterpret_cast<ND *>(tn->TN_aux1); }
void set_home(TN *tn, ND *home) { tn->TN_aux1 = reinterpret_cast<intptr_t>(home); }

ND *get_home(TN *tn) {
    if (!home_of(tn)) set_home(tn, New_Spill_Temp_Node(Spill_Type_Of_TN(tn)));
    return home_of(tn);
}

// A call of an assembly routine from a file with asm statements, while asmreg is off, is no call.
bool counts_as_call(const INS *ins) {
    if (!File_Has_Asm_Stmts || Asmreg_On) return true;
    const ND *tree = ins->INS_AST;
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return true;
    const ND *callee = ND_Kid(tree, 0);
    if (callee->ND_op != TK_ID || !callee->ND_val) return true;
    return !(static_cast<const ST *>(callee->ND_val)->ST_moreflags & (1u << 5));
}

bool is_call(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

bool leaf_symbol_named(const ND *tree, bool (*test)(const char *)) {
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val) return false;
    const ST *s = static_cast<const ST *>(tree->ND_val);
    return s->ST_name && test(s->ST_name);
}

bool has_percent(const char *name) { return strchr(name, '%') != nullptr; }
bool addr_of_name(const char *name) { return strncmp(name, "addr%of%", 8) == 0; }

// The compiler-made target of a TO_LET (a "%" symbol, or the address of an "addr%of%" one).
ND *compiler_made_target(const INS *ins) {
    const ND *tree = ins->INS_AST;
    if (!tree || tree->ND_op != TO_LET || ND_Kid_Count(tree) != 2) return nullptr;
    ND *target = ND_Kid(tree, 0);
    if (leaf_symbol_named(target, has_percent)) return target;
    if (target->ND_op == TO_ADDR && ND_Kid_Count(target) == 1 && leaf_symbol_named(ND_Kid(target, 0), addr_of_name))
        return target;
    return nullptr;
}

PARM_COPY &copy_row(TN *parm) {
    PARM_COPY &row = D.copies[parm->TN_reg];
    if (!row.copy) {
        row.copy = Gen_TN(parm->TN_size, TN_Is_Float(parm));
        row.parm = parm;
        row.store_at_entry = 1;
        D.entry_stores = 1;
    }
    return row;
}

// The load of a copy before the instruction of cell (at the block's end when cell is null).
void load_copy(TN *copy, BB *bb, INSCH *cell) {
    if (seen(copy)) return;
    Insert_Expr_Into_TN(get_home(copy), copy, bb, cell);
    D.loads_inserted = 1;
    mark_seen(copy);
}

// A parameter-register TN at operand k of the cell's instruction (k < 0: its result). Returns
// the TN the instruction names afterwards.
TN *redirect_parm(TN *parm, BB *bb, INSCH *cell, int32_t k) {
    int32_t reg = parm->TN_reg;
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) return parm;
    PARM_COPY &row0 = D.copies[reg];
    if (D.multi_entry) {
        if (!row0.marked) {
            Build_GRB(parm, reg, bb, 1, 0);
            row0.marked = 1;
        }
        return parm;
    }
    INS *ins = cell ? cell->INSCH_ins : nullptr;
    if (!D.reg_nonzero && (bb->BB_flag & BBF_ENTRY) && ins && k == 0 && !row0.marked && ins->INS_TN &&
        (ins->INS_TN->TN_flags & TN_STORE)) {
        if (ND *target = compiler_made_target(ins)) {
            PARM_COPY &row = copy_row(parm);
            if (!home_of(row.copy)) {
                set_home(row.copy, target);
                row.store_at_entry = 0;
            }
            Build_GRB(parm, reg, bb, 1, 0);
            row0.marked = 1;
            return parm;
        }
    }
    PARM_COPY &row = copy_row(parm);
    TN *copy = row.copy;
    if (!ins) {
        load_copy(copy, bb, nullptr);
        return copy;
    }
    INS *now = Copy_INS(ins);
    if (k >= 0) {
        load_copy(copy, bb, cell);
        now->INS_opnd[k] = copy;
    } else {
        now->INS_TN = copy;
        if (!copy->TN_def) copy->TN_def = now;
        get_home(copy);
        mark_seen(copy);
    }
    cell->INSCH_ins = now;
    return copy;
}

// An operand of an instruction or of the block's ending; returns the TN to name there.
TN *treat_use(TN *tn, BB *bb, INSCH *cell, int32_t k) {
    if (!tn || TN_Is_Literal(tn)) return tn;
    if (tn->TN_flags & TN_PARM) return Is_Parm_Reg_TN(tn) ? redirect_parm(tn, bb, cell, k) : tn;
    if (seen(tn)) return tn;
    ND *home = get_home(tn);
    if (!((tn->TN_flags & TN_PURIFYSW) && GRB_Live_On_Entry(tn, bb))) {
        Insert_Expr_Into_TN(home, tn, bb, cell);
        D.loads_inserted = 1;
    }
    mark_seen(tn);
    return tn;
}

void bind_dedicated(BB *bb, TN *tn, int32_t row) {
    if (!tn || row <= 0) return;
    Build_GRB(tn, row, bb, 1, 1);
    mark_seen(tn);
}

int32_t row_of(const TN *tn, int32_t fallback) {
    return tn && (tn->TN_flags & TN_PARM) && tn->TN_reg > 0 ? tn->TN_reg : fallback;
}

void bind_block_dedicated(BB *bb) {
    bind_dedicated(bb, Sp_TN, row_of(Sp_TN, MD_Dedicated.sp));
    int32_t fp = row_of(FP_tn, MD_Dedicated.fp);
    if (fp > 0 && ((Symbolic_Debug_Mode & 8) || (FP_tn && Frame_Segs[1].base_tn == FP_tn))) bind_dedicated(bb, FP_tn, fp);
    bind_dedicated(bb, Zero_TN, row_of(Zero_TN, MD_Dedicated.zero));
    bind_dedicated(bb, Zero_I8_TN, row_of(Zero_I8_TN, MD_Dedicated.zero_i8));
    bind_dedicated(bb, Zero_R4_TN, row_of(Zero_R4_TN, MD_Dedicated.zero_r4));
    bind_dedicated(bb, Zero_R8_TN, row_of(Zero_R8_TN, MD_Dedicated.zero_r8));
    bind_dedicated(bb, Near_Data_TN, row_of(Near_Data_TN, MD_Dedicated.near_data));
    bind_dedicated(bb, Near_Data2_TN, row_of(Near_Data2_TN, MD_Dedicated.near_data2));
}

void scan_block(BB *bb) {
    for (size_t n : D.marked) D.seen[n] = 0;
    D.marked.clear();
    for (PARM_COPY &row : D.copies) row.marked = 0;
    bind_block_dedicated(bb);
    if (!Hard_Float && bb->BB_ending_type == BB_LOGIF && BB_condition(bb) > 10 && BB_condition(bb) < 35)
        D.helpers_needed = 1;
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
        INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        if (is_call(ins->INS_opcode) && counts_as_call(ins)) {
            bb->BB_flag |= 1u << 5;
            PU_Has_No_Calls = 0;
        }
        if (Needs_Helper_Call(ins->INS_opcode, ins)) D.helpers_needed = 1;
        for (int32_t k = 0; k < cell->INSCH_ins->INS_nopnds; k++) treat_use(cell->INSCH_ins->INS_opnd[k], bb, cell, k);
        TN *res = cell->INSCH_ins->INS_TN;
        if (!res || TN_Is_Literal(res)) continue;
        if ((res->TN_flags & TN_PARM) && Is_Parm_Reg_TN(res)) res = redirect_parm(res, bb, cell, -1);
        mark_seen(res);
    }
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        BB_condval1(bb) = treat_use(BB_condval1(bb), bb, nullptr, -2);
        BB_condval2(bb) = treat_use(BB_condval2(bb), bb, nullptr, -2);
        break;
    case BB_VARGOTO:
        if (BB_vargoto(bb) != Sp_TN) BB_vargoto(bb) = treat_use(BB_vargoto(bb), bb, nullptr, -2);
        break;
    case BB_RETURN:
        BB_return_tn(bb) = treat_use(BB_return_tn(bb), bb, nullptr, -2);
        BB_return_tn2(bb) = treat_use(BB_return_tn2(bb), bb, nullptr, -2);
        // The return address, when a TN of its own holds it, is read by the return like a value.
        BB_return_addr(bb) = treat_use(BB_return_addr(bb), bb, nullptr, -2);
        break;
    default:
        break;
    }
}

bool is_home_leaf(const ND *tree) {
    return tree && tree->ND_op == TK_ID && tree->ND_val && (static_cast<const ST *>(tree->ND_val)->ST_flags & 1u);
}

// An INVARIANT TN needs no store back when the block loads it from its home, or stores it
// there itself after one of its definitions.
bool invariant_kept(const TN *tn, ND *home, BB *bb) {
    bool defined = false;
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
        const INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        if (ins->INS_TN == tn) {
            if (ins->INS_AST && Same_Tree(ins->INS_AST, home)) return true;
            defined = true;
            continue;
        }
        const ND *tree = ins->INS_AST;
        if (defined && tree && tree->ND_op == TO_LET && ND_Kid_Count(tree) == 2 && Same_Tree(ND_Kid(tree, 0), home) &&
            ins->INS_nopnds > 0 && ins->INS_opnd[0] == tn)
            return true;
    }
    return false;
}

// The stores after the definitions of TNs with a home. Which definitions get one is decided for
// the whole unit before any is inserted: inserting a store gives a definition without a tree the
// home as its tree, and an instruction that several blocks name (a value computed again in a
// later block, or moved in front of a loop) would then read as a load from the home in the
// blocks that come after, and lose its store there.
struct PENDING_STORE {
    BB *bb;
    INSCH *after;  // the defining cell; null for the stores of parameter registers at entry
};

void plan_stores(BB *bb, std::vector<PENDING_STORE> &plan) {
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
        const INS *ins = cell->INSCH_ins;
        TN *res = ins ? ins->INS_TN : nullptr;
        if (res && !TN_Is_Literal(res) && !(res->TN_flags & TN_PARM) && home_of(res) && !is_home_leaf(ins->INS_AST) &&
            !((res->TN_flags & TN_INVARIANT) && invariant_kept(res, home_of(res), bb)))
            plan.push_back({bb, cell});
    }
    if (bb->BB_flag & BBF_ENTRY) plan.push_back({bb, nullptr});
}

void insert_stores(const PENDING_STORE &p) {
    BB *bb = p.bb;
    if (p.after) {
        TN *res = p.after->INSCH_ins->INS_TN;
        Insert_TN_Store(home_of(res), res, bb, p.after->INSCH_next);
        return;
    }
    for (int32_t reg = 1; reg < CRDT_ROW_COUNT; reg++) {
        PARM_COPY &row = D.copies[reg];
        if (!row.copy || !row.store_at_entry || !home_of(row.copy)) continue;
        Insert_TN_Store(home_of(row.copy), row.parm, bb, bb->BB_firstINSCH);
        Build_GRB(row.parm, reg, bb, 1, 0);
        row.store_at_entry = 0;
    }
}

bool defines_tn(const BB *bb, const TN *tn) {
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == tn) return true;
    return false;
}

// A unit with several entries reads a parameter register where it is used, bound live on entry
// there: every block on the way from an entry must hand the register on, or its binding would
// take the register for a value of its own while the later block still expects the argument.
void bind_parm_paths() {
    std::vector<std::vector<BB *>> preds;
    auto slot = [&](BB *b) -> std::vector<BB *> & {
        size_t n = size_t(b->BB_id > 0 ? b->BB_id : 0);
        if (n >= preds.size()) preds.resize(n + 1);
        return preds[n];
    };
    for (BB *bb = First_BB; bb; bb = bb->BB_next) For_Each_Ending_Target(bb, [&](BB *t) { slot(t).push_back(bb); });
    std::vector<std::pair<BB *, GRB *>> work;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
            if ((g->GRB_flags & GRB_LIVE_IN) && g->GRB_reg > 0 && g->GRB_tn && (g->GRB_tn->TN_flags & TN_PARM) &&
                Is_Parm_Reg_TN(g->GRB_tn))
                work.push_back({bb, g});
    while (!work.empty()) {
        BB *bb = work.back().first;
        TN *tn = work.back().second->GRB_tn;
        int32_t reg = work.back().second->GRB_reg;
        work.pop_back();
        for (BB *p : slot(bb)) {
            if (GRB_Reg_On_Exit(tn, p) == reg) continue;
            Build_GRB(tn, reg, p, 0, 1);
            if (defines_tn(p, tn) || GRB_Reg_On_Entry(tn, p) == reg) continue;
            work.push_back({p, Build_GRB(tn, reg, p, 1, 0)});
        }
    }
}

}  // namespace

void Simple_Global_Detection() {
    if (Simple_Detection_Test_Hook) Simple_Detection_Test_Hook();
    Use_Simple_GRA = Use_Simple_Binder = 1;
    if (IR_Language == 6 || IR_Language == 7) {
        Mark_Rangechk_Dummies();
        Drop_Dummy_Last_Operands();
    }
    {
        const char *saved_phase = Cur_Phase_Name;
        Cur_Phase_Name = "Global Detection";
        Post_Phase_Dumps("Global Detection", 13);
        Cur_Phase_Name = saved_phase;
    }
    if (Trace_On(14, 0x2000)) {
        fprintf(Trace_File, "\nTNs on input to GRA (TN%d is first regular TN):\n", int(First_Regular_TN));
        Print_All_TNs();
    }
    int64_t room = int64_t(Current_TN) * 2;
    if (room > INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    Make_TN_Rclass_Table(int32_t(room));
    D = DETECT{};
    D.seen.assign(size_t(Current_TN > 0 ? Current_TN : 0) + size_t(First_Regular_TN > 0 ? First_Regular_TN : 0), 0);
    for (int32_t n = 2; n < Current_TN && n <= TN_Table_Capacity; n++)
        if (TN_Table[n]) TN_Table[n]->TN_aux1 = 0;

    D.reg_nonzero = Ctrl_Int(CTRL_reg) != 0;
    int32_t entries = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_flag & BBF_ENTRY) entries++;
    D.multi_entry = entries > 1;
    if (Symbolic_Debug_Mode & 8) Reserve_FP_Register();
    PU_Has_No_Calls = 1;
    if (Ctrl_Int(CTRL_prof)) {
        PU_Has_No_Calls = 0;
        Insert_Profile_Calls();
    }

    // The loads and stores of the homes below name their frame base by one leaf.
    Irb_Shared_Base_Leaves shared_leaves;
    int32_t num = 1;
    for (BB *bb = First_BB; bb; bb = bb->BB_next, num++) {
        bb->BB_id = bb->BB_num = num;
        scan_block(bb);
    }
    if (D.multi_entry) bind_parm_paths();
    if (D.helpers_needed) Setup_Helper_Calls();
    if (D.loads_inserted || D.entry_stores) {
        std::vector<PENDING_STORE> plan;
        for (BB *bb = First_BB; bb; bb = bb->BB_next) plan_stores(bb, plan);
        Store_Statement_Scope shared;
        for (const PENDING_STORE &p : plan) insert_stores(p);
    }

    int32_t rp_row = MD_Dedicated.rp;
    bool rp_free = rp_row > 0 && rp_row < CRDT_ROW_COUNT && !(CRDT_Rows[rp_row].CRDT_flags & CRF_DEDICATED);
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (PIC_Base_TN && PIC_Base_Text_TN && PIC_Base_TN != PIC_Base_Text_TN) {
            if (int32_t r = row_of(PIC_Base_TN, MD_Dedicated.pic_base)) Build_GRB(PIC_Base_TN, r, bb, 1, 1);
            if (int32_t r = row_of(PIC_Base_Text_TN, MD_Dedicated.pic_base_text)) Build_GRB(PIC_Base_Text_TN, r, bb, 1, 1);
        }
        if (Rp_TN && rp_row > 0 && (PU_Has_No_Calls || rp_free)) Build_GRB(Rp_TN, 89, bb, 1, 1);
    }
}
