// Global detection of the simple allocator on small units: which TNs get homes, where the loads
// and stores go, the exceptions (PURIFYSW live on entry, INVARIANT loaded from its home), the
// parameter-register copies and their two exceptions, and the bindings of dedicated TNs.
#include <gtest/gtest.h>

#include <set>

#include "core/unit/bb.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"
#include "regalloc/simple/simple_alloc.h"
#include "tests/regalloc/simple_fixture.h"

namespace {

// Loads and stores of TN n in a block after detection: the home each names, in order.
struct HomeUse {
    std::vector<std::string> loads, stores;
    std::vector<size_t> load_at, store_at;  // instruction index
};

HomeUse home_uses(const SimpleBlock &b, int32_t n) {
    HomeUse h;
    for (size_t i = 0; i < b.ir.size(); i++) {
        const SimpleIrIns &x = b.ir[i];
        if (x.opcode != OP_LOAD && x.opcode != OP_STORE) continue;
        if (x.result == n) {
            h.loads.push_back(x.home);
            h.load_at.push_back(i);
        } else if (!x.opnds.empty() && x.opnds[0] == n) {
            h.stores.push_back(x.home);
            h.store_at.push_back(i);
        }
    }
    return h;
}

// A label that the flow-graph clean-up keeps: the block named NAME is neither joined to its
// predecessor nor bypassed, as with a label a front end pins. The tests here are about values
// that cross blocks, so their straight-line blocks must stay apart.
std::string pinned(const char *name) { return std::string("  label ") + name + " more=0x20000000\n"; }

size_t def_index(const SimpleBlock &b, int32_t n, size_t from = 0) {
    for (size_t i = from; i < b.ir.size(); i++)
        if (b.ir[i].result == n && b.ir[i].opcode != OP_LOAD) return i;
    return size_t(-1);
}

TEST(SimpleDetect, LocalTnHasNoHomeAndGlobalTnOneHome) {
    // t lives in B1 only; x is made in B1, read and made again in B2, returned from B3.
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  lit six value=6
  tn t
  tn x
  tn y
)" + pinned("B2") + pinned("B3") + R"(  block B1 entry=f lines=1..1 goto=B2
    ins t = OP_COPY five line=1
    ins x = OP_IADD t six line=1
  block B2 lines=2..2 goto=B3
    ins y = OP_IADD x five line=2
    ins x = OP_IADD y six unique line=2
  block B3 lines=3..3 return=x
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    int32_t t = run.tn(0), x = run.tn(1), y = run.tn(2);
    ASSERT_EQ(run.blocks.size(), 3u);
    const SimpleBlock &b1 = run.blocks[0], &b2 = run.blocks[1], &b3 = run.blocks[2];
    for (const SimpleBlock &b : run.blocks) {
        EXPECT_TRUE(home_uses(b, t).loads.empty() && home_uses(b, t).stores.empty()) << "BB:" << b.num;
        EXPECT_TRUE(home_uses(b, y).loads.empty() && home_uses(b, y).stores.empty()) << "BB:" << b.num;
    }
    HomeUse h1 = home_uses(b1, x), h2 = home_uses(b2, x), h3 = home_uses(b3, x);
    // B1 defines x first: no load, a store right after the definition.
    EXPECT_TRUE(h1.loads.empty());
    ASSERT_EQ(h1.stores.size(), 1u);
    EXPECT_GT(h1.store_at[0], def_index(b1, x));
    // B2 reads x first: a load before the read, a store after the new definition.
    ASSERT_EQ(h2.loads.size(), 1u);
    ASSERT_EQ(h2.stores.size(), 1u);
    size_t read = def_index(b2, y);
    EXPECT_LT(h2.load_at[0], read);
    EXPECT_GT(h2.store_at[0], def_index(b2, x, read));
    // B3's ending reads x: the load is appended at the block's end.
    ASSERT_EQ(h3.loads.size(), 1u);
    EXPECT_EQ(h3.load_at[0], b3.ir.size() - 1);
    EXPECT_TRUE(h3.stores.empty());
    std::set<std::string> homes{h1.stores[0], h2.loads[0], h2.stores[0], h3.loads[0]};
    EXPECT_EQ(h1.stores[0].substr(0, 6), ".spill");
    EXPECT_EQ(homes.size(), 1u) << "one home for x";
}

// PURIFYSW live on entry: no load; INVARIANT loaded from its home in the block: no store back.
struct ExceptionCase {
    const char *name;
    uint32_t flags;
    bool live_in;
    size_t loads_in_b2, stores_in_b2;
};

void PrintTo(const ExceptionCase &c, std::ostream *os) { *os << c.name; }

class SimpleDetectExceptions : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(SimpleDetectExceptions, LoadsAndStoresOfTheSecondBlock) {
    const ExceptionCase &c = GetParam();
    std::string fx = std::string(Simple_Head) + "  lit five value=5\n  tn v flags=" + std::to_string(c.flags) + R"(
  tn w
)" + pinned("B2") + R"(  block B1 entry=f lines=1..1 goto=B2
    ins v = OP_COPY five line=1
  block B2 lines=2..2 return=v
    ins w = OP_IADD v five line=2
    ins v = OP_IADD w five unique line=2
)";
    static bool bind_v;
    bind_v = c.live_in;
    Simple_Detection_Test_Hook = [] {
        if (!bind_v) return;
        // v comes into B2 in a register already.
        BB *b2 = First_BB ? First_BB->BB_next : nullptr;
        if (!b2) return;  // the test fails on the block count below
        for (int32_t n = 2; n < Current_TN; n++)
            if (TN_Table[n] && (TN_Table[n]->TN_flags & TN_PURIFYSW)) Build_GRB(TN_Table[n], SimpleRun::reg("r14"), b2, 1, 0);
    };
    SimpleRun run = Run_Simple(fx);
    Simple_Detection_Test_Hook = nullptr;
    ASSERT_TRUE(run.reached) << run.err << run.out;
    int32_t v = run.tn(0);
    ASSERT_EQ(run.blocks.size(), 2u) << c.name;
    HomeUse h = home_uses(run.blocks[1], v);
    EXPECT_EQ(h.loads.size(), c.loads_in_b2) << c.name;
    EXPECT_EQ(h.stores.size(), c.stores_in_b2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SimpleDetectExceptions,
                         ::testing::Values(ExceptionCase{"plain", 0, false, 1, 1},
                                           ExceptionCase{"purifysw, not live in", TN_PURIFYSW, false, 1, 1},
                                           // No load anywhere: no home is written either.
                                           ExceptionCase{"purifysw live in", TN_PURIFYSW, true, 0, 0},
                                           ExceptionCase{"invariant", TN_INVARIANT, false, 1, 0}));

TEST(SimpleDetect, ParameterReadThroughACopyFilledAtEntry) {
    std::string fx = std::string(Simple_Head) + R"(  formal a type=I4 parm=1
  lit five value=5
  tn x
)" + pinned("B2") + R"(  block B1 entry=f lines=1..1 goto=B2
  block B2 lines=2..2 return=x
    ins x = OP_IADD a five line=2
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    ASSERT_EQ(run.blocks.size(), 2u);
    const SimpleBlock &b1 = run.blocks[0], &b2 = run.blocks[1];
    // B2 reads a copy, not the parameter register's TN, loaded from a home.
    size_t at = def_index(b2, run.tn(0));
    ASSERT_LT(at, b2.ir.size());
    const SimpleIrIns &add = b2.ir[at];
    int32_t copy = add.opnds[0];
    EXPECT_GE(copy, run.tn(1)) << "a TN made by detection";
    HomeUse in_b2 = home_uses(b2, copy);
    ASSERT_EQ(in_b2.loads.size(), 1u);
    // The entry block stores the parameter register into that home first and binds it live on entry.
    ASSERT_FALSE(b1.ir.empty());
    EXPECT_EQ(b1.ir[0].home, in_b2.loads[0]);
    int32_t parm = b1.ir[0].opnds[0];
    bool live_in = false;
    for (const SimpleGrb &g : b1.grb)
        if (g.tn == parm) live_in = g.in && !g.out && g.reg == SimpleRun::reg("r3");
    EXPECT_TRUE(live_in);
}

TEST(SimpleDetect, TwoEntryUnitBindsTheParameterRegisterLiveOnEntry) {
    std::string fx = R"(file "t.c"
sym f class=func sclass=defined type=I4
sym f2 class=func sclass=defined type=I4
unit f
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  lit five value=5
  tn x
  tn y
  entry f f2
  block B1 entry=f lines=1..1 goto=B3
    ins x = OP_IADD a five line=1
  block B2 entry=f2 lines=2..2 goto=B3
    ins y = OP_IADD a five unique line=2
  block B3 lines=3..3 return=a
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    int32_t x = run.tn(0);
    // Two entries reach B3: nothing is joined.
    ASSERT_EQ(run.blocks.size(), 3u);
    size_t at = def_index(run.blocks[0], x);
    ASSERT_LT(at, run.blocks[0].ir.size());
    int32_t parm = run.blocks[0].ir[at].opnds[0];
    EXPECT_LT(parm, run.first_regular) << "the instruction still names the parameter register's TN";
    // Each block reads it live on entry; both entries also hand it on to B3, which reads it too.
    for (const SimpleBlock &b : run.blocks) {
        int32_t in = 0, out = 0;
        for (const SimpleGrb &g : b.grb) {
            if (g.tn == parm && g.in) in++;
            if (g.tn == parm && g.out) out++;
        }
        EXPECT_EQ(in, 1) << "BB:" << b.num;
        EXPECT_EQ(out, b.num == 3 ? 0 : 1) << "BB:" << b.num;
        for (const SimpleIrIns &i : b.ir) EXPECT_NE(i.opcode, OP_LOAD) << "no parameter copy home";
    }
}

TEST(SimpleDetect, StoreIntoACompilerMadeSymbolBecomesTheHome) {
    // With reg 0, the entry block's store of a into "%a" makes that symbol the copy's home, in
    // strict mode too (language 7).
    std::string fx = std::string(Simple_Head) + R"(  formal a type=I4 parm=1
  local pa name="%a" type=I4 base=stack ofst=16
  lit five value=5
  tn st flags=16
  tn x
)" + pinned("B2") + R"(  block B1 entry=f lines=1..1 goto=B2
    ins st = OP_STORE a sp five tree=(TO_LET (TK_ID pa) (TK_ID a)) line=1
  block B2 lines=2..2 return=x
    ins x = OP_IADD a five line=2
)";
    for (const char *reg : {"-Xreg=0", "language 7"}) {
        bool strict = std::string(reg) != "-Xreg=0";
        SimpleRun run = strict ? Run_Simple("language 7\nlang 7\n" + fx) : Run_Simple(fx, {reg});
        ASSERT_TRUE(run.reached) << run.err << run.out;
        ASSERT_EQ(run.blocks.size(), 2u) << reg;
        const SimpleBlock &b2 = run.blocks[1];
        size_t at = def_index(b2, run.tn(1));
        ASSERT_LT(at, b2.ir.size()) << reg;
        int32_t copy = b2.ir[at].opnds[0];
        HomeUse h = home_uses(b2, copy);
        std::string home;
        for (const SimpleIrIns &i : b2.ir)
            if (i.result == copy) home = i.home;
        // Strict binding does not change the home; a non-zero reg control, which gives the copy
        // a home of its own, reaches this detection only with units too large for the full
        // allocator.
        EXPECT_EQ(home, "%a") << reg;
    }
}

