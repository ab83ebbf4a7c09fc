// The motion of region invariants and the store motion must not change what a unit does. Each
// fixture is compiled in process; the unit is interpreted as read (Unit_Ready_Hook) and again
// right after the first motion (FFA_Motion_Hook), and, for the rows that ask, after the second
// (Qxv_Observer(0)), over a table of inputs: the same results, memory bytes and calls, or a
// failure naming the fixture, the setting and the input. Beside the runs: every TN the unit
// writes is written on every path before it is read; each instruction that the motion records in
// a pre-holder's Moved_Into set sits there once; a promoted variable is loaded nowhere in its
// loop; and an operand's instruction comes before its reader in every block that holds the reader.
// With VX_INTERP_TRACE set in the environment every run's outcome is printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/run/run.h"
#include "core/run/unit_loop.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/ffa/ffa_data.h"
#include "optimizer/motion/motion_data.h"
#include "optimizer/region/opt_graph.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/optimizer/ffa/ffa_snapshot.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irinterp/irinterp.h"
#include "tests/support/irinterp/irinterp_graph.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace motion_interp_test {

// --- The table -------------------------------------------------------------------------------

// One fixture with its memory, routines, inputs and checks, run at each of its settings.
struct Case {
    const char *fixture;   // under tests/optimizer/motion/fixtures/
    const char *unit;
    const char *objects;   // "g:4=7 a:16": name, size, first word (else a byte pattern)
    const char *routines;  // names of Routines rows the unit calls
    std::vector<const char *> inputs;  // "n=3 p=&a+4"
    const char *promoted;  // "v@t": the load TN v of a variable promoted in the loop that writes t
    const char *ordered;   // "v<r": v's instruction before r's in every block that computes r
    std::vector<std::vector<std::string>> settings;  // the default run
    bool bold = false;     // keeps the contract of fcm 3 (no call or pointer reaches a promoted variable)
    bool no_guarded_faults = false;  // its guarded loads cannot fault: -tt10,8 may run it
};

// The test routines. bump reads and writes the word g; idle touches no memory of the caller.
int64_t bump(irinterp::Machine &m, const std::vector<int64_t> &args) {
    uint32_t g = irinterp::Address_Of(m, "g");
    int64_t x = args.empty() ? 0 : args[0];
    uint32_t v = uint32_t(irinterp::Load(m, g, 4)) * 3u + uint32_t(x);
    irinterp::Store(m, g, 4, v);
    return int64_t(int32_t(v ^ uint32_t(x)));
}
int64_t idle(irinterp::Machine &, const std::vector<int64_t> &args) { return args.empty() ? 0 : args[0] + 1; }

const irinterp::Function Routines[] = {
    {"bump", bump, true},
    {"idle", idle, false},
};

using Opts = std::vector<std::string>;
const Opts M2 = {"-Xmopt=2"};
const Opts M3F0 = {"-Xmopt=3", "-Xfcm=0"};
const Opts M3F1 = {"-Xmopt=3", "-Xfcm=1"};
const Opts M3F2 = {"-Xmopt=3", "-Xfcm=2"};
const Opts M3F2D0 = {"-Xmopt=3", "-Xfcm=2", "-Xdomain=0"};
const Opts M3F3 = {"-Xmopt=3", "-Xfcm=3"};
const Opts M3AGG = {"-Xmopt=3", "-Xfcm=2", "-tt10,8"};

