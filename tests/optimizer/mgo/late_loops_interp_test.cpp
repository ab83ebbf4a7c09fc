// The replacement of loop tests, the hoisting of loads across passes and the pipelining of loads
// must not change what a unit does. Each row's unit is compiled in process and interpreted when
// the decisions of its first domain are made (Fsa_Observer at MGO_AT_DECISIONS, before any of the
// three ran) and again once the optimizer's loop work is done and its graph still held
// (OPT_AFTER_LOOP_OPTS), over a table of inputs: the same results, memory and calls, and no new
// read of a TN on a path that does not write it first (a hoisted load or a new bound placed where
// its operands are not yet set shows there). The objects of a row that runs the pipelining keep
// an element of padding after the last one the program reads: the moved load reads it once.
// A row of a loop whose test the replacement must rewrite (or must keep) also checks the tests
// of the unit's LOGIF blocks: a relation and pair of operands that was not there at the decisions
// is a replaced test. With VX_INTERP_TRACE set in the environment every run's outcome is printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "core/run/phase.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/optimizer/unit_fixture_text.h"
#include "tests/support/irinterp/irinterp.h"
#include "tests/support/irinterp/irinterp_graph.h"
#include "tests/support/irwrite/irwrite.h"

namespace late_loops_interp_test {

using Opts = std::vector<std::string>;
const Opts IVR3 = {"-Xmopt=3", "-Xivrep=1"};
const Opts IVR4D0 = {"-Xmopt=4", "-Xdomain=0", "-Xivrep=1"};
const Opts CIH4 = {"-Xmopt=4", "-Xcih=1"};
const Opts CIH3D0 = {"-Xmopt=3", "-Xdomain=0", "-Xcih=1"};
const Opts BOTH3 = {"-Xmopt=3", "-Xcih=1", "-Xivrep=1"};
const Opts LSP4 = {"-Xmopt=4", "-Xdomain=1", "-tt10,16"};
const Opts LSP48 = {"-Xmopt=3", "-Xdomain=1", "-tt10,48"};  // region headers alone
const Opts LSP80 = {"-Xmopt=4", "-Xdomain=1", "-tt10,80"};  // interleaved
const Opts O3ALL = {"-O3", "-Xcih=1", "-Xivrep=1"};

// What the replacement of loop tests does to the row's unit: rewrites a test at one of the row's
// settings at least, keeps every test at all of them, or either.
enum Test { ANY, REPLACED, KEPT };

struct Case {
    const char *fixture;  // "run/NAME" (the optimizer's run table) or "cases/NAME.ir" (dump fixtures)
    const char *unit;
    const char *objects;  // "a:400 g:4=7": name, size, first word (else a byte pattern)
    std::vector<const char *> inputs;  // "n=3 a=&a+8"
    std::vector<Opts> settings;        // the default run
    Test test = ANY;
    int64_t step_limit = 20000;        // blocks entered in one run
};

const Case Cases[] = {
    // Two loads a step of their address apart, up and down; a store through a pointer that may
    // write the later one (q at a + 8 does); a pointer variable stepped by 4.
    {"run/loop_pairs", "pairup", "w:64", {"a=&w n=5", "a=&w n=0", "a=&w n=-2", "a=&w n=1"}, {CIH4, LSP80}},
    {"run/loop_pairs", "pairdown", "w:64", {"a=&w n=5", "a=&w n=0", "a=&w n=-1", "a=&w n=1"}, {CIH3D0, O3ALL}},
    {"run/loop_pairs", "pairst", "w:64", {"a=&w q=&w+8 n=6", "a=&w q=&w+4 n=6", "a=&w q=&w+40 n=3", "a=&w q=&w n=0"},
     {CIH4, BOTH3}},
    {"run/loop_pairs", "pairptr", "w:64", {"p=&w n=5", "p=&w n=0", "p=&w n=1"}, {CIH4, LSP4}},
    // Loop tests on the stepped variable against a literal bound: at the bound and past it (no
    // pass), one pass, a few; i read after the loop; a bound past the compare's immediate; a
    // negated candidate; a decrementing step; the candidate a subscript.
    {"run/loop_ivrep", "plus8", "", {"m=1000", "m=1004", "m=999", "m=990", "m=-20"}, {IVR3, IVR4D0}, KEPT},
    {"run/loop_ivrep", "plusl", "", {"m=1000", "m=1004", "m=999", "m=990"}, {IVR3, O3ALL}},
    {"run/loop_ivrep", "big", "", {"m=100000", "m=100002", "m=99999", "m=99990"}, {IVR3, BOTH3}},
    {"run/loop_ivrep", "neg", "", {"m=1000", "m=1001", "m=999", "m=985"}, {IVR4D0, O3ALL}},
    {"run/loop_ivrep", "down", "", {"m=0", "m=-3", "m=1", "m=12"}, {IVR3, IVR4D0}},
    {"run/loop_ivrep", "arr", "a:292", {"a=&a m=64", "a=&a m=66", "a=&a m=63", "a=&a m=50", "a=&a m=-8"}, {BOTH3, LSP4}},
    // From a literal start: the bound folded (fix8), the operands exchanged (fixneg), a step down
    // (fixdown), i read after the loop (fixlive), a test block left early (stop), the bound loaded
    // before the loop (from100).
    {"run/loop_ivrep", "fix8", "", {"x=3", "x=-7"}, {IVR3, O3ALL}, REPLACED},
    {"run/loop_ivrep", "fixneg", "", {"x=3"}, {IVR3, IVR4D0}, REPLACED},
    {"run/loop_ivrep", "fixdown", "", {"x=3"}, {IVR4D0, BOTH3}, REPLACED},
    {"run/loop_ivrep", "fixlive", "", {"x=3"}, {IVR3, IVR4D0}, KEPT},
    {"run/loop_ivrep", "stop", "a:400=5", {"a=&a"}, {IVR3, LSP4}},
    {"run/loop_ivrep", "from100", "", {"x=3"}, {IVR3, BOTH3}, REPLACED},
    // Loads that vary from pass to pass: one block, a header with two arms after it, the loaded
    // word's variable read after the loop.
    {"run/loop_pipe", "dot", "a:84 b:84", {"a=&a b=&b n=20", "a=&a b=&b n=0", "a=&a b=&b n=-1", "a=&a b=&b n=1"},
     {LSP4, LSP80}},
    {"run/loop_pipe", "odd", "a:84", {"a=&a n=20", "a=&a n=0", "a=&a n=1"}, {LSP48, LSP4}},
    {"run/loop_pipe", "last", "a:84", {"a=&a n=20", "a=&a n=0", "a=&a n=1"}, {LSP4, LSP80}},
    // The dump fixtures: loop tests replaced (folded, loaded and computed bounds, exchanged
    // operands) and kept (i read after the loop, a bound that is no literal, a test that would
    // wrap, a DO loop).
    {"cases/ivr_add8.ir", "f", "", {"n=0"}, {IVR3, O3ALL}, REPLACED},
    {"cases/ivr_addr.ir", "f", "a:400", {"n=0 a=&a"}, {IVR3, IVR4D0}, REPLACED},
    {"cases/ivr_big.ir", "f", "", {"n=0"}, {IVR3, BOTH3}, REPLACED, 250000},
    {"cases/ivr_down.ir", "f", "", {"n=0"}, {IVR3, IVR4D0}, REPLACED},
    {"cases/ivr_neg.ir", "f", "", {"n=0"}, {IVR4D0, O3ALL}, REPLACED},
    {"cases/ivr_live.ir", "f", "", {"n=0"}, {IVR3, BOTH3}, KEPT},
    {"cases/ivr_nonlit.ir", "f", "", {"n=7", "n=0", "n=-2", "n=1"}, {IVR3, IVR4D0}, KEPT},
    {"cases/ivr_wrap.ir", "f", "", {"n=0"}, {IVR3, O3ALL}, KEPT},
    {"cases/ivr_do.ir", "f", "", {"n=0"}, {IVR3, IVR4D0}, KEPT},
    // Loads one step apart, up, down, with a store through a pointer into the array (at the word
    // the next pass loads and apart from it) and at symbolic offsets of two global arrays.
    {"cases/hoist_up.ir", "f", "a:400", {"a=&a n=9", "a=&a n=0", "a=&a n=-1", "a=&a n=1"}, {CIH4, BOTH3}},
    {"cases/hoist_down.ir", "f", "a:400", {"a=&a n=9", "a=&a n=0", "a=&a n=1"}, {CIH4, CIH3D0}},
    {"cases/hoist_store.ir", "f", "a:400", {"a=&a n=6 q=&a+12", "a=&a n=6 q=&a+8", "a=&a n=6 q=&a+200", "a=&a n=0 q=&a"},
     {CIH4, O3ALL}},
    {"cases/hoist_sym.ir", "f", "t:400 u:400", {"n=9", "n=0", "n=1"}, {CIH4, CIH3D0}},
    // Loads moved one pass ahead: one block, four segments, a nest; each array with an element
    // of padding.
    {"cases/lsp_sum.ir", "f", "a:84", {"a=&a n=20", "a=&a n=0", "a=&a n=-3", "a=&a n=1"}, {LSP4, LSP48}},
    {"cases/lsp_segs.ir", "f", "a:84 b:84 c:84 d:84", {"a=&a b=&b c=&c d=&d n=20", "a=&a b=&b c=&c d=&d n=0",
                                                       "a=&a b=&b c=&c d=&d n=1"}, {LSP4, LSP80}},
    {"cases/lsp_nest.ir", "f", "a:84 b:84", {"a=&a b=&b n=12", "a=&a b=&b n=0", "a=&a b=&b n=1"}, {LSP4, LSP80}},
    // The earlier loop fixtures, whose steps and loads the three see as well.
    {"run/loop_sr", "step3", "a:400", {"n=10 a=&a", "n=0 a=&a", "n=2 a=&a"}, {BOTH3, LSP4}},
    // A step of -3 from the top: the load one pass ahead reads three words below the array.
    {"run/loop_sr", "down3", "a:400", {"n=10 a=&a+12", "n=0 a=&a+12", "n=1 a=&a+12"}, {CIH4, IVR3}},
    {"run/loop_struct", "sumst", "p:400", {"n=7 p=&p", "n=0 p=&p"}, {CIH4, LSP80}},
    {"run/loop_widths", "logq", "a:400", {"n=17 a=&a", "n=0 a=&a", "n=4 a=&a"}, {IVR3, CIH3D0}},
};

// --- One run -----------------------------------------------------------------------------------

using Tests = std::multiset<std::tuple<intptr_t, int32_t, int32_t>>;  // relation, operands' TN numbers

// The tests of the unit's LOGIF blocks.
Tests tests_of_unit() {
    Tests out;
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_ending_type == BB_LOGIF) {
            const TN *a = BB_condval1(b), *c = BB_condval2(b);
            out.insert({BB_condition(b), a ? a->TN_number : 0, c ? c->TN_number : 0});
        }
    return out;
}

