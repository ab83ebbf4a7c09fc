// The main global optimizations inside a real run: a fixture is compiled in process and, at the
// decisions of each domain (Fsa_Observer at MGO_AT_DECISIONS), what the test needs is copied
// into plain records. Checked here: a domain whose count arrays cannot be had is refused like a
// costly one (no decisions' line, the run goes on) and the next domain starts afresh; and the
// decisions for a derivation candidate i * k around the step of i.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "optimizer/opt_controls.h"
#include "optimizer/opt_malloc.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace mgo_domain_test {

std::set<int32_t> bits_of(BV **family, int32_t slot) {
    std::set<int32_t> out;
    BV *v = family ? family[slot] : nullptr;
    if (v)
        for (int32_t e = 0; e < v->nbits; e++)
            if (BV_Bit(v, e)) out.insert(Fsa_Expr_TN(e));
    return out;
}

// A block of the domain: the TNs its instructions compute and the sets by TN number.
struct SeenBlock {
    int32_t bb = 0, rgn = 0;
    uint32_t flags = 0;
    std::vector<int32_t> results;
    std::set<int32_t> qinsert, qdelete, oinsert, sr_transp, sr_kill;
};

// One domain as seen at its decisions.
struct Seen {
    std::string unit;
    std::vector<SeenBlock> blocks;
    int32_t refused = -1;
    int32_t width = 0;            // bits of the decision vectors
    int32_t pre_exprs_width = 0;  // bits of Rgn_Pre_Exprs
    bool local_sets_held = false;
};

struct DomainRun {
    std::map<std::string, std::map<std::string, int64_t>> names;  // by unit: the fixture's TN names
    int status = -1;
    std::string out, err;
    std::vector<Seen> domains;
};

std::vector<Seen> *Seen_Sink = nullptr;

void observe(int32_t point) {
    if (point != MGO_AT_DECISIONS || !Seen_Sink) return;
    Seen s;
    s.refused = Mgo_Refused;
    s.width = Qinsert && Fsa_Slot_Count > 0 ? Qinsert[0]->nbits : 0;
    s.pre_exprs_width = Rgn_Pre_Exprs.base ? Rgn_Pre_Exprs.base[0].nbits : 0;
    s.local_sets_held = Transp && Ant_Loc;
    s.unit = Cur_PU_Name ? Cur_PU_Name : "";
    for (int32_t slot = 0; slot < Fsa_Slot_Count; slot++) {
        SeenBlock b;
        b.bb = Fsa_Slot_BB[slot];
        BB *bb = b.bb >= 0 && b.bb < Opt_BB_Table_Size ? Opt_BB_Table[b.bb] : nullptr;
        b.flags = bb ? bb->BB_flag : 0;
        b.rgn = Fsa_BB_Region(b.bb);
        for (INSCH *c = bb ? bb->BB_firstINSCH : nullptr; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_TN) b.results.push_back(c->INSCH_ins->INS_TN->TN_number);
        b.qinsert = bits_of(Qinsert, slot);
        b.qdelete = bits_of(Qdelete, slot);
        b.oinsert = bits_of(Oinsert, slot);
        b.sr_transp = bits_of(Sr_Transp, slot);
        b.sr_kill = bits_of(Sr_Kill, slot);
        s.blocks.push_back(b);
    }
    Seen_Sink->push_back(s);
}

DomainRun run_fixture(const std::string &path, const std::vector<std::string> &options) {
    DomainRun run;
    irw::Output ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/" + path));
    EXPECT_TRUE(ir.ok) << ir.message;
    if (!ir.ok) return run;
    for (const auto &u : ir.units) run.names[u.name] = u.tns;
    Seen_Sink = &run.domains;
    SeamRun r = Run_With_Fsa_Seam(ir, options, observe);
    Seen_Sink = nullptr;
    EXPECT_NE(r.status, -2) << r.err;
    run.status = r.status;
    run.out = r.out;
    run.err = r.err;
    return run;
}

// Refuses the requests of the decisions' count arrays (one byte per TN of the limit, asked for
// while the decisions are held) of the first `Refusals` domains.
int32_t Refusals = 0;
int32_t Last_Refused_Domain = -1;
void *count_refusing_heap(size_t size) {
    bool counting = Qinsert && Rgn_Pre_Exprs.base && size == size_t(Max_TNcnt);
    if (counting && Refusals > 0 && Seen_Sink && int32_t(Seen_Sink->size()) != Last_Refused_Domain) {
        Last_Refused_Domain = int32_t(Seen_Sink->size());
        Refusals--;
        return nullptr;
    }
    return malloc(size);
}

// Lines of the trace that name the analysis, the decisions or the phase, in order.
std::vector<std::string> phase_lines(const std::string &out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string l = out.substr(at, end - at);
        for (const char *key : {"OPT: Flow-sensitive", "OPT: Computation of Qinsert", "OPT: Main Global Optimizations of"})
            if (l.rfind(key, 0) == 0) lines.push_back(l.substr(5, 40));
        at = end + 1;
    }
    return lines;
}

