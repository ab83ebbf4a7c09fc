// Frame slots and segment offsets: the reserved spill space, the frame counter, alignment from
// offset - 4, data segments, array types, spill-temporary names, and pointer and function types
// made once.
#include <gtest/gtest.h>

#include <cstring>

#include "core/ir/aux_syms.h"
#include "core/ir/aux_types.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/ir/frame_slots.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"

namespace {

// Sets up a small world of segments, counters and basic types for one test and puts the globals
// back at its end. Be_Type_Tbl and Frame_Segs point into this object while it lives, so it has to
// be declared before anything that uses them and must not be copied.
struct SlotScope {
    FRAME_SEG segs[FRAME_SEG_COUNT + 1];
    // These initialisers run before the constructor body, so they hold the callers' values and not
    // the zeros stored at its end.
    int32_t space = Reserved_Spill_Space, offset = Reserved_Spill_Offset, frame = Frame_Size, data = Data_Size;
    TY *saved[12];
    TY types[12]{};
    ST frame_base{}, data_base{};
    SlotScope() {
        memcpy(segs, Frame_Segs, sizeof segs);
        pu_release();
        Init_Tree_Statics();
        Aux_Reset();
        // Each entry becomes a scalar whose type code is its own index. Only I1, I4 and R8 get a
        // size and alignment below; the others keep 0, so a test that needs another type must fill
        // it in first.
        for (int32_t i = 0; i < 12; ++i) {
            saved[i] = Be_Type_Tbl[i];
            types[i].TY_kind = KIND_SCALAR;
            types[i].TY_btype = uint8_t(i);
            Be_Type_Tbl[i] = &types[i];
        }
        types[BETYPE_I1].TY_size = types[BETYPE_I1].TY_align = 1;
        types[BETYPE_I4].TY_size = types[BETYPE_I4].TY_align = 4;
        types[BETYPE_R8].TY_size = types[BETYPE_R8].TY_align = 8;
        Frame_Segs[5].base_sym = &frame_base;
        Frame_Segs[5].offset_var = SZV_FRAME;
        Frame_Segs[5].flags = SEGF_INCR | 0x1;
        Frame_Segs[7].base_sym = &data_base;
        Frame_Segs[7].offset_var = SZV_DATA;
        Frame_Segs[7].flags = SEGF_INCR;
        Reserved_Spill_Space = Reserved_Spill_Offset = Frame_Size = Data_Size = 0;
    }
    ~SlotScope() {
        memcpy(Frame_Segs, segs, sizeof segs);
        Reserved_Spill_Space = space;
        Reserved_Spill_Offset = offset;
        Frame_Size = frame;
        Data_Size = data;
        for (int32_t i = 0; i < 12; ++i) Be_Type_Tbl[i] = saved[i];
        Aux_Reset();
        pu_release();
    }
};

// Overwrites the whole flag word, so any other flags have to be set after this call.
ST *var_of(ST *s, TY *t) {
    s->ST_moreflags = CLASS_VAR;
    s->ST_type = t;
    return s;
}

TEST(FrameSlot, ReservedSpillSpaceThenTheFrameCounter) {
    SlotScope scope;
    TY *i4 = Be_Type_Tbl[BETYPE_I4];
    Reserved_Spill_Space = 16;
    Reserved_Spill_Offset = 30;
    Frame_Size = 100;
    ST a{}, b{}, c{};
    // Offset 30 is rounded up to 32 for alignment 4 and the variable ends at 36. The 2 bytes of
    // padding are charged too: 16 - 2 - 4 leaves 10.
    Alloc_Frame_Slot(var_of(&a, i4), i4);
    EXPECT_EQ(a.ST_ofst, 32);
    EXPECT_EQ(Reserved_Spill_Space, 10);
    EXPECT_EQ(Reserved_Spill_Offset, 36);
    EXPECT_EQ(a.ST_base, &scope.frame_base);
    EXPECT_EQ(ST_Placement(&a), PLACE_FRAME);
    EXPECT_EQ(Frame_Size, 100);
    // 16 bytes do not fit in the 10 left: the frame counter, the reserved space untouched.
    TY big = *i4;
    big.TY_size = 16;
    Alloc_Frame_Slot(var_of(&b, &big), i4);
    EXPECT_EQ(b.ST_ofst, 100);
    EXPECT_EQ(Frame_Size, 116);
    EXPECT_EQ(Reserved_Spill_Space, 10);
    EXPECT_EQ(Reserved_Spill_Offset, 36);
    // Exactly the space left fits.
    TY ten = big;
    ten.TY_size = 10;
    // With alignment 1 the start stays at 36 and no padding is taken, so the 10 bytes use up the
    // space exactly.
    ten.TY_align = 1;
    Alloc_Frame_Slot(var_of(&c, &ten), &ten);
    EXPECT_EQ(c.ST_ofst, 36);
    EXPECT_EQ(Reserved_Spill_Space, 0);
}

TEST(FrameSlot, Alignment) {
    SlotScope scope;
    TY a8{}, a1{}, a0{}, dbl{};
    a8.TY_align = 8;
    a1.TY_align = 1;
    a8.TY_kind = a1.TY_kind = a0.TY_kind = KIND_STRUCT;
    dbl = *Be_Type_Tbl[BETYPE_R8];
    dbl.TY_align = 4;  // a double held at word alignment still asks for 8
    // With minus4 set, segment 5 aligns the offset less 4: 24 - 4 = 20 goes up to 24, and adding 4
    // back gives 28, while 20 already fits because 16 is a multiple of 8. Segment 7 ignores the
    // bit and leaves 24 alone. An alignment of 0 moves nothing, as with 1.
    struct Row {
        int32_t segment;
        bool minus4;
        int32_t offset;
        TY *type;
        int32_t want;
    } rows[] = {
        {5, true, 24, &a8, 28}, {5, false, 24, &a8, 24}, {5, true, 20, &a8, 20},  {7, true, 24, &a8, 24},
        {5, false, 13, &a1, 13}, {5, false, 13, &a0, 13}, {7, false, 13, Be_Type_Tbl[BETYPE_I4], 16},
    };
    for (const Row &r : rows) {
        scope.frame_base.ST_moreflags = r.minus4 ? (1u << 13) : 0;
        scope.data_base.ST_moreflags = r.minus4 ? (1u << 13) : 0;
        EXPECT_EQ(Align_Seg_Offset(r.segment, r.offset, r.type), r.want) << r.segment << " " << r.offset;
    }
    scope.frame_base.ST_moreflags = 0;
    ASSERT_EQ(Type_Needs_Double_Align(&dbl), 1);
    // 12 is already a multiple of the type's own alignment 4, so only the request for 8 can move
    // it to 16.
    EXPECT_EQ(Align_Seg_Offset(5, 12, &dbl), 16);
}

TEST(FrameSlot, PlaceInSegment) {
    SlotScope scope;
    Data_Size = 5;
    ST v{};
    // The counter goes from 5 up to 8 for the alignment, and then past the 4 bytes to 12.
    Place_In_Segment(var_of(&v, Be_Type_Tbl[BETYPE_I4]), 7);
    EXPECT_EQ(v.ST_base, &scope.data_base);
    EXPECT_EQ(v.ST_ofst, 8);
    EXPECT_EQ(Data_Size, 12);
}

TEST(FrameSlot, ArrayType) {
    SlotScope scope;
    TY *i4 = Be_Type_Tbl[BETYPE_I4];
    // Five elements of 4 bytes from lower bound 2 give size 20, upper bound 2 + 5 - 1 = 6, stride
    // 4 and zero offset -2 * 4 = -8. The last argument raises the alignment to 8; the call further
    // down passes 0 and gets 1, the element's own.
    TY *t = Make_Array_Type(i4, 5, 2, 1, 8);
    EXPECT_EQ(t->TY_kind, KIND_ARRAY);
    EXPECT_EQ(t->TY_size, 20);
    EXPECT_EQ(t->TY_align, 8);
    EXPECT_EQ(TY_AR_etype(t), i4);
    EXPECT_EQ(TY_AR_ndims(t), 1);
    struct Row {
        ND *node;
        int32_t value;
    } rows[] = {{TY_AR_bound(t, 0, 0), 2}, {TY_AR_bound(t, 0, 1), 6}, {TY_AR_bound(t, 0, 2), 4}, {TY_AR_zofst(t), -8}};
    for (const Row &r : rows) {
        TCON c;
        ASSERT_EQ(Is_Const_Node(r.node, &c), BETYPE_I4);
        EXPECT_EQ(Targ_To_Host(c), r.value);
    }
    EXPECT_EQ(Make_Array_Type(Be_Type_Tbl[BETYPE_I1], 5, 0, 1, 0)->TY_align, 1);
    // The newest type stands at the head of the list: size 5 is the I1 array, not the 20-byte one
    // made before it.
    EXPECT_EQ(Aux_Made_Types->type->TY_size, 5);
}

TEST(AuxSyms, SpillTemporaries) {
    SlotScope scope;
    TY *i4 = Be_Type_Tbl[BETYPE_I4];
    ND *first = Aux_Spill_Temp(i4);
    ASSERT_EQ(first->ND_op, TK_ID);
    const ST *s = static_cast<const ST *>(first->ND_val);
    EXPECT_STREQ(s->ST_name, ".spill0001");
    EXPECT_EQ(ST_Class(s), CLASS_VAR);
    EXPECT_EQ(ST_Sclass(s), SC_LOCAL);
    EXPECT_EQ(ST_Placement(s), PLACE_FRAME);
    EXPECT_EQ(s->ST_base, &Bour_Sym);
    EXPECT_EQ(s->ST_ofst, ST_OFST_UNASSIGNED);
    for (int32_t i = 2; i <= 9; ++i) Aux_Spill_Temp(i4);
    ++Aux_Counter;  // a data object took the tenth number
    // One temporary and eight more use numbers 1 to 9 and the increment uses 10, so this one is
    // 11, written in decimal.
    EXPECT_STREQ(static_cast<const ST *>(Aux_Spill_Temp(i4)->ND_val)->ST_name, ".spill0011");
    Aux_Reset();
    Frame_Size = 8;
    // Unlike Aux_Spill_Temp, which leaves the offset unassigned, this call places the temporary at
    // once: it takes 8 from Frame_Size and moves it on to 12. The name starts again at 1 because
    // of the reset.
    ND *placed = Aux_Spill_Temp_Alloc(i4, i4);
    EXPECT_STREQ(static_cast<const ST *>(placed->ND_val)->ST_name, ".spill0001");
    EXPECT_EQ(static_cast<const ST *>(placed->ND_val)->ST_ofst, 8);
    EXPECT_EQ(Frame_Size, 12);
}

TEST(AuxTypes, PointerAndFunctionTypesMadeOnce) {
    SlotScope scope;
    TY *i4 = Be_Type_Tbl[BETYPE_I4];
    TY *p = Aux_Pointer_Type(i4);
    EXPECT_EQ(p->TY_kind, KIND_POINTER);
    EXPECT_EQ(p->TY_size, 4);
    EXPECT_EQ(p->TY_align, 4);
    EXPECT_EQ(TY_pointed(p), i4);
    EXPECT_EQ(Aux_Pointer_Type(i4), p);
    EXPECT_NE(Aux_Pointer_Type(Be_Type_Tbl[BETYPE_R8]), p);
    TY *f = Aux_Function_Type(i4);
    EXPECT_EQ(f->TY_kind, KIND_FUNCTION);
    EXPECT_EQ(f->TY_size, -1);
    EXPECT_EQ(TY_ret_type(f), i4);
    EXPECT_EQ(Aux_Function_Type(i4), f);
    EXPECT_EQ(Aux_Pointer_Type(f)->TY_kind, KIND_POINTER);

    // A front-end pointer type to the same type is found first.
    TY *saved_tab = Local_TY;
    int32_t saved_n = N_Local_Types;
    // Entry 0 stays empty: the one local type sits at index 1, so the search has to count from 1
    // up to and including N_Local_Types.
    TY local[2]{};
    local[1].TY_kind = KIND_POINTER;
    local[1].TY_info = reinterpret_cast<void **>(Be_Type_Tbl[BETYPE_I1]);
    Local_TY = local;
    N_Local_Types = 1;
    EXPECT_EQ(Aux_Pointer_Type(Be_Type_Tbl[BETYPE_I1]), &local[1]);
    // SlotScope does not save these two globals, and the table is a local array, so they must be
    // put back before the test returns. The check above is an EXPECT, which lets this run even
    // when it fails.
    Local_TY = saved_tab;
    N_Local_Types = saved_n;

    // Zero gives an empty text, not "0", and other values come without prefix or padding.
    EXPECT_STREQ(Hex_Text(0), "");
    EXPECT_STREQ(Hex_Text(0xbeef), "beef");
    EXPECT_EQ(Aux_Fold_Hook(1, 2, 3, 4), 0);
}

}  // namespace
