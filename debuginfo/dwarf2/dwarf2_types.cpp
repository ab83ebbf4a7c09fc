// DWARF 2 type entries: which types get an entry and which writer writes it. A type is written
// once per file, wherever it is first needed: the described flag is set before its entry is
// written, so a type that refers to itself through a pointer is written once, and since every
// reference goes through the type's label, an entry may stand anywhere in .debug_info.
#include "debuginfo/dwarf2/dwarf2_types.h"

#include <cstring>
#include <set>
#include <string>

#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"
#include "debuginfo/dwarf2/dwarf2_base_types.h"
#include "debuginfo/dwarf2/dwarf2_array_types.h"
#include "debuginfo/dwarf2/dwarf2_derived_types.h"
#include "debuginfo/dwarf2/dwarf2_struct_types.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_symbols.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"

namespace {

// Member-function labels ("..Lt.i" n "_" k) that the aggregate writer has defined.
std::set<std::string> Member_Labels;

bool described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }
void mark_described(TY *t) { t->TY_qual |= TQ_WRITTEN; }

bool qualified(const TY *t) { return (t->TY_qual & (TQ_CONST | TQ_VOLATILE | TQ_Q2)) != 0 || t->TY_u != 0; }

}  // namespace

TY *Dwarf2_Resolve_Template_Instance(TY *type) {
    if (!type || type->TY_kind != KIND_STRUCT || type->TY_fetype != FETYPE_TMPL_INSTANCE || !type->TY_info)
        return type;
    for (PARAM *p = TY_tmpl_args(type); p; p = p->PARAM_next)
        if (Type_Has_Tmpl_Param(p->PARAM_type)) return TY_tmpl_type(type);
    return type;
}

void Dwarf2_Emit_Type(TY *type) {
    if (!type || described(type)) return;
    TY *t = Dwarf2_Resolve_Template_Instance(type);
    // An instance replaced by a template it has none of: nothing to describe.
    if (!t || described(t)) return;
    if (Dwarf2_Type_Ref_Is_Null(t)) return;
    mark_described(t);
    if (qualified(t)) {
        Dwarf2_Emit_Qual_Type(t);
        TY *u = Unqualified_Type(t);
        if (!u || described(u)) return;
        mark_described(u);
        t = u;
    }
    switch (t->TY_kind) {
    case KIND_SCALAR:
        if (t->TY_flags & TYF_ENUM) Dwarf2_Emit_Enum_Type(t);
        else if (t->TY_fetype == FETYPE_PTRMEM) Dwarf2_Emit_Ptr_To_Member_Type(t);
        else Dwarf2_Emit_Base_Type(t);
        break;
    case KIND_ARRAY:
        if (t->TY_info && TY_AR_etype(t) && !described(TY_AR_etype(t))) Dwarf2_Emit_Type(TY_AR_etype(t));
        Dwarf2_Emit_Composite_Type(t);
        break;
    case KIND_STRUCT:
        if (t->TY_fetype == FETYPE_PTRMEMFUNC) Dwarf2_Emit_Ptr_To_Member_Type(t);
        else if (t->TY_fetype != FETYPE_ANON_UNION) Dwarf2_Emit_Struct_Type(t);
        break;
    case KIND_POINTER: Dwarf2_Emit_Tagged_Type(t); break;
    case KIND_FUNCTION: Dwarf2_Emit_Subroutine_Type(t); break;
    default: break;
    }
}

void Dwarf2_Emit_Type_If_Needed(TY *type) {
    if (!type) return;
    if (IR_Language != 1 && (!(type->TY_flags & TYF_NEEDED) || (type->TY_flags & TYF_X))) return;
    if (type->TY_flags & TYF_S) return;  // nested: written with its class
    if (Dwarf2_Type_Ref_Is_Null(type)) return;
    if (type->TY_name && strchr(type->TY_name, '%')) return;
    Dwarf2_Emit_Type(type);
}

int32_t Dwarf2_Symbol_Tag(const ST *s) {
    if (!s) return DW_TAG_variable;
    int32_t sclass = ST_Sclass(s);
    if (ST_Class(s) == CLASS_FUNC && sclass != SC_FORMAL)
        return Dwarf2_Cur_Routine && IR_Language == 1 ? DW_TAG_entry_point : DW_TAG_subprogram;
    if (sclass == SC_FORMAL) return DW_TAG_formal_parameter;
    if (ST_Class(s) == CLASS_VAR && (s->ST_flags & (1u << 15))) return DW_TAG_formal_parameter;
    return DW_TAG_variable;
}

void Dwarf2_Emit_Symbol_Mode_1(ST *s, const char *name) { Dwarf2_Emit_Symbol(s, name, 1); }

int32_t Dwarf2_Member_Label_Defined(const char *label) {
    return label && Member_Labels.count(label) ? 1 : 0;
}

void Dwarf2_Note_Member_Label(const char *label) {
    if (label) Member_Labels.insert(label);
}

void Dwarf2_Types_Reset() {
    Member_Labels.clear();
    Dwarf2_Base_Types_Reset();
}
