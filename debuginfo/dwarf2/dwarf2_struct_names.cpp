// The names of aggregate type entries. A template instance's front-end name is that of its
// template, so the entry's name is composed as a reader would write the type: the template's
// name, then each template argument's text in list order between "<" and ">", separated by ",".
// The text grows with its arguments: a 64-bit value, a long type name or many arguments are
// written whole.
#include "debuginfo/dwarf2/dwarf2_struct_names.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"
#include "debuginfo/dwarf2/dwarf2_base_types.h"

namespace {

// Argument lists of a sound IR are short; a damaged one may loop.
constexpr int32_t ARGUMENT_LIMIT = 100000;
constexpr uint32_t PARAM_ADDRESS = 1u << 11;  // the argument is the address of its symbol

const char *or_empty(const char *text) { return text ? text : ""; }

// The value of a constant symbol: integers in decimal by their own width and signedness,
// floating values as "%g"; "" when the symbol holds no whole constant.
std::string constant_value(const ST *v) {
    if (!v->ST_name || v->STC_csz != int32_t(sizeof(TCON))) return "";
    TCON c;
    memcpy(&c, v->ST_name, sizeof c);
    char buf[64] = "";
    switch (c.type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4: case BETYPE_U1: case BETYPE_U2:
        snprintf(buf, sizeof buf, "%d", int(Targ_To_Host(c)));
        break;
    case BETYPE_I8: snprintf(buf, sizeof buf, "%" PRId64, Targ_To_Host64(c)); break;
    case BETYPE_U4: snprintf(buf, sizeof buf, "%" PRIu32, c.w[0]); break;
    case BETYPE_U8: snprintf(buf, sizeof buf, "%" PRIu64, Tcon_Int64(c)); break;
    case BETYPE_R4: case BETYPE_R8: case BETYPE_R16: snprintf(buf, sizeof buf, "%g", Tcon_Double(c, c.type)); break;
    default: break;
    }
    return buf;
}

// One template argument's text.
std::string argument_text(PARAM *p) {
    if (p->PARAM_word) return or_empty(Dwarf2_Base_Type_Name(p->PARAM_type));
    if (p->PARAM_name) return p->PARAM_name;
    const ST *v = p->PARAM_sym;
    if (!v) return "";
    if (ST_Class(v) == CLASS_CONST) {
        // A pointer constant is named by what it points at; one without a name by its value.
        if (v->ST_type && v->ST_type->TY_kind == KIND_POINTER && v->ST_username) return v->ST_username;
        return constant_value(v);
    }
    std::string text = p->PARAM_flags & PARAM_ADDRESS ? "&" : "";
    return text + or_empty(v->ST_name);
}

}  // namespace

std::string Dwarf2_Struct_Type_Name(TY *type) {
    if (!type) return "";
    std::string name = or_empty(type->TY_username);
    if (type->TY_kind != KIND_STRUCT || type->TY_fetype != FETYPE_TMPL_INSTANCE) return name;
    name += '<';
    bool first = true;
    int32_t n = 0;
    for (PARAM *p = type->TY_info ? TY_tmpl_args(type) : nullptr; p && n < ARGUMENT_LIMIT; p = p->PARAM_next, n++) {
        if (PARAM_Kind(p) != TMPLPARAM) continue;
        if (!first) name += ',';
        name += argument_text(p);
        first = false;
    }
    return name + '>';
}
