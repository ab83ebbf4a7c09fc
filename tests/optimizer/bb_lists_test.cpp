// Predecessor and successor lists, depth-first orders and block deletion on small flow graphs.
#include <gtest/gtest.h>

#include "optimizer/bb_lists.h"
#include "tests/optimizer/flow_graph.h"

namespace {

TEST(FlowGraphBuilder, DumpsTheChain) {
    fg::Graph g(4);
    TN *x = fg::Tn(), *y = fg::Tn();
    fg::Logif(g[1], 1, x, y, g[2], g[3]);
    fg::Goto(g[2], g[4]);
    fg::Copy_Lit(g[3], x, 7);
    fg::Label(g[4], 12, 0x80);
    EXPECT_EQ(fg::Dump(), "1 LOGIF == ->2,3 f=1\n2 GOTO ->4\n3 GOTO ->4 i=1\n4 RETURN L12/80/0\n");
}

}  // namespace
