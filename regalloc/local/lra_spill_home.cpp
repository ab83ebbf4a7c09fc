// Spill homes of the local allocator. A spilled TN is stored to its own variable when that
// variable holds the TN's value and nothing else writes it in the block; otherwise to a stack
// temporary. Temporaries sit on free lists by machine type code while unused: one freed in an
// earlier block may serve anything, one freed in this block only a TN whose ranges all start
// after the temporary's last use there. The lists belong to one unit: a temporary is a slot of
// that unit's frame and never serves another unit.
#include "core/ir/frame_slots.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/stores/store_removal.h"
#include "regalloc/global/gra_spill.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_query.h"

namespace lra_spill_home_impl {

constexpr uint32_t ST_SPILL_HOME = 1u;  // ST_flags: the symbol is a spill temporary

const ST *leaf_symbol(const ND *home) {
    return home && home->ND_op == TK_ID && ND_Kid_Count(home) == 0 ? static_cast<const ST *>(home->ND_val) : nullptr;
}

bool is_temporary(const ND *home) {
    const ST *s = leaf_symbol(home);
    return s && (s->ST_flags & ST_SPILL_HOME);
}

// The free list of the TN's spill type: the type code, or list 7 for a pointer type.
int32_t list_of(const TN *tn) {
    int32_t code = Spill_Type_Of_TN(tn);
    if (code < 0 || code > BETYPE_LAST) code = BETYPE_I4;
    const TY *ty = Be_Type_Tbl[code];
    return ty && ty->TY_kind == KIND_POINTER ? 7 : code;
}

const TN *match_of(const TN *tn) {
    return (tn->TN_flags & TN_HAS_XTN) && tn->TN_xtn ? tn->TN_xtn->XTN_match : nullptr;
}

// Whether an instruction of the block may write the variable: a store naming it (by tree or by
// match TN), or a call that may modify it (or that nothing describes).
bool variable_written_in_block(const TN *tn, const ND *home) {
    const TN *match = match_of(tn);
    for (const CGINS *c = LRA_Block.bb ? LRA_Block.bb->BB_firstCG : nullptr; c; c = c->CGINS_next) {
        if (c->CGINS_flags & LRA_CG_INSERTED) continue;  // our own spill code writes the TN's value
        const INS *ins = c->CGINS_ins;
        if (!ins) continue;
        if (c->CGINS_flags & CGF_CALL) {
            TN *call = CGINS_Call_TN(c, nullptr);
            if (!call || !(call->TN_flags & TN_HAS_XTN) || !call->TN_xtn || Call_Mods_TN(call, tn)) return true;
            continue;
        }
        const OPDT *row = Opdt_Row(ins->INS_opcode);
        if (!row || !(row->OPDT_props & OPP_STORE)) continue;
        const ND *t = ins->INS_AST;
        if (t && t->ND_op == TO_LET && ND_Kid_Count(t) >= 1) t = ND_Kid(t, 0);
        if (t && Same_Tree(t, home)) return true;
        const TN *m = c->CGINS_mem_tn ? c->CGINS_mem_tn : ins->INS_TN;
        const TN *mm = m ? match_of(m) : nullptr;
        if (mm && (mm == tn || (match && mm == match))) return true;
    }
    return false;
}

// The earliest start of the TN's ranges in this block.
int32_t earliest_start(const TN *tn) {
    int32_t first = INT32_MAX;
    for (const LRA_LR *lr = LRA_TN_Chain(tn); lr; lr = lr->tn_next)
        if (LR_Start(lr) < first) first = LR_Start(lr);
    return first;
}

// A temporary of the list the TN may take now, removed from the list; null when none fits.
ND *take_temporary(const TN *tn, int32_t list) {
    auto &temps = LRA_Unit.spill_temps[list];
    int32_t first = earliest_start(tn);
    for (size_t i = 0; i < temps.size(); i++) {
        const LRA_SPILL_TEMP &t = temps[i];
        bool earlier_block = !t.last_use || t.block != LRA_Block.bb;
        if (!earlier_block && LRA_Cycle(t.last_use) >= first) continue;
        ND *home = t.home;
        temps.erase(temps.begin() + std::ptrdiff_t(i));
        return home;
    }
    return nullptr;
}

}  // namespace lra_spill_home_impl

ND *TN_Own_Home(TN *tn) {
    using namespace lra_spill_home_impl;
    if (!tn || TN_Is_Literal(tn) || !(tn->TN_flags & TN_RADICAL) || (tn->TN_flags & TN_VOLATILE)) return nullptr;
    if (Store_Removal_Keeps_TN(tn)) return nullptr;
    ND *home = TN_Def_Tree(tn);
    if (!home || !tn_home_is_valid(tn, home)) return nullptr;
    const TN *match = match_of(tn);
    if (LRA_TN_Bit(&LRA_Unit.home_written, tn) || (match && LRA_TN_Bit(&LRA_Unit.match_written, match))) return nullptr;
    // The variable changes in this block: a spill store would overwrite the program's value.
    if (variable_written_in_block(tn, home)) return nullptr;
    LRA_Set_TN_Bit(&LRA_Unit.home_written, tn);
    if (match) LRA_Set_TN_Bit(&LRA_Unit.match_written, match);
    return home;
}

ND *Get_Spill_Home(TN *tn, LRA_LR *s, CGINS *) {
    using namespace lra_spill_home_impl;
    ND *&slot = LRA_TN_Home(tn);
    if (slot) return slot;
    ND *home = TN_Own_Home(tn);
    if (!home) {
        if (s) s->flags &= uint16_t(~LLR_MEM_IMAGE);
        home = take_temporary(tn, list_of(tn));
        if (!home) home = New_Spill_Temp_Node(Spill_Type_Of_TN(tn));
    }
    LRA_TN_Home(tn) = home;
    LRA_Block.home_tns.push_back(tn);
    if (is_temporary(home)) {
        ST *sym = static_cast<ST *>(home->ND_val);
        if (sym->ST_ofst == ST_OFST_UNASSIGNED) Alloc_Frame_Slot(sym, sym->ST_type);
    }
    return home;
}

void Release_Spill_Home(TN *tn, const CGINS *last_use) {
    using namespace lra_spill_home_impl;
    if (!tn) return;
    ND *&slot = LRA_TN_Home(tn);
    ND *home = slot;
    if (!home) return;
    slot = nullptr;
    // A TN's own home stays its own: a temporary that holds the TN's value for the whole unit (the
    // global allocator's home of a spilled global) is never free for another TN.
    if (is_temporary(home) && home != TN_Def_Tree(tn))
        LRA_Unit.spill_temps[list_of(tn)].push_back({home, last_use, LRA_Block.bb});
}