TEST(MgoDomain, RefusedCountArraysRefuseOnlyTheirDomain) {
    void *(*saved)(size_t) = Opt_Heap_Alloc;
    Refusals = 1;
    Last_Refused_Domain = -1;
    Opt_Heap_Alloc = count_refusing_heap;
    DomainRun run = run_fixture("tests/optimizer/cases/ir/pre_twoloops.ir", {"-Xmopt=3", "-Xdomain=0", "-tt10,1"});
    Opt_Heap_Alloc = saved;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Refusals, 0) << "the count arrays were never asked for";
    ASSERT_EQ(run.domains.size(), 2u) << run.out;
    EXPECT_EQ(run.domains[0].refused, 1);
    EXPECT_EQ(run.domains[1].refused, 0);
    for (const Seen &s : run.domains) {
        EXPECT_TRUE(s.local_sets_held);
        EXPECT_GT(s.width, 0);
        EXPECT_EQ(s.pre_exprs_width, s.width);
    }
    const std::vector<std::string> expected = {
        "Flow-sensitive Data Flow Analysis of OCR",  "Main Global Optimizations of OCR1/2(BB12",
        "Flow-sensitive Data Flow Analysis of OCR",  "Computation of Qinsert, Qdelete and Oins",
        "Main Global Optimizations of OCR2/2(BB13"};
    EXPECT_EQ(phase_lines(run.out), expected) << run.out;
}

// The block of a domain that computes TN t first among its instructions, null when none.
const SeenBlock *block_computing_first(const Seen &d, int32_t t) {
    for (const SeenBlock &b : d.blocks)
        if (!b.results.empty() && b.results.front() == t) return &b;
    return nullptr;
}

const Seen *domain_of(const DomainRun &run, const std::string &unit) {
    for (const Seen &d : run.domains)
        if (d.unit == unit) return &d;
    return nullptr;
}

// i * k computed at the top of the loop body and needed again after the step of i: the body's
// computation is deleted, the computation is inserted before the loop, and the step's block
// updates the temporary. Computed only after the step, it is killed there (Sr_Kill) and updated
// only as the value of its own deleted computation. With i also assigned by a copy that is no
// step, nothing is carried across that copy.
TEST(MgoDomain, CandidateAroundTheStep) {
    DomainRun run = run_fixture("tests/optimizer/mgo/fixtures/pre_cands.ir", {"-Xmopt=3", "-Xdomain=1"});
    ASSERT_EQ(run.status, 0) << run.err;
    {
        SCOPED_TRACE("top");
        const Seen *d = domain_of(run, "top");
        ASSERT_NE(d, nullptr);
        int32_t m = int32_t(run.names["top"]["m"]);
        const SeenBlock *body = block_computing_first(*d, m);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->qdelete.count(m));
        EXPECT_TRUE(body->oinsert.count(m));
        EXPECT_TRUE(body->sr_transp.count(m));
        EXPECT_FALSE(body->qinsert.count(m));
        int32_t outside = 0;
        for (const SeenBlock &b : d->blocks)
            if (b.qinsert.count(m)) {
                EXPECT_EQ(b.rgn, 0) << "BB" << b.bb;
                EXPECT_EQ(b.flags & (BBF_PH | BBF_PE), 0u) << "BB" << b.bb;
                outside++;
            }
        EXPECT_EQ(outside, 1);
    }
    {
        SCOPED_TRACE("after");
        const Seen *d = domain_of(run, "after");
        ASSERT_NE(d, nullptr);
        int32_t m = int32_t(run.names["after"]["m"]);
        for (const SeenBlock &b : d->blocks)
            if (std::count(b.results.begin(), b.results.end(), m)) {
                EXPECT_TRUE(b.sr_kill.count(m)) << "BB" << b.bb;
                // Killed by the step before it, the computation is updated at the step only
                // when it is deleted itself (its value then comes from the entry).
                EXPECT_EQ(b.oinsert.count(m), b.qdelete.count(m)) << "BB" << b.bb;
            }
    }
    {
        SCOPED_TRACE("copied");
        const Seen *d = domain_of(run, "copied");
        ASSERT_NE(d, nullptr);
        int32_t m = int32_t(run.names["copied"]["m"]), d4 = int32_t(run.names["copied"]["d4"]);
        int32_t arms = 0;
        for (const SeenBlock &b : d->blocks)
            if (std::count(b.results.begin(), b.results.end(), d4)) {
                arms++;
                EXPECT_FALSE(b.sr_transp.count(m)) << "BB" << b.bb;
                EXPECT_FALSE(b.oinsert.count(m)) << "BB" << b.bb;
            }
        EXPECT_EQ(arms, 1);
    }
}

}  // namespace mgo_domain_test