const Case Cases[] = {
    // x * y in two nested loops, invariant in both; a unit invariant x + 5.
    {"inv_nested.ir", "f", "", "", {"n=3 m=2 x=7 y=-3", "n=0 m=4 x=1 y=1", "n=2 m=0 x=5 y=6"}, "", "",
     {M2, M3F2}},
    // p->x + 1 in the inner of two loops, p never changed, no store in the unit.
    {"unsafe_nested.ir", "f", "o:8=41", "", {"n=3 m=2 p=&o", "n=0 m=2 p=&o", "n=2 m=0 p=&o"}, "", "v<w",
     {M2, M3F0, M3AGG}, false, true},
    // A division in a conditional block (its divisor zero when the block is skipped), and the
    // same division in every pass.
    {"div_cond.ir", "f", "", "", {"n=4 d=0 c=0", "n=4 d=3 c=1", "n=3 d=-2 c=0"}, "", "",
     {M2, M3F2}},
    // Converted code: t2 = b + i names no defining instruction, and i changes in the loop.
    {"converted.ir", "f", "", "", {"a=0 b=1 n=7", "a=5 b=1 n=7", "a=-1 b=0 n=1"}, "", "", {M2, M3F2}},
    // A load through p guarded by a null test, called with a null pointer.
    {"null_guard.ir", "f", "o:4=9", "", {"n=3 p=0", "n=3 p=&o", "n=0 p=0"}, "", "", {M2, M3F2}},
    // g = g + i on every pass, one exit: promoted at fcm 2.
    {"promo_global.ir", "f", "g:4=5", "", {"n=4", "n=0", "n=1"}, "gv@i1", "", {M3F1, M3F2, M3F3}, true, true},
    // The same with a break: two exits, every path storing g, so the stores available at both
    // exits are the same; g is promoted all the same, its store placed at each exit.
    {"promo_break.ir", "f", "g:4=0", "", {"n=6 k=3", "n=6 k=50", "n=0 k=0"}, "gv@i1", "", {M3F2, M3F2D0}, true, true},
    // A loop tested at its top: with n = 0 its body never runs. g's load is not anticipated at
    // the loop's entry (the exit path reads nothing), so it is not promoted.
    {"zero_trip.ir", "f", "g:4=11", "", {"n=0", "n=3"}, "", "", {M3F2, M3F3}, true, true},
    // A store right before a load of the same word, and a call that changes it in between.
    {"same_version.ir", "f", "g:4=2", "bump", {"n=3 x=5", "n=0 x=1"}, "", "", {M3F1, M3F2}},
    // A store in a conditional block: the variable stored on some exit paths only.
    {"partial_store.ir", "f", "g:4=3", "", {"n=5", "n=1", "n=0"}, "gv@i1", "", {M3F1, M3F2, M3F3}, true, true},
    // An improper region (entered at two blocks) that stores an invariant value.
    {"improper.ir", "f", "g:4=1 h:4=2", "", {"n=3 c=0 k=9", "n=3 c=1 k=9", "n=0 c=1 k=4"}, "", "",
     {M3F1, M3F2}},
    // A loop whose header is the entry block, which carries BB_flag 0x1.
    {"hdr_flag.ir", "f", "", "", {"n=3 x=4 y=5", "n=0 x=1 y=2"}, "", "", {M2, M3F2}},
    // The same mark on a loop header behind the entry block.
    {"hdr_flag.ir", "g", "", "", {"n=3 x=4 y=5", "n=0 x=1 y=2"}, "", "", {M2, M3F2}},
    // A one-block loop that promotes g and computes x * y.
    {"single_block.ir", "f", "g:4=-7", "", {"n=3 x=2 y=9", "n=1 x=0 y=0"}, "gv@i1", "", {M2, M3F2}, true, true},
    // Two loops one after the other, the first exiting straight into the second's header.
    {"exit_into_loop.ir", "f", "g:4=4 h:4=6", "", {"n=3 m=2", "n=0 m=3", "n=2 m=0"}, "gv@i1", "", {M3F1, M3F2, M3F3}, true,
     true},
    // A loop whose header is a target of a computed jump; OUT is reached from outside the loop.
    {"jump_header.ir", "f", "g:4=8", "", {"n=4 k=0", "n=4 k=1", "n=1 k=2"}, "", "", {M2, M3F2, M3F3}, true, true},
    // A signed and an unsigned char global promoted, one storing 200.
    {"promo_bytes.ir", "f", "sc:1=3 uc:1=250", "", {"n=3", "n=0"}, "uv@i1", "", {M3F2}, true, true},
};

