// The local allocator's per-unit state: the TN tables sized a fifth above the unit's TN count and
// grown (with their trace line) when later TNs pass them, the TN bit vectors that grow before any
// access, the first pool block of a large unit, the stops that end the run (refused blocks, an
// overflowing table size), and the unit's closing reports.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

struct LraUnit : lratest::LraBlock {
    int32_t saved_tn = Current_TN;
    int32_t saved_bbs = BB_Count;
    void TearDown() override {
        Current_TN = saved_tn;
        BB_Count = saved_bbs;
        memset(Reg_Used, 0, sizeof Reg_Used);
        LraBlock::TearDown();
    }
    // The unit's tables as a unit of `tns` TNs starts.
    void start_unit(int32_t tns) {
        int32_t saved = Current_TN;
        Current_TN = tns;
        LRA_Init_PU();
        Current_TN = saved;
    }
};

TEST_F(LraUnit, TablesAreAFifthAboveTheTnCountAndEmpty) {
    struct Row {
        int32_t tns, len;
    } const rows[] = {{0, 0}, {4, 4}, {5, 6}, {100, 120}, {1001, 1201}};
    for (const Row &r : rows) {
        start_unit(r.tns);
        EXPECT_EQ(LRA_Unit.tn_len, r.len) << r.tns;
        EXPECT_EQ(LRA_Unit.tn_count, r.tns);
        for (int32_t n = 0; n < r.len; n++) {
            ASSERT_EQ(LRA_Unit.tn_chain[n], nullptr) << r.tns << " " << n;
            ASSERT_EQ(LRA_Unit.tn_bound[n], nullptr) << r.tns << " " << n;
            ASSERT_EQ(LRA_Unit.tn_home[n], nullptr) << r.tns << " " << n;
        }
        EXPECT_EQ(LRA_Unit.home_written.nbits, r.tns);
        EXPECT_EQ(LRA_Unit.match_written.nbits, r.tns);
    }
}

// TNs made after the unit started (renaming, copies) reach the tables: the block's preparation
// grows them and says so, and so does any access with a TN beyond them, keeping what they held.
TEST_F(LraUnit, TablesGrowForLaterTns) {
    start_unit(Current_TN);
    int32_t len = LRA_Unit.tn_len;
    TN *early = tn();
    (void)early;
    // Current_TN has not passed the length yet: no growth.
    while (Current_TN <= len) tn();
    TN *late = tn();
    LRA_Block.trace = 0x1;
    std::string text = traced([&] { lra_prepare_bb(bb); });
    int32_t grown = int32_t(int64_t(Current_TN) * 6 / 5);
    EXPECT_EQ(text, "\t<lra BB:" + std::to_string(bb->BB_num) + "> GROWING LRA TN tables from " + std::to_string(len) +
                        " to " + std::to_string(grown) + "\n");
    EXPECT_EQ(LRA_Unit.tn_len, grown);
    EXPECT_EQ(LRA_TN_Chain(late), nullptr);

    // An access with a newer TN grows first; entries set before stay.
    LRA_LR marker{};
    LRA_TN_Bound(late) = &marker;
    while (Current_TN <= LRA_Unit.tn_len) tn();
    TN *later = tn();
    text = traced([&] { EXPECT_EQ(LRA_TN_Home(later), nullptr); });
    EXPECT_NE(text.find("GROWING LRA TN tables from " + std::to_string(grown)), std::string::npos) << text;
    EXPECT_GT(LRA_Unit.tn_len, later->TN_number);
    EXPECT_EQ(LRA_TN_Bound(late), &marker);
    LRA_TN_Bound(late) = nullptr;
}

// The per-block TN vectors are made at Current_TN; a TN made during the block (the renaming of
// selection) is read and written through the accessors, which grow the vector first.
TEST_F(LraUnit, TnBitVectorsGrowBeforeAnyAccess) {
    start_unit(Current_TN);
    lra_prepare_bb(bb);
    int32_t bits = LRA_Block.tns.nbits;
    EXPECT_EQ(bits, Current_TN);
    TN *a = tn();
    TN *later = nullptr;
    for (int32_t k = 0; k < 100; k++) later = tn();
    EXPECT_EQ(LRA_TN_Bit(&LRA_Block.tns, a), 0);
    EXPECT_GE(LRA_Block.tns.nbits, a->TN_number + 1);
    LRA_Set_TN_Bit(&LRA_Block.tns, later);
    EXPECT_EQ(LRA_TN_Bit(&LRA_Block.tns, later), 1);
    EXPECT_EQ(LRA_TN_Bit(&LRA_Block.tns, a), 0);
    LRA_Set_TN_Bit(&LRA_Unit.home_written, later);
    EXPECT_EQ(LRA_TN_Bit(&LRA_Unit.home_written, later), 1);
    EXPECT_EQ(LRA_TN_Bit(&LRA_Unit.match_written, later), 0);
}

