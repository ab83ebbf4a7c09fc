// Similarity of types: kinds and machine types must agree, the flags choose which qualifiers and
// front-end codes must agree too, and array bounds are compared as trees (strides are not).
#include "core/ir/type_similar.h"

#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"

namespace {

// Two types are matched by walking them in step. Similar_Types settles identical, null and
// different-kind pairs first, then branches on the kind: scalars and arrays go to helpers, while
// pointers and functions recurse with the caller's flags. Parameter lists go to Similar_Params,
// which calls back into Similar_Types with a fixed flag set of its own. Each answer is 1 or 0, and
// the first difference found ends the walk.
constexpr uint32_t PARAM_BIT3 = 1u << 3;
constexpr uint32_t PARAM_BIT12 = 1u << 12;

// The const, volatile and "U" tests that flags bits 0-2 ask for.
bool same_qualifiers(const TY *a, const TY *b, int32_t flags) {
    if ((flags & SIM_CONST) && (a->TY_qual & TQ_CONST) != (b->TY_qual & TQ_CONST)) return false;
    if ((flags & SIM_VOLATILE) && (a->TY_qual & TQ_VOLATILE) != (b->TY_qual & TQ_VOLATILE)) return false;
    // TY_u counts only as zero or nonzero, so the values 1 and 2 agree.
    if ((flags & SIM_U) && (a->TY_u != 0) != (b->TY_u != 0)) return false;
    return true;
}

// A type without an info array yields null for every index, so two such types agree on that word.
// The index itself is not range-checked.
void *info_word(const TY *t, int32_t i) { return t->TY_info ? t->TY_info[i] : nullptr; }

int32_t similar_scalars(TY *a, TY *b, int32_t flags) {
    if (a->TY_btype != b->TY_btype || !same_qualifiers(a, b, flags)) return 0;
    if ((flags & SIM_ENUM) && (a->TY_flags & TYF_ENUM)) {
        if (!(b->TY_flags & TYF_ENUM) || info_word(a, 0) != info_word(b, 0)) return 0;
    }
    if (flags & SIM_FETYPE) {
        if (a->TY_fetype != b->TY_fetype) return 0;
        // The extra words are compared as pointers, so they must be the very same objects.
        if (a->TY_fetype == FETYPE_PTRMEM && (info_word(a, 1) != info_word(b, 1) || info_word(a, 2) != info_word(b, 2)))
            return 0;
    }
    return 1;
}

int32_t similar_arrays(TY *a, TY *b, int32_t flags) {
    // An array without info matches only another array without info, and the qualifiers must still
    // agree.
    if (!a->TY_info || !b->TY_info) return a->TY_info == b->TY_info && same_qualifiers(a, b, flags);
    intptr_t dims = TY_AR_ndims(a);
    // Equal dimension counts let the bounds loop index both arrays with one count.
    if (dims != TY_AR_ndims(b) || !same_qualifiers(a, b, flags)) return 0;
    if (!Similar_Types(TY_AR_etype(a), TY_AR_etype(b), flags)) return 0;
    for (int32_t d = 0; d < dims; d++)
        for (int32_t part = 0; part < 2; part++)  // lower and upper bound; the stride may differ
            if (!Same_Tree(TY_AR_bound(a, d, part), TY_AR_bound(b, d, part))) return 0;
    return 1;
}

}  // namespace

// Null gives null, and a type linked to itself ends the chain.
TY *Unqualified_Type(TY *type) {
    while (type && type->TY_unq && type->TY_unq != type) type = type->TY_unq;
    return type;
}

int32_t Similar_Types(TY *a, TY *b, int32_t flags) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (a->TY_kind != b->TY_kind || a->TY_kind == 0) return 0;
    // With no qualifier asked for, qualified variants of one type reduce to the same TY and match
    // by address.
    if (!(flags & (SIM_CONST | SIM_VOLATILE | SIM_U))) {
        a = Unqualified_Type(a);
        b = Unqualified_Type(b);
        if (a == b) return 1;
    }
    switch (a->TY_kind) {
    case KIND_SCALAR:
        return similar_scalars(a, b, flags);
    case KIND_ARRAY:
        return similar_arrays(a, b, flags);
    case KIND_POINTER:
        if (!same_qualifiers(a, b, flags)) return 0;
        // Only being a reference or not matters here; other front-end codes of pointers may
        // differ.
        if ((flags & SIM_FETYPE) &&
            (a->TY_fetype == FETYPE_REFERENCE) != (b->TY_fetype == FETYPE_REFERENCE))
            return 0;
        return Similar_Types(TY_pointed(a), TY_pointed(b), flags);
    case KIND_FUNCTION:
        if (!same_qualifiers(a, b, flags)) return 0;
        if (!Similar_Types(static_cast<TY *>(info_word(a, 0)), static_cast<TY *>(info_word(b, 0)), flags)) return 0;
        return Similar_Params(static_cast<PARAM *>(info_word(a, 1)), static_cast<PARAM *>(info_word(b, 1)));
    case KIND_STRUCT:
        // Structs match by the identity of their first info word, not member by member.
        if (info_word(a, 0) != info_word(b, 0)) return 0;
        return same_qualifiers(a, b, flags & (SIM_CONST | SIM_VOLATILE | SIM_U));
    // A template parameter matches only itself, which the address test at the top has already
    // answered.
    case KIND_TMPL_PARAM:
        return 0;
    default:
        VX_INTERNAL_ERROR("Similar_Types can not handle type kind %1d", int(a->TY_kind));
    }
}

// Parameter types are compared under 0xF, which is 1 + 2 + 4 + 8: qualifiers, U and front-end
// codes count, but SIM_ENUM (16) does not, whatever flags the function types were compared with.
// Entries other than PARAMINFO need only agree in kind.
int32_t Similar_Params(const PARAM *a, const PARAM *b) {
    for (; a && b; a = a->PARAM_next, b = b->PARAM_next) {
        if (PARAM_Kind(a) != PARAM_Kind(b)) return 0;
        if (PARAM_Kind(a) != PARAMINFO) continue;
        if ((a->PARAM_flags & PARAM_BIT3) != (b->PARAM_flags & PARAM_BIT3)) return 0;
        // Types are compared only when both parameters agree in bit 12.
        if ((a->PARAM_flags & PARAM_BIT12) == (b->PARAM_flags & PARAM_BIT12) &&
            !Similar_Types(a->PARAM_type, b->PARAM_type, 0xF))
            return 0;
    }
    return a == b;  // both lists ended together
}
