// The CodeView record text and type records: 16-bit fields, packed pairs of them (written as one
// 32-bit word for a little-endian store), names, numeric leaves and padding; the type indices by
// tag with the primitive indices of the basic types; the queue of pending records; and the
// records of every type kind (LF_MODIFIER, LF_POINTER, LF_ARRAY, LF_CLASS, LF_STRUCTURE,
// LF_UNION, LF_ENUM, LF_PROCEDURE, LF_MFUNCTION, LF_VTSHAPE, LF_ARGLIST, LF_FIELDLIST,
// LF_BITFIELD, LF_METHODLIST).
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/ir/debug_walks.h"
#include "core/ir/ir_file.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/ir/type_similar.h"
#include "core/run/outputs.h"
#include "debuginfo/codeview/codeview_internal.h"
#include "debuginfo/stabs/stabs_internal.h"

namespace {

// The LF_ values fit in 16 bits because they are written as a record's leaf. The two Q_ values lie
// above 0xffff so they cannot collide with a leaf. They exist only as queue tags, and flush_entry
// writes both as LF_POINTER records. Queue tag 0 means "describe this type itself".
enum : uint32_t {
    LF_MODIFIER = 0x0001, LF_POINTER = 0x0002, LF_ARRAY = 0x0003, LF_CLASS = 0x0004, LF_STRUCTURE = 0x0005,
    LF_UNION = 0x0006, LF_ENUM = 0x0007, LF_PROCEDURE = 0x0008, LF_MFUNCTION = 0x0009, LF_VTSHAPE = 0x000a,
    LF_ARGLIST = 0x0201, LF_FIELDLIST = 0x0204, LF_BITFIELD = 0x0206, LF_METHODLIST = 0x0207,
    LF_BCLASS = 0x0400, LF_VBCLASS = 0x0401, LF_IVBCLASS = 0x0402, LF_ENUMERATE = 0x0403, LF_MEMBER = 0x0406,
    LF_STMEMBER = 0x0407, LF_METHOD = 0x0408, LF_NESTTYPE = 0x0409, LF_VFUNCTAB = 0x040a,
    // Queue entries of records that are not a type's own.
    Q_FORTRAN_REF = 0x10002, Q_SHAPE_POINTER = 0x20002,
};
// INT4 doubles as the fallback index wherever a type is null or has no primitive of its own.
// NO_THIS goes into the @this field of a member function whose parameters include none flagged
// PARAM_THIS.
constexpr int32_t INT4 = 0x0074, TMPL_PARAM_INDEX = 0x0070, NO_THIS = 0x0003;
// Both bits are read from FLD_kind. FLD_VIRTUAL serves two kinds of entry: on a base it means a
// virtual base, on a member function a virtual function.
constexpr uint32_t FLD_VIRTUAL = 1u << 30, FLD_DIRECT = 1u << 31;
constexpr uint32_t PARAM_THIS = 1u << 4, PARAM_HIDDEN = 1u << 7;
constexpr uint32_t MF_OPERATOR = 1u << 21;  // ST_moreflags: an overloaded operator

// Maps a front-end or machine type code to its fixed index below 0x1000, for which no record is
// written.
struct PRIMITIVE_ROW {
    int32_t code;
    int32_t index;
};
// FETYPE_DL has no row because its index depends on the size of the type; CV_Primitive_Index and
// set_primitives handle it separately.
const PRIMITIVE_ROW Primitive_Rows[] = {
    {FETYPE_VOID, 0x0003}, {FETYPE_CHAR, 0x0070}, {FETYPE_CH, 0x0070}, {FETYPE_I1, 0x0010}, {FETYPE_I2, 0x0011},
    {FETYPE_I4, 0x0074}, {FETYPE_I8, 0x0076}, {FETYPE_IL, 0x0012}, {FETYPE_U1, 0x0020}, {FETYPE_L1, 0x0020},
    {FETYPE_U2, 0x0021}, {FETYPE_L2, 0x0021}, {FETYPE_U4, 0x0075}, {FETYPE_L4, 0x0075}, {FETYPE_U8, 0x0077},
    {FETYPE_UL, 0x0022}, {FETYPE_R4, 0x0040}, {FETYPE_R8, 0x0041}, {FETYPE_R16, 0x0043},
};
// The machine types, for the underlying type of an enumeration.
const PRIMITIVE_ROW Machine_Rows[] = {
    {BETYPE_I1, 0x0010}, {BETYPE_I2, 0x0011}, {BETYPE_I4, 0x0074}, {BETYPE_I8, 0x0076}, {BETYPE_U1, 0x0020},
    {BETYPE_U2, 0x0021}, {BETYPE_U4, 0x0075}, {BETYPE_U8, 0x0077}, {BETYPE_R4, 0x0040}, {BETYPE_R8, 0x0041},
};

// Index tables by type number: the front end's non-negative numbers, and the global types'
// negative ones by their magnitude (a 24-bit tag read as unsigned would ask for 16 million rows).
std::vector<int32_t> Index_Table, Negative_Table;
// CV_New_Index increments before returning, so the first record gets 0x1000. Everything below that
// is a primitive index, and set_primitives relies on this boundary.
int32_t Counter = 0x0fff;
bool Primitives_Set = false;
bool Types_Section_Written = false;

// One record still to be written under an index that has already been handed out. For member
// functions, method lists and bit fields word1 carries an ST or FLD pointer cast to an integer;
// for an argument list a nonzero word1 is the method and zero means the parameters come from the
// function type.
struct QUEUE_ENTRY {
    uint32_t leaf;
    int32_t index;
    TY *type;
    intptr_t word1, word2;
};
// Records are written whole, one after another, so a record that needs another one takes its index
// now and leaves the body here. First in, first out.
std::deque<QUEUE_ENTRY> Queue;
// The LF_VTSHAPE index of each class with a virtual-function-table pointer.
std::vector<std::pair<const TY *, int32_t>> Shapes;

// Gives four digits without a 0x prefix, so that two results can be joined into one 32-bit
// operand. Higher bits are dropped.
std::string hex4(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "%04x", v & 0xffff);
    return b;
}

// Makes text fit for a quoted assembler string. Control bytes become three-digit octal, so a digit
// that follows is not read as part of the escape: byte 1 followed by '2' gives \0012. Bytes from
// 0x80 up pass unchanged.
std::string escaped(const std::string &text) {
    std::string out;
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20 || ch == 0x7f) {
            char b[8];
            snprintf(b, sizeof b, "\\%03o", unsigned(ch));
            out += b;
        } else {
            out += char(ch);
        }
    }
    return out;
}

