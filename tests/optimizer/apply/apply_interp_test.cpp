// Carrying out the decisions and strength reduction must not change what a unit does. Each row's
// unit is compiled in process; it is interpreted when the decisions of its first domain are made
// (Fsa_Observer at MGO_AT_DECISIONS) and again after every application (MGO_AFTER_APPLY), over a
// table of inputs: the same results and memory, no new read of a TN on a path that does not write
// it first, and, in the interpreter's check mode, every register copy from a TN the application
// made into a derived computation's TN carrying the value of that computation on the current
// operands (a shadow that fell behind its base, or was never set on some path, shows there).
// With VX_INTERP_TRACE set in the environment every run's outcome is printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "core/run/phase.h"
#include "core/unit/tn.h"
#include "optimizer/fsa/fsa_data.h"
#include "optimizer/mgo/mgo_data.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/optimizer/unit_fixture_text.h"
#include "tests/support/irinterp/irinterp.h"
#include "tests/support/irinterp/irinterp_graph.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace apply_interp_test {

using Opts = std::vector<std::string>;
const Opts M3D0 = {"-Xmopt=3", "-Xdomain=0"};
const Opts M3D1 = {"-Xmopt=3", "-Xdomain=1"};
const Opts M4D0 = {"-Xmopt=4", "-Xdomain=0"};
const Opts M4D1 = {"-Xmopt=4", "-Xdomain=1"};
const Opts M4SHORT = {"-Xmopt=4", "-tt26,64"};        // short moves kept
const Opts M3HDR = {"-Xmopt=3", "-tt26,128"};         // the analysis' header copies
const Opts M4COPYIV = {"-Xmopt=4", "-tt10,128"};      // copy induction variables

struct Case {
    const char *fixture;   // "run/NAME" (the optimizer's run table) or a file of fixtures/ here
    const char *unit;
    const char *objects;   // "a:400 g:4=7": name, size, first word (else a byte pattern)
    std::vector<const char *> inputs;  // "n=3 a=&a+8"
    std::vector<Opts> settings;        // the default run
    bool reduced = false;  // a copy from a shadow is expected once the application makes TNs
    bool no_codegen = false;  // the code generator refuses the unit after the optimizer
};

