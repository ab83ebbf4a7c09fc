// Data placement: anonymous data objects, variables made while IR is built, string literals and
// read-only constants. The data segments' counters run over the whole file, so every object
// written here takes the counter, aligned, as its offset, and its bytes go to the second output
// in the order of the offsets. An object written here is addressed from a label of its own, not
// from its section's symbol: the file's assembler text may put data into the same section
// before it, which would shift everything addressed from the section's start.
#include "core/ir/data_placement.h"

#include <cstdio>
#include <cstring>

#include "codegen/output/section_names.h"
#include "codegen/output/xml_elements.h"
#include "core/ir/aux_syms.h"
#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/ir/frame_slots.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"

namespace {

constexpr int32_t SEG_DATA = 7, SEG_RDATA = 8, SEG_STRINGS = 9, SEG_CONSTS = 10, SEG_NEAR = 12, SEG_NEAR2 = 13;
constexpr int32_t LANG_KNR_C = 2;
constexpr int32_t FETYPE_HOST_DOUBLE = 10;  // front-end constants that hold a host double

int32_t counter_value(int32_t segment) {
    int32_t *c = Seg_Counter(segment);
    return c ? *c : 0;
}

void set_counter(int32_t segment, int32_t value) {
    if (int32_t *c = Seg_Counter(segment)) *c = value;
}

void section_line(int32_t segment) { fprintf(Temp_Asm_File, "\t%s\n", Get_Section_Name(segment)); }

int32_t type_size(const ST *s) { return s->ST_type ? s->ST_type->TY_size : 0; }

ND *id_leaf(ST *s) {
    ND leaf{};
    leaf.ND_op = TK_ID;
    leaf.ND_val = s;
    return Copy_Node(&leaf);
}

void set_sclass(ST *s, int32_t sclass) { s->ST_flags = (s->ST_flags & ~0x70u) | (uint32_t(sclass) << 4); }

// The signed or unsigned type of the same width, for the integer machine types.
int32_t twin_type(int32_t betype) {
    switch (betype) {
    case BETYPE_I1: return BETYPE_U1;
    case BETYPE_I2: return BETYPE_U2;
    case BETYPE_I4: return BETYPE_U4;
    case BETYPE_I8: return BETYPE_U8;
    case BETYPE_U1: return BETYPE_I1;
    case BETYPE_U2: return BETYPE_I2;
    case BETYPE_U4: return BETYPE_I4;
    case BETYPE_U8: return BETYPE_I8;
    default: return 0;
    }
}

// The place of `from` given to `to`: base, offset, placement "written elsewhere" and near bits.
void share_place(ST *to, const ST *from) {
    to->ST_base = from->ST_base;
    to->ST_ofst = from->ST_ofst;
    Set_ST_Placement(to, PLACE_ELSEWHERE);
    to->ST_moreflags = (to->ST_moreflags & ~(STM_NEAR | STM_NEAR2)) | (from->ST_moreflags & (STM_NEAR | STM_NEAR2));
}

// The reader's placeholder base stands for a place not yet given.
bool is_placed(const ST *s) { return s->ST_base && s->ST_base != &Bour_Sym; }

bool full_tcon(const ST *s) { return s->ST_name && s->STC_csz == int32_t(sizeof(TCON)); }

// Writes the label of an object placed at `offset` of `segment`, aligned as the object is
// (which data before it in the section may not have kept), and makes it the object's base. The
// label keeps the section and the offset of the file's layout as its own base and offset.
void own_label(ST *s, int32_t segment, int32_t offset, TY *align_type) {
    ST *label = Make_Nst_Symbol(s);
    label->ST_base = Frame_Segs[segment].base_sym;
    label->ST_ofst = offset;
    s->ST_base = label;
    s->ST_ofst = 0;
    int32_t a = align_type ? align_type->TY_align : 0;
    if (align_type && Type_Needs_Double_Align(align_type)) a = 8;
    if (a > 1 && (a & (a - 1)) == 0) fprintf(Temp_Asm_File, "\t%s\t%d\n", ".align", int(a));
    fprintf(Temp_Asm_File, "%s:\n", label->ST_name);
}

// The value bytes of a literal or array constant; an empty one writes no line at all.
void value_bytes(ST *s) {
    if (s->STC_csz > 0) Emit_Byte_Block(Temp_Asm_File, s, reinterpret_cast<const uint8_t *>(s->ST_name), s->STC_csz);
}

}  // namespace