struct Record {
    std::vector<irinterp::Outcome> before, after;
    Tests tests_before, tests_after;
    std::set<std::string> unset_before;  // reads without a write as the decisions found the unit
    std::vector<std::string> faults;
    bool decided = false;
};

const Case *Cur = nullptr;
const irw::UnitNames *Names = nullptr;
Record *Rec = nullptr;

TN *tn_named(const std::string &name) {
    if (!Names) return nullptr;
    auto it = Names->tns.find(name);
    if (it == Names->tns.end() || it->second < 2 || !TN_Table || it->second > TN_Table_Capacity) return nullptr;
    return TN_Table[it->second];
}

irinterp::Setup setup_for(const char *input) {
    irinterp::Setup s;
    s.objects = irinterp::Objects_From_Text(Cur->objects);
    s.functions = {{"*", [](irinterp::Machine &, const std::vector<int64_t> &a) -> int64_t {
                        return a.empty() ? 0 : a[0] * 3 + 1;
                    }}};
    for (const auto &[name, v] : irinterp::Input_Values(input, Cur->objects)) {
        if (TN *t = tn_named(name)) s.inputs.push_back({t, v});
        else Rec->faults.push_back(std::string("input names no TN: ") + name);
    }
    s.stack_pointer = Sp_TN;
    s.step_limit = Cur->step_limit;
    return s;
}