const Case Cases[] = {
    // i * 4 a subscript, stepped by 1; by 3; by -3 from the top.
    {"run/loop_widths", "sums", "a:260", {"n=5 a=&a", "n=0 a=&a", "n=1 a=&a"}, {M3D1, M4D0}},
    {"run/loop_sr", "step3", "a:400", {"n=10 a=&a", "n=0 a=&a", "n=2 a=&a"}, {M3D0, M4D1}},
    {"run/loop_sr", "down3", "a:400", {"n=10 a=&a", "n=0 a=&a", "n=1 a=&a"}, {M3D1, M4D0}},
    // The multiplier a variable: the step's increment 4 * k is no literal.
    {"run/loop_sr", "idxk", "a:400", {"n=6 k=3 a=&a", "n=6 k=-1 a=&a+200", "n=0 k=5 a=&a"}, {M3D1, M4D1}},
    // A product with an 8-byte multiplier and a 4-byte step, added and subtracted (unsigned).
    {"mixed_mul.ir", "mul48", "", {"n=5 k=2147483647", "n=3 k=-7", "n=0 k=1"}, {M3D1, M4D0}, false, true},
    {"mixed_mul.ir", "sub48", "", {"n=9 k=-2147483647", "n=4 k=5", "n=0 k=1"}, {M3D0, M4D1}, false, true},
    {"run/loop_sr", "mul8", "", {"n=5 k=2147483647", "n=3 k=-7", "n=0 k=1"}, {M3D0, M4D1}},
    // 10 - i copied into a variable.
    {"run/loop_sr", "negcopy", "", {"n=5", "n=0", "n=1"}, {M3D1, M4D0}},
    // i * 8 of the outer loop's variable read in the inner loop.
    {"run/loop_sr", "outer", "", {"n=3 m=4", "n=0 m=2", "n=2 m=0"}, {M3D1, M4D0}},
    // j = i * 4, k = j + 8: a chain of copy-derived candidates.
    {"run/loop_sr", "chain", "", {"n=5", "n=0", "n=1"}, {M3D0, M4D1}},
    // i * 12 in both arms into two variables: two shadows of one base.
    {"run/loop_sr", "twosh", "a:400", {"n=9 a=&a", "n=0 a=&a", "n=1 a=&a+4"}, {M3D1, M4D0}},
    // Bytes, 8-byte elements, rows of a variable length, a candidate read after its loop, a loop
    // test on the subscript, an 8-byte loop variable.
    {"run/loop_widths", "sumc", "a:260", {"n=5 a=&a", "n=0 a=&a"}, {M3D0, M4SHORT}},
    {"run/loop_widths", "sumll", "a:400", {"n=5 a=&a", "n=0 a=&a"}, {M3D1, M4D0}},
    {"run/loop_widths", "rows", "a:400", {"n=3 m=4 a=&a", "n=0 m=2 a=&a", "n=2 m=0 a=&a"}, {M3D1, M4COPYIV}},
    {"run/loop_widths", "after", "a:400", {"n=5 a=&a", "n=0 a=&a", "n=1 a=&a"}, {M3D0, M4D1}},
    {"run/loop_widths", "logq", "a:400", {"n=17 a=&a", "n=0 a=&a", "n=4 a=&a"}, {M3D1, M3HDR}},
    {"run/loop_widths", "iv64", "", {"n=5", "n=0", "n=-3"}, {M3D0, M4D1}},
    // The earlier loop fixtures: candidates in one arm, in both arms, copied into variables, a
    // loop entered at two blocks, a 12-byte structure, a volatile word read on every pass.
    {"run/loop_cand", "armcand", "a:400", {"n=7 x=0 a=&a", "n=0 x=0 a=&a", "n=3 x=2147483647 a=&a"}, {M3D1, M4D0}},
    {"run/loop_cand", "bothcand", "a:400", {"n=7 a=&a", "n=0 a=&a"}, {M3D0, M4SHORT}},
    {"run/loop_cand", "armk", "a:400", {"n=7 x=-5 a=&a", "n=2 x=0 a=&a"}, {M3HDR, M4D1}},
    {"run/loop_copycand", "cc1", "a:400", {"n=7 a=&a", "n=0 a=&a"}, {M3D1, M4COPYIV}},
    {"run/loop_copycand", "cc2", "a:400", {"n=7 k=9 a=&a", "n=1 k=9 a=&a"}, {M3D0, M4D1}},
    {"run/loop_copycand", "cc3", "a:400", {"n=7 a=&a", "n=0 a=&a"}, {M3D1, M4COPYIV}},
    {"run/loop_copycand", "cc4", "a:400", {"n=7 a=&a", "n=0 a=&a"}, {M3D0, M4D1}, true},
    {"run/loop_improper", "twocand", "a:400", {"n=5 c=0 a=&a", "n=5 c=1 a=&a", "n=0 c=1 a=&a"}, {M3D1, M4D0}},
    {"run/loop_diamond", "armcand", "", {"n=6 k=3 c=2", "n=6 k=-3 c=9", "n=0 k=1 c=0"}, {M3D0, M4D1}},
    {"run/loop_struct", "sumst", "p:400", {"n=7 p=&p", "n=0 p=&p"}, {M3D1, M4D0}},
    {"run/loop_nested", "mat", "a:400", {"n=3 m=4 a=&a", "n=0 m=1 a=&a"}, {M3D0, M4D1}},
    {"run/loop_nested", "outercand", "a:400", {"n=3 m=4 a=&a", "n=2 m=0 a=&a"}, {M3D1, M4SHORT}},
    // A header computation of a candidate that no deletion uses, dropped again.
    {"hdr_unused.ir", "hd", "a:400", {"n=9 m=2 a=&a", "n=0 m=1 a=&a", "n=4 m=1 a=&a+8"}, {M3D1, M4D0}},
    {"run/loop_volatile", "vsum", "vg:4=7", {"n=4", "n=0"}, {M3D1, M4D0}},
    {"run/loop_volatile", "vpoke", "vg:4=7", {"n=4 p=&vg", "n=0 p=&vg"}, {M3D0, M4D1}},
    // A block that a call ends, words stepped in memory, bytes stepped and reset, and a loop
    // whose header a computed jump reaches.
    {"run/loop_call", "callsum", "g:4=2", {"n=4", "n=0"}, {M3D1, M4D0}},
    {"run/loop_memiv", "gstep", "g:4=1", {"n=5", "n=0"}, {M3D0, M4D1}},
    {"run/loop_promo", "chars", "sc:1=3 uc:1=250", {"n=6", "n=0"}, {M3D1, M4SHORT}},
    {"run/loop_promo", "vgo", "g:4=5", {"sel=0 n=5", "sel=1 n=5", "sel=0 n=0"}, {M3D0, M4D1}},
};

