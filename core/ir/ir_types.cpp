// Reading types and their members: the type record with its kind-dependent fields, qualified
// variants, enumeration constants, pointer-to-member information, member records by their
// letter strings, and typedefs.
#include <cstring>

#include "core/ir/ir_fields.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_index.h"
#include "core/ir/ir_reader.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tree_node.h"

namespace {

// Turns type, member, enumeration and typedef records of the IR file into rows and lists. Read_TY
// reads the common words, then either copies an earlier type through Copy_Qualified_TY or branches
// on the kind to read the rest. Structures pull in their members through Read_FLD, which marks
// each row as filled, and a structure that shares another's list may name a marked row only.
// IR_Init_Fld_Marks must therefore run before members of that table are read.
uint8_t *fld_marks_global = nullptr;  // one byte per global member row: filled
uint8_t *fld_marks_local = nullptr;

template <typename T>
T *new_record() {
    return static_cast<T *>(mem_alloc(sizeof(T), IR_Arena));
}

// With 10 global members, index -1 gives byte 9 and -10 gives byte 0; local indexes are used as
// they are. The index must already have passed IR_FLD.
uint8_t &fld_mark(int32_t index) {
    return index < 0 ? fld_marks_global[N_Global_Flds + index] : fld_marks_local[index];
}

// The kind-information block of four words; permanent, as its type may be global.
void give_block(TY *t) {
    // Calling this twice is harmless: a type that already has a block keeps it and its contents.
    if (!t->TY_info) t->TY_info = static_cast<void **>(perm_alloc(4 * sizeof(void *)));
}

// A global array bound: 0 is an unknown bound; anything else a constant holding a whole TCON.
ND *bound_leaf(const char *field) {
    ST *s = Get_IR_ST(field, 1);
    if (!s) return nullptr;
    // The size test comes before the leaf is made, so a shorter constant is not taken for a whole
    // TCON.
    if (ST_Class(s) != CLASS_CONST || s->STC_csz != int32_t(sizeof(TCON)) || !s->ST_name)
        IR_FAIL("%s: symbol is not a constant of 24 value bytes", field);
    return Make_Bound_Leaf(s);
}

// The three-bit translation of the kind word into TY_flags bits 0, 1, 3, 4 and 14.
uint16_t kind_word_flags(uint32_t w) {
    // Example: 0x30000 gives 0x0001 together with TYF_ENUM.
    uint16_t f = 0;
    if (w & 0x10000) f |= 0x0001;
    if (w & 0x80000) f |= 0x0002;
    if (w & 0x100000) f |= 0x0008;
    if (w & 0x20000) f |= TYF_ENUM;
    if (w & 0x40000) f |= TYF_NEEDED;
    return f;
}

void read_scalar(TY *t) {
    t->TY_btype = uint8_t(Get_IR_Word("TY_btype"));
    if (t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC) {
        Read_Ptrmem_Info(t);
        // Pointer-to-member types have no enumerator count in the file, so the reader must leave
        // before asking for one.
        return;
    }
    int32_t n = Get_IR_Word("num_enum_consts");
    IR_Check_Count(n, "num_enum_consts", 4);
    if (n <= 0) return;
    // Read_TY gives a block beforehand only if the kind word had the enum bit; a type with
    // enumerators but without that bit gets its block and flag here.
    give_block(t);
    t->TY_flags |= TYF_ENUM;
    ENUM_CONST *last = nullptr;
    for (int32_t i = 0; i < n; i++) {
        ENUM_CONST *e = Read_Enum_Consts();
        if (last) last->ENUM_next = e;
        else TY_enum_consts(t) = e;
        last = e;
    }
}

void read_array(TY *t, int32_t global) {
    TY *etype = Get_IR_TY("TY_AR_etype");
    int32_t d = Get_IR_Word("TY_AR_ndims");
    // Each dimension carries three words.
    IR_Check_Count(d, "TY_AR_ndims", 12);
    // The element type and dimension count are already consumed at this point and are passed
    // along.
    if (!global) {
        Read_Local_Array(t, etype, d);
        return;
    }
    // Three leading slots and three per dimension: 2 dimensions take 9 slots. The product is
    // formed in 64 bits so that a large count cannot overflow.
    t->TY_info = static_cast<void **>(perm_alloc(size_t(3 + 3 * int64_t(d)) * sizeof(void *)));
    TY_AR_etype(t) = etype;
    TY_AR_ndims(t) = d;
    TY_AR_zofst(t) = bound_leaf("TY_zofst");
    for (int32_t i = 0; i < d; i++) {
        TY_AR_bound(t, i, 0) = bound_leaf("f_bnd");
        TY_AR_bound(t, i, 1) = bound_leaf("t_bnd");
        TY_AR_bound(t, i, 2) = bound_leaf("stride");
    }
}

void read_struct(TY *t) {
    int32_t n = Get_IR_Word("num fld");
    // A count of -1 means the member list belongs to a type read before; only its first member is
    // named.
    if (n == -1) {
        int32_t first = Get_IR_Word("first-fld");
        FLD *f = IR_FLD(first, "first-fld");
        if (!fld_mark(first)) IR_FAIL("first-fld %1d names a field not yet read", int(first));
        // The rows are shared, not copied, so a change to one type's member chain shows in the
        // other as well.
        TY_first_fld(t) = f;
    } else {
        IR_Check_Count(n, "num fld", 4);
        FLD *last = nullptr;
        for (int32_t i = 0; i < n; i++) {
            FLD *f = Read_FLD();
            if (last) last->FLD_next = f;
            else TY_first_fld(t) = f;
            last = f;
        }
    }
    if (t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC) Read_Ptrmem_Info(t);
    if (t->TY_fetype >= FETYPE_TMPL_INSTANCE && t->TY_fetype <= FETYPE_UNION_TMPL) {
        TY_tmpl_type(t) = Get_IR_TY("TY_to_tmpl");
        TY_tmpl_args(t) = Read_Params(0);
    }
    // Read for every structure, after all optional parts.
    TY_def_ctor(t) = Get_IR_String("TY_def_ctor_name");
}

}  // namespace