// The byte count is the caller's word and is not worked out from the operand. Record lengths and
// padding are computed from r.bytes, so a wrong count here corrupts both.
void line(CV_RECORD &r, const std::string &directive, const std::string &operand, const char *comment, int32_t bytes) {
    r.text += "\t" + directive + "\t" + operand;
    if (comment) r.text += std::string("\t# ") + comment;
    r.text += "\n";
    r.bytes += bytes;
}

bool qualified(const TY *t) { return (t->TY_qual & (TQ_VOLATILE | TQ_CONST | TQ_Q2)) || t->TY_u; }
bool is_enum(const TY *t) { return t->TY_kind == KIND_SCALAR && (t->TY_flags & TYF_ENUM); }
bool member_pointer(const TY *t) { return t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC; }
// A range test: it relies on the template codes lying together between FETYPE_CLASS_TMPL and
// FETYPE_UNION_TMPL.
bool tmpl_definition(const TY *t) { return t->TY_fetype >= FETYPE_CLASS_TMPL && t->TY_fetype <= FETYPE_UNION_TMPL; }
// The mark shares the TY_qual word with the qualifiers, so tests for qualifiers must name their
// bits and not compare the whole word with zero.
void mark(TY *t) { t->TY_qual |= TQ_WRITTEN; }

// Returns a reference into the table for the sign of the type's number; type -3 lives in
// Negative_Table[3]. A read beyond the end yields a zeroed dummy, so "no index" and "no row" look
// alike. The reference must not be kept, since a later growing call may move the table.
int32_t &slot(const TY *t, bool grow) {
    static int32_t none;
    none = 0;
    int32_t n = TY_Number(t);
    std::vector<int32_t> &table = n >= 0 ? Index_Table : Negative_Table;
    // Widening to 64 bits first keeps the negation of the smallest 32-bit number from overflowing.
    size_t k = size_t(n >= 0 ? n : -int64_t(n));
    if (table.empty()) table.assign(1024, 0);
    if (k >= table.size()) {
        if (!grow) return none;
        // Doubling alone may fall short of a far number: with 1024 rows and k = 5000 the new size
        // is max(2048, 5100) = 5100.
        size_t size = std::max(table.size() * 2, k + 100);
        table.resize(size, 0);
    }
    return table[k];
}

// Fixes the index before any record exists, which lets types refer to each other in cycles. It
// neither marks nor queues the type.
int32_t index_or_new(TY *t) {
    int32_t index = CV_Type_Index(t);
    if (!index) {
        index = CV_New_Index();
        CV_Set_Type_Index(t, index);
    }
    return index;
}

// Falls back to an empty string, so callers can build a std::string from the result without a null
// check.
const char *member_name(const FLD *f) { return f->FLD_username ? f->FLD_username : f->FLD_name ? f->FLD_name : ""; }

// A '%' anywhere in the name, not just at the start, counts as hidden.
bool hidden_name(const char *name) { return name && strchr(name, '%'); }

bool CV_Member_Is_Hidden(const FLD *f) {
    if (FLD_Kind(f) == FLD_BASE) return f->FLD_type && hidden_name(CV_Type_Name(f->FLD_type, ""));
    return hidden_name(member_name(f));
}

// Looks through the class's own fields only; an inherited pointer does not count. Null and
// non-struct types answer false.
bool CV_Has_Vfptr(TY *t) {
    if (!t || t->TY_kind != KIND_STRUCT) return false;
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
        if (FLD_Kind(f) == FLD_FIELD && f->FLD_name && strcmp(f->FLD_name, "%vfptr") == 0) return true;
    return false;
}

// Looks one level down, at the immediate non-virtual bases. The caller must pass a real type, as
// null is not tested here.
bool CV_Base_Has_Vfptr(TY *t) {
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next)
        if (FLD_Kind(f) == FLD_BASE && !(f->FLD_kind & FLD_VIRTUAL) && CV_Has_Vfptr(f->FLD_type)) return true;
    return false;
}

// The parameters an argument list names.
std::vector<PARAM *> arguments(PARAM *params, const char *routine_name) {
    std::vector<PARAM *> out;
    // A destructor is given an empty argument list whatever its parameters say.
    if (routine_name && routine_name[0] == '~') return out;
    for (PARAM *p = params; p; p = p->PARAM_next) {
        // The this parameter goes into the LF_MFUNCTION record separately, so it must not be
        // counted among the arguments.
        if (PARAM_Kind(p) != PARAMINFO || (p->PARAM_flags & (PARAM_THIS | PARAM_HIDDEN))) continue;
        if (hidden_name(p->PARAM_name)) continue;
        if (p->PARAM_sym && hidden_name(p->PARAM_sym->ST_name)) continue;
        // PARAM_internal is consulted only when PARAM_sym is present.
        if (p->PARAM_sym && p->PARAM_internal && hidden_name(p->PARAM_internal->ST_name)) continue;
        out.push_back(p);
    }
    return out;
}

// May return null; callers pass the result to type_index_of or the queue, where null ends up as
// INT4.
TY *param_type(const PARAM *p) {
    if (p->PARAM_type) return p->PARAM_type;
    return p->PARAM_sym ? p->PARAM_sym->ST_type : nullptr;
}

// Has the side effect of CV_Queue_Type: a type not yet described is queued. It writes no output
// itself, so it can be called while another record is being built.
int32_t type_index_of(TY *t) {
    if (!t) return INT4;
    return CV_Queue_Type(t);
}

// What aggregate_record must know about the members before the field list is written. vfptr says
// the class has a table pointer field; vfunctab says that it also introduces it, which is what
// earns an LF_VFUNCTAB item.
struct FIELD_INFO {
    int32_t count = 0;           // items of the field list
    bool nested = false;         // nested types
    bool operators = false;
    bool destructor = false;
    bool vfptr = false;
    bool vfunctab = false;
};