std::set<int32_t> entry_tns() {
    std::set<int32_t> out;
    if (Sp_TN) out.insert(Sp_TN->TN_number);
    for (const char *in : Cur->inputs)
        for (const auto &i : setup_for(in).inputs) out.insert(i.first->TN_number);
    return out;
}

bool this_unit() { return Cur && Cur_PU_Name && std::string(Cur_PU_Name) == Cur->unit; }

void observe(int32_t point) {
    if (!this_unit()) return;
    if (point == MGO_AT_DECISIONS && !Rec->decided) {
        Rec->decided = true;
        Rec->tests_before = tests_of_unit();
        for (const char *in : Cur->inputs) Rec->before.push_back(irinterp::Run(setup_for(in)));
        for (const std::string &f : irinterp::Reads_Without_Write(entry_tns())) Rec->unset_before.insert(f);
        return;
    }
    if (point != OPT_AFTER_LOOP_OPTS || !Rec->decided) return;
    Rec->after.clear();
    Rec->tests_after = tests_of_unit();
    for (const char *in : Cur->inputs) Rec->after.push_back(irinterp::Run(setup_for(in)));
    for (const std::string &f : irinterp::Reads_Without_Write(entry_tns()))
        if (!Rec->unset_before.count(f)) Rec->faults.push_back("after the loop optimizations: " + f);
}

