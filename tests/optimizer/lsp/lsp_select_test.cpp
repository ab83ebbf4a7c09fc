// The pipelining of loads on small loops compiled in process: the candidate sets LSP_Select
// leaves for each routine against sets worked out by hand from the rule, and the two places the
// interleaved order refuses on a loop of four segments (a store on the way from the new place to
// the old, and a TN still live where the load would go). The seam Lsp_Observer reads the sets
// after the choice (a test may add candidates there) and the record of the moves after them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/lsp/lsp_data.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"

namespace lsp_select_test {

// What one routine left at the seam.
struct UnitSeen {
    std::set<int32_t> cands;                  // the union of the regions' candidate sets
    std::vector<LSP_MOVE> moves;              // the record of LSP_Apply
    std::map<int32_t, std::vector<int32_t>> loaded_in;  // load TN -> the blocks that load it after the moves
};

std::vector<UnitSeen> Seen;
std::set<int32_t> Force;  // TNs added to every innermost region's candidates at the seam

void observe(int32_t point) {
    if (point == LSP_AT_SELECT) {
        Seen.emplace_back();
        for (int32_t r = 0; r < int32_t(Lsp_Cands.count); r++) {
            BV *v = BV_Array_At(&Lsp_Cands, uint32_t(r));
            for (int32_t n = 0; n < v->nbits; n++)
                if (BV_Bit(v, n)) Seen.back().cands.insert(n);
            if (r > 0 && (Rgn_Table[r]->flags & RGNF_INNERMOST))
                for (int32_t n : Force)
                    if (n < v->nbits) BV_Set_Bit(v, n);
        }
        return;
    }
    if (Seen.empty()) return;
    Seen.back().moves = Lsp_Moves;
    for (int32_t b = 0; b < Cur_BBcnt; b++) {
        BB *bb = Opt_BB_Table[b];
        for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_LOAD && c->INSCH_ins->INS_TN)
                Seen.back().loaded_in[c->INSCH_ins->INS_TN->TN_number].push_back(b);
    }
}

struct Compiled {
    int status = -1;
    std::string err;
    irw::Output ir;
    int32_t tn(size_t unit, const std::string &name) const {
        auto it = ir.units[unit].tns.find(name);
        return it == ir.units[unit].tns.end() ? 0 : int32_t(it->second);
    }
};

Compiled compile(const std::string &fixture, const std::vector<std::string> &options) {
    Compiled c;
    c.ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/lsp/fixtures/" + fixture));
    if (!c.ir.ok) {
        c.err = c.ir.message;
        return c;
    }
    ipw::Output units = ipw::build_minimal(c.ir);
    vxtest::TempDir dir;
    std::vector<std::string> words = Ffa_Compile_Words(c.ir, units, dir, options);
    Seen.clear();
    InProcess ip;
    CaptureFd out(1), err(2);
    Lsp_Observer = observe;
    Argv argv(words);
    try {
        c.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
    } catch (const VxAbort &) {
        c.status = 134;
    }
    Lsp_Observer = nullptr;
    c.err = err.text();
    return c;
}

// Each routine's loop and the loads of it that may move, worked out from the rule: a load moves
// when an operand changes from pass to pass and nothing disqualifies it. The chain's second load
// is chosen but stays (LSP_Apply).
TEST(LspSelect, CandidatesOfHandMadeLoops) {
    Force.clear();
    Compiled c = compile("lsp_select.ir", {"-Xmopt=3", "-Xdomain=1", "-tt10,16"});
    ASSERT_EQ(c.status, 0) << c.err;
    ASSERT_EQ(c.ir.units.size(), 5u);
    ASSERT_EQ(Seen.size(), 5u) << "the step ran once per routine";
    struct Row {
        const char *unit;
        std::vector<const char *> in, out;
        const char *why;
    } rows[] = {
        {"liveexit", {"y"}, {"x"}, "x is read after the loop (live at the exit)"},
        {"cmp", {"y"}, {"z"}, "z is compared by the latch's LOGIF"},
        {"callmod", {}, {"x"}, "the call's MOD vector holds x"},
        {"storealias", {}, {"x", "v"}, "the store through b may write a[i]; its value v is what it stores"},
        {"chain", {"q", "w"}, {"x"}, "x's offset comes from t, a variable of the loop that is no induction variable; "
                                     "w = *q varies with q, a candidate"},
    };
    for (size_t u = 0; u < 5; u++) {
        const Row &row = rows[u];
        ASSERT_EQ(c.ir.units[u].name, row.unit);
        std::set<int32_t> want;
        for (const char *name : row.in) want.insert(c.tn(u, name));
        EXPECT_EQ(Seen[u].cands, want) << row.unit << ": " << row.why;
        for (const char *name : row.out) EXPECT_EQ(Seen[u].cands.count(c.tn(u, name)), 0u) << row.unit << ": " << name;
    }
    // In chain, q = p[i] goes one pass ahead and so runs once after the last pass, reading p[n];
    // w = *q would then read through that element wherever it points: it stays in the loop.
    int32_t q = c.tn(4, "q"), w = c.tn(4, "w");
    EXPECT_EQ(Seen[4].loaded_in[q].size(), 2u) << "q in the block before the loop and at the loop's end";
    EXPECT_EQ(Seen[4].loaded_in[w].size(), 1u);
    bool kept = false;
    for (const LSP_MOVE &m : Seen[4].moves) kept = kept || (m.tn == w && m.outcome == LSP_KEPT_CHAIN);
    EXPECT_TRUE(kept) << "w is kept as a load through a load moved ahead";
}

