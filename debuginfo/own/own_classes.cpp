// The "._pmisc" descriptions of C++ classes, templates, routines, references and pointers to
// members. Class, template and routine descriptions are global: they are deferred to the end
// of the file; references and pointers to members of automatic symbols stand where the
// symbol's record stands.
#include <cstring>
#include <string>

#include "core/ir/ir_file.h"
#include "core/ir/line_map.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/tcon/tcon.h"
#include "debuginfo/builtin_type_names.h"
#include "debuginfo/own/own_internal.h"

namespace {

// Builds the records from type, field and symbol entries, each as a list of number and text items.
// Qxv_Dbg_Class_Desc covers a whole class in several walks over its fields, Own_Template_Record
// and Qxv_Dbg_Put_Pmisc share template_params for their parameter lists, and the symbol and member
// routines write short records for references and pointers to members. All of them work on the
// record writer's shared line estimate and continuation prefix: Own_Begin sets both,
// Dbuf_Next_Item separates or wraps the items, Dbuf_End_Line closes. One record must therefore be
// ended before the next is begun.
constexpr uint32_t FK_VIRTUAL = 1u << 30;
constexpr uint32_t FK_STATIC = 1u << 15;
constexpr uint32_t FK_VIRTUAL_METHOD = 1u << 8;
constexpr uint32_t FK_FLAGGED_DATA = 1u << 14;
constexpr uint32_t PF_THIS = 1u << 4;
constexpr uint32_t PF_ADDRESS = 1u << 11;
constexpr uint16_t TF_STATIC_FN = 0x200;
constexpr uint16_t TF_FINAL_FN = 0x400;
constexpr uint32_t MF_TEMPLATE = 1u << 6;
constexpr uint32_t MF_INSTANCE = 1u << 15;

bool has_pct(const char *s) { return s && strchr(s, '%'); }
const char *or_empty(const char *s) { return s ? s : ""; }

// Takes bits 22 and 23 of the kind word, so the result is 0 to 3; a word with only bit 23 set
// gives 2.
int32_t access_bits(const FLD *f) { return int32_t((f->FLD_kind >> 22) & 3); }

// The separate function type wins over the symbol's ordinary type. The result is null when the
// field has no member symbol or the symbol has no type, so callers test it.
TY *method_type(FLD *f) {
    ST *s = f->FLD_member;
    if (!s) return nullptr;
    return s->ST_func_type ? s->ST_func_type : s->ST_type;
}

// Outside Java only the explicit flag counts. In Java a method is virtual by default, and a final
// type or the static bit takes that away; a method without a type counts as not final.
bool virtual_method(FLD *f) {
    if (f->FLD_kind & FK_VIRTUAL) return true;
    if (!Own_Java()) return false;
    TY *ft = method_type(f);
    bool final_fn = ft && (ft->TY_flags & TF_FINAL_FN);
    return !final_fn && !(f->FLD_kind & FK_STATIC);
}

struct KIND_ROW {
    int32_t code;
    int32_t kind;
};

const KIND_ROW Class_Kinds[] = {
    {FETYPE_STRUCT, 104}, {FETYPE_UNION, 117}, {FETYPE_CLASS, 111}, {FETYPE_TMPL_INSTANCE, 111}, {FETYPE_INTERFACE, 105},
};

// A code without a row gives 0, which Qxv_Dbg_Class_Desc takes as the sign to write nothing.
int32_t class_kind(int32_t code) {
    for (const KIND_ROW &r : Class_Kinds)
        if (r.code == code) return r.kind;
    return 0;
}

// Members of an anonymous union are written as items of the enclosing class, through recursion,
// and the union itself gets no item.
void data_items(TY *t) {
    for (FLD *f = Own_Fields(t); f; f = f->FLD_next) {
        int32_t k = FLD_Kind(f);
        if ((k == FLD_FIELD || k == FLD_BITFIELD) && f->FLD_type && f->FLD_type->TY_fetype == FETYPE_ANON_UNION) {
            data_items(f->FLD_type);
            continue;
        }
        // Tested before the name filter below, so a flagged field is written even when its name
        // holds a percent sign; the continue keeps it from getting a second item of code 100.
        if (k == FLD_FIELD && (f->FLD_kind & FK_FLAGGED_DATA)) {
            Dbuf_Next_Item(20 + int32_t(strlen(or_empty(f->FLD_name))), 1);
            Dbuf_Put_String("111", 0, 0);
            Dbuf_Put_Number(8, 1);
            Dbuf_Put_String(or_empty(f->FLD_name), 1, 1);
            continue;
        }
        // has_pct is false for a null name, so an unnamed field passes and is written with empty
        // texts. Static data members skip the name filter altogether.
        if (((k == FLD_FIELD || k == FLD_BITFIELD) && !has_pct(f->FLD_name)) || k == FLD_DATAMEM) {
            const char *name = k == FLD_DATAMEM && f->FLD_member ? f->FLD_member->ST_name : f->FLD_name;
            Qxv_Dbg_Class_Item(100, Qxv_Dbg_Member_Attr(f), or_empty(f->FLD_username), or_empty(name));
        }
    }
}

std::string c_text(TY *t, int32_t depth);

const char *Struct_Words[][2] = {
    {"struct", nullptr}, {"union", nullptr}, {"class", nullptr}, {"interface", nullptr},
    {"template <> class", nullptr}, {"template <> struct", nullptr}, {"template <> union", nullptr},
};

// FETYPE_STRUCT has no case of its own and falls to the default, as does any code not listed.
const char *struct_word(int32_t code) {
    switch (code) {
    case FETYPE_UNION: return Struct_Words[1][0];
    case FETYPE_CLASS: return Struct_Words[2][0];
    case FETYPE_INTERFACE: return Struct_Words[3][0];
    case FETYPE_CLASS_TMPL: return Struct_Words[4][0];
    case FETYPE_STRUCT_TMPL: return Struct_Words[5][0];
    case FETYPE_UNION_TMPL: return Struct_Words[6][0];
    default: return Struct_Words[0][0];
    }
}

// The text grows by suffixes from the innermost type outwards, so it is not C declarator syntax: a
// pointer to an array whose element text is int gives int[]*, and a pointer to a function
// returning it gives int()*. The depth limit ends the recursion on a type that leads back to
// itself.
std::string c_text(TY *t, int32_t depth) {
    if (!t || depth > 64) return "<unknown>";
    // The user name is preferred here, while Qxv_Dbg_Type_Name looks at TY_name first.
    const char *name = t->TY_username ? t->TY_username : t->TY_name ? t->TY_name : "<noname>";
    switch (t->TY_kind) {
    case KIND_SCALAR: {
        const char *text = Builtin_C_Text(t->TY_fetype, NAMES_OWN);
        return text ? text : "<unknown>";
    }
    case KIND_ARRAY: return c_text(Own_Element(t), depth + 1) + "[]";
    case KIND_POINTER:
        return c_text(TY_pointed(t), depth + 1) + (t->TY_fetype == FETYPE_REFERENCE ? "&" : "*");
    case KIND_FUNCTION: return c_text(Own_Result(t), depth + 1) + "()";
    case KIND_TMPL_PARAM: return or_empty(t->TY_name);
    case KIND_STRUCT:
        // Must come before struct_word, which would label an instance as a struct.
        if (t->TY_fetype == FETYPE_TMPL_INSTANCE) return std::string(name) + "<>";
        if (t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC) return "<unknown>";
        return std::string(struct_word(t->TY_fetype)) + " " + name;
    default: return "<unknown>";
    }
}

// The count stands before the texts, so the list is walked twice with the same TMPLPARAM test.
// Values go to the deferred chain whatever the flag says; callers must pass deferred as 1 to keep
// the separators in the same place.
void template_params(PARAM *params, int32_t instance, int32_t deferred) {
    int32_t count = 0;
    for (PARAM *p = params; p; p = p->PARAM_next)
        if (PARAM_Kind(p) == TMPLPARAM) count++;
    Dbuf_Next_Item(4, deferred);
    Dbuf_Put_Number(count, 0);
    for (PARAM *p = params; p; p = p->PARAM_next) {
        if (PARAM_Kind(p) != TMPLPARAM) continue;
        std::string text = Qxv_Dbg_Tmpl_Param_Text(p, instance);
        // The 3 covers two quotes and a comma. Dbuf_Next_Item has already written that comma, so
        // the text is put without one.
        Dbuf_Next_Item(int32_t(text.size()) + 3, deferred);
        Dbuf_Put_String(text.c_str(), 0, 1);
    }
}

// The reference or pointer-to-member record of a symbol: direct for automatic storage.
bool automatic(const ST *s) {
    int32_t sc = ST_Sclass(s);
    return sc == SC_LOCAL || sc == SC_FORMAL || sc == SC_SAVED;
}

void put_items(int32_t deferred, const std::string &text) {
    if (deferred)
        Dbuf_Put_String(text.c_str(), 0, 0);
    else
        Own_Text(0, text.c_str());
}

// Writes a comma and a quoted text. Both branches replace line breaks by blanks, so a name cannot
// split the record.
void put_q(int32_t deferred, const char *text) {
    if (deferred)
        Dbuf_Put_String(text, 1, 1);
    else {
        Own_Comma(0);
        Own_Name(0, text, 1);
    }
}

}  // namespace