// The count goes into the class record while class_field_list writes the items later. Both walk
// the fields with the same conditions, so a change to one needs the same change in the other.
FIELD_INFO CV_Field_List_Info(TY *t) {
    FIELD_INFO info;
    info.vfptr = CV_Has_Vfptr(t);
    // If an immediate non-virtual base already has the pointer, the LF_VFUNCTAB item is left to
    // that base.
    info.vfunctab = info.vfptr && !CV_Base_Has_Vfptr(t);
    if (info.vfunctab) info.count++;
    std::string destructor = std::string("~") + CV_Type_Name(t, "");
    std::vector<std::string> methods;
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        int32_t kind = FLD_Kind(f);
        if (kind == FLD_BASE) {
            // Leaves out a base that is neither virtual nor direct, just as class_field_list
            // writes no item for it.
            if ((f->FLD_kind & FLD_VIRTUAL) || (f->FLD_kind & FLD_DIRECT)) info.count++;
            continue;
        }
        if (CV_Member_Is_Hidden(f)) continue;
        switch (kind) {
        case FLD_FIELD: case FLD_BITFIELD: case FLD_DATAMEM: info.count++; break;
        case FLD_MEMFUNC: {
            std::string name = member_name(f);
            if (f->FLD_member && (f->FLD_member->ST_moreflags & MF_OPERATOR)) info.operators = true;
            if (name == destructor) info.destructor = true;
            bool seen = false;
            // Overloads share one LF_METHOD item, so a name is counted once: f(int), f(char) and
            // g() add 2, not 3.
            for (const std::string &m : methods) seen = seen || m == name;
            if (!seen) {
                methods.push_back(name);
                info.count++;
            }
            break;
        }
        case FLD_NESTEDCLASS: case FLD_NESTEDENUM: case FLD_NESTEDTPDEF:
            info.nested = true;
            info.count++;
            break;
        default: break;
        }
    }
    return info;
}

// A template instance is classed by the template it came from, so an instance of a struct template
// gives LF_STRUCTURE; with no template known it counts as LF_CLASS. Zero means the code has no
// leaf, which aggregate_record treats as an internal error.
uint32_t aggregate_leaf(const TY *t) {
    int32_t code = t->TY_fetype;
    if (code == FETYPE_TMPL_INSTANCE && TY_tmpl_type(const_cast<TY *>(t)))
        code = TY_tmpl_type(const_cast<TY *>(t))->TY_fetype;
    switch (code) {
    case FETYPE_CLASS: case FETYPE_TMPL_INSTANCE: case FETYPE_CLASS_TMPL: case FETYPE_INTERFACE: return LF_CLASS;
    case FETYPE_STRUCT: case FETYPE_RECORD: case FETYPE_COMMON: case FETYPE_STRUCT_TMPL: return LF_STRUCTURE;
    case FETYPE_UNION: case FETYPE_EQU: case FETYPE_ANON_UNION: case FETYPE_UNION_TMPL: return LF_UNION;
    default: return 0;
    }
}

// The pointer's own qualifiers go into the attribute word, which is why describe makes no
// LF_MODIFIER for it. A const pointer gives 0x000a | 0x0400 = 0x040a and an unqualified reference
// 0x002a. Const wins when both qualifiers are set.
void pointer_record(TY *t, int32_t index) {
    CV_RECORD r;
    TY *target = TY_pointed(t);
    uint32_t attr = 0x000a;
    if (t->TY_qual & TQ_CONST) attr |= 0x0400;
    else if (t->TY_qual & TQ_VOLATILE) attr |= 0x0200;
    if (t->TY_fetype == FETYPE_REFERENCE) attr |= 0x0020;
    CV_Put_Short(r, attr, "near32 ptr and misc.");
    CV_Put_Short(r, uint32_t(type_index_of(target)), "ptr to cv type index");
    CV_Write_Type_Record(index, LF_POINTER, r);
}

void member_pointer_record(TY *t, int32_t index) {
    CV_RECORD r;
    // Both values extend the 0x000a of a plain pointer: 0x0040 is added for a data member and
    // 0x0060 for a member function.
    uint32_t attr = t->TY_fetype == FETYPE_PTRMEM ? 0x004a : 0x006a;
    if (t->TY_qual & TQ_CONST) attr |= 0x0400;
    else if (t->TY_qual & TQ_VOLATILE) attr |= 0x0200;
    CV_Put_Short(r, attr, "near32 ptr and misc.");
    CV_Put_Short(r, uint32_t(type_index_of(TY_pmem_type(t))), "ptr to cv type index");
    CV_Put_Short(r, 0, "format");
    CV_Put_Short(r, uint32_t(TY_pmem_class(t) ? type_index_of(TY_pmem_class(t)) : 0), "@class");
    CV_Write_Type_Record(index, LF_POINTER, r);
}

// Two arguments give 2 + 2 * 2 = 6 bytes, so two bytes of padding follow; an odd number of
// arguments needs none.
void arglist_record(int32_t index, const std::vector<PARAM *> &args, bool fortran_refs) {
    CV_RECORD r;
    CV_Put_Short(r, uint32_t(args.size()), "arg count");
    for (PARAM *p : args) {
        TY *type = param_type(p);
        int32_t arg;
        if (fortran_refs && (p->PARAM_flags & 0x8)) {
            // The argument becomes a reference to its type. That pointer belongs to no TY, so it
            // gets a fresh index and a queue entry of its own.
            arg = CV_New_Index();
            CV_Queue_Type_Record(Q_FORTRAN_REF, arg, type, 0, 0);
        } else {
            arg = type_index_of(type);
        }
        CV_Put_Short(r, uint32_t(arg), "@argtype");
    }
    CV_Put_Padding(r);
    CV_Write_Type_Record(index, LF_ARGLIST, r);
}

void procedure_record(int32_t index, int32_t result, int32_t count, int32_t arglist) {
    CV_RECORD r;
    // One directive carries two 32-bit words here, hence the byte count of 8.
    line(r, ".ualong", "0x000f" + hex4(uint32_t(result)) + ",0x" + hex4(uint32_t(count)) + hex4(uint32_t(arglist)),
         "@rvtype, calling convention, number of params, @arglist", 8);
    CV_Write_Type_Record(index, LF_PROCEDURE, r);
}

