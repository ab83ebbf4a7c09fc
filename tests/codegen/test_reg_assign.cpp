// The test register assignment: classes come from the TN-class table, else from the machine row's
// descriptor of the operand or result; registers are taken among the allocatable rows of the
// class, first free first, and never share a component with a register already given.
#include "tests/codegen/test_reg_assign.h"

#include <map>
#include <set>

#include "codegen/cgins.h"
#include "codegen/expand/expand_map.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"

namespace {

struct Assigner {
    std::map<const TN *, int16_t> given;
    std::set<int32_t> used;  // base rows

    std::set<int32_t> bases(int32_t row) const {
        std::set<int32_t> b;
        const CRDT &r = CRDT_Rows[row];
        for (int i = 0; i < 4; i++)
            if (r.CRDT_comp[i] >= 0) b.insert(r.CRDT_comp[i]);
        if (b.empty()) b.insert(row);
        return b;
    }

    int16_t fresh(uint32_t rclass) {
        for (int32_t row = 1; row < CRDT_ROW_COUNT; row++) {
            const CRDT &r = CRDT_Rows[row];
            if (!((r.CRDT_classes >> (rclass - 1)) & 1) || (r.CRDT_flags & CRF_ALLOC) == 0) continue;
            std::set<int32_t> b = bases(row);
            bool free = true;
            for (int32_t x : b) free = free && !used.count(x);
            if (!free) continue;
            used.insert(b.begin(), b.end());
            return int16_t(row);
        }
        return 0;
    }

    int16_t reg_of(const TN *tn, uint32_t desc) {
        if (!tn || TN_Is_Literal(tn)) return 0;
        if (tn->TN_flags & TN_PARM) {
            // A bound register is given too: an update form must not get it for its result.
            if (tn->TN_reg > 0 && tn->TN_reg < CRDT_ROW_COUNT) {
                std::set<int32_t> b = bases(tn->TN_reg);
                used.insert(b.begin(), b.end());
            }
            return tn->TN_reg;
        }
        auto it = given.find(tn);
        if (it != given.end()) return it->second;
        // The class expansion gave the TN wins over the row's, which may be wider (a pair read
        // through a half by a row that names the integer-or-pair class).
        if (tn->TN_number < TN_Class_Capacity && Desc_Kind(get_tn_class(tn)) == DESC_REG) desc = get_tn_class(tn);
        uint32_t rclass = Desc_Kind(desc) == DESC_REG ? Desc_Value(desc) : 1;
        if (rclass == 0 || rclass >= RCLASS_COUNT) rclass = 1;
        int16_t row = fresh(rclass);
        given[tn] = row;
        return row;
    }
};

// The component of a pair that a half mark names: the high word first on a big-endian target.
int16_t half(int16_t row, bool high, bool low) {
    if (row <= 0 || (!high && !low) || CRDT_Rows[row].CRDT_ncomp < 2) return row;
    bool first = high == (Tcon_Settings.big_endian != 0);
    return CRDT_Rows[row].CRDT_comp[first ? 0 : 1];
}

}  // namespace

void Test_Assign_Registers(CGINS *first) {
    Assigner a;
    for (CGINS *c = first; c; c = c->CGINS_next) {
        const INS *ins = c->CGINS_ins;
        const OPDT *row = Opdt_Row(ins->INS_opcode);
        for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) {
            int16_t r = a.reg_of(ins->INS_opnd[k], row ? row->OPDT_opnd[k] : 0);
            c->CGINS_opnd_reg[k] = half(r, c->CGINS_flags & CGF_High(k), c->CGINS_flags & CGF_Low(k));
        }
        int16_t r = a.reg_of(ins->INS_TN, row ? row->OPDT_res : 0);
        c->CGINS_res_reg = half(r, c->CGINS_flags & CGF_RES_HIGH, c->CGINS_flags & CGF_RES_LOW);
    }
}
