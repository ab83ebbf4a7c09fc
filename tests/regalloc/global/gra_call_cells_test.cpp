// The call-cell searches of the global allocator over one block: forward after a cell, from the
// cell itself, backward before a cell or from the block's end; a call of an assembly routine in a
// file with asm statements is no call, and no search leaves the block.
#include <gtest/gtest.h>

#include <vector>

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/global/gra_color.h"
#include "regalloc/shared/gra.h"
#include "tests/regalloc/util_fixture.h"

namespace {

struct gra_call_cells : ::testing::Test {
    utiltest::UtilUnit u;
    int32_t saved_asm = File_Has_Asm_Stmts, saved_asmreg = Asmreg_On;
    ST asm_routine{};
    BB *bb = nullptr, *next_bb = nullptr;
    std::vector<INSCH *> cells;
    void SetUp() override {
        File_Has_Asm_Stmts = 1;
        Asmreg_On = 0;
        asm_routine.ST_name = const_cast<char *>("asm_routine");
        asm_routine.ST_moreflags = 0x20;
        bb = New_BB();
        // 0 add, 1 call, 2 add, 3 call of the asm routine, 4 vcall, 5 add
        add();
        call(OP_CALL, nullptr);
        add();
        call(OP_CALL2, Make_Node1(TO_CALL, Make_Id_Node(&asm_routine)));
        call(OP_VCALL, nullptr);
        add();
        // A call in the following block is never found from this one.
        next_bb = New_BB();
        Insert_INS(next_bb, Make_INS(nullptr, OP_CALL, nullptr, 4, 1, 0, 1, Gen_TN(4, 0)), nullptr, 0);
    }
    void TearDown() override {
        File_Has_Asm_Stmts = saved_asm;
        Asmreg_On = saved_asmreg;
    }
    void add() {
        TN *a = Gen_TN(4, 0);
        cells.push_back(Insert_INS(bb, Make_INS(nullptr, OP_IADD, Gen_TN(4, 0), 4, 1, 0, 2, a, a), nullptr, 0));
    }
    void call(int32_t op, ND *tree) {
        cells.push_back(Insert_INS(bb, Make_INS(tree, op, nullptr, 4, 1, 0, 1, Gen_TN(4, 0)), nullptr, 0));
    }
    int32_t index(INSCH *c) {
        for (size_t i = 0; i < cells.size(); i++)
            if (cells[i] == c) return int32_t(i);
        return c ? 99 : -1;
    }
};

TEST_F(gra_call_cells, SearchesFindTheCountingCallsOfTheBlockOnly) {
    enum { NEXT, AT_OR_AFTER, PREV };
    struct Row { int32_t search, from, want; } rows[] = {
        {NEXT, 0, 1}, {NEXT, 1, 4}, {NEXT, 2, 4}, {NEXT, 4, -1}, {NEXT, 5, -1},
        {AT_OR_AFTER, 0, 1}, {AT_OR_AFTER, 1, 1}, {AT_OR_AFTER, 3, 4}, {AT_OR_AFTER, 4, 4}, {AT_OR_AFTER, 5, -1},
        {PREV, 5, 4}, {PREV, 4, 1}, {PREV, 3, 1}, {PREV, 1, -1}, {PREV, 0, -1}, {PREV, -1, 4},
    };
    for (const Row &r : rows) {
        INSCH *from = r.from < 0 ? nullptr : cells[size_t(r.from)];
        INSCH *got = r.search == NEXT ? next_call_insch(from)
                     : r.search == AT_OR_AFTER ? call_at_or_after_insch(from)
                                               : prev_call_insch(from, bb);
        EXPECT_EQ(index(got), r.want) << "search " << r.search << " from " << r.from;
    }
}

TEST_F(gra_call_cells, AnAsmRoutineCountsWhenAsmregIsOnAndEmptyStartsFindNothing) {
    Asmreg_On = 1;
    EXPECT_EQ(index(next_call_insch(cells[2])), 3);
    EXPECT_EQ(index(prev_call_insch(cells[4], bb)), 3);
    EXPECT_EQ(next_call_insch(nullptr), nullptr);
    EXPECT_EQ(call_at_or_after_insch(nullptr), nullptr);
    EXPECT_EQ(prev_call_insch(nullptr, nullptr), nullptr);
    BB *empty = New_BB();
    EXPECT_EQ(prev_call_insch(nullptr, empty), nullptr);
}

}  // namespace