// One byte more than there are rows, because local indexes start at 1. Global marks are permanent,
// while local ones live in the unit arena and must be set up anew for each unit.
void IR_Init_Fld_Marks(int32_t global) {
    if (global) fld_marks_global = static_cast<uint8_t *>(perm_alloc(size_t(N_Global_Flds) + 1));
    else fld_marks_local = static_cast<uint8_t *>(pu_alloc(size_t(N_Local_Flds) + 1));
}

void Copy_Qualified_TY(TY *t, TY *unq, uint32_t w) {
    t->TY_kind = unq->TY_kind;
    t->TY_fetype = unq->TY_fetype;
    // The variant points at the same information as its unqualified type, which is why that type
    // must be completely read before.
    t->TY_info = unq->TY_info;
    if (unq->TY_kind == KIND_SCALAR) t->TY_btype = unq->TY_btype;
    t->TY_unq = unq;
    // In a variant's word these bits are qualifiers, not the fetype and flag bits of a plain kind
    // word: 0x40000 sets TQ_Q2 here but TYF_NEEDED in kind_word_flags. A word with 0x300 gives a
    // volatile and const variant.
    if (w & 0x100) {
        t->TY_qual |= TQ_VOLATILE;
        Volatile_Type_Seen = 1;
    }
    if (w & 0x200) t->TY_qual |= TQ_CONST;
    if (w & 0x400) t->TY_u = 1;
    if (w & 0x40000) t->TY_qual |= TQ_Q2;
    if (w & 0x80000) t->TY_qual |= TQ_Q3;
    if (w & 0x100000) t->TY_qual |= TQ_Q4;
    if (w & 0x2000) t->TY_flags |= TYF_NEEDED;
}