void mfunction_record(int32_t index, ST *method, TY *cls) {
    // ST_func_type is preferred and ST_type stands in for it. If the type found is not a function,
    // the symbol's own type is taken as the result type.
    TY *ftype = method->ST_func_type ? method->ST_func_type : method->ST_type;
    TY *result = ftype && ftype->TY_kind == KIND_FUNCTION ? TY_ret_type(ftype) : method->ST_type;
    PARAM *params = method->ST_params ? method->ST_params : ftype && ftype->TY_kind == KIND_FUNCTION ? TY_func_params(ftype) : nullptr;
    int32_t this_index = NO_THIS;
    for (PARAM *p = params; p; p = p->PARAM_next)
        if (PARAM_Kind(p) == PARAMINFO && (p->PARAM_flags & PARAM_THIS)) this_index = type_index_of(param_type(p));
    std::vector<PARAM *> args = arguments(params, method->ST_name);
    int32_t arglist = CV_New_Index();
    // A nonzero word1 tells flush_entry that the list belongs to a method, so it reads the
    // parameters from the symbol and not from a type.
    CV_Queue_Type_Record(LF_ARGLIST, arglist, nullptr, reinterpret_cast<intptr_t>(method), 0);
    CV_RECORD r;
    // The class needs no queueing: it was marked before its field list, and so its method lists,
    // could be queued. Only its index is wanted.
    CV_Put_Pair(r, uint32_t(type_index_of(result)), uint32_t(index_or_new(cls)), "@class, @rvtype");
    CV_Put_Short(r, uint32_t(this_index), "@this");
    CV_Put_Short(r, 0x000f, "calling convention of proc");
    line(r, ".uashort", "0x" + hex4(uint32_t(args.size())) + ",0x" + hex4(uint32_t(arglist)),
         "number of params, @arglist", 4);
    line(r, ".ualong", "0x00000000", "thisadjust", 4);
    CV_Write_Type_Record(index, LF_MFUNCTION, r);
}

// Writes the overloads that share the name of the first one, in field order. The filter must stay
// equal to the one that computes the LF_METHOD count in class_field_list. An entry is two shorts,
// so the record stays a multiple of 4 without padding.
void methodlist_record(int32_t index, TY *cls, const FLD *first) {
    CV_RECORD r;
    std::string name = member_name(first);
    for (FLD *f = TY_first_fld(cls); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_MEMFUNC || name != member_name(f) || !f->FLD_member) continue;
        int32_t mf = CV_New_Index();
        CV_Queue_Type_Record(LF_MFUNCTION, mf, cls, reinterpret_cast<intptr_t>(f->FLD_member), 0);
        CV_Put_Short(r, uint32_t(mf), "@type");
        CV_Put_Short(r, CV_Member_Attr(f), "attribute");
    }
    CV_Write_Type_Record(index, LF_METHODLIST, r);
}

// Writes the items in a fixed sequence: table pointer, direct bases, virtual bases, then members
// in field order. The bytes gather in r, and records needed by the items are merely queued, so
// nothing gets between the header and the text.
void class_field_list(int32_t index, TY *t) {
    CV_RECORD r;
    FIELD_INFO info = CV_Field_List_Info(t);
    // The "%vfptr" field itself is hidden by its name in the member loop below; this item stands
    // in its place.
    if (info.vfunctab) {
        int32_t shape_pointer = CV_New_Index();
        CV_Queue_Type_Record(Q_SHAPE_POINTER, shape_pointer, t, 0, 0);
        CV_Put_Pair(r, LF_VFUNCTAB, uint32_t(shape_pointer), "LF_VFUNCTAB");
    }
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        if (FLD_Kind(f) != FLD_BASE || (f->FLD_kind & FLD_VIRTUAL) || !(f->FLD_kind & FLD_DIRECT)) continue;
        CV_Put_Pair(r, LF_BCLASS, uint32_t(type_index_of(f->FLD_type)), "LF_BCLASS");
        CV_Put_Short(r, CV_Member_Attr(f), "member attribute bit field");
        CV_Put_Numeric_Leaf(r, f->FLD_ofst);
    }
    // Two passes over the fields put the direct virtual bases before the indirect ones.
    for (int32_t direct = 1; direct >= 0; direct--)
        for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
            if (FLD_Kind(f) != FLD_BASE || !(f->FLD_kind & FLD_VIRTUAL)) continue;
            if (bool(f->FLD_kind & FLD_DIRECT) != bool(direct)) continue;
            CV_Put_Pair(r, direct ? LF_VBCLASS : LF_IVBCLASS, uint32_t(type_index_of(f->FLD_type)),
                        direct ? "LF_VBCLASS" : "LF_IVBCLASS");
            // Without a recorded pointer type the index is 0x0074 + 0x0400 = 0x0474, the same
            // offset set_primitives uses for a pointer to a primitive.
            CV_Put_Short(r, uint32_t(f->FLD_usertype ? type_index_of(f->FLD_usertype) : INT4 + 0x400), "@vbptype");
            CV_Put_Short(r, CV_Member_Attr(f), "member attribute bit field");
            CV_Put_Numeric_Leaf(r, f->FLD_ofst);
            CV_Put_Numeric_Leaf(r, int64_t(f->FLD_ptrofst));
        }
    std::vector<std::string> methods;
    for (FLD *f = TY_first_fld(t); f; f = f->FLD_next) {
        int32_t kind = FLD_Kind(f);
        if (kind == FLD_BASE || CV_Member_Is_Hidden(f)) continue;
        switch (kind) {
        case FLD_FIELD:
        case FLD_BITFIELD: {
            int32_t type;
            if (kind == FLD_BITFIELD) {
                // The member refers to a separate LF_BITFIELD record, which holds the declared
                // type, position and width. A new index is taken per field, even when two fields
                // are alike.
                type = CV_New_Index();
                CV_Queue_Type_Record(LF_BITFIELD, type, f->FLD_usertype ? f->FLD_usertype : f->FLD_type,
                                     reinterpret_cast<intptr_t>(f), 0);
            } else {
                type = type_index_of(f->FLD_type);
            }
            CV_Put_Pair(r, LF_MEMBER, uint32_t(type), "LF_MEMBER");
            CV_Put_Short(r, CV_Member_Attr(f), "member attribute bit field");
            CV_Put_Numeric_Leaf(r, f->FLD_ofst);
            CV_Put_Name(r, member_name(f));
            break;
        }
        case FLD_DATAMEM:
            // A static member takes its type from its symbol and has no offset leaf. Without a
            // symbol the type falls back to INT4.
            CV_Put_Pair(r, LF_STMEMBER, uint32_t(type_index_of(f->FLD_member ? f->FLD_member->ST_type : nullptr)),
                        "LF_STMEMBER");
            CV_Put_Short(r, CV_Member_Attr(f), "member attribute bit field");
            CV_Put_Name(r, member_name(f));
            break;
        case FLD_MEMFUNC: {
            std::string name = member_name(f);
            bool seen = false;
            for (const std::string &m : methods) seen = seen || m == name;
            // This leaves the switch, not the field loop: the first overload has already written
            // the item for the name.
            if (seen) break;
            methods.push_back(name);
            int32_t count = 0;
            // Counts exactly the overloads methodlist_record will list, so those without a member
            // symbol are left out.
            for (FLD *g = TY_first_fld(t); g; g = g->FLD_next)
                if (FLD_Kind(g) == FLD_MEMFUNC && name == member_name(g) && g->FLD_member) count++;
            int32_t list = CV_New_Index();
            CV_Queue_Type_Record(LF_METHODLIST, list, t, reinterpret_cast<intptr_t>(f), 0);
            CV_Put_Pair(r, LF_METHOD, uint32_t(count), "LF_METHOD");
            CV_Put_Short(r, uint32_t(list), "@mlist");
            CV_Put_Name(r, name.c_str());
            break;
        }
        case FLD_NESTEDCLASS: case FLD_NESTEDENUM: case FLD_NESTEDTPDEF:
            CV_Put_Pair(r, LF_NESTTYPE, uint32_t(type_index_of(f->FLD_type)), "LF_NESTTYPE");
            CV_Put_Name(r, member_name(f));
            break;
        default: break;
        }
    }
    CV_Put_Padding(r);
    CV_Write_Type_Record(index, LF_FIELDLIST, r);
}

