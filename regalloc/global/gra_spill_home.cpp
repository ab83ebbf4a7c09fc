// The memory home of a global TN and the questions spill code asks before it writes anything:
// whether a variable may serve as the home, whether the value is a constant or can be recomputed
// from its definition, and whether a block's last definition or first use already moves the
// value between the register and the home. Nothing here changes an instruction chain; the only
// state it makes is the home table's spill temporaries.
#include "core/ir/frame_segments.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/irb/irb_addr.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/stores/store_removal.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/tn_query.h"

namespace {

constexpr uint32_t STM_NO_HOME = 1u << 23;  // ST_moreflags: the variable may not hold a spilled value

// The deepest chain of RADICAL operands the PIC test follows; a longer one (or a cycle through
// TNs that kept a defining instruction) counts as reaching the PIC base.
constexpr int32_t PIC_CHAIN_LIMIT = 64;

bool pic_or_near_data() { return PIC_Flag || PID_Flag || Ctrl_Int(CTRL_gnum) != 0; }

const OPDT *valid_row(const INS *ins) { return ins ? Opdt_Valid_Row(ins->INS_opcode) : nullptr; }
bool is_load_row(const OPDT *row) { return row && (row->OPDT_props & OPP_LOAD); }
bool is_store_row(const OPDT *row) { return row && (row->OPDT_props & OPP_STORE); }

// The TN through which the unit addresses its stack: the locals segment's base, else sp.
const TN *stack_base_tn() { return Frame_Segs[1].base_tn ? Frame_Segs[1].base_tn : Sp_TN; }

bool one_byte_integer(const TY *type) {
    return type && type->TY_kind == KIND_SCALAR && (type->TY_btype == BETYPE_I1 || type->TY_btype == BETYPE_U1);
}

// The home already recorded for the TN's global, without making one.
ND *cached_home(const TN *tn) {
    int32_t g = TN_Gtn(tn);
    if (g < 0 || !Gra.homes || g >= Gra.homes_len) return nullptr;
    return Gra.homes[g];
}

// Whether the instruction's operands lead to a PIC base TN, following the definitions of
// RADICAL operands.
bool reaches_pic_base(const INS *ins, int32_t depth) {
    if (depth > PIC_CHAIN_LIMIT) return true;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *o = ins->INS_opnd[k];
        if (!o || TN_Is_Literal(o)) continue;
        if ((PIC_Base_TN && o == PIC_Base_TN) || (PIC_Base_Text_TN && o == PIC_Base_Text_TN)) return true;
        if ((o->TN_flags & TN_RADICAL) && o->TN_def && reaches_pic_base(o->TN_def, depth + 1)) return true;
    }
    return false;
}

// A TN whose value may be moved to and from a variable home by the tests below.
bool may_share_variable(const TN *tn) {
    return (tn->TN_flags & TN_RADICAL) && !(tn->TN_flags & TN_VOLATILE) && !Store_Removal_Keeps_TN(tn);
}

}  // namespace

ND *gra_spill_home(TN *tn) {
    int32_t g = TN_Gtn(tn);
    bool cached = g >= 0 && Gra.homes && g < Gra.homes_len;
    if (cached && Gra.homes[g]) return Gra.homes[g];
    ND *home = New_Spill_Temp_Node(Spill_Type_Of_TN(tn));
    if (cached) Gra.homes[g] = home;
    return home;
}

int32_t tn_home_is_valid(const TN *tn, const ND *tree) {
    if (!tn || !(tn->TN_flags & TN_RADICAL)) return 0;
    // Store removal deleted this copy's stores on the promise that only the reference stores write
    // its variable; a spill store there would break that promise.
    if (Store_Removal_Keeps_TN(tn)) return 0;
    if (tn->TN_flags & TN_VOLATILE) return 0;
    if (!tree || ND_Kid_Count(tree) != 0 || tree->ND_op != TK_ID || !tree->ND_val) return 0;
    const ST *s = static_cast<const ST *>(tree->ND_val);
    if (s->ST_moreflags & STM_NO_HOME) return 0;
    int32_t sclass = ST_Sclass(s);
    if (sclass == SC_FORMAL || sclass == SC_SAVED) return 0;
    if (PIC_Flag && !Irb_Is_Reg_Var(tree)) return 0;
    // A byte variable would truncate the register's value on every store.
    if (one_byte_integer(s->ST_type)) return 0;
    return 1;
}

int32_t gra_written_more_than_once(const TN *tn) {
    int32_t g = tn ? TN_Gtn(tn) : -1;
    return Gra.writers && g >= 0 && g < Gra.homes_len && Gra.writers[g] > 1;
}

int32_t def_is_recomputable(const TN *tn) {
    const INS *def = tn ? tn->TN_def : nullptr;
    const OPDT *row = valid_row(def);
    // The instruction is put in again as it is, so it must be the one that writes this TN, and
    // the only one.
    if (!row || is_load_row(row) || (tn->TN_flags & TN_RADICAL) || def->INS_TN != tn) return 0;
    if (gra_written_more_than_once(tn)) return 0;
    const TN *base = stack_base_tn();
    for (int32_t k = 0; k < def->INS_nopnds; k++) {
        const TN *o = def->INS_opnd[k];
        if (!o || !(TN_Is_Literal(o) || o == base)) return 0;
    }
    return 1;
}

int32_t tn_is_const_quantity(const TN *tn) {
    if (!tn || (tn->TN_flags & (TN_RADICAL | TN_PARM))) return 0;
    if (def_is_recomputable(tn)) return 0;
    if ((tn->TN_flags & (TN_INVARIANT | TN_LOAD)) != (TN_INVARIANT | TN_LOAD)) return 0;
    if (gra_written_more_than_once(tn)) return 0;
    const INS *def = tn->TN_def;
    if (!def || def->INS_TN != tn || !is_load_row(valid_row(def))) return 0;
    if (pic_or_near_data() && reaches_pic_base(def, 0)) return 0;
    return 1;
}

INSCH *store_is_redundant(BB *bb, TN *tn) {
    if (!bb || !tn || !may_share_variable(tn)) return nullptr;
    INSCH *d = Find_Last_Def_In_BB(tn, bb);
    if (!d) return nullptr;
    // A copy is never taken as coming from the home: proving that the copied value was stored
    // there first would take a walk back over stores and calls.
    if (d->INSCH_ins->INS_opcode == OP_COPY || !is_load_row(valid_row(d->INSCH_ins))) return nullptr;
    const ND *tree = d->INSCH_ins->INS_AST;
    const ND *home = cached_home(tn);
    if (!home || !tn_home_is_valid(tn, tree) || !Same_Tree(tree, home)) return nullptr;
    return d;
}

INSCH *exposed_store_to_home(BB *bb, TN *tn) {
    if (!bb || !tn || !may_share_variable(tn)) return nullptr;
    INSCH *u = Find_Exposed_Use(bb, tn);
    if (!u || !is_store_row(valid_row(u->INSCH_ins))) return nullptr;
    const ND *tree = u->INSCH_ins->INS_AST;
    const ND *home = cached_home(tn);
    if (!home || !tree || tree->ND_op != TO_LET || ND_Kid_Count(tree) < 1) return nullptr;
    const ND *target = ND_Kid(tree, 0);
    if (ND_Kid_Count(target) != 0 || !Same_Tree(target, home)) return nullptr;
    return u;
}

INSCH *use_is_store_to_home(BB *bb, TN *tn) {
    INSCH *u = exposed_store_to_home(bb, tn);
    if (!u || gra_tn_used_from(u->INSCH_next, tn, bb)) return nullptr;
    return u;
}
