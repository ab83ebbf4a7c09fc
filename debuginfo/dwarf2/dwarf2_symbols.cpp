// The DWARF 2 entries of symbols: a routine (DW_TAG_subprogram), a variable (DW_TAG_variable) or
// a formal parameter (DW_TAG_formal_parameter), in one of three modes: plain, member of an
// abstract instance (labelled "..Lil.l" so that concrete entries can point at it), or concrete
// instance (location and DW_AT_abstract_origin in place of name, flag and type). Each routine
// adds one address tuple, and each external name one public name.
//
// The main idea: a filter chain decides whether a symbol gets an entry at all, then the
// combination of what the entry carries picks one of a fixed set of shapes, whose abbreviation
// is written on first use. A reference is written only to a label that this file defines: the
// routine's own labels, an abstract instance this writer has written, a member label the
// aggregate writer reports as defined.
#include "debuginfo/dwarf2/dwarf2_symbols.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run/controls.h"
#include "core/ir/debug_walks.h"
#include "core/md/dedicated_regs.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/ir/type_similar.h"
#include "debuginfo/dwarf2/dwarf2_array_types.h"
#include "debuginfo/dwarf2/dwarf2_derived_types.h"
#include "debuginfo/dwarf2/dwarf2_struct_types.h"
#include "debuginfo/dwarf2/dwarf2_frame.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_types.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"
#include "regalloc/shared/reg_usage.h"

ST *Dwarf2_Entering_Routine = nullptr;

