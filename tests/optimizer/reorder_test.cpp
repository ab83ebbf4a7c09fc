// Block reordering on small graphs built in process: which jump targets move behind the jumping
// block, which stay (fall-throughs they would break, kept blocks, TB words, the 0x80 placement
// flag), the LOGIF that falls into a return, the "Moved BB" line and the numbering afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/reorder.h"
#include "tests/optimizer/flow_graph.h"

namespace cf_reorder_test {

using fg::Graph;

class Reorder : public ::testing::Test {
protected:
    void SetUp() override {
        Trace_Reset();
        Compress_Reset();
    }
    void TearDown() override {
        Trace_Reset();
        Compress_Reset();
    }
};

// A block with code that never absorbs its successor, so that the clean-up around reordering
// leaves the graph as built.
void solid(BB *b) {
    fg::Add(b, fg::Tn(), fg::Tn(), fg::Lit(1));
    b->BB_flag |= 0x10;
}

// The blocks' second numbers in chain order: the numbers they were built with.
std::vector<int32_t> order() {
    std::vector<int32_t> out;
    for (BB *b = First_BB; b; b = b->BB_next) out.push_back(b->BB_num);
    return out;
}

// What the program writes to standard output while f runs.
template <typename F>
std::string stdout_of(F f) {
    fflush(stdout);
    FILE *tmp = tmpfile();
    int saved = dup(1);
    dup2(fileno(tmp), 1);
    f();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out = irtest::read_back(tmp);
    fclose(tmp);
    return out;
}

// 1 jumps to 3; 2 returns and is reached from outside (address-taken label); 3 returns. The only
// possible move puts 3 behind 1; each row changes one thing about 1 (B), 2 (N) or 3 (T).
TEST_F(Reorder, GotoTargetMovesBehindTheJump) {
    const struct {
        const char *what;
        int32_t tb1, tb2, tb3;
        uint32_t more2, more3, flag3;
        bool pred_falls_in, target_falls_on, pinned;
        std::vector<int32_t> expect;
    } cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, false, false, false, {1, 3, 2}},
        {"target must stay (0x200)", 0, 0, 0, 0, 0, 0x200, false, false, false, {1, 2, 3}},
        {"TB word differs from both neighbours", 0, 0, 5, 0, 0, 0, false, false, false, {1, 2, 3}},
        {"TB word of the jumping block", 5, 0, 5, 0, 0, 0, false, false, false, {1, 3, 2}},
        {"TB word of the block after it", 0, 5, 5, 0, 0, 0, false, false, false, {1, 3, 2}},
        {"0x80 before a block without it", 0, 0, 0, 0, 0x80, 0, false, false, false, {1, 2, 3}},
        {"0x80 before a block with it", 0, 0, 0, 0x80, 0x80, 0, false, false, false, {1, 3, 2}},
        {"its chain predecessor falls into it", 0, 0, 0, 0, 0, 0, true, false, false, {1, 2, 3}},
        {"it falls into its own successor", 0, 0, 0, 0, 0, 0, false, true, false, {1, 2, 3, 4}},
        {"pinned label", 0, 0, 0, 0, 0, 0, false, false, true, {1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Graph g(c.target_falls_on ? 4 : 3);
        for (int32_t i = 1; i <= g.size(); i++) solid(g[i]);
        fg::Goto(g[1], g[3]);
        fg::Return(g[2]);
        fg::Label(g[2], 2, 0x80);
        if (c.pred_falls_in) fg::Goto(g[2], g[3]);
        if (c.target_falls_on) fg::Goto(g[3], g[4]);
        else fg::Return(g[3]);
        if (c.pinned) fg::Label(g[3], 3, 0, 1u << 29);
        g[1]->BB_tb = c.tb1;
        g[2]->BB_tb = c.tb2;
        g[3]->BB_tb = c.tb3;
        g[2]->BB_moreflag |= c.more2;
        g[3]->BB_moreflag |= c.more3;
        g[3]->BB_flag |= c.flag3;
        Reorder_BBs();
        EXPECT_EQ(order(), c.expect);
        // The numbers follow the chain again.
        int32_t n = 0;
        for (BB *b = First_BB; b; b = b->BB_next) EXPECT_EQ(b->BB_id, ++n);
    }
}

TEST_F(Reorder, MovedLineAndTheCleanUpsAroundIt) {
    Graph g(3);
    for (int32_t i = 1; i <= 3; i++) solid(g[i]);
    fg::Goto(g[1], g[3]);
    fg::Return(g[2]);
    fg::Label(g[2], 2, 0x80);
    g[3]->BB_num = 26;  // the second number is printed in hexadecimal
    Set_Trace(25, 1);
    irtest::TraceCapture cap;
    std::string out = stdout_of([] { Reorder_BBs(); });
    EXPECT_EQ(out, "Moved BB3(1a) from after BB2(2) to after BB1(1)\n");
    // One clean-up before the walks and one after the move.
    std::string t = cap.text();
    size_t first = t.find("BEFORE COMPRESSING"), second = t.find("BEFORE COMPRESSING", first + 1);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_EQ(t.find("BEFORE COMPRESSING", second + 1), std::string::npos);
}

TEST_F(Reorder, NothingToMoveRunsNoSecondCleanUp) {
    const int32_t sizes[] = {1, 3};
    for (int32_t n : sizes) {
        SCOPED_TRACE(n);
        Graph g(n);
        // Each block falls into its only target already.
        for (int32_t i = 1; i <= n; i++) solid(g[i]);
        Set_Trace(25, 1);
        irtest::TraceCapture cap;
        std::string out = stdout_of([] { Reorder_BBs(); });
        EXPECT_EQ(out, "");
        std::string t = cap.text();
        size_t first = t.find("BEFORE COMPRESSING");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(t.find("BEFORE COMPRESSING", first + 1), std::string::npos);
        std::vector<int32_t> expect;
        for (int32_t i = 1; i <= n; i++) expect.push_back(i);
        EXPECT_EQ(order(), expect);
        Trace_Reset();
    }
}

TEST_F(Reorder, PlaceholderPullsNothing) {
    // 2 is an emptied placeholder that still names 4; 3 and 4 are reached from outside and 4
    // jumps back to the entry, which nothing may move.
    for (bool placeholder : {false, true}) {
        SCOPED_TRACE(placeholder);
        Graph g(4);
        for (int32_t i = 1; i <= 4; i++) solid(g[i]);
        fg::Goto(g[2], g[4]);
        if (placeholder) g[2]->BB_flag |= 0x400;
        fg::Return(g[3]);
        fg::Label(g[3], 3, 0x80);
        fg::Label(g[4], 4, 0x80);
        fg::Goto(g[4], g[1]);
        Reorder_BBs();
        EXPECT_EQ(order(), (placeholder ? std::vector<int32_t>{1, 2, 3, 4} : std::vector<int32_t>{1, 2, 4, 3}));
    }
}

TEST_F(Reorder, LogifFallingIntoEmptyReturnPullsItsOtherTarget) {
    // 1 tests and falls into the empty return 2; its other target 4 lies further on and moves
    // behind it. 3 is reached from outside.
    Graph g(4);
    solid(g[1]);
    solid(g[3]);
    solid(g[4]);
    fg::Logif(g[1], 1, fg::Tn(), fg::Tn(), g[2], g[4]);
    fg::Return(g[2], fg::Tn());
    fg::Label(g[3], 3, 0x80);
    fg::Return(g[4], fg::Tn());
    std::string out;
    Set_Trace(25, 1);
    {
        irtest::TraceCapture cap;
        out = stdout_of([] { Reorder_BBs(); });
    }
    EXPECT_EQ(out, "Moved BB4(4) from after BB3(3) to after BB1(1)\n");
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 4, 2, 3}));
}