// Access goes into the low two bits and the other properties are added as single bits: a static
// method with access 1 gives 2 | 4 = 6. Anything but a member function is finished after the
// access and the data member bit.
int32_t Qxv_Dbg_Member_Attr(FLD *f) {
    int32_t k = FLD_Kind(f);
    int32_t attr = 0;
    int32_t access = access_bits(f);
    // Access values 1 and 2 change places in the output. Value 3 is written only for Java and
    // leaves 0 elsewhere.
    if (access == 1)
        attr = 2;
    else if (access == 2)
        attr = 1;
    else if (access != 0 && Own_Java())
        attr = 3;
    if (k == FLD_DATAMEM) attr |= 4;
    if (k != FLD_MEMFUNC) return attr;
    TY *ft = method_type(f);
    // With no method type the flags read as 0, so in Java such a method counts as neither static
    // nor final.
    uint16_t tf = ft ? ft->TY_flags : 0;
    if ((f->FLD_kind & FK_STATIC) || (Own_Java() && (tf & TF_STATIC_FN))) attr |= 4;
    if (f->FLD_kind & FK_VIRTUAL_METHOD) attr |= 8;
    if (Own_Java() && !(tf & (TF_STATIC_FN | TF_FINAL_FN)) &&
        ((f->FLD_kind & FK_VIRTUAL) || !(f->FLD_kind & FK_STATIC)))
        attr |= 8;
    ST *m = f->FLD_member;
    // Only the first parameter entry flagged PF_THIS is looked at. Its own type is used if
    // present, otherwise that of its symbol.
    if (m)
        for (PARAM *p = m->ST_params; p; p = p->PARAM_next)
            if (PARAM_Kind(p) == PARAMINFO && (p->PARAM_flags & PF_THIS)) {
                TY *pt = p->PARAM_type ? p->PARAM_type : p->PARAM_sym ? p->PARAM_sym->ST_type : nullptr;
                if (pt && (pt->TY_qual & TQ_CONST)) attr |= 0x20;
                if (pt && (pt->TY_qual & TQ_VOLATILE)) attr |= 0x40;
                break;
            }
    const char *user = f->FLD_username;
    if (user && strncmp(user, "operator", 8) == 0) attr |= 0x100;
    if (user && (strcmp(user, "__ct") == 0 || strcmp(user, "__dt") == 0)) attr |= 0x200;
    if (m && (m->ST_moreflags & (1u << 7))) attr |= 0x400;
    if ((m && (m->ST_moreflags & (1u << 14))) || (Own_Java() && (tf & TF_FINAL_FN) && !(tf & TF_STATIC_FN)))
        attr |= 0x800;
    return attr;
}