// The interleaved order on four segments (TOP, S2, S3, S4): z (loaded in S3, read in S2 as the
// pass before's value) and gv (g read back in S4 after S3 stores it) are made candidates by hand
// (the store of g disqualifies every load of the loop for LSP_Select). z may not go to the end of
// TOP, where it is live, and goes to the end of S2; gv may go neither to TOP nor to S2, as S3's
// store would then follow it, and goes to the end of S3, after the store.
TEST(LspApply, InterleavedOrderRefusesLiveTNAndLaterStore) {
    Compiled probe = compile("lsp_segs4.ir", {"-Xmopt=3", "-Xdomain=1", "-tt10,80"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].cands.empty()) << "the store of g disqualifies every load";
    int32_t z = probe.tn(0, "z"), gv = probe.tn(0, "gv");
    // The loop's blocks: z is loaded in S3 and gv in S4 before anything moves; the header is
    // the block before S3's, two before.
    ASSERT_EQ(Seen[0].loaded_in[z].size(), 1u);
    ASSERT_EQ(Seen[0].loaded_in[gv].size(), 1u);
    int32_t s3 = Seen[0].loaded_in[z][0], s4 = Seen[0].loaded_in[gv][0];
    ASSERT_EQ(s4, s3 + 1);
    int32_t top = s3 - 2, s2 = s3 - 1;

    Force = {z, gv};
    Compiled c = compile("lsp_segs4.ir", {"-Xmopt=3", "-Xdomain=1", "-tt10,80"});
    Force.clear();
    ASSERT_EQ(c.status, 0) << c.err;
    ASSERT_EQ(Seen.size(), 1u);
    const UnitSeen &u = Seen[0];
    EXPECT_EQ(u.loaded_in.at(z), std::vector<int32_t>({s2}));
    EXPECT_EQ(u.loaded_in.at(gv), std::vector<int32_t>({s3}));
    struct Want {
        int32_t tn, to, outcome;
    } want[] = {
        {z, top, LSP_KEPT_LIVE}, {z, s2, LSP_MOVED},
        {gv, top, LSP_KEPT_STORE}, {gv, s2, LSP_KEPT_STORE}, {gv, s3, LSP_MOVED},
    };
    std::vector<std::vector<int32_t>> got;
    for (const LSP_MOVE &m : u.moves) got.push_back({m.tn, m.to_bb, m.outcome});
    std::vector<std::vector<int32_t>> expected;
    for (const Want &w : want) expected.push_back({w.tn, w.to, w.outcome});
    EXPECT_EQ(got, expected);

    // Without the interleaved form each later segment goes only to the end of the one before it:
    // z to S2 as well, gv to S3.
    Force = {z, gv};
    Compiled plain = compile("lsp_segs4.ir", {"-Xmopt=3", "-Xdomain=1", "-tt10,16"});
    Force.clear();
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Seen[0].loaded_in.at(z), std::vector<int32_t>({s2}));
    EXPECT_EQ(Seen[0].loaded_in.at(gv), std::vector<int32_t>({s3}));
}

}  // namespace lsp_select_test
