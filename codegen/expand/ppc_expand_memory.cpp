// Loads and stores of the PowerPC special expansion: the register class of the value picks the
// word or floating form, which the generic expansion then maps; a register pair, or a doubleword
// without floating registers, becomes two word accesses, the second 4 bytes above the first, with the base moved
// first when the second displacement would not fit.
#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/rclass.h"

namespace {

// The register class of a value: as expansion recorded it, else as the class rules give it.
int32_t value_class(const TN *tn) {
    if (!tn) return 1;
    if (TN_Is_Literal(tn)) {
        if ((tn->TN_flags & TN_FLOAT) && Hard_Float) return 3;
        return tn->TN_size > 4 ? 2 : 1;
    }
    uint32_t d = tn->TN_number < TN_Class_Capacity ? get_tn_class(tn) : 0;
    if (Desc_Kind(d) == DESC_REG) {
        uint32_t c = Desc_Value(d);
        if (c > 0 && c < uint32_t(RCLASS_COUNT) && !(RClass_Rows[c].RC_flags & RCF_COMPOSITE)) return int32_t(c);
    }
    return TN_Rclass(tn);
}

bool in_16(int64_t v) { return v >= -32768 && v <= 32767; }

struct WORD_ADDR {
    TN *base;
    TN *d1, *d2;
};

// The two displacements of a word pair at base + d.
WORD_ADDR word_pair_address(CGINS *m, TN *base, TN *d) {
    ND *tree = PPC_Tree(m);
    if (!d) d = PPC_Lit(0);
    // A literal base (0 under an address held whole in the displacement register) is loaded:
    // the adds below take registers only.
    if (base && TN_Is_Literal(base)) base = Expand_Load_Immediate(base, nullptr, 4, m);
    if (PPC_Has_Value(d) && in_16(int64_t(d->TN_litvalue) + 4)) return {base, d, PPC_Lit(d->TN_litvalue + 4)};
    CGINS *add;
    if (PPC_Has_Value(d) && !in_16(d->TN_litvalue)) {
        // addic would take only the low 16 bits of such a displacement: load it whole.
        TN *k = Expand_Load_Immediate(d, nullptr, 4, m);
        add = PPC_Gen(m, MOP_a, tree, nullptr, 4, 0, {base, k});
    } else if (TN_Is_Literal(d)) {
        add = PPC_Gen(m, MOP_ai, tree, nullptr, 4, 0, {base, d}, CGF_Low(1));
    } else {
        add = PPC_Gen(m, MOP_a, tree, nullptr, 4, 0, {base, d});
    }
    PPC_Append(add, Gpr_Class_Word);
    return {add->CGINS_ins->INS_TN, PPC_Lit(0), PPC_Lit(4)};
}

void write_back_base(CGINS *m, TN *base, TN *d, const WORD_ADDR &a);
bool update_form(int32_t op);

void load_word_pair(CGINS *m) {
    WORD_ADDR a = word_pair_address(m, PPC_Opnd(m, 0), PPC_Opnd(m, 1));
    ND *tree = PPC_Tree(m);
    bool big = PPC_Big_Endian();
    CGINS *first = PPC_Gen(m, MOP_l, tree, PPC_Result(m), 8, 0, {a.base, a.d1},
                           CGF_PAIR_FIRST | (big ? CGF_RES_HIGH : CGF_RES_LOW));
    TN *r = first->CGINS_ins->INS_TN;
    CGINS *second = PPC_Gen(m, MOP_l, tree, r, 8, 0, {a.base, a.d2}, CGF_PAIR_SECOND | (big ? CGF_RES_LOW : CGF_RES_HIGH));
    PPC_Append(first, Pair_Class_Word);
    PPC_Append(second, Pair_Class_Word);
    if (update_form(m->CGINS_ins->INS_opcode)) write_back_base(m, PPC_Opnd(m, 0), PPC_Opnd(m, 1), a);
}

void store_word_pair(CGINS *m) {
    TN *value = PPC_Opnd(m, 0);
    WORD_ADDR a = word_pair_address(m, PPC_Opnd(m, 1), PPC_Opnd(m, 2));
    ND *tree = PPC_Tree(m);
    bool big = PPC_Big_Endian();
    // A doubleword literal is loaded into a register pair first, whose halves are then stored as
    // those of any pair value.
    if (PPC_Has_Value(value)) value = Expand_Load_Immediate(value, nullptr, 8, m);
    // Both words belong to the doubleword the IR stores: each keeps its memory TN.
    CGINS *first = PPC_Gen(m, MOP_st, tree, nullptr, 0, 1, {value, a.base, a.d1}, big ? CGF_High(0) : CGF_Low(0));
    CGINS *second = PPC_Gen(m, MOP_st, tree, nullptr, 0, 1, {value, a.base, a.d2}, big ? CGF_Low(0) : CGF_High(0));
    Keep_Store_Memory_TN(first, m->CGINS_ins->INS_TN);
    Keep_Store_Memory_TN(second, m->CGINS_ins->INS_TN);
    PPC_Append(first);
    PPC_Append(second);
    if (update_form(m->CGINS_ins->INS_opcode)) write_back_base(m, PPC_Opnd(m, 1), PPC_Opnd(m, 2), a);
}

bool hard_float_value(const TN *tn) { return tn && (tn->TN_flags & TN_FLOAT) && Hard_Float; }

// An update form leaves the address of the first word in the base, as a one-word update does;
// the two word accesses alone would leave the base unchanged.
void write_back_base(CGINS *m, TN *base, TN *d, const WORD_ADDR &a) {
    ND *tree = PPC_Tree(m);
    if (a.base != base) {
        PPC_Append(PPC_Gen(m, MOP_oril, tree, base, 4, 0, {a.base, PPC_Lit(0)}, CGF_COPY), Gpr_Class_Word);
        return;
    }
    if (!d || d->TN_litvalue == 0) return;
    PPC_Append(PPC_Gen(m, MOP_ai, tree, base, 4, 0, {base, d}), Gpr_Class_Word);
}

bool update_form(int32_t op) {
    return op == OP_LOAD_UPDATE || op == OP_STORE_UPDATE || op == OP_LOADDOUBLE_UPDATE ||
           op == OP_STOREDOUBLE_UPDATE;
}

}  // namespace