// A unit of more than 1000 TNs takes its first pool block at 200 records, any other at 50.
TEST_F(LraUnit, FirstPoolBlockOfALargeUnit) {
    TN *t = tn();
    struct Row {
        int32_t tns;
        const char *line;
    } const rows[] = {
        {1001, "<lra> allocating block of 200 LRs (8004 bytes)\n"},
        {1000, "<lra> allocating block of 50 LRs (2004 bytes)\n"},
    };
    for (const Row &r : rows) {
        Current_TN = r.tns;
        LRA_Init_PU();
        LRA_Block.trace = 0x40;
        std::string text = traced([&] { New_LRA_LR(t); });
        EXPECT_EQ(text, r.line) << r.tns;
        // The next block of the unit is 50 records.
        text = traced([&] {
            for (int k = 0; k < 200; k++) New_LRA_LR(t);
        });
        EXPECT_NE(text.find("<lra> allocating block of 50 LRs (2004 bytes)\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("200 LRs"), std::string::npos) << text;
        LRA_Block.trace = 0;
        while (LRA_Block.lrs) Free_LRA_LR(LRA_Block.lrs);
        LRA_Summary();
        Current_TN = saved_tn;
    }
}

// Refused blocks and a table size beyond 32 bits stop the run with the texts of the allocator.
TEST_F(LraUnit, StopsEndTheRunWithTheirTexts) {
    TN *t = tn();
    struct Row {
        const char *what;
        const char *text;
        void (*run)(TN *);
    } const rows[] = {
        {"pool block refused", "LRA_Malloc: out of memory",
         [](TN *x) {
             LRA_Block_Alloc = [](size_t) -> void * { return nullptr; };
             New_LRA_LR(x);
         }},
        {"table refused", "Clear_Growable_Malloc <lra>: out of memory",
         [](TN *) {
             LRA_Block_Alloc = [](size_t) -> void * { return nullptr; };
             LRA_Init_PU();
         }},
        {"unit too big", "Program too big: ran out of temporary names",
         [](TN *) {
             Current_TN = INT32_MAX - 10;
             LRA_Init_PU();
         }},
        {"growth too big", "Program too big: ran out of temporary names",
         [](TN *) {
             LRA_Init_PU();
             Current_TN = INT32_MAX - 1000;
             lra_grow_tn_tables();
         }},
    };
    for (const Row &r : rows) {
        LRA_Reset();
        mdtest::ShowInternalText module_named;  // the stop's text names the module
        mdtest::StopResult stop = mdtest::run_stopping([&] { r.run(t); });
        LRA_Block_Alloc = malloc;
        Current_TN = saved_tn;
        EXPECT_NE(stop.status, -1) << r.what;
        EXPECT_NE(stop.status, 0) << r.what;
        EXPECT_NE(stop.err.find(r.text), std::string::npos) << r.what << ": " << stop.err;
        EXPECT_NE(stop.err.find("lra_util"), std::string::npos) << r.what << ": " << stop.err;
    }
}

// The register list marks the rows saved across calls, the spill summary follows, and the
// scheduled-blocks line reads "(All)" exactly when every block but the exit block was scheduled.
TEST_F(LraUnit, SummaryReports) {
    int32_t r3 = lratest::Row("r3"), r14 = lratest::Row("r14");
    ASSERT_TRUE(r3 > 0 && r14 > 0);
    ASSERT_FALSE(CRDT_Rows[r3].CRDT_flags & CRF_PRESERVED);
    ASSERT_TRUE(CRDT_Rows[r14].CRDT_flags & CRF_PRESERVED);
    struct Row {
        int32_t scheduled, bb_count;
        uint32_t kind20;
        const char *tail;  // expected last report; null: no scheduled-blocks line
    } const rows[] = {
        {4, 5, 0x1, "\n(All) 4 Blocks were scheduled.\n"},
        {3, 5, 0x1, "\n3 (of 4) Blocks were scheduled.\n"},
        {0, 5, 0x1, nullptr},
        {4, 5, 0x0, nullptr},
    };
    for (const Row &r : rows) {
        start_unit(Current_TN);
        memset(Reg_Used, 0, sizeof Reg_Used);
        Reg_Used[r3] = Reg_Used[r14] = 1;
        LRA_Counters = LRA_COUNTERS{};
        LRA_Unit.scheduled_blocks = r.scheduled;
        BB_Count = r.bb_count;
        Trace_Reset();
        if (r.kind20) Set_Trace(20, int32_t(r.kind20));
        std::string text = traced([] { LRA_Summary(); });
        if (!r.kind20) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(text.rfind("\nRegisters Used by this Program Unit:\n          Reg  1 => \"r3\"\n    SAVE: Reg " +
                                 std::to_string(r14) + " => \"r14\"\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("\nLocal Register Allocator Spill Summary:\n<lra>\t loads added:        0\t(weighted: 0)\n"
                            "<lra>\tstores added:        0\t(weighted: 0)\n<lra>\tDEFs deleted:        0\t(weighted: 0)\n"),
                  std::string::npos)
            << text;
        size_t at = text.find("Blocks were scheduled");
        if (r.tail) {
            ASSERT_GE(text.size(), strlen(r.tail));
            EXPECT_EQ(text.substr(text.size() - strlen(r.tail)), r.tail);
        } else {
            EXPECT_EQ(at, std::string::npos) << text;
        }
        // The summary released the unit's tables.
        EXPECT_EQ(LRA_Unit.tn_chain, nullptr);
        EXPECT_EQ(LRA_Unit.tn_len, 0);
    }
}

// Spill temporaries are frame slots of one unit: whatever lists a unit leaves (free temporaries
// of every type code, one released in this block with its last use), the summary and the next
// unit's start both empty them and the count of spill code made starts again, so that the first
// spill code of the next unit finds nothing to reuse.
TEST_F(LraUnit, SpillTemporariesNeverOutliveTheirUnit) {
    for (auto end : {+[] { LRA_Summary(); }, +[] { LRA_Init_PU(); }}) {
        start_unit(Current_TN);
        ND *slot = reinterpret_cast<ND *>(&LRA_Unit);  // never dereferenced
        CGINS *use = put(MOP_ai, tn(), {tn(), lit(1)});
        for (auto &list : LRA_Unit.spill_temps) list.push_back({slot, nullptr});
        LRA_Unit.spill_temps[7].push_back({slot, use});
        LRA_Unit.spilled = 3;
        traced(end);
        for (const auto &list : LRA_Unit.spill_temps) EXPECT_TRUE(list.empty());
        EXPECT_EQ(LRA_Unit.spilled, 0);
    }
}

}  // namespace
