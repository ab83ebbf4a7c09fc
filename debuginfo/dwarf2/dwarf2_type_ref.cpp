// How a DIE refers to a type (the type's "..Lt.i" label, or 0 for a type that gets no entry of
// its own) and how a register-table row becomes a DWARF register number.
#include "core/diag/diag.h"
#include "core/run/outputs.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_types.h"

namespace {

// Type chains of a sound IR end in a few steps; a damaged one may loop.
constexpr int32_t TYPE_STEP_LIMIT = 10000;

bool qualified(const TY *t) { return (t->TY_qual & (TQ_CONST | TQ_VOLATILE | TQ_Q2)) != 0 || t->TY_u != 0; }

bool both_marks(const TY *t) { return (t->TY_qual & (TQ_Q2 | TQ_Q4)) == (TQ_Q2 | TQ_Q4); }

bool steps(const TY *t) {
    return t->TY_fetype == FETYPE_REFERENCE || t->TY_fetype == FETYPE_POINTER || qualified(t) ||
           t->TY_kind == KIND_FUNCTION || t->TY_kind == KIND_ARRAY;
}

TY *next_type(TY *t) {
    if (qualified(t)) return Unqualified_Type(t);
    if (!t->TY_info) return nullptr;
    if (t->TY_fetype == FETYPE_REFERENCE || t->TY_fetype == FETYPE_POINTER) return TY_pointed(t);
    if (t->TY_kind == KIND_ARRAY) return TY_AR_etype(t);
    return TY_ret_type(t);
}

// Qualified by the top alignment bit alone: no entry of its own is written for it.
bool alignment_only(const TY *t) { return t->TY_u != 0 && (t->TY_qual & (TQ_CONST | TQ_VOLATILE | TQ_Q2)) == 0; }

}  // namespace

int32_t Dwarf2_Type_Ref_Is_Null(TY *type) {
    if (!type) return 0;
    // An instance the type writer replaces by its template gets no entry, so nothing may name it.
    if (type->TY_kind == KIND_STRUCT && type->TY_fetype == FETYPE_TMPL_INSTANCE &&
        Dwarf2_Resolve_Template_Instance(type) != type)
        return 1;
    for (int32_t n = 0; steps(type); n++) {
        if (both_marks(type)) return 1;
        TY *next = next_type(type);
        if (!next || next == type || n == TYPE_STEP_LIMIT) return 0;
        type = next;
        if (both_marks(type)) return 1;
    }
    return (type->TY_fetype >= FETYPE_CLASS_TMPL && type->TY_fetype <= FETYPE_UNION_TMPL) ||
           type->TY_kind == KIND_TMPL_PARAM;
}

void Dwarf2_Put_Type_Attr(TY *type) {
    // No type at all is referred to as 0 too: a reference must never name a label nobody defines.
    if (!type || Dwarf2_Type_Ref_Is_Null(type)) {
        fprintf(Asm_Out_File, "\t%s\t0\n", ".ualong");
        return;
    }
    if (alignment_only(type)) type = Unqualified_Type(type);
    Dwarf2_Put_Label_Ref(Dwarf2_Type_Label(type).c_str(), 0, "DW_AT_type");
}

std::string Dwarf2_Type_Label(const TY *type) {
    int32_t n = TY_Number(type);
    if (n >= 0) return Dwarf2_Label_Text(DW2_LT_I, n);
    return std::string(DW2_LT_I) + "m" + std::to_string(-int64_t(n));
}

int32_t Dwarf2_Reg_Number(int32_t row) {
    if (row < 0 || row >= CRDT_ROW_COUNT) VX_INTERNAL_ERROR("Dwarf2_Reg_Number: no register row %d", int(row));
    const CRDT &r = CRDT_Rows[row];
    if (r.CRDT_flags & CRF_LINK) return 108;
    return r.CRDT_hw + (r.CRDT_name && r.CRDT_name[0] == 'f' ? 32 : 0);
}