CGINS *Expand_Load_Store(CGINS *m) {
    INS *ins = m->CGINS_ins;
    int32_t op = ins->INS_opcode, to = 0;
    // A register pair is two words in memory: neither the word forms (one word) nor the
    // single-precision forms could move it, so it takes the word-pair form of a doubleword.
    switch (op) {
    case OP_LOAD:
    case OP_LOAD_UPDATE: {
        int32_t c = value_class(ins->INS_TN);
        if (c == 2) {
            load_word_pair(m);
            return nullptr;
        }
        if (op == OP_LOAD)
            to = c == 1 ? GEN_LOADW : GEN_LOADS;
        else
            to = c == 1 ? GEN_LOADW_UPDATE : GEN_LOADS_UPDATE;
        break;
    }
    case OP_STORE:
    case OP_STORE_UPDATE: {
        int32_t c = value_class(PPC_Opnd(m, 0));
        if (c == 2) {
            store_word_pair(m);
            return nullptr;
        }
        if (op == OP_STORE)
            to = c == 1 ? GEN_STORW : GEN_STORS;
        else
            to = c == 1 ? GEN_STORW_UPDATE : GEN_STORS_UPDATE;
        break;
    }
    case OP_LOADDOUBLE:
    case OP_LOADDOUBLE_UPDATE:
        if (hard_float_value(ins->INS_TN)) {
            to = op == OP_LOADDOUBLE ? GEN_LOADDFP : GEN_LOADDFP_UPDATE;
            break;
        }
        load_word_pair(m);
        return nullptr;
    default:  // the doubleword stores
        if (hard_float_value(PPC_Opnd(m, 0))) {
            to = op == OP_STOREDOUBLE ? GEN_STOREDFP : GEN_STOREDFP_UPDATE;
            break;
        }
        store_word_pair(m);
        return nullptr;
    }
    ins->INS_opcode = int16_t(to);
    Expand_CGINS(m);
    return nullptr;
}