// --- One run -----------------------------------------------------------------------------------

struct Stop {};

struct Record {
    std::vector<irinterp::Outcome> before, after, second;
    std::vector<std::string> faults;
    bool motion_ran = false;
    bool promoted = false;  // the store motion turned some store of the unit into a register copy
};

const Case *Cur = nullptr;
const irw::UnitNames *Names = nullptr;
Record *Rec = nullptr;
bool Want_Second = false;
bool Promoting = false;

TN *tn_named(const std::string &name) {
    if (!Names) return nullptr;
    auto it = Names->tns.find(name);
    if (it == Names->tns.end() || it->second < 2 || !TN_Table || it->second > TN_Table_Capacity) return nullptr;
    return TN_Table[it->second];
}

std::vector<std::string> words(const char *text) { return irinterp::Words(text); }
std::vector<irinterp::Object> objects_of(const Case &c) { return irinterp::Objects_From_Text(c.objects); }

irinterp::Setup setup_for(const char *input) {
    irinterp::Setup s;
    s.objects = objects_of(*Cur);
    for (const std::string &r : words(Cur->routines))
        for (const irinterp::Function &f : Routines)
            if (f.name == r) s.functions.push_back(f);
    for (const auto &[name, v] : irinterp::Input_Values(input, Cur->objects)) {
        if (TN *t = tn_named(name)) s.inputs.push_back({t, v});
        else Rec->faults.push_back(std::string("input names no TN: ") + name);
    }
    s.stack_pointer = Sp_TN;
    return s;
}

void interpret(std::vector<irinterp::Outcome> &into) {
    for (const char *in : Cur->inputs) into.push_back(irinterp::Run(setup_for(in)));
}

std::set<int32_t> entry_tns() {
    std::set<int32_t> out;
    if (Sp_TN) out.insert(Sp_TN->TN_number);
    for (const char *in : Cur->inputs)
        for (const auto &i : setup_for(in).inputs) out.insert(i.first->TN_number);
    return out;
}

void check_paths(const char *when) {
    for (const std::string &f : irinterp::Reads_Without_Write(entry_tns())) Rec->faults.push_back(when + (": " + f));
}

template <typename F>
void for_each_ins(BB *b, F f) {
    for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
        if (c->INSCH_ins) f(c->INSCH_ins);
        if (c == b->BB_lastINSCH) break;
    }
}

bool is_load(int32_t op) {
    switch (op) {
    case OP_LOAD: case OP_LOADBYTE: case OP_LOADUBYTE: case OP_LOADHALF: case OP_LOADUHALF: case OP_LOADDOUBLE:
    case OP_LOAD_SCALED: case OP_LOADBYTE_SCALED: case OP_LOADUBYTE_SCALED: case OP_LOADHALF_SCALED:
    case OP_LOADUHALF_SCALED: case OP_LOADDOUBLE_SCALED:
        return true;
    default:
        return false;
    }
}

// "v@t": no load of v is left in the loop around t's instruction.
void check_promoted() {
    std::vector<std::string> w;
    std::string want = Cur->promoted ? Cur->promoted : "";
    size_t at = want.find('@');
    if (at == std::string::npos) return;
    TN *var = tn_named(want.substr(0, at)), *marker = tn_named(want.substr(at + 1));
    BB *home = marker ? irinterp::Block_Writing(marker) : nullptr;
    if (!var || !home) {
        Rec->faults.push_back("promotion check: no TN or block for " + want);
        return;
    }
    for (BB *b : irinterp::Loop_Of(home))
        for_each_ins(b, [&](const INS *ins) {
            if (ins->INS_TN == var && is_load(ins->INS_opcode))
                Rec->faults.push_back("the promoted variable " + want.substr(0, at) + " is still loaded in block " +
                                      std::to_string(b->BB_num) + " of its loop");
        });
}