TEST_F(Reorder, ReturnBoundMarksOnlyUnderSwitch26) {
    // 1 tests and falls into 2, which leads only to the return 3; the other target 4 loops back
    // to 1. Only with the return-bound marks does 4 move behind 1.
    for (bool sw26 : {false, true}) {
        SCOPED_TRACE(sw26);
        Trace_Reset();
        if (sw26) Set_Trace(TK_SWITCH, 26);
        Graph g(4);
        for (int32_t i = 1; i <= 4; i++) solid(g[i]);
        fg::Logif(g[1], 1, fg::Tn(), fg::Tn(), g[2], g[4]);
        fg::Return(g[3]);
        fg::Goto(g[4], g[1]);
        Reorder_BBs();
        EXPECT_EQ(order(), (sw26 ? std::vector<int32_t>{1, 4, 2, 3} : std::vector<int32_t>{1, 2, 3, 4}));
    }
}

TEST_F(Reorder, SecondNumbersStayBelowTheCountAfterRemovals) {
    // The clean-up before the walks removes 2; the move of 4 behind 1 follows.
    Graph g(4);
    for (int32_t i = 1; i <= 4; i++) solid(g[i]);
    fg::Goto(g[1], g[4]);
    fg::Label(g[3], 3, 0x80);
    fg::Return(g[3]);
    Reorder_BBs();
    EXPECT_EQ(fg::Chain(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(BB_Count, 4);
    for (BB *b = First_BB; b; b = b->BB_next) EXPECT_LT(b->BB_num, BB_Count);
}

}  // namespace cf_reorder_test