// --- One run -----------------------------------------------------------------------------------

struct Record {
    std::vector<irinterp::Outcome> before;
    std::vector<std::vector<irinterp::Outcome>> after;  // per application
    std::set<std::string> unset_before;                 // reads without a write as the decisions found the unit
    std::vector<std::string> faults;
    int32_t mark = 0;       // the first TN number the application may make
    bool made_tns = false;  // the application made TNs
};

const Case *Cur = nullptr;
const irw::UnitNames *Names = nullptr;
Record *Rec = nullptr;

std::vector<std::string> words(const char *text) { return irinterp::Words(text); }
std::vector<irinterp::Object> objects_of(const Case &c) { return irinterp::Objects_From_Text(c.objects); }

TN *tn_named(const std::string &name) {
    if (!Names) return nullptr;
    auto it = Names->tns.find(name);
    if (it == Names->tns.end() || it->second < 2 || !TN_Table || it->second > TN_Table_Capacity) return nullptr;
    return TN_Table[it->second];
}

irinterp::Setup setup_for(const char *input, int32_t mark) {
    irinterp::Setup s;
    s.objects = objects_of(*Cur);
    s.functions = {{"*", [](irinterp::Machine &, const std::vector<int64_t> &a) -> int64_t {
                        return a.empty() ? 0 : a[0] * 3 + 1;
                    }}};
    for (const auto &[name, v] : irinterp::Input_Values(input, Cur->objects)) {
        if (TN *t = tn_named(name)) s.inputs.push_back({t, v});
        else Rec->faults.push_back(std::string("input names no TN: ") + name);
    }
    s.stack_pointer = Sp_TN;
    s.shadow_mark = mark;
    return s;
}

std::set<int32_t> entry_tns() {
    std::set<int32_t> out;
    if (Sp_TN) out.insert(Sp_TN->TN_number);
    for (const char *in : Cur->inputs)
        for (const auto &i : setup_for(in, 0).inputs) out.insert(i.first->TN_number);
    return out;
}

bool this_unit() { return Cur && Cur_PU_Name && std::string(Cur_PU_Name) == Cur->unit; }

void observe(int32_t point) {
    if (!this_unit()) return;
    if (point == MGO_AT_DECISIONS && Rec->before.empty()) {
        Rec->mark = Mgo_Entry_TN;
        for (const char *in : Cur->inputs) Rec->before.push_back(irinterp::Run(setup_for(in, 0)));
        for (const std::string &f : irinterp::Reads_Without_Write(entry_tns())) Rec->unset_before.insert(f);
        return;
    }
    if (point != MGO_AFTER_APPLY || Rec->before.empty()) return;
    Rec->made_tns = Rec->made_tns || Current_TN > Rec->mark;
    Rec->after.emplace_back();
    for (const char *in : Cur->inputs) Rec->after.back().push_back(irinterp::Run(setup_for(in, Rec->mark)));
    for (const std::string &f : irinterp::Reads_Without_Write(entry_tns()))
        if (!Rec->unset_before.count(f)) Rec->faults.push_back("after the application: " + f);
}

