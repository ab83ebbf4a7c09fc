// Nest levels from the loop markers along the chain: a DOHEAD..DOTAIL pair, a nested pair, an
// unmatched DOTAIL that ends the walk, and blocks whose levels are already set.
#include <gtest/gtest.h>

#include <string>

#include "core/unit/bb.h"
#include "regalloc/shared/nest_levels.h"
#include "tests/optimizer/flow_graph.h"

namespace nest_levels_test {

TEST(NestLevels, FromTheLoopMarkers) {
    struct Case {
        const char *what;
        const char *endings;  // per block: G goto, H DOHEAD, T DOTAIL; each leads to the next block
        const char *preset;   // levels before (digits)
        const char *levels;   // levels after
    };
    const Case cases[] = {
        {"a pair: the DOTAIL block has the outer level", "GHGGTG", "000000", "001100"},
        {"a nested pair", "HGHGTGTG", "00000000", "01121100"},
        {"an unmatched DOTAIL ends the walk", "HGTTHG", "000000", "010000"},
        {"a first block with a level leaves the unit alone", "HGG", "300", "300"},
        {"a later block with a level ends the walk there", "HGGHG", "00500", "01500"},
    };
    for (const Case &c : cases) {
        int32_t n = int32_t(std::string(c.endings).size());
        fg::Graph g(n);
        for (int32_t i = 1; i <= n; i++) {
            BB *next = i < n ? g[i + 1] : nullptr;
            if (c.endings[i - 1] == 'H') fg::Dohead(g[i], next, nullptr);
            if (c.endings[i - 1] == 'T') fg::Dotail(g[i], next);
            g[i]->BB_nest = int16_t(c.preset[i - 1] - '0');
        }
        Derive_Nest_Levels();
        std::string levels;
        for (BB *b = First_BB; b; b = b->BB_next) levels += char('0' + b->BB_nest);
        EXPECT_EQ(levels, c.levels) << c.what;
    }
}

}  // namespace nest_levels_test