// Field list of an enumeration, in the order of its constants. The attribute 3 is the value
// CV_Member_Attr gives a member by default.
void enum_field_list(int32_t index, TY *t) {
    CV_RECORD r;
    for (ENUM_CONST *e = TY_enum_consts(t); e; e = e->ENUM_next) {
        CV_Put_Short(r, LF_ENUMERATE, "LF_ENUMERATE");
        CV_Put_Short(r, 3, "attribute");
        CV_Put_Numeric_Leaf(r, e->ENUM_val);
        CV_Put_Name(r, e->ENUM_name);
        // Padding follows every constant, so the next one starts on a multiple of 4. A constant AB
        // with value 5 takes 2 + 2 + 2 + 3 = 9 bytes and gets 3 more.
        CV_Put_Padding(r);
    }
    CV_Write_Type_Record(index, LF_FIELDLIST, r);
}

// The underlying type is looked up by machine type code, with INT4 when no row matches. An
// enumeration without constants gets list index 0 and no field list is queued.
void enum_record(TY *t, int32_t index) {
    int32_t count = 0;
    for (ENUM_CONST *e = TY_enum_consts(t); e; e = e->ENUM_next) count++;
    int32_t underlying = INT4;
    for (const PRIMITIVE_ROW &row : Machine_Rows)
        if (row.code == t->TY_btype) underlying = row.index;
    int32_t list = 0;
    if (count) {
        list = CV_New_Index();
        CV_Queue_Type_Record(LF_FIELDLIST, list, t, 0, 0);
    }
    bool nested = t->TY_scope != 0 || (t->TY_flags & TYF_S);
    CV_RECORD r;
    CV_Put_Pair(r, uint32_t(count), uint32_t(underlying), "count, @type");
    CV_Put_Pair(r, uint32_t(list), nested ? 0x0008 : 0, "@fList, property");
    CV_Put_Name(r, CV_Type_Name(t, ""));
    CV_Put_Padding(r);
    CV_Write_Type_Record(index, LF_ENUM, r);
}

// Writes the class, structure or union record at once and queues the field list and table shape it
// points to. The indices are taken first because they are part of this record.
void aggregate_record(TY *t, int32_t index) {
    uint32_t leaf = aggregate_leaf(t);
    if (!leaf) VX_INTERNAL_ERROR("must handle new composite-type leaf: LF_<%d>", int(t->TY_fetype));
    FIELD_INFO info = CV_Field_List_Info(t);
    int32_t list = 0;
    if (info.count) {
        list = CV_New_Index();
        CV_Queue_Type_Record(LF_FIELDLIST, list, t, 0, 0);
    }
    int32_t shape = 0;
    if (info.vfptr) {
        shape = CV_New_Index();
        // Remembered here because the field list, written later, queues a pointer to this shape
        // and finds the index through the class.
        Shapes.emplace_back(t, shape);
        CV_Queue_Type_Record(LF_VTSHAPE, shape, t, 0, 0);
    }
    uint32_t property = 0;
    if (t->TY_scope != 0 || (t->TY_flags & TYF_S)) property |= 0x0008;
    // Bit 0x0080 goes with an absent field list. A scoped class with members and a destructor, but
    // no operators or nested types, gets 0x0008 | 0x0002 = 0x000a.
    if (!list) property |= 0x0080;
    if (info.nested) property |= 0x0010;
    if (info.operators) property |= 0x0004;
    if (info.destructor) property |= 0x0002;
    CV_RECORD r;
    CV_Put_Pair(r, uint32_t(info.count), uint32_t(list), "count, @fList");
    CV_Put_Short(r, property, "property");
    // A union record has no fields for a derivation list or table shape, so its size follows the
    // property word directly.
    if (leaf != LF_UNION) line(r, ".uashort", "0x0000,0x" + hex4(uint32_t(shape)), "@dlist, @vshape", 4);
    CV_Put_Numeric_Leaf(r, t->TY_size);
    CV_Put_Name(r, CV_Type_Name(t, ""));
    CV_Put_Padding(r);
    CV_Write_Type_Record(index, leaf, r);
}