// "v<r": in every block that computes r, v is computed before it.
void check_order(const char *when) {
    std::string want = Cur->ordered ? Cur->ordered : "";
    size_t lt = want.find('<');
    if (lt == std::string::npos) return;
    TN *v = tn_named(want.substr(0, lt)), *r = tn_named(want.substr(lt + 1));
    if (!v || !r) {
        Rec->faults.push_back("order check: no TN for " + want);
        return;
    }
    for (BB *b : irinterp::Reached_Blocks()) {
        bool seen_v = false;
        for_each_ins(b, [&](const INS *ins) {
            if (ins->INS_TN == r && !seen_v)
                Rec->faults.push_back(std::string(when) + ": " + want.substr(lt + 1) + " computed before " +
                                      want.substr(0, lt) + " in block " + std::to_string(b->BB_num));
            if (ins->INS_TN == v) seen_v = true;
        });
    }
}

// Each TN of a pre-holder's Moved_Into set is computed there exactly once.
void check_moved_into() {
    if (!Moved_Into.base || !Opt_BB_Table) return;
    for (uint32_t i = 0; i < Moved_Into.count; i++) {
        int32_t b = int32_t(Moved_Into.lower + i);
        const BV *set = &Moved_Into.base[i];
        if (!set->words || b < 0 || b >= Opt_BB_Table_Size || !Opt_BB_Table[b]) continue;
        for (int32_t t = 0; t < set->nbits; t++) {
            if (!BV_Bit(set, t)) continue;
            int32_t n = 0;
            for_each_ins(Opt_BB_Table[b], [&](const INS *ins) { n += ins->INS_TN && ins->INS_TN->TN_number == t; });
            if (n != 1)
                Rec->faults.push_back("TN" + std::to_string(t) + " of the Moved_Into set of block " + std::to_string(b) +
                                      " is computed there " + std::to_string(n) + " times");
        }
    }
}

bool this_unit() { return Cur && Cur_PU_Name && std::string(Cur_PU_Name) == Cur->unit; }

void on_ready() {
    if (!this_unit()) return;
    interpret(Rec->before);
    check_paths("as read");
    check_order("as read");
}

void plant();
struct Plant;
extern const Plant *Cur_Plant;

void on_motion() {
    if (!this_unit()) return;
    if (Cur_Plant) plant();
    interpret(Rec->after);
    check_paths("after the first motion");
    check_order("after the first motion");
    if (Promo_Copy_TNs && Promo_Copy_TNs->words)
        for (int32_t t = 0; t < Promo_Copy_TNs->nbits && !Rec->promoted; t++) Rec->promoted = BV_Bit(Promo_Copy_TNs, t);
    if (Rec->promoted && Promoting) check_promoted();
    if (!Want_Second) throw Stop{};
}

void on_qxv(int32_t first) {
    if (!this_unit()) return;
    if (first) {
        Rec->motion_ran = true;
        check_moved_into();
        return;
    }
    interpret(Rec->second);
    check_paths("after the second motion");
    throw Stop{};
}

std::string Fixture_Text(const std::string &name) {
    return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/motion/fixtures/" + name);
}

struct Result {
    std::string report;  // "" when all agree
    bool promoted = false;
};

