// Frame slots, data-segment offsets, array types and spill temporaries.
#include "core/ir/frame_slots.h"

#include <cstdio>
#include <cstring>

#include "core/ir/aux_syms.h"
#include "core/ir/aux_types.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"

namespace {

// Gives symbols a base and an offset, in segment 5 or in a segment the caller picks, and builds
// array types and temporary leaves. Seg_Counter finds the running counter, Align_Seg_Offset rounds
// it, the symbol takes the result and the counter moves past the object. The counters are global
// size variables chosen by the rows of Frame_Segs, so those rows must be set up before a symbol is
// placed.
constexpr int32_t SEG_TEMPS = 5;
constexpr uint32_t STM_ALIGN_FROM_MINUS4 = 1u << 13;
constexpr uint32_t SEGF_FRAME = 0x1;

// Offsets are target words: a damaged file's huge type wraps them as the target's arithmetic
// would, and the assembler rejects the displacements it cannot encode.
int32_t add_wrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

ND *perm_int_leaf(int32_t value) { return Copy_Node_Perm(Make_Int_Const_Node(value, BETYPE_I4)); }

}  // namespace

// Replaces the top four bits and keeps the low 28; placement 5 is stored as 0x50000000.
void Set_ST_Placement(ST *s, int32_t placement) {
    s->ST_flags = (s->ST_flags & 0x0FFFFFFFu) | (uint32_t(placement & 0xF) << 28);
}

// Returns the address of the global size itself, so writing through it changes the segment's
// recorded size. The callers here take null as offset 0 and advance nothing.
int32_t *Seg_Counter(int32_t segment) {
    if (segment < 1 || segment > FRAME_SEG_COUNT) return nullptr;
    switch (Frame_Segs[segment].offset_var) {
    case SZV_STACK: return &Stack_Size;
    case SZV_FRAME: return &Frame_Size;
    case SZV_DATA: return &Data_Size;
    case SZV_RDATA: return &Rdata_Size;
    case SZV_NEAR_DATA: return &Near_Data_Size;
    case SZV_NEAR_DATA2: return &Near_Data2_Size;
    case SZV_BSS: return &Bss_Size;
    case SZV_FRAME_LEN: return &Frame_Len;
    case SZV_STRING: return &String_Size;
    case SZV_CONST: return &Const_Size;
    case SZV_LITERAL: return &Literal_Size;
    default: break;
    }
    // A near-data row keeps no offset variable when the unit has no base TN for it; its objects
    // must still follow one another in the file-wide section.
    const ST *base = Frame_Segs[segment].base_sym;
    // Without the null test, a row with no base symbol would match a near-data symbol that is
    // itself null.
    if (base && base == Near_Data_Sym) return &Near_Data_Size;
    if (base && base == Near_Data2_Sym) return &Near_Data2_Size;
    return nullptr;
}

// The mask needs a power-of-two alignment; 0, 1 or a null type leaves the offset as it is. With
// the bias, results lie 4 past a multiple of the alignment: offset 6 at alignment 8 becomes 2,
// rounds to 8 and returns as 12.
int32_t Align_Seg_Offset(int32_t segment, int32_t offset, TY *type) {
    int32_t a = type ? type->TY_align : 0;
    if (type && Type_Needs_Double_Align(type)) a = 8;
    int32_t bias = 0;
    if (segment >= 1 && segment <= FRAME_SEG_COUNT && (Frame_Segs[segment].flags & SEGF_FRAME) &&
        Frame_Segs[segment].base_sym && (Frame_Segs[segment].base_sym->ST_moreflags & STM_ALIGN_FROM_MINUS4))
        bias = 4;
    uint32_t off = uint32_t(offset) - uint32_t(bias);
    if (a > 1) off = (off + uint32_t(a - 1)) & ~uint32_t(a - 1);
    return int32_t(off + uint32_t(bias));
}