// Writes the record of one type, at most once: a marked type returns at the first test. Types it
// refers to are looked up through CV_Queue_Type, so there is no recursion however deep the type is
// nested.
void describe(TY *t) {
    if (!t || CV_Described(t) || t->TY_kind == KIND_TMPL_PARAM || tmpl_definition(t)) return;
    // Ordinary pointers and member pointers carry their qualifiers in their own attribute word;
    // other qualified types, and references, get an LF_MODIFIER record around the unqualified
    // type.
    if (qualified(t) && (t->TY_fetype == FETYPE_REFERENCE || (t->TY_kind != KIND_POINTER && !member_pointer(t)))) {
        int32_t index = index_or_new(t);
        mark(t);
        TY *base = Unqualified_Type(t);
        CV_RECORD r;
        // The attribute holds one value: const gives 1 even when the type is volatile too,
        // anything else 2.
        CV_Put_Short(r, (t->TY_qual & TQ_CONST) ? 1 : 2, "attribute");
        // If no distinct unqualified type is found, INT4 is used, so the modifier cannot point at
        // itself.
        CV_Put_Short(r, uint32_t(base && base != t ? CV_Queue_Type(base) : INT4), "@index");
        CV_Write_Type_Record(index, LF_MODIFIER, r);
        return;
    }
    if (t->TY_kind == KIND_SCALAR && !is_enum(t) && !member_pointer(t)) {
        // A basic type without a record: its primitive index.
        int32_t p = CV_Primitive_Index(t);
        CV_Set_Type_Index(t, p ? p : INT4);
        mark(t);
        return;
    }
    int32_t index = index_or_new(t);
    // Marking must come before the record is built. In a structure holding a pointer to itself,
    // the pointer's target is then found marked with its index, and it is not queued again.
    mark(t);
    switch (t->TY_kind) {
    case KIND_SCALAR:
        if (member_pointer(t)) member_pointer_record(t, index);
        else enum_record(t, index);
        return;
    case KIND_ARRAY: {
        int32_t element = type_index_of(TY_AR_etype(t));
        CV_RECORD r;
        CV_Put_Short(r, uint32_t(element), "@elemtype");
        CV_Put_Short(r, INT4, "@idxtype");
        CV_Put_Numeric_Leaf(r, t->TY_size);
        CV_Put_Name(r, "");
        // For a 40-byte array the fields take 2 + 2 + 2 + 1 = 7 bytes, so one byte of padding
        // follows and the record length becomes 2 + 8 = 10.
        CV_Put_Padding(r);
        CV_Write_Type_Record(index, LF_ARRAY, r);
        return;
    }
    case KIND_STRUCT:
        if (member_pointer(t)) member_pointer_record(t, index);
        else aggregate_record(t, index);
        return;
    case KIND_POINTER:
        if (member_pointer(t)) member_pointer_record(t, index);
        else pointer_record(t, index);
        return;
    case KIND_FUNCTION: {
        int32_t result = type_index_of(TY_ret_type(t));
        std::vector<PARAM *> args = arguments(TY_func_params(t), nullptr);
        int32_t arglist = CV_New_Index();
        // The type itself goes with the entry and word1 stays 0, so flush_entry derives the list
        // from the same parameters counted below.
        CV_Queue_Type_Record(LF_ARGLIST, arglist, t, 0, 0);
        procedure_record(index, result, int32_t(args.size()), arglist);
        return;
    }
    default: return;
    }
}

// Writes the body of one queued record. It may add entries to the queue, but must not flush it, as
// the entry being handled is still at the front.
void flush_entry(const QUEUE_ENTRY &e) {
    switch (e.leaf) {
    // A type may have been queued more than once before its turn; describe ignores the later
    // entries.
    case 0: describe(e.type); return;
    case LF_FIELDLIST:
        // Enumerations and classes share the LF_FIELDLIST leaf, so the type decides which writer
        // runs.
        if (is_enum(e.type)) enum_field_list(e.index, e.type);
        else class_field_list(e.index, e.type);
        return;
    case LF_ARGLIST: {
        if (e.word1) {
            ST *method = reinterpret_cast<ST *>(e.word1);
            TY *ftype = method->ST_func_type;
            PARAM *params = method->ST_params ? method->ST_params
                                              : ftype && ftype->TY_kind == KIND_FUNCTION ? TY_func_params(ftype) : nullptr;
            arglist_record(e.index, arguments(params, method->ST_name), IR_Language == 1);
        } else {
            arglist_record(e.index, arguments(e.type ? TY_func_params(e.type) : nullptr, nullptr), IR_Language == 1);
        }
        return;
    }
    case LF_BITFIELD: {
        const FLD *f = reinterpret_cast<const FLD *>(e.word1);
        CV_RECORD r;
        // Type index in the high half, position in bits 8 to 15, width in the low byte. Type
        // 0x0075 at position 3 with width 5 gives 0x00750305. Position and width must each stay
        // below 256, or they would spill into the field above.
        uint32_t word = (uint32_t(type_index_of(e.type)) << 16) + (uint32_t(FLD_Bitpos(f)) << 8) + uint32_t(FLD_Width(f));
        char b[16];
        snprintf(b, sizeof b, "0x%08x", word);
        line(r, ".ualong", b, "@type, position, length", 4);
        CV_Write_Type_Record(e.index, LF_BITFIELD, r);
        return;
    }
    case LF_METHODLIST: methodlist_record(e.index, e.type, reinterpret_cast<const FLD *>(e.word1)); return;
    case LF_MFUNCTION: mfunction_record(e.index, reinterpret_cast<ST *>(e.word1), e.type); return;
    case LF_VTSHAPE: {
        // Counts the virtual functions declared in this class itself; the fields of its bases are
        // not visited.
        int32_t count = 0;
        for (FLD *f = TY_first_fld(e.type); f; f = f->FLD_next)
            if (FLD_Kind(f) == FLD_MEMFUNC && (f->FLD_kind & FLD_VIRTUAL)) count++;
        CV_RECORD r;
        CV_Put_Short(r, uint32_t(count), "count");
        CV_Put_Short(r, 5, "descriptor");
        CV_Write_Type_Record(e.index, LF_VTSHAPE, r);
        return;
    }
    case Q_SHAPE_POINTER: {
        // The class's table shape: its own index was taken with the class record.
        CV_RECORD r;
        int32_t shape = 0;
        for (const auto &s : Shapes)
            if (s.first == e.type) shape = s.second;
        CV_Put_Short(r, 0x000a, "near32 ptr and misc.");
        CV_Put_Short(r, uint32_t(shape), "ptr to virtual function table index");
        CV_Write_Type_Record(e.index, LF_POINTER, r);
        return;
    }
    case Q_FORTRAN_REF: {
        CV_RECORD r;
        // The plain pointer value 0x000a with the reference bit 0x0020 that pointer_record uses.
        CV_Put_Short(r, 0x002a, "near32 ptr and misc.");
        CV_Put_Short(r, uint32_t(type_index_of(e.type)), "ref ptr to cv type index");
        CV_Write_Type_Record(e.index, LF_POINTER, r);
        return;
    }
    default: return;
    }
}

