// Register classes of TNs: the standard classes, found once per run from the class table, the
// cache of each TN's class by TN number, which grows by a fifth beyond Current_TN so that TNs
// made during allocation rarely force another growth, and new spill homes in the frame.
#include "regalloc/shared/rclass.h"

#include <cstdint>
#include <cstdlib>

#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_slots.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"

int32_t Int4_Class = 0, Int8_Class = 0, Float4_Class = 0, Float8_Class = 0, Pair_Combine_Class = 0;
uint16_t *TN_Rclass_Table = nullptr;
int32_t TN_Rclass_Capacity = 0;

namespace {

int32_t Standard_Classes_Found = 0;

[[noreturn]] void too_big() { VX_FATAL_ERROR("Program too big: ran out of temporary names"); }

// The last allocatable class whose type mask holds the BETYPE code.
int32_t last_class_for(int32_t betype) {
    int32_t found = 0;
    for (int32_t k = 1; k < RCLASS_COUNT; k++)
        if ((RClass_Rows[k].RC_flags & RCF_ALLOCATABLE) && ((RClass_Rows[k].RC_types >> betype) & 1)) found = k;
    return found;
}

bool is_standard(int32_t rclass) {
    return rclass == Int4_Class || rclass == Int8_Class || rclass == Float4_Class || rclass == Float8_Class;
}

// The class of a register: the first allocatable class that has it, else the first of any kind.
int32_t class_of_reg(int32_t reg) {
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) return 0;
    uint32_t bits = CRDT_Rows[reg].CRDT_classes;
    for (int32_t k = 1; k < RCLASS_COUNT; k++)
        if ((RClass_Rows[k].RC_flags & RCF_ALLOCATABLE) && (bits & RClass_Rows[k].RC_bit)) return k;
    for (int32_t k = 1; k < RCLASS_COUNT; k++)
        if (bits & RClass_Rows[k].RC_bit) return k;
    return 0;
}

// The result class that the defining opcode names, when it says more than the type does.
int32_t class_of_def(const TN *tn) {
    int32_t op = tn->TN_def->INS_opcode;
    if (tn->TN_size > 4 && !(tn->TN_flags & TN_FLOAT) && (op == OP_MERGE || op == MOP_gprcombine))
        return Pair_Combine_Class;
    const OPDT *row = Opdt_Valid_Row(op);
    if (!row || (row->OPDT_unknown & OPDT_UNKNOWN_DESC)) return 0;
    uint32_t res = row->OPDT_res;
    if (Desc_Kind(res) != DESC_REG) return 0;
    int32_t rclass = int32_t(Desc_Value(res));
    if (rclass <= 0 || rclass >= RCLASS_COUNT || (RClass_Rows[rclass].RC_flags & RCF_COMPOSITE) ||
        is_standard(rclass))
        return 0;
    return rclass;
}

}  // namespace

void Find_Standard_Classes() {
    if (Standard_Classes_Found) return;
    Standard_Classes_Found = 1;
    Int4_Class = last_class_for(BETYPE_I4);
    Int8_Class = last_class_for(BETYPE_I8);
    Float4_Class = last_class_for(BETYPE_R4);
    Float8_Class = last_class_for(BETYPE_R8);
    const OPDT *combine = Opdt_Valid_Row(MOP_gprcombine);
    Pair_Combine_Class = combine && Desc_Kind(combine->OPDT_res) == DESC_REG ? int32_t(Desc_Value(combine->OPDT_res)) : 0;
}

void Make_TN_Rclass_Table(int32_t capacity) {
    free(TN_Rclass_Table);
    TN_Rclass_Table = nullptr;
    TN_Rclass_Capacity = 0;
    if (capacity <= 0) return;
    TN_Rclass_Table = static_cast<uint16_t *>(calloc(size_t(capacity), sizeof(uint16_t)));
    if (!TN_Rclass_Table) VX_FATAL_ERROR("Out of memory in Make_TN_Rclass_Table");
    TN_Rclass_Capacity = capacity;
}

void grow_tn_rclass_table() {
    // Counted in 32 bits the product wraps below Current_TN.
    int64_t capacity = int64_t(Current_TN) * 6 / 5;
    if (capacity > INT32_MAX || capacity < TN_Rclass_Capacity || capacity < Current_TN) too_big();
    TN_Rclass_Table = static_cast<uint16_t *>(clear_realloc(TN_Rclass_Table, size_t(capacity) * sizeof(uint16_t),
                                                            size_t(TN_Rclass_Capacity) * sizeof(uint16_t)));
    TN_Rclass_Capacity = int32_t(capacity);
}

int32_t TN_Rclass(const TN *tn) {
    Find_Standard_Classes();
    if ((tn->TN_flags & TN_PARM) && tn->TN_reg > 0) return class_of_reg(tn->TN_reg);
    if (tn->TN_def) {
        int32_t rclass = class_of_def(tn);
        if (rclass) return rclass;
    }
    if (tn->TN_flags & TN_FLOAT) return tn->TN_size > 4 ? Float8_Class : Float4_Class;
    return tn->TN_size > 4 ? Int8_Class : Int4_Class;
}

int32_t TN_Rclass_Cached(const TN *tn) {
    int32_t n = tn->TN_number;
    if (n >= TN_Rclass_Capacity) grow_tn_rclass_table();
    if (n < 0 || n >= TN_Rclass_Capacity) return TN_Rclass(tn);
    if (!TN_Rclass_Table[n]) TN_Rclass_Table[n] = uint16_t(TN_Rclass(tn));
    return TN_Rclass_Table[n];
}

ND *New_Spill_Temp_Node(int32_t betype) {
    TY *type = betype >= 0 && betype < 12 ? Be_Type_Tbl[betype] : nullptr;
    if (!type) VX_INTERNAL_ERROR("New_Spill_Temp_Node: no basic type of code %d", int(betype));
    ND *node = Aux_Spill_Temp_Alloc(type, type);
    static_cast<ST *>(node->ND_val)->ST_flags |= 1u;
    return node;
}

void Rclass_Reset() {
    Make_TN_Rclass_Table(0);
    Standard_Classes_Found = 0;
    Int4_Class = Int8_Class = Float4_Class = Float8_Class = Pair_Combine_Class = 0;
}