// Compiles the case's fixture at one setting and compares the runs.
Result run_case(const Case &c, const Opts &options) {
    std::string label = std::string(c.fixture) + " at";
    for (const std::string &o : options) label += " " + o;
    irw::Output ir = irw::build(Fixture_Text(c.fixture));
    if (!ir.ok) return {label + ": fixture line " + std::to_string(ir.line) + ": " + ir.message};
    ipw::Output units = ipw::build_minimal(ir);
    if (!units.ok) return {label + ": unit file: " + units.message};
    const irw::UnitNames *names = nullptr;
    for (const irw::UnitNames &u : ir.units)
        if (u.name == c.unit) names = &u;
    if (!names) return {label + ": no unit " + c.unit};
    vxtest::TempDir dir;
    std::vector<std::string> argv_words = Ffa_Compile_Words(ir, units, dir, options);
    Record rec;
    int status = -1;
    std::string err;
    {
        InProcess ip;
        CaptureFd out(1), errs(2);
        Cur = &c;
        Names = names;
        Rec = &rec;
        // The second motion follows the main global optimizations (mopt 3 and up, domain 1);
        // without it the run stops after the first, before code generation.
        Want_Second = false;
        Promoting = false;
        for (const std::string &o : options) {
            Promoting = Promoting || o == "-Xfcm=2" || o == "-Xfcm=3";
            Want_Second = Want_Second || o == "-Xmopt=3" || o == "-Xmopt=4";
        }
        for (const std::string &o : options) Want_Second = Want_Second && o != "-Xdomain=0";
        Unit_Ready_Hook = on_ready;
        FFA_Motion_Hook = on_motion;
        Qxv_Observer = on_qxv;
        Argv argv(argv_words);
        try {
            status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        } catch (const VxAbort &) {
            status = 134;
        } catch (const Stop &) {
            status = 0;
        }
        Unit_Ready_Hook = nullptr;
        FFA_Motion_Hook = nullptr;
        Qxv_Observer = nullptr;
        Cur = nullptr;
        Names = nullptr;
        Rec = nullptr;
        out.text();
        err = errs.text();
    }
    std::string report;
    if (status > 0) report += "\n  vxcgen ended with status " + std::to_string(status) + ": " + err;
    if (rec.before.size() != c.inputs.size()) report += "\n  the unit was not interpreted as read";
    if (rec.after.size() != c.inputs.size()) report += "\n  the unit was not interpreted after the motion";
    for (size_t i = 0; i < rec.before.size(); i++) {
        irinterp::Setup shape;
        shape.objects = objects_of(c);
        if (rec.before[i].status != irinterp::RETURNED)
            report += "\n  input \"" + std::string(c.inputs[i]) + "\" as read: " + irinterp::Describe(rec.before[i]);
        for (const auto *later : {&rec.after, &rec.second}) {
            if (i >= later->size()) continue;
            std::string d = irinterp::Difference(rec.before[i], (*later)[i], shape);
            if (!d.empty())
                report += "\n  input \"" + std::string(c.inputs[i]) + "\" " +
                          (later == &rec.after ? "after the first motion: " : "after the second motion: ") + d;
        }
    }
    for (const std::string &f : rec.faults) report += "\n  " + f;
    if (getenv("VX_INTERP_TRACE"))
        for (size_t i = 0; i < rec.before.size(); i++)
            printf("%s [%s]: %s | after %s\n", label.c_str(), c.inputs[i], irinterp::Describe(rec.before[i]).c_str(),
                   i < rec.after.size() ? irinterp::Describe(rec.after[i]).c_str() : "-");
    return {report.empty() ? "" : label + ":" + report, rec.promoted};
}

std::vector<Opts> matrix_settings(const Case &c) {
    std::vector<Opts> out = {M2};
    for (const char *fcm : {"-Xfcm=0", "-Xfcm=1", "-Xfcm=2", "-Xfcm=3"})
        for (const char *domain : {"-Xdomain=0", "-Xdomain=1"})
            for (const char *mopt : {"-Xmopt=3", "-Xmopt=4"}) {
                if (std::string(fcm) == "-Xfcm=3" && !c.bold) continue;
                out.push_back({mopt, fcm, domain});
            }
    if (c.no_guarded_faults) out.push_back(M3AGG);
    return out;
}

bool promoting(const Opts &o) {
    for (const std::string &w : o)
        if (w == "-Xfcm=2" || w == "-Xfcm=3") return true;
    return false;
}

