// Three questions asked of types and members: double alignment, aligned bit fields, and
// dependence on a template parameter. Types come from the front end and may refer to
// themselves, so every walk is bounded.
#include <unordered_set>

#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"

namespace {

// Deeper nesting than this is taken as a damaged file, whose types cannot all be walked on the
// stack.
constexpr int32_t MAX_TYPE_DEPTH = 1000;

// Each type is looked at once per question: a type met again is either on the current path
// (a type that holds itself by value cannot exist) or already answered "no".
int32_t needs_double(TY *ty, std::unordered_set<const TY *> &seen, int32_t depth) {
    for (; ty && depth < MAX_TYPE_DEPTH && seen.insert(ty).second; depth++) {
        if (ty->TY_kind == KIND_ARRAY) {
            ty = ty->TY_info ? TY_AR_etype(ty) : nullptr;
            continue;
        }
        if (ty->TY_kind == KIND_SCALAR) return ty->TY_btype == BETYPE_R8;
        if (ty->TY_kind == KIND_STRUCT && ty->TY_info) {
            for (FLD *f = TY_first_fld(ty); f; f = f->FLD_next)
                if (FLD_Kind(f) == FLD_FIELD && needs_double(f->FLD_type, seen, depth + 1)) return 1;
        }
        return 0;
    }
    return 0;
}

int32_t has_tmpl(TY *ty);

int32_t param_has_tmpl(PARAM *p) {
    if (PARAM_Kind(p) == TMPLPARAM && !p->PARAM_sym && !p->PARAM_word) return 1;
    return has_tmpl(p->PARAM_type);
}

int32_t params_have_tmpl(PARAM *p) {
    for (; p; p = p->PARAM_next)
        if (param_has_tmpl(p)) return 1;
    return 0;
}

int32_t kind_has_tmpl(TY *ty) {
    switch (ty->TY_kind) {
    case KIND_ARRAY: return ty->TY_info ? has_tmpl(TY_AR_etype(ty)) : 0;
    case KIND_POINTER: return has_tmpl(TY_pointed(ty));
    case KIND_TMPL_PARAM: return 1;
    case KIND_FUNCTION:
        if (!ty->TY_info) return 0;
        return has_tmpl(TY_ret_type(ty)) || params_have_tmpl(TY_func_params(ty));
    case KIND_STRUCT:
        if (!ty->TY_info) return 0;
        for (FLD *f = TY_first_fld(ty); f; f = f->FLD_next) {
            int32_t k = FLD_Kind(f);
            if (k == FLD_LINENUM) continue;
            if (k == FLD_MEMFUNC || k == FLD_DATAMEM) {
                ST *m = f->FLD_member;
                if (!m) continue;
                if (k == FLD_MEMFUNC && ST_Class(m) == CLASS_FUNC && params_have_tmpl(m->ST_params)) return 1;
                if (has_tmpl(m->ST_type)) return 1;
            } else if (has_tmpl(f->FLD_type)) {
                return 1;
            }
        }
        if (ty->TY_fetype == FETYPE_TMPL_INSTANCE && params_have_tmpl(TY_tmpl_args(ty))) return 1;
        return 0;
    default: return 0;
    }
}

int32_t has_tmpl(TY *ty) {
    if (!ty || (ty->TY_flags & (TYF_TMPL_CHECKED | TYF_TMPL_BUSY))) return 0;
    ty->TY_flags |= TYF_TMPL_BUSY;
    int32_t r = kind_has_tmpl(ty);
    ty->TY_flags &= uint16_t(~TYF_TMPL_BUSY);
    if (!r) ty->TY_flags |= TYF_TMPL_CHECKED;
    return r;
}

}  // namespace

int32_t Type_Needs_Double_Align(TY *ty) {
    std::unordered_set<const TY *> seen;
    return needs_double(ty, seen, 0);
}

int32_t Is_Aligned_Bitfield(const FLD *fld) {
    int32_t w = FLD_Width(fld);
    return (w == 8 || w == 16 || w == 32) && FLD_Bitpos(fld) % w == 0;
}

int32_t Type_Has_Tmpl_Param(TY *ty) { return has_tmpl(ty); }