// The item is left open at its end, since Qxv_Dbg_Class_Desc adds more numbers after a method. The
// 20 allows for numbers, quotes and commas: texts of 5 and 7 characters are estimated at 32.
void Qxv_Dbg_Class_Item(int32_t code, int32_t attr, const char *first, const char *second) {
    Dbuf_Next_Item(20 + int32_t(strlen(first) + strlen(second)), 1);
    Dbuf_Put_Number(code, 0);
    Dbuf_Put_Number(attr, 1);
    Dbuf_Put_String(first, 1, 1);
    Dbuf_Put_String(second, 1, 1);
}

void Qxv_Dbg_Class_Desc(TY *t) {
    int32_t kind = class_kind(t->TY_fetype);
    if (!kind) return;
    // An instance without a name still gets a record, with an empty text. For the other kinds a
    // missing name ends the description in the next line.
    const char *name = t->TY_fetype == FETYPE_TMPL_INSTANCE ? or_empty(t->TY_name) : Qxv_Dbg_Type_Name(t, nullptr);
    if (!name || has_pct(name)) return;
    const char *file = nullptr;
    int32_t line = 0, col = 0;
    if (t->TY_linenum) Get_File_Line_Col(t->TY_linenum, &file, &line, &col);
    bool java_flags = Own_Java() && (t->TY_flags & (0x200 | 0x400));
    Own_Begin(1, "._pmisc");
    // Must follow Own_Begin, which resets the estimate to 0. A name and a file of 3 characters
    // each give 41, or 46 with the Java flags.
    Own_Line_Estimate = 35 + int32_t(strlen(name) + strlen(or_empty(file))) + (java_flags ? 5 : 0);
    Dbuf_Put_String("80,84", 0, 0);
    Dbuf_Put_Number(kind, 1);
    Dbuf_Put_String(name, 1, 1);
    Dbuf_Put_String(",111,4", 0, 0);
    Dbuf_Put_String(or_empty(file), 1, 1);
    Dbuf_Put_Number(line, 1);
    if (java_flags) {
        Dbuf_Put_String(",111,2", 0, 0);
        // When both flags are set, 0x200 decides and 2 is written.
        Dbuf_Put_Number((t->TY_flags & 0x200) ? 2 : 4, 1);
    }
    for (FLD *f = Own_Fields(t); f; f = f->FLD_next) {
        int32_t k = FLD_Kind(f);
        if (k == FLD_BASE) {
            // Two independent bits: 1 for access value 2 and 2 for a virtual base, so a virtual
            // base with access 2 gives 3.
            int32_t a = (access_bits(f) == 2 ? 1 : 0) + ((f->FLD_kind & FK_VIRTUAL) ? 2 : 0);
            const char *base = Qxv_Dbg_Type_Name(f->FLD_type, "");
            const char *user = or_empty(f->FLD_username);
            Dbuf_Next_Item(20 + 2 * int32_t(strlen(base)), 1);
            Dbuf_Put_Number(98, 0);
            Dbuf_Put_Number(a, 1);
            Dbuf_Put_String(base, 1, 1);
            Dbuf_Put_Number(0, 1);
            Dbuf_Put_String(user, 1, 1);
        } else if (k == FLD_NESTEDCLASS || k == FLD_NESTEDTPDEF || k == FLD_NESTEDENUM) {
            // The user name is tried first, then the name of the type, then an empty text.
            const char *first = f->FLD_username ? f->FLD_username : f->FLD_type ? or_empty(f->FLD_type->TY_name) : "";
            const char *second = k == FLD_NESTEDTPDEF ? or_empty(f->FLD_name)
                                                      : f->FLD_type ? or_empty(f->FLD_type->TY_name) : "";
            Dbuf_Next_Item(20 + 2 * int32_t(strlen(first)), 1);
            Dbuf_Put_Number(116, 0);
            Dbuf_Put_Number(0, 1);
            Dbuf_Put_String(first, 1, 1);
            Dbuf_Put_String(second, 1, 1);
        }
    }
    data_items(t);
    for (FLD *f = Own_Fields(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_MEMFUNC) continue;
        bool v = virtual_method(f);
        const char *name2 = f->FLD_member ? or_empty(f->FLD_member->ST_name) : "";
        Qxv_Dbg_Class_Item(v ? 118 : 109, Qxv_Dbg_Member_Attr(f), or_empty(f->FLD_username), name2);
        // Only a virtual method carries its FLD_ofst here, so a 118 item has one number more than
        // a 109 item before the closing 0.
        if (v) Dbuf_Put_Number(f->FLD_ofst, 1);
        Dbuf_Put_Number(0, 1);
    }
    for (FLD *f = Own_Fields(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_VTBL) continue;
        const char *owner = "";
        // The owner is named only when the table belongs to another type than the one described;
        // otherwise the text stays empty.
        if (f->FLD_type && f->FLD_type != t) owner = Qxv_Dbg_Type_Name(f->FLD_type, "");
        const char *mn = or_empty(f->FLD_name);
        Dbuf_Next_Item(20 + 2 * int32_t(strlen(mn)), 1);
        Dbuf_Put_Number(122, 0);
        Dbuf_Put_String(mn, 1, 1);
        Dbuf_Put_Number(f->FLD_linenum, 1);
        Dbuf_Put_String(owner, 1, 1);
    }
    Dbuf_End_Line(1);
}