TEST(SimpleDetect, DedicatedBindingsAndCallFlags) {
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  tn x
  tn r
)" + pinned("B2") + R"(  block B1 entry=f lines=1..1 goto=B2
    ins x = OP_COPY five line=1
  block B2 lines=2..2 return=r
    call r = g(x) line=2
)";
    std::string no_call = std::string(Simple_Head) + R"(  lit five value=5
  tn x
  block B1 entry=f lines=1..1 return=x
    ins x = OP_COPY five line=1
)";
    SimpleRun calls = Run_Simple(fx), plain = Run_Simple(no_call);
    ASSERT_TRUE(calls.reached && plain.reached) << calls.err << plain.err;
    // The calling unit's first block makes no call itself.
    ASSERT_EQ(calls.blocks.size(), 2u);
    ASSERT_EQ(plain.blocks.size(), 1u);
    EXPECT_EQ(calls.pu_has_no_calls, 0);
    EXPECT_EQ(plain.pu_has_no_calls, 1);
    int32_t sp = SimpleRun::reg("sp"), l8 = SimpleRun::reg("l8");
    auto bound = [](const SimpleBlock &b, int32_t reg) {
        for (const SimpleGrb &g : b.grb)
            if (g.reg == reg && g.in && g.out) return true;
        return false;
    };
    for (const SimpleBlock &b : calls.blocks) EXPECT_TRUE(bound(b, sp)) << "BB:" << b.num;
    // The return address stays in its register only in a unit that makes no call.
    EXPECT_TRUE(bound(plain.blocks[0], l8));
    EXPECT_FALSE(bound(calls.blocks[0], l8));
}

TEST(SimpleDetect, DoubledTnCountThatOverflowsStops) {
    std::string fx = std::string(Simple_Head) + "  lit five value=5\n  tn x\n  block B1 entry=f lines=1..1 return=x\n"
                                         "    ins x = OP_COPY five line=1\n";
    Simple_Detection_Test_Hook = [] { Current_TN = 1073741824; };
    SimpleRun run = Run_Simple(fx);
    Simple_Detection_Test_Hook = nullptr;
    EXPECT_FALSE(run.reached);
    EXPECT_NE(run.status, 0);
    EXPECT_NE((run.out + run.err).find("Program too big: ran out of temporary names"), std::string::npos) << run.out << run.err;
}

}  // namespace