bool Is_Nst_Symbol(const ST *s) {
    if (!s || ST_Sclass(s) != SC_STATIC || !s->ST_name || strncmp(s->ST_name, "Nst.", 4) != 0) return false;
    const char *p = s->ST_name + 4;
    if (!*p) return false;
    for (; *p; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

bool Is_Own_Data_Label(const ST *s) { return Is_Nst_Symbol(s) && s->ST_base != s; }

const ST *Data_Section_Of(const ST *s) {
    const ST *base = s ? s->ST_base : nullptr;
    return Is_Own_Data_Label(base) ? base->ST_base : base;
}

bool Fits_Near_Data(const TY *type) {
    if (!type) return false;
    return type->TY_size > 0 && type->TY_size <= Near_Data_Limit && !(type->TY_qual & TQ_VOLATILE);
}

// The space of a data object placed in the segment now: the padding, its label, its bytes.
void reserve_space(ST *s, int32_t segment) {
    int32_t old = counter_value(segment);
    Place_In_Segment(s, segment);
    int32_t offset = s->ST_ofst;
    section_line(segment);
    if (offset != old) fprintf(Temp_Asm_File, "\t%s\t%d\n", ".space", int(offset - old));
    // Under the xml description the second output is never copied and labels are element ids:
    // its objects keep their section's place.
    if (Object_Format != OFORM_XML) own_label(s, segment, offset, s->ST_type);
    int32_t size = counter_value(segment) - offset;
    if (size > 0) fprintf(Temp_Asm_File, "\t%s\t%d\n", ".space", int(size));
}

ND *Aux_Data_Object(TY *type) {
    ST *s = Aux_New_Var(".data%04d", type);
    int32_t segment = SEG_DATA;
    if (Fits_Near_Data(type)) {
        segment = SEG_NEAR;
        s->ST_moreflags |= STM_NEAR;
    }
    set_sclass(s, SC_SAVED);
    reserve_space(s, segment);
    return id_leaf(s);
}

void Alloc_Var_Storage(ST *symbol) {
    if (ST_Sclass(symbol) == SC_LOCAL) {
        Alloc_Frame_Slot(symbol, symbol->ST_type);
        return;
    }
    reserve_space(symbol, SEG_DATA);
    symbol->ST_moreflags |= STM_SPACE_WRITTEN;
}

void Place_Literal(int32_t word_align, ST *symbol) {
    int32_t segment;
    if (Object_Format == OFORM_QXV) segment = SEG_STRINGS;
    else if (IR_Language == LANG_KNR_C) segment = SEG_DATA;
    else segment = Trace_On(TK_SWITCH, 63) ? SEG_RDATA : SEG_DATA;
    if (Fits_Near_Data(symbol->ST_type)) {
        segment = SEG_NEAR;
        symbol->ST_moreflags |= STM_NEAR;
    }
    if (Object_Format == OFORM_XML) {
        symbol->ST_base = Make_Nst_Symbol(symbol);
        symbol->ST_ofst = 0;
        Set_ST_Placement(symbol, PLACE_WRITTEN);
        value_bytes(symbol);
        return;
    }
    symbol->ST_base = Frame_Segs[segment].base_sym;
    TY *align_type = word_align || Trace_On(TK_SWITCH, 18) ? Be_Type_Tbl[BETYPE_I4] : symbol->ST_type;
    int32_t old = counter_value(segment);
    int32_t offset = Align_Seg_Offset(segment, old, align_type);
    symbol->ST_ofst = offset;
    set_counter(segment, int32_t(uint32_t(offset) + uint32_t(type_size(symbol))));  // target words wrap
    if (segment == SEG_RDATA) {
        Set_ST_Placement(symbol, PLACE_ELSEWHERE);
        return;
    }
    section_line(segment);
    if (offset != old) Emit_Space(Temp_Asm_File, offset - old);
    own_label(symbol, segment, offset, align_type);
    Set_ST_Placement(symbol, PLACE_WRITTEN);
    value_bytes(symbol);
    if (segment != SEG_DATA) section_line(SEG_DATA);
}

ST *Get_String_Literal_Sym(const uint8_t *bytes, int32_t n, int32_t word_align) {
    TY *type = Make_Array_Type(Be_Type_Tbl[BETYPE_I1], n, 0, 1, 0);
    ST *s = Find_Literal_Sym(bytes, n, type);
    if (!is_placed(s)) Place_Literal(word_align, s);
    return s;
}

void Gen_Read_Only_Constant(ST *s) {
    bool is_const = ST_Class(s) == CLASS_CONST;
    // A constant is written once; a later request finds it placed.
    if (is_const && is_placed(s)) return;
    TY *type = s->ST_type;
    ST *twin = nullptr;
    if (is_const && type && type->TY_kind == KIND_SCALAR && twin_type(type->TY_btype) && full_tcon(s)) {
        TCON c, t;
        memcpy(&c, s->ST_name, sizeof c);
        Make_Tcon(&t, twin_type(type->TY_btype), c);
        twin = Find_Literal_Sym(reinterpret_cast<const uint8_t *>(&t), int32_t(sizeof t), type);
        if (is_placed(twin)) {
            share_place(s, twin);
            return;
        }
    }
    int32_t section = SEG_CONSTS;
    if (Fits_Near_Data(type)) {
        if (Object_Format == OFORM_QXV) {
            section = SEG_NEAR2;
            s->ST_moreflags |= STM_NEAR2;
        } else {
            section = SEG_NEAR;
        }
        s->ST_moreflags |= STM_NEAR;
    }
    if (!is_const) VX_INTERNAL_ERROR("Gen_Read_Only_Constant: not implemented for non-constant");
    int32_t old = 0, offset = 0;
    if (Object_Format == OFORM_XML) {
        s->ST_base = Make_Nst_Symbol(s);
        s->ST_ofst = 0;
        Emit_Elm_Const(Temp_Asm_File, s, type);
    } else {
        old = counter_value(section);
        offset = Align_Seg_Offset(section, old, type);
        section_line(section);
        set_counter(section, offset + (type ? type->TY_size : 0));
        if (offset != old) fprintf(Temp_Asm_File, "\t%s\t%1d\n", ".space", int(offset - old));
        own_label(s, section, offset, type);
    }
    Set_ST_Placement(s, PLACE_ELSEWHERE);
    int32_t kind = type ? type->TY_kind : 0;
    if (kind == KIND_SCALAR && type->TY_fetype == FETYPE_HOST_DOUBLE && s->ST_name && s->STC_csz >= 8) {
        double d;
        memcpy(&d, s->ST_name, sizeof d);
        TCON c;
        Host_To_Targ_Float(&c, BETYPE_R8, d);
        Targ_Emit_Const(Temp_Asm_File, c, 1);
    } else if (kind == KIND_SCALAR && full_tcon(s)) {
        TCON c;
        memcpy(&c, s->ST_name, sizeof c);
        Targ_Emit_Const(Temp_Asm_File, c, 1);
    } else if (kind == KIND_ARRAY) {
        value_bytes(s);
    } else {
        VX_INTERNAL_ERROR("Gen_Read_Only_Constant:  strange constant");
    }
    if (twin) share_place(twin, s);
    if (Object_Format == OFORM_XML) Data_Hook_Noop();
}