// Gives fixed indices to the types that need no record and marks them, so that describe skips
// them. The steps build on each other: the table of basic types, then the remaining scalars, then
// pointers to them.
void set_primitives() {
    Primitives_Set = true;
    for (const PRIMITIVE_ROW &row : Primitive_Rows)
        if (TY *t = Fe_Type_Tbl[row.code]) {
            CV_Set_Type_Index(t, row.index);
            mark(t);
        }
    if (TY *dl = Fe_Type_Tbl[FETYPE_DL]) {
        CV_Set_Type_Index(dl, dl->TY_size == 8 ? 0x0041 : 0x0043);
        mark(dl);
    }
    auto each = [](void (*fn)(TY *)) {
        // Global types are numbered downwards from -1 and local ones upwards from 1; number 0 is
        // not visited.
        for (int32_t i = 1; i <= N_Global_Types; i++) fn(TY_From_Index(-i));
        for (int32_t i = 1; i <= N_Local_Types; i++) fn(TY_From_Index(i));
    };
    each([](TY *t) {
        if (!t) return;
        // Enumerations that exist at this point are treated as INT4 and marked, so enum_record is
        // reached just for those not marked here.
        if (is_enum(t)) {
            CV_Set_Type_Index(t, INT4);
            mark(t);
        } else if (t->TY_kind == KIND_SCALAR && !member_pointer(t) && !qualified(t) && !CV_Type_Index(t)) {
            // A basic type the header's table does not name: the primitive of its code.
            if (int32_t p = CV_Primitive_Index(t)) {
                CV_Set_Type_Index(t, p);
                mark(t);
            }
        }
    });
    // Needs the scalar indices from the pass above. A pointer to 0x0074 gets 0x0474 and no record.
    // Pointers to pointers do not qualify, since the target must be a scalar.
    each([](TY *t) {
        if (!t || t->TY_kind != KIND_POINTER || qualified(t) || member_pointer(t)) return;
        TY *to = TY_pointed(t);
        if (!to || qualified(to) || to->TY_kind != KIND_SCALAR || is_enum(to) || member_pointer(to)) return;
        int32_t target = CV_Type_Index(to);
        // An index from 0x1000 up belongs to a written record, and adding 0x0400 to it would name
        // some unrelated one.
        if (!target || target >= 0x1000) return;
        CV_Set_Type_Index(t, target + 0x0400);
        mark(t);
    });
}

}  // namespace

// ---- Text forms ------------------------------------------------------------------------------

void CV_Put_Short(CV_RECORD &r, uint32_t value, const char *comment) {
    // The value is cut to 16 bits, and the comment repeats it in decimal.
    char b[16];
    snprintf(b, sizeof b, "0x%04x", value & 0xffff);
    r.text += std::string("\t.uashort\t") + b;
    if (comment) {
        char c[16];
        snprintf(c, sizeof c, " (%d)", int(value & 0xffff));
        r.text += std::string("\t# ") + comment + c;
    }
    r.text += "\n";
    r.bytes += 2;
}

// The first value goes into the low half, so a little-endian store puts it first in memory.
// LF_MEMBER with type 0x1002 is written as 0x10020406.
void CV_Put_Pair(CV_RECORD &r, uint32_t a, uint32_t b, const char *comment) {
    line(r, ".ualong", "0x" + hex4(b) + hex4(a), comment, 4);
}

// Takes the operand as text. It must stand for a single 32-bit value, since 4 bytes are counted
// whatever it says.
void CV_Put_Long_Text(CV_RECORD &r, const std::string &operand, const char *comment) {
    line(r, ".ualong", operand, comment, 4);
}

void CV_Put_Short_Text(CV_RECORD &r, const std::string &operand, const char *comment) {
    line(r, ".uashort", operand, comment, 2);
}

void CV_Put_Byte(CV_RECORD &r, uint32_t value, const char *comment) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", value & 0xff);
    line(r, ".byte", b, comment, 1);
}

// Writes a length byte followed by the text, without a terminating zero. Null and empty names
// become a single zero byte.
void CV_Put_Name(CV_RECORD &r, const char *name) {
    std::string text = name ? name : "";
    if (text.empty()) {
        r.text += "\t.byte\t0\t# name length is 0\n";
        r.bytes += 1;
        return;
    }
    // The length has to fit in one byte, so longer names are cut.
    if (text.size() > 255) text.resize(255);
    r.text += "\t.byte\t" + std::to_string(text.size()) + ",\"" + escaped(text) + "\"\n";
    // Counts the unescaped text, because an escape sequence assembles to one byte.
    r.bytes += 1 + int32_t(text.size());
}

// Numbers from 0 to 0x7fff stand for themselves; others follow a leaf from 0x8000 up that tells
// their size and sign. So 40 is 0x0028, -5 is 0x8000 and one byte, 0x9000 is 0x8002 and a short,
// and 70000 is 0x8004 and 0x00011170.
void CV_Put_Numeric_Leaf(CV_RECORD &r, int64_t v) {
    char b[32];
    if (v >= 0 && v <= 0x7fff) {
        snprintf(b, sizeof b, "0x%04x", unsigned(v));
        line(r, ".uashort", b, "numeric val", 2);
        return;
    }
    uint32_t leaf;
    const char *directive;
    int32_t size;
    // The one-byte form stops at -127, so -128 already takes the two-byte form.
    if (v >= -127 && v <= -1) leaf = 0x8000, directive = ".byte", size = 1;
    else if (v >= -32768 && v < 0) leaf = 0x8001, directive = ".uashort", size = 2;
    else if (v < 0) leaf = 0x8003, directive = ".ualong", size = 4;
    else if (v <= 0xffff) leaf = 0x8002, directive = ".uashort", size = 2;
    else leaf = 0x8004, directive = ".ualong", size = 4;
    snprintf(b, sizeof b, "0x%04x", leaf);
    line(r, ".uashort", b, "numeric index", 2);
    if (v < 0) snprintf(b, sizeof b, "%d", int(v));
    else snprintf(b, sizeof b, size == 2 ? "0x%04x" : "0x%08x", unsigned(uint32_t(v)));
    line(r, directive, b, "numeric val", size);
}

// Fills the fields up to a multiple of 4 with bytes that count down to the end: three missing
// bytes become f3, f2, f1. The short is written 0xf1f2 because a little-endian store puts f2
// first. Call it last, or at the end of an item, since it depends on r.bytes.
void CV_Put_Padding(CV_RECORD &r) {
    int32_t pad = (4 - r.bytes % 4) % 4;
    if (pad == 3) line(r, ".byte", "0xf3", nullptr, 1);
    if (pad >= 2) line(r, ".uashort", "0xf1f2", nullptr, 2);
    if (pad == 1) line(r, ".byte", "0xf1", nullptr, 1);
}