// Whether a test of the unit after the loop optimizations is none of those at the decisions.
bool replaced(const Record &rec) {
    for (const auto &t : rec.tests_after)
        if (!rec.tests_before.count(t)) return true;
    return false;
}

struct Result {
    std::string report;  // "" when all agree
    bool replaced = false;
};

Result run_case(const Case &c, const Opts &options) {
    std::string label = std::string(c.fixture) + " " + c.unit + " at";
    for (const std::string &o : options) label += " " + o;
    irw::Output ir = irw::build(unit_fixture::unit_text(unit_fixture::whole_text(c.fixture, "tests/optimizer/mgo"), c.unit));
    if (!ir.ok) return {label + ": fixture line " + std::to_string(ir.line) + ": " + ir.message};
    const irw::UnitNames *names = nullptr;
    for (const irw::UnitNames &u : ir.units)
        if (u.name == c.unit) names = &u;
    if (!names) return {label + ": no unit " + c.unit};
    Record rec;
    Cur = &c;
    Names = names;
    Rec = &rec;
    SeamRun run = Run_With_Fsa_Seam(ir, options, observe);
    Cur = nullptr;
    Names = nullptr;
    Rec = nullptr;
    std::string report;
    if (run.status != 0) report += "\n  vxcgen ended with status " + std::to_string(run.status) + ": " + run.err;
    if (rec.before.size() != c.inputs.size()) report += "\n  the unit was not interpreted at the decisions";
    if (rec.after.size() != c.inputs.size()) report += "\n  the unit was not interpreted after the loop optimizations";
    irinterp::Setup shape;
    shape.objects = irinterp::Objects_From_Text(c.objects);
    for (size_t i = 0; i < rec.before.size() && i < rec.after.size(); i++) {
        std::string where = "\n  input \"" + std::string(c.inputs[i]) + "\"";
        if (rec.before[i].status != irinterp::RETURNED)
            report += where + " at the decisions: " + irinterp::Describe(rec.before[i]);
        std::string d = irinterp::Difference(rec.before[i], rec.after[i], shape);
        if (!d.empty()) report += where + " after the loop optimizations: " + d;
        if (getenv("VX_INTERP_TRACE"))
            printf("%s [%s]: %s | after %s\n", label.c_str(), c.inputs[i], irinterp::Describe(rec.before[i]).c_str(),
                   irinterp::Describe(rec.after[i]).c_str());
    }
    for (const std::string &f : rec.faults) report += "\n  " + f;
    bool rewritten = replaced(rec);
    if (c.test == KEPT && rewritten) report += "\n  a loop test was replaced";
    return {report.empty() ? "" : label + ":" + report, rewritten};
}

std::vector<Opts> matrix_settings() { return {IVR3, IVR4D0, CIH4, CIH3D0, BOTH3, LSP4, LSP48, LSP80, O3ALL}; }

void run_all(bool matrix) {
    for (const Case &c : Cases) {
        bool rewritten = false;
        for (const Opts &o : matrix ? matrix_settings() : c.settings) {
            Result r = run_case(c, o);
            EXPECT_EQ(r.report, "");
            rewritten = rewritten || r.replaced;
        }
        if (c.test == REPLACED && !rewritten) ADD_FAILURE() << c.fixture << " " << c.unit << ": no loop test was replaced";
    }
}

TEST(LateLoopsInterp, EachUnitDoesTheSameAfterTheLoopOptimizationsAtItsSettings) { run_all(false); }

TEST(LateLoopsInterpMatrix, EveryUnitAtEverySetting) { run_all(true); }

}  // namespace late_loops_interp_test
