// The move of a scratch block's instructions into a region's pre-header side, on a domain set up
// by hand: region 1's PH is block 2, whose first predecessor is block 1 (region 0). What block 1
// already makes available stays out unless the region kept the pair; what moves is marked
// available there and invariant as far as its operands are; the block gets the moved-code mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/mgo/mgo_tables.h"
#include "optimizer/region/opt_graph.h"

namespace mgo_move_ph_test {

constexpr int32_t WIDTH = 32;

TN lit(int32_t v) {
    TN t{};
    t.TN_flags = TN_LIT | TN_HAS_VALUE;
    t.TN_number = 1;
    t.TN_size = 4;
    t.TN_litvalue = v;
    return t;
}

TEST(MgoMovePh, AvailableSkippedKeptMovedInvarianceMarked) {
    // Saved globals.
    BB **s_table = Opt_BB_Table;
    int32_t s_table_size = Opt_BB_Table_Size, s_cur = Cur_BBcnt, s_rgns = Rgn_Count, s_slot_size = Fsa_BB_Slot_Size,
            s_slots = Fsa_Slot_Count, s_map = Opt_Map_Size, s_per = Fsa_Per_Region;
    int32_t *s_bb_rgn = BB_Rgn, *s_slot = Fsa_BB_Slot, *s_slot_bb = Fsa_Slot_BB, *s_te = Opt_TN_Expr, *s_et = Opt_Expr_TN;
    RGN **s_rgn_table = Rgn_Table;
    BV **s_av_out = Av_Out;
    BV *s_unit_inv = Unit_Inv;
    ARY s_preds = Pred_BBs, s_bivs = Rgn_Bivs;
    BV_ARRAY s_inv = Rgn_Inv, s_moved = Rgn_Moved_TNs, s_kept = Mgo_Kept_Sets;

    BB blocks[4] = {};
    BB *table[4];
    int32_t bb_rgn[4] = {0, 0, 0, 1}, slot[4] = {0, 1, 2, 3};
    for (int32_t b = 0; b < 4; b++) {
        blocks[b].BB_id = b;
        table[b] = &blocks[b];
    }
    RGN r0{}, r1{};
    r1.rgnnum = 1;
    r1.phbbnum = 2;
    RGN *rgns[2] = {&r0, &r1};
    int32_t map[WIDTH];
    for (int32_t i = 0; i < WIDTH; i++) map[i] = i;
    BV *av[4];
    for (BV *&v : av) v = BV_Create(WIDTH, 0);
    Opt_BB_Table = table;
    Opt_BB_Table_Size = Cur_BBcnt = 4;
    BB_Rgn = bb_rgn;
    Rgn_Table = rgns;
    Rgn_Count = 2;
    Fsa_BB_Slot = Fsa_Slot_BB = slot;
    Fsa_BB_Slot_Size = Fsa_Slot_Count = 4;
    Fsa_Per_Region = 0;
    Opt_TN_Expr = Opt_Expr_TN = map;
    Opt_Map_Size = WIDTH;
    Av_Out = av;
    ARY_Init_List(&Pred_BBs, 4);
    List_Append(&Pred_BBs.lists[2], 1);
    ARY_Init_List(&Rgn_Bivs, 2);
    BV_Array_Init(&Rgn_Inv, 0, 2, WIDTH, 0);
    BV_Array_Init(&Rgn_Moved_TNs, 0, 2, WIDTH, 0);
    BV_Array_Init(&Mgo_Kept_Sets, 0, 2, WIDTH, 0);
    Unit_Inv = BV_Create(WIDTH, 0);

    // k (10) is invariant everywhere, w (11) only in region 0, v (12) nowhere.
    TN k{}, w{}, v{}, x{}, y{}, z{}, q{}, m{};
    k.TN_number = 10;
    w.TN_number = 11;
    v.TN_number = 12;
    x.TN_number = 20;
    y.TN_number = 21;
    z.TN_number = 22;
    q.TN_number = 23;
    m.TN_number = 24;
    for (TN *t : {&k, &w, &v, &x, &y, &z, &q, &m}) t->TN_size = 4;
    TN three = lit(3), one = lit(1), two = lit(2), five = lit(5);
    BV_Set_Bit(Unit_Inv, 10);
    BV_Set_Bit(BV_Array_At(&Rgn_Inv, 0), 10);
    BV_Set_Bit(BV_Array_At(&Rgn_Inv, 0), 11);
    BV_Set_Bit(av[1], 21);                          // y is available at the end of block 1 ...
    BV_Set_Bit(av[1], 23);                          // ... and so is q, which region 1 kept
    BV_Set_Bit(BV_Array_At(&Mgo_Kept_Sets, 1), 23);
    BV_Set_Bit(BV_Array_At(&Rgn_Moved_TNs, 0), 24);  // m was moved out of block 1's region
    INS *ix = Make_INS(nullptr, OP_IMPY, &x, 4, 1, 0, 2, &k, &three);
    INS *iy = Make_INS(nullptr, OP_IADD, &y, 4, 1, 0, 2, &v, &one);
    INS *iz = Make_INS(nullptr, OP_IADD, &z, 4, 1, 0, 2, &w, &two);
    INS *iq = Make_INS(nullptr, OP_IADD, &q, 4, 1, 0, 2, &v, &five);
    INS *im = Make_INS(nullptr, OP_IADD, &m, 4, 1, 0, 2, &k, &one);
    BB scratch{};
    for (INS *i : {ix, iy, iz, iq, im}) Insert_INS(&scratch, i, scratch.BB_lastINSCH, 0);

    mgo_move_to_preheader(&scratch, 1);

    std::vector<int32_t> moved;
    for (INSCH *c = blocks[1].BB_firstINSCH; c; c = c->INSCH_next) moved.push_back(c->INSCH_ins->INS_TN->TN_number);
    std::vector<int32_t> av_bits, unit_bits, rgn_bits;
    for (int32_t t = 20; t <= 24; t++) {
        if (BV_Bit(av[1], t)) av_bits.push_back(t);
        if (BV_Bit(Unit_Inv, t)) unit_bits.push_back(t);
        if (BV_Bit(BV_Array_At(&Rgn_Inv, 0), t)) rgn_bits.push_back(t);
    }
    uint32_t flag1 = blocks[1].BB_flag, flag2 = blocks[2].BB_flag;
    bool emptied = scratch.BB_firstINSCH == nullptr;

    ARY_Free_Lists(&Pred_BBs);
    ARY_Free_Lists(&Rgn_Bivs);
    BV_Array_Free(&Rgn_Inv);
    BV_Array_Free(&Rgn_Moved_TNs);
    BV_Array_Free(&Mgo_Kept_Sets);
    BV_Destroy(Unit_Inv);
    for (BV *b : av) BV_Destroy(b);
    Opt_BB_Table = s_table;
    Opt_BB_Table_Size = s_table_size;
    Cur_BBcnt = s_cur;
    Rgn_Count = s_rgns;
    Fsa_BB_Slot_Size = s_slot_size;
    Fsa_Slot_Count = s_slots;
    Opt_Map_Size = s_map;
    Fsa_Per_Region = s_per;
    BB_Rgn = s_bb_rgn;
    Fsa_BB_Slot = s_slot;
    Fsa_Slot_BB = s_slot_bb;
    Opt_TN_Expr = s_te;
    Opt_Expr_TN = s_et;
    Rgn_Table = s_rgn_table;
    Av_Out = s_av_out;
    Unit_Inv = s_unit_inv;
    Pred_BBs = s_preds;
    Rgn_Bivs = s_bivs;
    Rgn_Inv = s_inv;
    Rgn_Moved_TNs = s_moved;
    Mgo_Kept_Sets = s_kept;

    // x moves (k is invariant everywhere: so is x); y is available already; z moves (invariant in
    // region 0 only, like w); q is available but kept, so it moves; m was moved out before.
    EXPECT_EQ(moved, (std::vector<int32_t>{20, 22, 23}));
    EXPECT_EQ(av_bits, (std::vector<int32_t>{20, 21, 22, 23}));
    EXPECT_EQ(unit_bits, (std::vector<int32_t>{20}));
    EXPECT_EQ(rgn_bits, (std::vector<int32_t>{20, 22}));
    EXPECT_EQ(flag1 & 0x8u, 0x8u);
    EXPECT_EQ(flag2 & 0x8u, 0u);
    EXPECT_TRUE(emptied);
}

}  // namespace mgo_move_ph_test