// Runs the cases at the settings; a row that names a promoted variable must show a promotion at
// fcm 2 and 3 once the store motion promotes anything at all.
void run_all(bool matrix) {
    bool promotion_live = false;
    std::vector<std::string> unpromoted;
    for (const Case &c : Cases)
        for (const Opts &o : matrix ? matrix_settings(c) : c.settings) {
            if (o == M3AGG && !c.no_guarded_faults) continue;
            if (o == M3F3 && !c.bold) continue;
            Result r = run_case(c, o);
            EXPECT_EQ(r.report, "");
            promotion_live = promotion_live || r.promoted;
            if (c.promoted[0] && promoting(o) && !r.promoted) {
                std::string text = c.fixture;
                for (const std::string &w : o) text += " " + w;
                unpromoted.push_back(text);
            }
        }
    if (promotion_live)
        for (const std::string &u : unpromoted) ADD_FAILURE() << u << ": the variable was not promoted";
}

TEST(MotionInterp, EachFixtureDoesTheSameAfterTheMotionAtItsSettings) { run_all(false); }

TEST(MotionInterpMatrix, EveryFixtureAtEverySetting) { run_all(true); }

// The harness sees a wrong motion: each row plants one fault into the unit right after the first
// motion (an instruction moved out of the guard that kept it from running, before its operand,
// a store dropped, a promoted variable's load put back into its loop), and the report must name
// it.
enum Plant_Kind { TO_ENTRY, DROP, INTO_LOOP };

struct Plant {
    const char *fixture;
    const char *tn;       // the instruction to move or drop, by its result
    Plant_Kind kind;      // moved to the end of the unit's first block, dropped, or copied to the
                          // start of the block that writes i1
    const Opts *options;
    const char *report;   // what the report says
};

const Plant Plants[] = {
    {"div_cond.ir", "q", TO_ENTRY, &M2, "division by zero"},
    {"unsafe_nested.ir", "w", TO_ENTRY, &M2, "with no write before it on the path"},
    {"promo_global.ir", "st", DROP, &M2, "memory byte 3 of g"},
    {"promo_global.ir", "gv", INTO_LOOP, &M3F2, "the promoted variable gv is still loaded"},
};

const Plant *Cur_Plant = nullptr;

void plant() {
    TN *t = tn_named(Cur_Plant->tn);
    for (BB *b : irinterp::Reached_Blocks())
        for (INSCH *c = b->BB_firstINSCH; c && t; c = c->INSCH_next) {
            if (c->INSCH_ins && c->INSCH_ins->INS_TN == t) {
                INS *ins = c->INSCH_ins;
                if (Cur_Plant->kind == INTO_LOOP) {
                    BB *loop = irinterp::Block_Writing(tn_named("i1"));
                    if (loop) Insert_INS(loop, ins, loop->BB_firstINSCH, 1);
                    return;
                }
                Delete_INSCH(b, c);
                if (Cur_Plant->kind == TO_ENTRY) Insert_INS(First_BB, ins, First_BB->BB_lastINSCH, 0);
                return;
            }
            if (c == b->BB_lastINSCH) break;
        }
    Rec->faults.push_back(std::string("nothing to plant for ") + Cur_Plant->tn);
}

TEST(MotionInterp, AFaultPlantedAfterTheMotionIsReported) {
    for (const Plant &p : Plants) {
        const Case *c = nullptr;
        for (const Case &k : Cases)
            if (std::string(k.fixture) == p.fixture) c = &k;
        ASSERT_TRUE(c) << p.fixture;
        Cur_Plant = &p;
        std::string r = run_case(*c, *p.options).report;
        Cur_Plant = nullptr;
        EXPECT_NE(r.find(p.report), std::string::npos) << p.fixture << ": " << r;
    }
}

}  // namespace motion_interp_test