// The fixture with the row's unit alone.
std::string fixture_text(const Case &c) {
    return unit_fixture::unit_text(unit_fixture::whole_text(c.fixture, "tests/optimizer/apply/fixtures"), c.unit);
}

struct Result {
    std::string report;   // "" when all agree
    int64_t checks = 0;   // copies from a shadow the check mode evaluated
    bool made_tns = false;
};

Result run_case(const Case &c, const Opts &options) {
    std::string label = std::string(c.fixture) + " " + c.unit + " at";
    for (const std::string &o : options) label += " " + o;
    irw::Output ir = irw::build(fixture_text(c));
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
    bool refused = c.no_codegen && run.status > 0 && run.err.find("; expand.") != std::string::npos;
    if (run.status != 0 && !refused)
        report += "\n  vxcgen ended with status " + std::to_string(run.status) + ": " + run.err;
    if (rec.before.size() != c.inputs.size()) report += "\n  the unit was not interpreted at the decisions";
    if (rec.after.empty()) report += "\n  the unit was not interpreted after the application";
    irinterp::Setup shape;
    shape.objects = objects_of(c);
    Result r;
    for (size_t i = 0; i < rec.before.size(); i++) {
        if (rec.before[i].status != irinterp::RETURNED)
            report += "\n  input \"" + std::string(c.inputs[i]) + "\" at the decisions: " + irinterp::Describe(rec.before[i]);
        for (size_t k = 0; k < rec.after.size(); k++) {
            if (i >= rec.after[k].size()) continue;
            const irinterp::Outcome &o = rec.after[k][i];
            std::string d = irinterp::Difference(rec.before[i], o, shape);
            std::string where = "\n  input \"" + std::string(c.inputs[i]) + "\" after application " + std::to_string(k + 1);
            if (!d.empty()) report += where + ": " + d;
            for (const std::string &f : o.shadow_faults) report += where + ": " + f;
            r.checks += o.shadow_checks;
        }
    }
    for (const std::string &f : rec.faults) report += "\n  " + f;
    if (getenv("VX_INTERP_TRACE"))
        for (size_t i = 0; i < rec.before.size(); i++)
            printf("%s [%s]: %s | after %s, %lld shadow copies checked\n", label.c_str(), c.inputs[i],
                   irinterp::Describe(rec.before[i]).c_str(),
                   rec.after.empty() || i >= rec.after.back().size() ? "-" : irinterp::Describe(rec.after.back()[i]).c_str(),
                   (long long)r.checks);
    r.report = report.empty() ? "" : label + ":" + report;
    r.made_tns = rec.made_tns;
    return r;
}

std::vector<Opts> matrix_settings() { return {M3D0, M3D1, M4D0, M4D1, M4SHORT, M3HDR, M4COPYIV}; }

// Runs the rows at the settings; a row marked reduced must show a checked copy from a shadow at
// some setting once the application makes TNs at all.
void run_all(bool matrix) {
    bool applying = false;
    std::vector<std::string> unchecked;
    for (const Case &c : Cases) {
        int64_t checks = 0;
        for (const Opts &o : matrix ? matrix_settings() : c.settings) {
            Result r = run_case(c, o);
            EXPECT_EQ(r.report, "");
            applying = applying || r.made_tns;
            checks += r.checks;
        }
        if (c.reduced && checks == 0) unchecked.push_back(std::string(c.fixture) + " " + c.unit);
    }
    if (applying)
        for (const std::string &u : unchecked) ADD_FAILURE() << u << ": no copy from a shadow was checked";
}

TEST(ApplyInterp, EachUnitDoesTheSameAfterTheApplicationAtItsSettings) { run_all(false); }

TEST(ApplyInterpMatrix, EveryUnitAtEverySetting) { run_all(true); }

}  // namespace apply_interp_test