void CV_Type_Record_Header(int32_t index, int32_t length, uint32_t leaf) {
    fprintf(Asm_Out_File, "# Type Index: 0x%x: %d:\n\t.uashort\t%d\n\t.uashort\t0x%04x\n", unsigned(index), int(index),
            int(length), unsigned(leaf));
}

// The length covers the 2-byte leaf and the fields but not the length field itself. Fields must be
// complete by now, as the header with the length goes out first.
void CV_Write_Type_Record(int32_t index, uint32_t leaf, const CV_RECORD &fields) {
    CV_Type_Record_Header(index, 2 + fields.bytes, leaf);
    fputs(fields.text.c_str(), Asm_Out_File);
}

// ---- Indices and the queue ------------------------------------------------------------------------

int32_t CV_Type_Index(const TY *t) { return t ? slot(t, false) : 0; }
void CV_Set_Type_Index(const TY *t, int32_t index) {
    if (t) slot(t, true) = index;
}
int32_t CV_New_Index() { return ++Counter; }
// With mark_it nonzero the type counts as described, so neither describe nor the queue will
// produce a record for it.
int32_t CV_Assign_Type_Index(TY *t, int32_t mark_it) {
    int32_t index = index_or_new(t);
    if (mark_it) mark(t);
    return index;
}
bool CV_Described(const TY *t) { return (t->TY_qual & TQ_WRITTEN) != 0; }

// Returns 0 when the code has no primitive; no row uses 0 as an index, so callers can test for it.
int32_t CV_Primitive_Index(const TY *t) {
    if (t->TY_fetype == FETYPE_DL) return t->TY_size == 8 ? 0x0041 : 0x0043;
    for (const PRIMITIVE_ROW &row : Primitive_Rows)
        if (row.code == t->TY_fetype) return row.index;
    return 0;
}

// Returns the index by which a record may refer to the type, and queues the type if its record is
// still due. The index is final even though the record comes later.
int32_t CV_Queue_Type(TY *t) {
    if (!t) return INT4;
    if (t->TY_kind == KIND_TMPL_PARAM) {
        // A template parameter has no record; it gets a fixed index and is not queued.
        CV_Set_Type_Index(t, TMPL_PARAM_INDEX);
        return TMPL_PARAM_INDEX;
    }
    if (!Primitives_Set) set_primitives();
    // The mark alone is not enough: without an index in the tables the type must go on to get one.
    if (CV_Described(t) && CV_Type_Index(t)) return CV_Type_Index(t);
    if (t->TY_kind == KIND_SCALAR && !is_enum(t) && !member_pointer(t) && !qualified(t)) {
        int32_t p = CV_Primitive_Index(t);
        if (p) {
            CV_Set_Type_Index(t, p);
            mark(t);
            return p;
        }
    }
    int32_t index = index_or_new(t);
    if (!CV_Described(t)) CV_Queue_Type_Record(0, index, t, 0, 0);
    return index;
}

void CV_Queue_Type_Record(uint32_t leaf, int32_t index, TY *t, intptr_t word1, intptr_t word2) {
    Queue.push_back(QUEUE_ENTRY{leaf, index, t, word1, word2});
}

void CV_Flush_Type_Queue() {
    while (!Queue.empty()) {
        // Works on a copy while the entry stays at the front; new entries go to the back, so the
        // pop removes the right one. The loop ends because types are marked when described and
        // marked types are not queued again.
        QUEUE_ENTRY e = Queue.front();
        flush_entry(e);
        Queue.pop_front();
    }
}

// Writes the type's own record first and then, through the queue, those it refers to directly or
// indirectly. The queue is empty on return.
void CV_Emit_Type(TY *t) {
    if (!Primitives_Set) set_primitives();
    describe(t);
    CV_Flush_Type_Queue();
}

const char *CV_Type_Name(TY *t, const char *fallback) {
    if (!t) return fallback;
    // The wide complex types skip their own names and go straight to the built-in name.
    bool complex_wide = t->TY_fetype == FETYPE_C16 || t->TY_fetype == FETYPE_C32;
    if (!complex_wide) {
        // Names starting with '%' are passed over, so such a type ends with the caller's fallback
        // unless it is a scalar with a built-in name.
        if (t->TY_username && t->TY_username[0] != '%') return t->TY_username;
        if (t->TY_name && t->TY_name[0] != '%') return t->TY_name;
    }
    if (t->TY_kind == KIND_SCALAR && !is_enum(t))
        if (const char *builtin = Stabs_Builtin_Name(t)) return builtin;
    return fallback;
}

// Bits 22 and 23 of FLD_kind hold the access: 1 becomes 2, 2 becomes 1, and the rest 3. Member
// functions add a kind from bits 8, 15 and the virtual bit. A virtual function with access 0, bit
// 15 set and bit 8 clear gives 3 | 0x18 = 0x1b.
uint32_t CV_Member_Attr(const FLD *f) {
    uint32_t access = (f->FLD_kind >> 22) & 3;
    uint32_t attr = access == 1 ? 2 : access == 2 ? 1 : 3;
    if (FLD_Kind(f) == FLD_MEMFUNC) {
        bool b15 = f->FLD_kind & (1u << 15), b8 = f->FLD_kind & (1u << 8);
        if (f->FLD_kind & FLD_VIRTUAL)
            attr |= b15 && !b8 ? 0x18 : b15 && b8 ? 0x14 : !b15 && !b8 ? 0x10 : 0x04;
        else if (b15)
            attr |= 0x08;
    }
    return attr;
}

// Runs once until CV_Types_Reset. The primitives must be set before the walks, so that basic types
// met there already have their indices.
void CV_Emit_Types_Section() {
    if (Types_Section_Written) return;
    Types_Section_Written = true;
    if (!Primitives_Set) set_primitives();
    fputs("\t.debug$T\n", Asm_Out_File);
    Walk_Global_Types(CV_Walk_Type, CV_Walk_Typedef);
    Walk_Global_Vars(CV_Walk_Var_Type);
    fputs("\t.previous\n", Asm_Out_File);
}

// Returns the state to its start, so that the next record is 0x1000 again. Primitives_Set must be
// cleared along with the tables, because the primitive indices were stored in them.
void CV_Types_Reset() {
    Index_Table.clear();
    Negative_Table.clear();
    Counter = 0x0fff;
    Primitives_Set = Types_Section_Written = false;
    Queue.clear();
    Shapes.clear();
}