namespace {

constexpr uint32_t DW_AT_MIPS_linkage_name = 0x2007;  // two LEB128 bytes, 0x87 0x40
constexpr uint32_t DW_INL_inlined = 1, DW_INL_declared_inlined = 3;

constexpr uint32_t MF_DECLARED_INLINE = 1u << 14;
constexpr uint32_t MF_REFERENCED = 1u << 22;    // an outside name the code uses
constexpr uint32_t SF_DEFINED_HERE = 1u << 7;   // ST_flags
constexpr uint32_t QX_STATIC_MEMBER = 1u << 24; // ST_qxvflags
constexpr uint32_t QX_INLINE = 1u << 26;

// A class's field chain of a sound IR is short; a damaged one may loop.
constexpr int32_t FIELD_COUNT_LIMIT = 1000000;

// Shape slots of this writer (1 to 3 are the routine hooks' lexical block, inlined routine and
// label). A static member is a file-level symbol, so its location is always a block: the
// DW_AT_specification goes only with block locations and abstract members.
enum : int32_t {
    SLOT_SUBPROGRAM = 4,           // + 2 with DW_AT_specification, + 1 with type: 4..7
    SLOT_SUBPROGRAM_CONCRETE = 8,
    SLOT_ABSTRACT = 9,             // + 1 with type: 9..10
    SLOT_VAR_LIST = 11,            // + 1 with type: 11..12
    SLOT_VAR_BLOCK = 13,           // + 2 with DW_AT_specification, + 1 with type: 13..16
    SLOT_FORMAL = 17,              // + 2 with a block, + 1 with type: 17..20
    SLOT_VAR_ABSTRACT = 21,        // + 2 with DW_AT_specification, + 1 with type: 21..24
    SLOT_FORMAL_ABSTRACT = 25,     // + 1 with type: 25..26
    SLOT_CONCRETE = 27,            // + 2 for a formal, + 1 with a block: 27..30
};

struct ATTR {
    uint32_t attr, form;
};

// The "..Lil.l" numbers defined in this file, sorted, in checked heap memory.
int32_t *Lil_Numbers = nullptr;
int32_t Lil_Count = 0, Lil_Capacity = 0;

int32_t lil_position(int32_t n) {
    int32_t lo = 0, hi = Lil_Count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (Lil_Numbers[mid] < n) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool lil_defined(int32_t n) {
    int32_t at = lil_position(n);
    return at < Lil_Count && Lil_Numbers[at] == n;
}

// Defines "..Lil.l" n where the output stands, once per file; 0 when it was defined before.
bool define_lil(int32_t n) {
    int32_t at = lil_position(n);
    if (at < Lil_Count && Lil_Numbers[at] == n) return false;
    if (Lil_Count == Lil_Capacity) {
        int32_t grown = Lil_Capacity + 64;
        Lil_Numbers = static_cast<int32_t *>(clear_realloc_n(Lil_Numbers, size_t(grown), sizeof(int32_t), size_t(Lil_Capacity)));
        Lil_Capacity = grown;
    }
    memmove(Lil_Numbers + at + 1, Lil_Numbers + at, size_t(Lil_Count - at) * sizeof(int32_t));
    Lil_Numbers[at] = n;
    Lil_Count++;
    Dwarf2_Define_Label(DW2_LIL_L, n);
    return true;
}

bool is_cxx() { return IR_Language >= 4 && IR_Language <= 7; }

bool starts(const char *text, const char *prefix) { return text && strncmp(text, prefix, strlen(prefix)) == 0; }

const char *text_or_empty(const char *text) { return text ? text : ""; }

// A compiler-made name: one holding '%' (but not the operators "%" and "%="), or "LV." first.
bool compiler_made(const char *name) {
    if (starts(name, "LV.")) return true;
    if (!strchr(name, '%')) return false;
    return strcmp(name, "operator%") != 0 && strcmp(name, "operator%=") != 0;
}

bool void_type(const TY *type) { return !type || type->TY_fetype == FETYPE_VOID; }

bool external_class(const ST *s) {
    int32_t sc = ST_Sclass(s);
    return sc == SC_COMMON || sc == SC_EXTERN || sc == SC_DEFINED;
}

bool public_name_class(const ST *s) { return external_class(s) || ST_Sclass(s) == SC_STATIC; }

const char *attr_comment(uint32_t attr) {
    return attr == DW_AT_MIPS_linkage_name ? "DW_AT_MIPS_linkage_name" : Dwarf2_Attr_Name(attr);
}

// The abbreviation of a shape on its first use in the file (attribute codes as LEB128, since
// the linkage name's code needs two bytes), and the shape that starts its entries.
DW2_SHAPE abbrev(int32_t slot, uint32_t tag, const char *tag_comment, int32_t children, const ATTR *attrs, int32_t n) {
    int32_t &code = Dwarf2_Abbrev_Codes[slot];
    if (code == 0) {
        code = Dwarf2_Next_Abbrev_Code++;
        Dwarf2_Push_Section(DWARF2_ABBREV_SECTION);
        Dwarf2_Put_ULEB128(uint32_t(code), nullptr);
        Dwarf2_Put_Byte(tag, tag_comment);
        Dwarf2_Put_Byte(children ? 1 : 0, children ? "DW_children_yes" : "DW_children_no");
        for (int32_t i = 0; i < n; i++) {
            Dwarf2_Put_ULEB128(attrs[i].attr, attr_comment(attrs[i].attr));
            Dwarf2_Put_Byte(attrs[i].form, Dwarf2_Form_Name(attrs[i].form));
        }
        Dwarf2_Put_Byte(0, "DW_AT_padding");
        Dwarf2_Put_Byte(0, "DW_FORM_none");
        Dwarf2_Pop_Section();
    }
    return DW2_SHAPE{slot, tag, children, nullptr, 0, nullptr};
}

// What one entry carries; it picks the shape and drives the values.
struct ENTRY {
    ST *s;
    const char *name;   // the name to write ("" when removed)
    int32_t mode;
    uint32_t tag;
    TY *type;           // the type to refer to, or none (void)
    bool list;          // location is a list (variables and formals, modes 0 and 2)
    std::string spec;   // DW_AT_specification's label, or empty
};

void add(ATTR *attrs, int32_t &n, uint32_t attr, uint32_t form) { attrs[n++] = ATTR{attr, form}; }

// The common tail of the attribute list.
void tail_attrs(const ENTRY &e, ATTR *attrs, int32_t &n) {
    if (e.mode == 2) {
        add(attrs, n, DW_AT_abstract_origin, DW_FORM_ref_addr);
        return;
    }
    add(attrs, n, DW_AT_name, DW_FORM_string);
    if (e.tag != DW_TAG_formal_parameter) add(attrs, n, DW_AT_external, DW_FORM_flag);
    if (e.type) add(attrs, n, DW_AT_type, DW_FORM_ref_addr);
    if (e.tag != DW_TAG_subprogram && !e.spec.empty()) add(attrs, n, DW_AT_specification, DW_FORM_ref_addr);
}

DW2_SHAPE entry_shape(const ENTRY &e) {
    ATTR attrs[16];
    int32_t n = 0;
    int32_t slot;
    int32_t children = 0;
    bool typed = e.type != nullptr, specified = !e.spec.empty();
    if (e.tag == DW_TAG_subprogram) {
        children = 1;
        add(attrs, n, DW_AT_sibling, DW_FORM_ref4);
        if (is_cxx()) add(attrs, n, DW_AT_MIPS_linkage_name, DW_FORM_string);
        add(attrs, n, DW_AT_low_pc, DW_FORM_addr);
        add(attrs, n, DW_AT_high_pc, DW_FORM_addr);
        if (specified) add(attrs, n, DW_AT_specification, DW_FORM_ref_addr);
        add(attrs, n, DW_AT_frame_base, DW_FORM_block1);
        slot = e.mode == 2 ? SLOT_SUBPROGRAM_CONCRETE : SLOT_SUBPROGRAM + (specified ? 2 : 0) + (typed ? 1 : 0);
    } else {
        bool formal = e.tag == DW_TAG_formal_parameter;
        if (e.mode != 1) add(attrs, n, DW_AT_location, e.list ? DW_FORM_data4 : DW_FORM_block4);
        if (e.mode == 2) slot = SLOT_CONCRETE + (formal ? 2 : 0) + (e.list ? 0 : 1);
        else if (e.mode == 1) slot = formal ? SLOT_FORMAL_ABSTRACT + typed : SLOT_VAR_ABSTRACT + 2 * specified + typed;
        else if (formal) slot = SLOT_FORMAL + (e.list ? 0 : 2) + typed;
        else if (e.list) slot = SLOT_VAR_LIST + typed;
        else slot = SLOT_VAR_BLOCK + 2 * specified + typed;
    }
    tail_attrs(e, attrs, n);
    return abbrev(slot, e.tag, "dwarf_tag", children, attrs, n);
}

// The register row of the frame-base temporary the register-usage set-up chose for the unit.
int32_t frame_base_row() { return Frame_Base_Reg > 0 ? Frame_Base_Reg : MD_Dedicated.sp; }

void put_frame_base() {
    int32_t r = Dwarf2_Reg_Number(frame_base_row());
    if (r < 32) {
        Dwarf2_Put_Byte(1, nullptr);
        Dwarf2_Put_Byte(DW_OP_reg0 + uint32_t(r), "DW_AT_frame_base");
        return;
    }
    Dwarf2_Put_Byte(uint32_t(1 + Dwarf2_ULEB128_Bytes(uint32_t(r)).size()), nullptr);
    Dwarf2_Put_Byte(DW_OP_regx, "DW_AT_frame_base");
    Dwarf2_Put_ULEB128(uint32_t(r), nullptr);
}

// A C++ member routine's DW_AT_specification: the label of its declaration in its class's
// entry, "..Lt.i" c "_" m, when the class is described and the aggregate writer defined it.
std::string member_specification(ST *routine) {
    if (!is_cxx()) return "";
    TY *cls = nullptr;
    for (PARAM *p = routine->ST_params; p; p = p->PARAM_next)
        if (PARAM_Kind(p) == PARENT) {
            cls = p->PARAM_type;
            break;
        }
    if (!cls || cls->TY_kind != KIND_STRUCT || !cls->TY_info || (cls->TY_flags & TYF_S) || !(cls->TY_qual & TQ_WRITTEN))
        return "";
    int32_t m = 0;
    for (FLD *f = TY_first_fld(cls); f && m < FIELD_COUNT_LIMIT; f = f->FLD_next) {
        m++;
        if (FLD_Kind(f) != FLD_MEMFUNC || f->FLD_member != routine) continue;
        std::string label = Dwarf2_Type_Label(cls) + "_" + std::to_string(m);
        return Dwarf2_Member_Label_Defined(label.c_str()) ? label : "";
    }
    return "";
}

// A static class member's DW_AT_specification, "..Lsm" n, when the aggregate writer defined it.
std::string static_member_specification(const ST *s, bool list) {
    if (list || !(s->ST_qxvflags & QX_STATIC_MEMBER)) return "";
    std::string label = Dwarf2_Label_Text(DW2_LSM, s->ST_id_num);
    return Dwarf2_Member_Label_Defined(label.c_str()) ? label : "";
}

// A name as a string, backslashes turned into '/' in a copy: the symbol's own name stays the
// assembler name that labels are made of.
void put_name(const char *text, const char *comment) {
    std::string copy = text_or_empty(text);
    Dwarf2_Put_String(&copy[0], comment);
}

void put_external(const ST *s) { Dwarf2_Put_Byte(external_class(s) ? 1 : 0, "DW_AT_external"); }

void put_public_name(const ST *s, int32_t own) {
    Dwarf2_Push_Section(DWARF2_PUBNAMES_SECTION);
    Dwarf2_Put_Label_Diff(DW2_LD_I, own, DW2_DINFO_B, Dwarf2_Cu_Number, nullptr);
    put_name(s->ST_name, "external name");
    Dwarf2_Pop_Section();
}

void put_tail(const ENTRY &e) {
    if (e.mode == 2) {
        Dwarf2_Put_Origin(e.s, int32_t(e.tag));
        return;
    }
    put_name(e.name, "DW_AT_name");
    if (e.tag != DW_TAG_formal_parameter) put_external(e.s);
    if (e.type) Dwarf2_Put_Type_Attr(e.type);
    if (e.tag != DW_TAG_subprogram && !e.spec.empty()) Dwarf2_Put_Label_Ref(e.spec.c_str(), 0, "DW_AT_specification");
}

int32_t write_subprogram(ENTRY &e) {
    ST *s = e.s;
    e.spec = e.mode == 2 ? "" : member_specification(s);
    DW2_SHAPE shape = entry_shape(e);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    int32_t own = Dwarf2_Start_Die(shape);
    Dwarf2_Put_Sibling_Attr();
    if (is_cxx()) put_name(s->ST_name, "DW_AT_MIPS_linkage_name");
    fprintf(Asm_Out_File, "\t%s\t%s%s\n", ".ualong", DW2_LP_L, s->ST_name);
    Dwarf2_Put_Label_Ref(DW2_LP_H, own, nullptr);
    if (!e.spec.empty()) fprintf(Asm_Out_File, "\t%s\t%s\n", ".ualong", e.spec.c_str());
    put_frame_base();
    put_tail(e);
    Dwarf2_Pop_Section();
    // The routine's code runs from its name to its last instruction's statement label.
    Dwarf2_Push_Section(DWARF2_ARANGES_SECTION);
    fprintf(Asm_Out_File, "\t%s\t%s\n", ".ualong", s->ST_name);
    fprintf(Asm_Out_File, "\t%s\t%s-%s+%d\n", ".ualong", Dwarf2_Label_Text(DW2_LST_I, Dwarf2_Routine_Number).c_str(),
            s->ST_name, 4);
    Dwarf2_Pop_Section();
    Dwarf2_Push_Word(&Dwarf2_Hi_Pc_Stack, own);
    return own;
}

int32_t write_variable(ENTRY &e) {
    ST *s = e.s;
    e.list = e.mode != 1 && Dwarf2_Has_Loc_List(s);
    e.spec = e.mode == 2 ? "" : static_member_specification(s, e.list);
    if (e.mode != 2 && (s->ST_qxvflags & QX_STATIC_MEMBER)) e.name = text_or_empty(s->ST_username);
    DW2_SHAPE shape = entry_shape(e);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    if (e.mode == 1) define_lil(s->ST_id_num);
    int32_t own = Dwarf2_Start_Die(shape);
    if (e.mode == 0) Dwarf2_Put_Location(s, int32_t(e.tag));
    put_tail(e);
    Dwarf2_Pop_Section();
    return own;
}

// The type an entry may refer to: one whose label the type writers defined (a type qualified
// only by the top alignment bit is referred to by its unqualified type's label), or one that
// gets no entry and is referred to as 0; none for void, and none for a type left undescribed,
// whose label nothing defines.
TY *referable(TY *type) {
    if (void_type(type)) return nullptr;
    if (Dwarf2_Type_Ref_Is_Null(type)) return type;
    bool alignment_only = type->TY_u != 0 && !(type->TY_qual & (TQ_CONST | TQ_VOLATILE | TQ_Q2));
    const TY *labelled = alignment_only ? Unqualified_Type(type) : type;
    return labelled && (labelled->TY_qual & TQ_WRITTEN) ? type : nullptr;
}

// Describes the type unless it is described already, and gives what the entry refers to.
TY *described(TY *type) {
    if (type && !(type->TY_qual & TQ_WRITTEN)) Dwarf2_Emit_Type(type);
    return referable(type);
}

// A formal passed as a structure in constant form has its type on the form's symbol.
TY *entry_type(const ST *s, uint32_t tag) {
    TY *type = s->ST_type;
    if (tag == DW_TAG_formal_parameter && ST_Form(s) == FORM_CFORM && type && type->TY_kind == KIND_STRUCT && s->ST_cform &&
        s->ST_cform->ST_type)
        type = s->ST_cform->ST_type;
    return described(type);
}


}  // namespace

int32_t Dwarf2_Emit_Symbol_Entry(ST *s, const char *name, int32_t mode) {
    if (!s || !Dwarf2_Writing()) return 0;
    name = text_or_empty(name);
    if (s->ST_moreflags & STMF_NO_DEBUG) return 0;
    if (is_cxx() && strcmp(name, "__0this") == 0) name = "this";
    TY *type = s->ST_type;
    if (type && Type_Has_Tmpl_Param(type)) return 0;
    if (mode != 2 && type) {
        // A variable of an anonymous union stands for the union's members, which the aggregate
        // writer describes (a nested union: nothing); the variable itself gets no entry.
        if (type->TY_fetype == FETYPE_ANON_UNION) {
            if (!(type->TY_flags & TYF_S)) Dwarf2_Emit_Anon_Union_Members(s, Dwarf2_Symbol_Tag(s), TY_first_fld(type));
            return 0;
        }
        if (!(type->TY_qual & TQ_WRITTEN)) Dwarf2_Emit_Type(type);
    }
    bool routine = ST_Class(s) == CLASS_FUNC;
    if (mode != 2 && routine && Dwarf2_Cur_Routine) return 0;
    bool removed = compiler_made(name);
    if (removed && mode != 0) return 0;
    if (starts(s->ST_name, "Nst.")) return 0;
    if (mode != 0 && (s->ST_id_num == 0 || starts(name, "AGGR.CONST") || starts(s->ST_name, "AGGR.CONST"))) return 0;
    if (ST_Class(s) == CLASS_VAR && ST_Sclass(s) == SC_EXTERN && !(s->ST_moreflags & MF_REFERENCED) &&
        !(s->ST_flags & SF_DEFINED_HERE))
        return 0;

    ENTRY e{s, removed ? "" : name, mode, uint32_t(Dwarf2_Symbol_Tag(s)), nullptr, false, ""};
    if (routine) {
        // Only the routine whose entry hook runs has the low-pc label its entry names.
        if (s != Dwarf2_Entering_Routine || !s->ST_name || e.tag != DW_TAG_subprogram) return 0;
        if (mode == 0 && (s->ST_qxvflags & QX_INLINE)) {
            Dwarf2_Routine_No_Code(s);
            if (Dwarf2_Abstract_Written(s->ST_id_num)) e.mode = 2;
        }
    }
    // A concrete entry points at an abstract one that this file defines, or is left out.
    if (e.mode == 2 && !Dwarf2_Abstract_Written(s->ST_id_num)) return 0;
    e.type = e.mode == 2 ? nullptr : entry_type(s, e.tag);
    int32_t own = routine ? write_subprogram(e) : write_variable(e);
    if (routine || public_name_class(s)) put_public_name(s, own);
    return 1;
}

void Dwarf2_Emit_Symbol(ST *s, const char *name, int32_t mode) { Dwarf2_Emit_Symbol_Entry(s, name, mode); }

void Dwarf2_Emit_Symbol_Mode_0(ST *s, const char *name) { Dwarf2_Emit_Symbol(s, name, 0); }
void Dwarf2_Emit_Symbol_Mode_2(ST *s, const char *name) { Dwarf2_Emit_Symbol(s, name, 2); }

void Dwarf2_Put_Origin(ST *s, int32_t tag) {
    if (uint32_t(tag) != DW_TAG_subprogram) Dwarf2_Put_Location(s, tag);
    // Names the origin for a reader of the assembly, whatever the comment control says.
    fprintf(Asm_Out_File, "# %s\n", text_or_empty(s->ST_name));
    Dwarf2_Put_Label_Ref(DW2_LIL_L, s->ST_id_num, "DW_AT_abstract_origin");
}

int32_t Dwarf2_Abstract_Written(int32_t id_num) { return id_num != 0 && lil_defined(id_num); }

void Dwarf2_Routine_No_Code(ST *routine) {
    if (!routine || !Dwarf2_Writing() || (routine->ST_moreflags & STMF_NO_DEBUG)) return;
    // One abstract instance per number: a second would define its labels again.
    if (lil_defined(routine->ST_id_num)) return;
    TY *type = routine->ST_type && !Type_Has_Tmpl_Param(routine->ST_type) ? described(routine->ST_type) : nullptr;
    ATTR attrs[8];
    int32_t n = 0;
    add(attrs, n, DW_AT_sibling, DW_FORM_ref4);
    if (is_cxx()) add(attrs, n, DW_AT_MIPS_linkage_name, DW_FORM_string);
    add(attrs, n, DW_AT_name, DW_FORM_string);
    add(attrs, n, DW_AT_external, DW_FORM_flag);
    if (type) add(attrs, n, DW_AT_type, DW_FORM_ref_addr);
    add(attrs, n, DW_AT_inline, DW_FORM_data1);
    DW2_SHAPE shape = abbrev(SLOT_ABSTRACT + (type ? 1 : 0), DW_TAG_subprogram, "DW_TAG_subprogram", 1, attrs, n);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    define_lil(routine->ST_id_num);
    int32_t own = Dwarf2_Start_Die(shape);
    Dwarf2_Put_Sibling_Attr();
    if (is_cxx()) put_name(routine->ST_name, "DW_AT_MIPS_linkage_name");
    const char *user = routine->ST_username ? routine->ST_username : routine->ST_name;
    put_name(user, "DW_AT_name");
    put_external(routine);
    if (type) Dwarf2_Put_Type_Attr(type);
    Dwarf2_Put_Byte(routine->ST_moreflags & MF_DECLARED_INLINE ? DW_INL_declared_inlined : DW_INL_inlined, "DW_AT_inline");
    Dwarf2_Pop_Section();
    Dwarf2_Push_Word(&Dwarf2_Hi_Pc_Stack, own);
    Dwarf2_Open_Children();
    if (Symbolic_Debug_Mode & 0x2) Walk_PU_Vars(Dwarf2_Emit_Symbol_Mode_1, 1);
    Dwarf2_Push_File_Section(Dwarf2_Info_Section);
    Dwarf2_End_Children();
    Dwarf2_Pop_Section();
    Dwarf2_Define_Label(DW2_LP_H, Dwarf2_Pop_Word(&Dwarf2_Hi_Pc_Stack));
}

void Dwarf2_Symbols_Reset() {
    free(Lil_Numbers);
    Lil_Numbers = nullptr;
    Lil_Count = Lil_Capacity = 0;
    Dwarf2_Entering_Routine = nullptr;
}
