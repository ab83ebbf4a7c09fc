// Operand checks of expansion: every operand of a record is held against its row's operand
// descriptor before the record is expanded. A missing optional operand gets its stand-in, an
// operand whose class is not yet known takes the class of the register it is bound to, and an
// operand held in a register of the wrong class is copied into one of the right class first.
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/grb.h"

namespace {

int32_t bb_id() { return Expand_BB ? Expand_BB->BB_id : 0; }

bool valid_class(uint32_t rclass) { return rclass > 0 && rclass < RCLASS_COUNT; }

// The TN of the dedicated register of a class, or null when the class has none.
TN *class_dedicated_tn(uint32_t rclass) {
    if (!valid_class(rclass)) return nullptr;
    int32_t reg = RClass_Rows[rclass].RC_scratch;
    return reg > 0 && reg < CRDT_ROW_COUNT ? CRDT_Rows[reg].CRDT_tn : nullptr;
}

bool class_holds_reg(uint32_t rclass, int32_t reg) {
    return valid_class(rclass) && RClass_Rows[rclass].RC_set && reg >= 0 && reg < CRDT_ROW_COUNT &&
           BV_Bit(RClass_Rows[rclass].RC_set, reg);
}

bool classes_intersect(uint32_t a, uint32_t b) {
    if (a == b) return true;
    if (!valid_class(a) || !valid_class(b)) return false;
    if (!RClass_Rows[a].RC_set || !RClass_Rows[b].RC_set) return false;
    return BV_Intersects(RClass_Rows[a].RC_set, RClass_Rows[b].RC_set) != 0;
}

// The record with room for n operands (the missing ones null), keeping its origin and marks.
CGINS *widened(CGINS *rec, int32_t n) {
    const INS *old = rec->CGINS_ins;
    INS *ins = Gen_INS(n);
    ins->INS_opcode = old->INS_opcode;
    ins->INS_AST = old->INS_AST;
    ins->INS_TN = old->INS_TN;
    ins->INS_st = old->INS_st;
    ins->INS_mark = old->INS_mark;
    for (int32_t i = 0; i < old->INS_nopnds && i < n; i++) ins->INS_opnd[i] = old->INS_opnd[i];
    CGINS *cg = CGINS_Alloc(n);
    cg->CGINS_ins = ins;
    cg->CGINS_insch = rec->CGINS_insch;
    cg->CGINS_flags = rec->CGINS_flags;
    cg->CGINS_nres = rec->CGINS_nres;
    return cg;
}

// The record with the operand TN replaced by a copy into the wanted class.
CGINS *with_class_copy(CGINS *rec, TN *tn, uint32_t from, uint32_t to) {
    TN *copy = Gen_Rclass_Copy(tn, int32_t(from), int32_t(to));
    if (Desc_Kind(get_tn_class(copy)) == 0) set_tn_class(copy, D_REG(to));
    CGINS *cg = Dup_CGINS(rec);
    cg->CGINS_next = cg->CGINS_prev = nullptr;
    Replace_Opnd_TN(cg, tn, copy);
    return cg;
}

// An integer literal where a machine row wants a register (a literal dividend: the divide
// instructions take no immediate) is loaded into a register first, by the same literal load that
// an OP_ILDLIT of the IR builder expands to; the record then names the loaded TN in that slot and
// in the later slots that want a register. A slot that wants an immediate keeps the literal: one
// literal may be both, as the stored value and the displacement of a store of 0 at 0(p).
bool loadable_literal(const TN *tn) {
    return TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE) && !(tn->TN_flags & TN_FLOAT);
}

CGINS *with_literal_load(CGINS *rec, const OPDT *row, int32_t slot, TN *lit, TN **loaded) {
    CGINS *load = Gen_CGINS(OP_ILDLIT, rec->CGINS_ins->INS_AST, nullptr, lit->TN_size, 0, 1, lit);
    Reexpand_CGINS(load);
    *loaded = load->CGINS_ins->INS_TN;
    CGINS *cg = Dup_CGINS(rec);
    cg->CGINS_next = cg->CGINS_prev = nullptr;
    INS *ins = cg->CGINS_ins;
    int32_t n = int32_t(OPDT_Opnd_Count(row));
    ins->INS_opnd[slot] = *loaded;
    for (int32_t j = slot + 1; j < n && j < 4 && j < ins->INS_nopnds; j++)
        if (ins->INS_opnd[j] == lit && Desc_Kind(OPDT_Opnd(row, j)) == DESC_REG) ins->INS_opnd[j] = *loaded;
    return cg;
}

[[noreturn]] void mismatch(CGINS *rec, int32_t i, TN *tn, uint32_t have, uint32_t want) {
    INS *ins = rec->CGINS_ins;
    if (Trace_On(TK_WORD4, 4)) {
        Print_INS(ins);
        if (ins->INS_AST) Print_Tree_Nl(ins->INS_AST);
        fprintf(Trace_File, "%s (%d): Operand: %d, TN%d is OK_%d, OPER expects OK_%d:\n", Op_Name(ins->INS_opcode),
                int(ins->INS_opcode), int(i), int(tn->TN_number), int(have), int(want));
        Print_TN(tn);
    }
    VX_INTERNAL_ERROR("BB:%d: operand %d: Mismatched type for TN%d: %d should be %d", int(bb_id()), int(i),
                      int(tn->TN_number), int(have), int(want));
}

}  // namespace