// Each reference member gets a complete record of its own, so this runs after the class record has
// been ended. For a static data member the type comes from its symbol.
void Own_Struct_Ref_Records(TY *t) {
    for (FLD *f = Own_Fields(t); f; f = f->FLD_next) {
        int32_t k = FLD_Kind(f);
        TY *mt = nullptr;
        if (k == FLD_FIELD || k == FLD_BITFIELD) mt = f->FLD_type;
        if (k == FLD_DATAMEM) mt = f->FLD_member ? f->FLD_member->ST_type : nullptr;
        if (!mt || mt->TY_fetype != FETYPE_REFERENCE) continue;
        Own_Begin(1, "._pmisc");
        Dbuf_Put_String("80,82,3", 0, 0);
        Dbuf_Put_String(or_empty(t->TY_name), 1, 1);
        Dbuf_Put_String(or_empty(f->FLD_username), 1, 1);
        Dbuf_End_Line(1);
    }
}

void Own_Symbol_Ref_Records(ST *s, const char *name, TY *type) {
    if (!type) return;
    int32_t deferred = automatic(s) ? 0 : 1;
    if (type->TY_fetype == FETYPE_REFERENCE) {
        // Automatic symbols give 2, SC_STATIC gives 1 and the remaining classes 0. A static
        // reference named r ends up as 80,82,1,"r".
        int32_t c = deferred ? (ST_Sclass(s) == SC_STATIC ? 1 : 0) : 2;
        Own_Begin(deferred, "._pmisc");
        put_items(deferred, "80,82," + std::to_string(c));
        put_q(deferred, or_empty(s->ST_name));
        Dbuf_End_Line(deferred);
        return;
    }
    if (type->TY_fetype != FETYPE_PTRMEM && type->TY_fetype != FETYPE_PTRMEMFUNC) return;
    // The class is asked for only when the kind is not a pointer; without a class the field is an
    // empty text.
    TY *cls = type->TY_kind != KIND_POINTER ? Own_Pmem_Class(type) : nullptr;
    Own_Begin(deferred, "._pmisc");
    put_items(deferred, "80,122");
    put_q(deferred, name);
    put_q(deferred, or_empty(s->ST_name));
    put_q(deferred, cls ? Qxv_Dbg_Type_Name(cls, "") : "");
    put_items(deferred, type->TY_fetype == FETYPE_PTRMEM ? ",0" : ",10");
    Dbuf_End_Line(deferred);
}