void Alloc_Frame_Slot(ST *symbol, TY *align_type) {
    int32_t size = symbol->ST_type ? symbol->ST_type->TY_size : 0;
    ST *base = Frame_Segs[SEG_TEMPS].base_sym;
    symbol->ST_base = base;
    int32_t placement = int32_t(symbol->ST_flags >> 28);
    // Placement 1 is kept only when segments 5 and 1 share a base symbol.
    if (!(base == Frame_Segs[1].base_sym && placement == 1)) Set_ST_Placement(symbol, PLACE_FRAME);
    if (Reserved_Spill_Space > 0) {
        int32_t off = Align_Seg_Offset(SEG_TEMPS, Reserved_Spill_Offset, align_type);
        // Padding is charged to the reserve too: without bias, from offset 4 with 16 bytes left,
        // an 8-byte object aligned to 8 lands at 8 and uses 12. An object that does not fit leaves
        // the reserve untouched for a smaller one.
        int32_t used = int32_t(uint32_t(off) + uint32_t(size) - uint32_t(Reserved_Spill_Offset));
        if (used <= Reserved_Spill_Space) {
            symbol->ST_ofst = off;
            Reserved_Spill_Space -= used;
            Reserved_Spill_Offset = add_wrap(off, size);
            return;
        }
    }
    int32_t *counter = Seg_Counter(SEG_TEMPS);
    int32_t off = Align_Seg_Offset(SEG_TEMPS, counter ? *counter : 0, align_type);
    symbol->ST_ofst = off;
    if (counter) *counter = add_wrap(off, size);
}

// Leaves the placement bits alone, unlike Alloc_Frame_Slot. The segment must be 1 to 13, as it
// indexes Frame_Segs directly.
void Place_In_Segment(ST *symbol, int32_t segment) {
    int32_t *counter = Seg_Counter(segment);
    symbol->ST_base = Frame_Segs[segment].base_sym;
    int32_t off = Align_Seg_Offset(segment, counter ? *counter : 0, symbol->ST_type);
    symbol->ST_ofst = off;
    if (counter) *counter = add_wrap(off, symbol->ST_type ? symbol->ST_type->TY_size : 0);
}

// Ten 4-byte elements from lower bound 1 give zero offset -4, bounds 1 and 10, stride 4 and size
// 40.
TY *Make_Array_Type(TY *element, int32_t n, int32_t lower, int32_t, int32_t min_align) {
    TY *t = Aux_New_Type(0);
    t->TY_kind = KIND_ARRAY;
    // Kind information: element, dimension count, zero-offset tree, then one bound triple.
    intptr_t *block = Aux_Copy_Array12(1, nullptr);
    t->TY_info = reinterpret_cast<void **>(block);
    int32_t esize = element->TY_size;
    TY_AR_etype(t) = element;
    TY_AR_ndims(t) = 1;
    // The type is permanent (string literals keep it across units), so its leaves are too.
    TY_AR_zofst(t) = perm_int_leaf(int32_t(0u - uint32_t(esize) * uint32_t(lower)));
    TY_AR_bound(t, 0, 0) = perm_int_leaf(lower);
    TY_AR_bound(t, 0, 1) = perm_int_leaf(int32_t(uint32_t(lower) + uint32_t(n) - 1u));
    TY_AR_bound(t, 0, 2) = perm_int_leaf(esize);
    t->TY_size = int32_t(uint32_t(esize) * uint32_t(n));
    t->TY_align = element->TY_align;
    if (min_align > t->TY_align) t->TY_align = uint8_t(min_align);
    return t;
}

ND *Aux_Spill_Temp(TY *type) {
    ST *s = Aux_New_Var(".spill%04d", type);
    // Bits 28 and 30 together make placement 5, PLACE_FRAME.
    s->ST_flags = (1u << 4) | (1u << 28) | (1u << 30);
    s->ST_base = &Bour_Sym;
    s->ST_ofst = ST_OFST_UNASSIGNED;
    ND leaf{};
    leaf.ND_op = TK_ID;
    leaf.ND_val = s;
    return Copy_Node(&leaf);
}

ND *Aux_Spill_Temp_Alloc(TY *type, TY *align_type) {
    ND *n = Aux_Spill_Temp(type);
    Alloc_Frame_Slot(static_cast<ST *>(n->ND_val), align_type);
    return n;
}

int32_t ST_Placement(const ST *s) { return int32_t(s->ST_flags >> 28); }
