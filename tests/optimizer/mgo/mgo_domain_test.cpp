// The main global optimizations inside a real run: a fixture is compiled in process and, at the
// decisions of each domain (Fsa_Observer at MGO_AT_DECISIONS), what the test needs is copied
// into plain records. Checked here: a domain whose count arrays cannot be had is refused like a
// costly one (no decisions' line, the run goes on) and the next domain starts afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// One domain as seen at its decisions.
struct Seen {
    int32_t refused = -1;
    int32_t width = 0;            // bits of the decision vectors
    int32_t pre_exprs_width = 0;  // bits of Rgn_Pre_Exprs
    bool local_sets_held = false;
};

struct DomainRun {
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
    Seen_Sink->push_back(s);
}

DomainRun run_fixture(const std::string &path, const std::vector<std::string> &options) {
    DomainRun run;
    irw::Output ir = irw::build(vxtest::read_file(std::string(VX_SOURCE_DIR) + "/" + path));
    EXPECT_TRUE(ir.ok) << ir.message;
    ipw::Output units = ipw::build_minimal(ir);
    EXPECT_TRUE(units.ok) << units.message;
    if (!ir.ok || !units.ok) return run;
    vxtest::TempDir dir;
    std::vector<std::string> words = Ffa_Compile_Words(ir, units, dir, options);
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Seen_Sink = &run.domains;
        Fsa_Observer = observe;
        Argv argv(words);
        run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        Fsa_Observer = nullptr;
        Seen_Sink = nullptr;
        run.out = out.text();
        run.err = err.text();
    }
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

}  // namespace mgo_domain_test