void Qxv_Dbg_Put_Pmisc(ST *s, const char *name) {
    Own_Begin(1, "._pmisc");
    Own_Line_Estimate = 30 + int32_t(strlen(or_empty(name)));
    // A routine that is neither template nor instance takes this short form and is done.
    if (!(s->ST_moreflags & (MF_TEMPLATE | MF_INSTANCE))) {
        Dbuf_Put_String("80,77,0", 0, 0);
        Dbuf_Put_String(or_empty(name), 1, 1);
        Dbuf_End_Line(1);
        return;
    }
    Dbuf_Put_Number(80, 0);
    Dbuf_Put_Number((s->ST_moreflags & MF_TEMPLATE) ? 116 : 105, 1);
    Dbuf_Put_Number(102, 1);
    Dbuf_Put_String(or_empty(name), 1, 1);
    Dbuf_Put_Number(0, 1);
    bool instance = (s->ST_moreflags & MF_INSTANCE) != 0;
    if (instance) Dbuf_Put_String(or_empty(s->ST_name), 1, 1);
    // The instance flag chooses between declared parameters, such as class T, and the actual
    // arguments.
    template_params(s->ST_params, instance ? 1 : 0, 1);
    Dbuf_End_Line(1);
}

void Own_Template_Record(TY *t) {
    bool instance = t->TY_fetype == FETYPE_TMPL_INSTANCE;
    // An instance is recorded under the name and kind of its template, with its own name following
    // later. If no template type is found, the instance itself supplies both.
    TY *tmpl = instance ? Own_Tmpl_Type(t) : t;
    const char *name = Qxv_Dbg_Type_Name(tmpl ? tmpl : t, "");
    int32_t code = tmpl ? tmpl->TY_fetype : t->TY_fetype;
    int32_t k = code == FETYPE_STRUCT_TMPL ? 104 : code == FETYPE_UNION_TMPL ? 117 : 111;
    Own_Begin(1, "._pmisc");
    Own_Line_Estimate = 30 + int32_t(strlen(name));
    Dbuf_Put_Number(80, 0);
    Dbuf_Put_Number(instance ? 105 : 116, 1);
    Dbuf_Put_Number(k, 1);
    Dbuf_Put_String(name, 1, 1);
    Dbuf_Put_Number(0, 1);
    if (instance) Dbuf_Put_String(or_empty(t->TY_name), 1, 1);
    // The template's parameters are the third word of its kind information; an instance's
    // arguments its own.
    PARAM *params = Own_Tmpl_Args(t);
    template_params(params, instance ? 1 : 0, 1);
    Dbuf_End_Line(1);
}