CGINS *Check_CGINS_Operands(CGINS *rec, const OPDT *row) {
    int32_t n = int32_t(OPDT_Opnd_Count(row));
    for (int32_t i = 0; i < n && i < 4; i++) {
        uint32_t want = OPDT_Opnd(row, i);
        uint32_t want_kind = Desc_Kind(want), want_class = Desc_Value(want);
        TN *tn = i < rec->CGINS_ins->INS_nopnds ? rec->CGINS_ins->INS_opnd[i] : nullptr;
        if (!tn) {
            if (!(row->OPDT_props & (1u << (14 + i)))) {
                Report_Msg(7004, int(i), Op_Name(rec->CGINS_ins->INS_opcode));
                continue;
            }
            TN *stand_in = want_kind == DESC_IMM ? Zero_Literal_TN
                           : want_kind == DESC_REG ? class_dedicated_tn(want_class)
                                                   : nullptr;
            if (!stand_in) continue;
            if (i >= rec->CGINS_ins->INS_nopnds) rec = widened(rec, n);
            rec->CGINS_ins->INS_opnd[i] = stand_in;
            tn = stand_in;
        }
        uint32_t have = get_tn_class(tn);
        if (Desc_Kind(have) == 0) {
            if (want_kind != DESC_REG && want_kind != DESC_ANY) continue;
            int32_t reg = (tn->TN_flags & TN_PARM) && tn->TN_reg > 0 ? tn->TN_reg
                          : Expand_BB                                ? GRB_Reg_On_Entry(tn, Expand_BB)
                                                                     : 0;
            if (reg <= 0) VX_INTERNAL_ERROR("Exposed TN%d in BB:%d (CG_Expand)", int(tn->TN_number), int(bb_id()));
            uint32_t rclass = uint32_t(Reg_Class(reg));
            set_tn_class(tn, D_REG(rclass));
            if (want_kind == DESC_REG && want_class != rclass && !class_holds_reg(want_class, reg))
                rec = with_class_copy(rec, tn, rclass, want_class);
            continue;
        }
        if (want_kind == DESC_NONE || want_kind == DESC_ANY) continue;
        if (Desc_Kind(have) != want_kind) {
            // A literal of a generic or macro row is placed by the mapping, which loads it into
            // a register when no alternative takes it as it is.
            if (TN_Is_Literal(tn) && OPDT_Kind(row) != OPP_MACHINE) continue;
            if (want_kind != DESC_REG || !loadable_literal(tn)) mismatch(rec, i, tn, Desc_Kind(have), want_kind);
            rec = with_literal_load(rec, row, i, tn, &tn);
            have = get_tn_class(tn);
            if (Desc_Kind(have) != DESC_REG) mismatch(rec, i, tn, Desc_Kind(have), want_kind);
        }
        switch (want_kind) {
        case DESC_IMM:
        case MAP_REQ_LIT_IN:
        case MAP_REQ_LIT_HIGH: break;
        case DESC_REG:
            if (!classes_intersect(Desc_Value(have), want_class))
                rec = with_class_copy(rec, tn, Desc_Value(have), want_class);
            break;
        default: Report_Msg(7002, int(want_kind), "Check_CGINS_Operands"); break;
        }
    }
    return rec;
}

TN *Gen_Rclass_Copy(TN *tn, int32_t from, int32_t to) {
    const int16_t(*table)[RCLASS_COUNT] = MD_Root.rclass_copy ? MD_Root.rclass_copy : RClass_Copy;
    bool ok = from >= 0 && from < RCLASS_COUNT && to >= 0 && to < RCLASS_COUNT;
    int32_t op = ok ? table[from][to] : 0;
    if (op == 0 && ok && (RClass_Rows[to].RC_flags & RCF_COMPOSITE)) {
        int32_t betype = (tn->TN_flags & TN_FLOAT) ? (tn->TN_size > 4 ? BETYPE_R8 : BETYPE_R4)
                                                   : (tn->TN_size > 4 ? BETYPE_I8 : BETYPE_I4);
        int32_t concrete = Class_For_Type(to, betype);
        if (concrete > 0 && concrete < RCLASS_COUNT) op = table[from][concrete];
    }
    if (Expand_Trace)
        fprintf(Trace_File, "<cgex> copy TN%d from rclass %d to %d via %s\n", int(tn->TN_number), int(from), int(to),
                Op_Name(op));
    if (op == 0)
        VX_INTERNAL_ERROR("BB:%d: no copy of TN%d from register class %d to %d", int(bb_id()), int(tn->TN_number),
                          int(from), int(to));
    CGINS *copy = Gen_CGINS(op, nullptr, nullptr, tn->TN_size, 0, 1, tn);
    Reexpand_CGINS(copy);
    return copy->CGINS_ins->INS_TN;
}