void Read_TY(int32_t index, TY *t, int32_t global) {
    t->TY_tag = uint32_t(Get_IR_Word("TY_tag---")) & 0xFFFFFFu;
    t->TY_size = Get_IR_Word("TY_size");
    t->TY_align = uint8_t(Get_IR_Word("TY_align") & 0x7F);
    t->TY_scope = uint16_t(Get_IR_Word("TY_scope"));
    t->TY_name = Get_IR_String("TY_name");
    t->TY_username = Get_IR_String("TY_username");
    if (IR_Flags & 0x40) t->TY_linenum = Get_IR_Word("TY_linenum");
    uint32_t w = uint32_t(Get_IR_Word("TY_kind|btype|nested"));
    // A low byte of 0x80 or more marks a qualified variant. Its record ends with the number of the
    // unqualified type, so no kind-dependent fields are read.
    if ((w & 0xFF) >= 0x80) {
        int32_t u = Get_IR_Word("TY unq num");
        TY *unq = IR_TY(u, "TY unq num");
        // Only a type already read: a forward or self reference would copy an unread type.
        bool read_before = index < 0 ? (u < 0 && u > index) : (u < 0 || u < index);
        if (!unq || !read_before) IR_FAIL("TY unq num %1d names no type read before %1d", int(u), int(index));
        Copy_Qualified_TY(t, unq, w);
        return;
    }
    t->TY_kind = uint8_t(w & 0xFF);
    t->TY_fetype = uint8_t((w >> 8) & 0xFF);
    // The five translated bits are cleared first so that the kind word alone decides them; the
    // row's other flags survive.
    t->TY_flags = uint16_t((t->TY_flags & ~(0x0001 | 0x0002 | 0x0008 | TYF_ENUM | TYF_NEEDED)) | kind_word_flags(w));
    bool ptrmem = t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC;
    // The block has to exist before the switch, whose cases store into its slots. Arrays allocate
    // their own, sized by dimension.
    if (t->TY_kind == KIND_FUNCTION || t->TY_kind == KIND_STRUCT ||
        (t->TY_kind == KIND_SCALAR && (ptrmem || (t->TY_flags & TYF_ENUM))))
        give_block(t);
    switch (t->TY_kind) {
    case KIND_SCALAR: read_scalar(t); break;
    case KIND_ARRAY: read_array(t, global); break;
    case KIND_STRUCT: read_struct(t); break;
    // For a pointer TY_info is itself the pointed-to type, not a block of slots, so it must not be
    // indexed.
    case KIND_POINTER: t->TY_info = reinterpret_cast<void **>(Get_IR_TY("TY_pointed")); break;
    case KIND_FUNCTION:
        TY_ret_type(t) = Get_IR_TY("TY_ret_type");
        TY_func_params(t) = Read_Params(0);
        break;
    default: break;
    }
}

FLD *Read_FLD() {
    int32_t num = Get_IR_Word("FLD_num");
    FLD *f = IR_FLD(num, "FLD_num");
    if (fld_mark(num)) IR_FAIL("FLD_num %1d names a field already read", int(num));
    // Marked before the fields are read, so a second record for the same row fails.
    fld_mark(num) = 1;
    f->FLD_username = Get_IR_String("FLD_username");
    f->FLD_kind = uint32_t(Get_IR_Word("FLD_kind,..."));
    int32_t kind = FLD_Kind(f);
    // The letters give both which fields the record has and their order in the file. Kinds from 10
    // up have none of them.
    const char *letters = kind < 10 ? FLD_LETTERS[kind] : "";
    for (const char *l = letters; *l; l++) {
        switch (*l) {
        case 'm': {
            ST *m = Get_IR_ST("FLD_member", 1);
            // Index 0 leaves the member already in the row untouched.
            if (m) f->FLD_member = m;
            break;
        }
        case 'n': f->FLD_name = Get_IR_String("FLD_name"); break;
        case 'o': f->FLD_ofst = Get_IR_Word("FLD_ofst"); break;
        case 'p': f->FLD_ptrofst = Get_IR_Word("FLD_ptrofst"); break;
        // Both types start out equal; a bit-field replaces FLD_usertype below with its own word.
        case 'q': f->FLD_type = f->FLD_usertype = Get_IR_TY("FLD_type"); break;
        default: break;
        }
    }
    if (IR_Flags & 0x40) f->FLD_linenum = Get_IR_Word("FLD_linenum");
    if (kind == FLD_BITFIELD) f->FLD_usertype = Get_IR_TY("FLD_usertype");
    return f;
}

ENUM_CONST *Read_Enum_Consts() {
    ENUM_CONST *e = new_record<ENUM_CONST>();
    e->ENUM_name = Get_IR_String("ENUM_CONST_name");
    e->ENUM_val = Get_IR_Word("ENUM_CONST_val");
    return e;
}

void Read_Ptrmem_Info(TY *t) {
    give_block(t);
    TY_pmem_type(t) = Get_IR_TY("TY_pmem_type");
    TY_pmem_class(t) = Get_IR_TY("TY_pmem_class");
}

TPDEF *Read_TPDEF() {
    TPDEF *d = new_record<TPDEF>();
    d->TPDEF_name = Get_IR_String("TPDEF_name---");
    d->TPDEF_type = Get_IR_TY("TPDEF_type");
    // The two low bits move to bits 1 and 2: 1 becomes 2, and 3 becomes 6.
    d->TPDEF_flags = uint8_t((Get_IR_Word("TPDEF_is_nested..") & 3) << 1);
    d->TPDEF_scope = uint16_t(Get_IR_Word("TPDEF_scope"));
    if (IR_Flags & 0x40) d->TPDEF_linenum = Get_IR_Word("TPDEF_linenum");
    return d;
}
