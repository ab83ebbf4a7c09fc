// Ranges that lost a loop block to pre-spilling are trimmed before colouring: one block left is
// spilled whole; a single defining block at the range's lowest level leaves it (the value is
// stored there), and when the one using block lies at that level too nothing is left worth a
// register. Each case is a chain of blocks 1 -> 2 -> 3 -> 4 where t is set in block 1 (and in
// block 2 for one row) and read in block 3.
#include <algorithm>
#include <string>
#include <vector>

#include "regalloc/global/gra_color.h"
#include "regalloc/global/gra_split.h"
#include "regalloc/shared/rclass.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace prespilltest {
using namespace spilltest;
namespace {

TEST(GraPreSpill, TrimmedRangesLoseTheirShallowDefinitionOrAreSpilledWhole) {
    struct Case {
        const char *what;
        std::vector<int32_t> nest;    // blocks 1-4
        std::vector<int32_t> blocks;  // the range after pre-spilling
        bool def2;                    // block 2 sets t as well
        bool kept;                    // the range is still there
        std::vector<int32_t> left;    // its blocks then
        bool store1, load3;           // spill code written in blocks 1 and 3
    };
    const Case cases[] = {
        {"one block left", {0, 0, 0, 0}, {3}, false, false, {}, false, true},
        {"definition and use at the lowest level", {0, 0, 0, 0}, {1, 2, 3}, false, false, {}, true, true},
        {"the use deeper than the definition", {0, 1, 1, 0}, {1, 2, 3}, false, true, {2, 3}, true, false},
        {"the definition deeper than the lowest level", {1, 0, 0, 0}, {1, 2, 3}, false, true, {1, 2, 3}, false, false},
        {"two defining blocks", {0, 0, 0, 0}, {1, 2, 3}, true, true, {1, 2, 3}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpillScope s;
        s.blocks(4);
        ND *v = s.u.home(BETYPE_I4, 56, nullptr, "v");
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *y = Gen_TN(4, 0);
        fg::Add(s.bb[1], t, x, x);
        if (c.def2) fg::Add(s.bb[2], t, x, t);
        fg::Undef(t);
        fg::Add(s.bb[3], y, t, t);
        fg::Return(s.bb[4], y);
        for (int32_t b = 1; b <= 4; b++) s.bb[size_t(b)]->BB_nest = int16_t(c.nest[size_t(b - 1)]);
        s.detect();
        Make_TN_Rclass_Table(Current_TN + 50);
        s.set_home(t, v);
        Gra.n_globals = Glb.count;
        GRA_LR *lr = alloc_gra_lr();
        lr->LR_tn = t->TN_number;
        lr->LR_global = TN_Gtn(t);
        lr->LR_nregs = 1;
        lr->LR_flags = LRF_EDEF | LRF_EUSE | LRF_PARTIAL;
        for (int32_t b : c.blocks) lr_add_bb(lr, b);
        Gra.partial_coloring = 1;
        s.trace();
        trim_prespilled_lr(lr);
        std::string text = s.trace();
        ASSERT_EQ(on_live_list(lr), c.kept) << text;
        if (c.kept) {
            std::vector<int32_t> left;
            for (LIST_CELL *cell = lr->LR_bb_list.first; cell != &List_End; cell = cell->next) left.push_back(cell->value);
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, c.left);
        }
        std::string tn = std::to_string(t->TN_number);
        EXPECT_EQ(text.find("SPILL: Insert store of (4 bytes) TN" + tn + " in BB:1") != std::string::npos, c.store1)
            << text;
        EXPECT_EQ(text.find("SPILL: Insert  load of (4 bytes) TN" + tn + " in BB:3") != std::string::npos, c.load3)
            << text;
    }
}

// A loop of one block (block 2) with room for two general values: four values live through it,
// two of them read in it. The values of lowest priority that it only carries leave it until the
// rest fits; a value it reads never does, and a loop of two blocks is left alone.
TEST(GraPreSpill, OnlyValuesPassingThroughACrowdedSingleBlockLoopLeaveIt) {
    for (bool two_blocks : {false, true}) {
        SCOPED_TRACE(two_blocks ? "a loop of two blocks" : "a loop of one block");
        SpillScope s;
        s.blocks(4);
        TN *x = Gen_TN(4, 0), *z = Gen_TN(4, 0), *u = Gen_TN(4, 0);
        std::vector<TN *> v;
        fg::Ildlit(s.bb[1], x, 5);
        for (int32_t i = 0; i < 4; i++) {
            v.push_back(Gen_TN(4, 0));
            fg::Add(s.bb[1], v.back(), x, x);
        }
        // v[2] and v[3] are read in the loop; all four after it.
        fg::Add(s.bb[2], z, v[2], v[3]);
        if (two_blocks) {
            fg::Logif(s.bb[3], 1, z, z, s.bb[2], s.bb[4]);
        } else {
            fg::Logif(s.bb[2], 1, z, z, s.bb[2], s.bb[3]);
        }
        TN *acc = x;
        fg::Ildlit(s.bb[4], acc = Gen_TN(4, 0), 1);
        for (TN *t : v) {
            TN *n = Gen_TN(4, 0);
            fg::Add(s.bb[4], n, acc, t);
            acc = n;
        }
        fg::Add(s.bb[4], u, acc, acc);
        fg::Return(s.bb[4], u);
        for (int32_t b = 1; b <= 4; b++) s.bb[size_t(b)]->BB_nest = int16_t(b == 2 || (two_blocks && b == 3) ? 1 : 0);
        s.detect();
        Make_TN_Rclass_Table(Current_TN + 50);
        std::vector<GRA_LR *> ranges;
        for (TN *t : v) ranges.push_back(s.range(t));
        BV *room = BV_Array_At(&GLOBAL_COLORS, 2);
        BV_Clear_All(room);
        BV_Set_Bit(room, 1);  // r3
        BV_Set_Bit(room, 2);  // r4
        if (two_blocks) BV_Assign(BV_Array_At(&GLOBAL_COLORS, 3), room);
        s.trace();
        pre_spill_loops();
        std::string text = s.trace();
        std::string expect;
        if (!two_blocks)
            for (int32_t i : {0, 1})
                expect += "Pre-Spill BB:2 from LR for TN" + std::to_string(v[size_t(i)]->TN_number) + " (4 bytes)\n";
        std::string lines;
        for (size_t at = 0; (at = text.find("Pre-Spill", at)) != std::string::npos; at = text.find('\n', at) + 1)
            lines += text.substr(at, text.find('\n', at) - at + 1);
        EXPECT_EQ(lines, expect) << text;
        for (size_t i = 0; i < ranges.size(); i++) {
            bool left = !two_blocks && i < 2;
            EXPECT_EQ(BV_Bit(&ranges[i]->LR_bbs, 2) == 0, left) << "v" << i;
        }
        EXPECT_EQ(Gra.partial_coloring, 0);
    }
}

}  // namespace
}  // namespace prespilltest