// A nonzero PARAM_word marks a type parameter: class plus its name in a template, the name of the
// actual type in an instance. Other parameters give type and name, or the value or symbol they are
// bound to.
std::string Qxv_Dbg_Tmpl_Param_Text(PARAM *p, int32_t instance) {
    if (!instance) {
        if (p->PARAM_word) return std::string("class ") + or_empty(p->PARAM_name);
        return Qxv_Dbg_C_Type_Text(p->PARAM_type) + " " + or_empty(p->PARAM_name);
    }
    if (p->PARAM_word) return Qxv_Dbg_Type_Name(p->PARAM_type, "");
    ST *s = p->PARAM_sym;
    // The empty text is still written by template_params, so the number of texts agrees with the
    // count before them.
    if (!s) return "";
    if (ST_Class(s) == CLASS_CONST) return Qxv_Dbg_Const_Text(s);
    return std::string((p->PARAM_flags & PF_ADDRESS) ? "&" : "") + or_empty(s->ST_name);
}

std::string Qxv_Dbg_C_Type_Text(TY *t) { return c_text(t, 0); }

std::string Qxv_Dbg_Const_Text(ST *s) {
    TY *type = s->ST_type;
    if (type && type->TY_kind == KIND_POINTER) return or_empty(s->ST_username);
    TCON c{};
    // For such a constant ST_name is the address of a TCON, not of text, so it is copied as bytes.
    // A null address leaves the zeroed TCON.
    if (s->ST_name) memcpy(&c, s->ST_name, sizeof c);
    bool floating = c.type == BETYPE_R4 || c.type == BETYPE_R8 || c.type == BETYPE_R16;
    return Targ_Print(floating ? "%g" : "%d", c);
}
