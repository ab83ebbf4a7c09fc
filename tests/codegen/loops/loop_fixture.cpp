// The loop pass on a fixture's unit inside the test, printed with the fixture's own names.
#include "tests/codegen/loops/loop_fixture.h"

#include <map>

#include "codegen/loops/single_bb_loops.h"
#include "core/unit/bb.h"
#include "core/md/branch_cond.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/run/unit_loop.h"
#include "core/run/controls.h"
#include "regalloc/shared/nest_levels.h"
#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

// Takes a fixture's text through vxcgen in process and records the unit as text on both sides of
// the loop pass. Run_Loop_Pass fills the name tables from the built fixture, sets Sink and Steps
// and installs ready as the hook. Once called, ready names the blocks, prints, runs the pass,
// prints again and throws Stop, which Run_Loop_Pass catches. All of this goes through namespace
// globals, so one run must end before the next begins.
const char *const Loop_Head = R"(file "t.c"
sym f class=func sclass=defined type=I4
sym g class=func sclass=extern type=I4 more=0x400000
unit f stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
)";

namespace loop_fixture {

struct Stop {};

// Points at the local result of Run_Loop_Pass and is set only around the compiler run.
LoopPassRun *Sink = nullptr;
std::function<void()> Steps;
std::map<int64_t, std::string> Tn_Names;             // by number, from the fixture
std::map<int64_t, std::string> Block_Names;          // by the reader's number, from the fixture
std::map<const BB *, std::string> Bb_Names;
std::map<const TN *, std::string> Made;              // TNs made since reading, named as met

// The fixture's name wins, looked up by TN number. A TN without one gets t1, t2 and so on in the
// order of printing, so the numbers follow the text and not the order of creation.
std::string tn_text(const TN *t) {
    if (!t) return "-";
    if (TN_Is_Literal(t)) {
        if (t->TN_flags & TN_HAS_VALUE) return std::to_string(t->TN_litvalue);
        return std::string("\"") + (t->TN_litstring ? t->TN_litstring : "") + "\"";
    }
    auto n = Tn_Names.find(t->TN_number);
    if (n != Tn_Names.end()) return n->second;
    auto m = Made.find(t);
    if (m != Made.end()) return m->second;
    std::string name = "t" + std::to_string(Made.size() + 1);
    Made[t] = name;
    return name;
}

// A block that ready did not name, such as one added later, prints as "B?" and its id.
std::string bb_text(const BB *b) {
    if (!b) return "-";
    auto n = Bb_Names.find(b);
    return n != Bb_Names.end() ? n->second : "B?" + std::to_string(b->BB_id);
}

std::string op_text(int32_t op) {
    std::string name = Op_Name(op);
    return name.compare(0, 3, "OP_") == 0 ? name.substr(3) : name;
}

std::string ending_text(BB *b) {
    switch (b->BB_ending_type) {
    case BB_GOTO: return "GOTO " + bb_text(BB_goto(b));
    case BB_LOGIF:
        return "IF " + tn_text(BB_condval1(b)) + " " + Branch_Cond_Name(int32_t(BB_condition(b))) + " " +
               tn_text(BB_condval2(b)) + " ? " + bb_text(BB_branch(b, 0)) + " : " + bb_text(BB_branch(b, 1));
    case BB_DOHEAD: return "DOHEAD " + bb_text(BB_goto(b));
    case BB_DOTAIL: return "DOTAIL " + bb_text(BB_goto(b));
    case BB_RETURN: return "RETURN " + tn_text(BB_return_tn(b));
    case BB_VARGOTO: return "VARGOTO " + tn_text(BB_vargoto(b));
    default: return "XX";
    }
}

void ready() {
    Bb_Names.clear();
    Made.clear();
    // Names are matched by position from 1, so the chain must still hold the fixture's blocks in
    // their order here.
    int64_t k = 0;
    for (BB *b = First_BB; b; b = b->BB_next) {
        auto n = Block_Names.find(++k);
        Bb_Names[b] = n != Block_Names.end() ? n->second : "B" + std::to_string(k);
    }
    Sink->before = Loop_Unit_Text();
    // Restarts the made names, so the first new TN in the second text is t1 whatever the first
    // print met.
    Made.clear();
    // Steps replaces the level derivation as well as the pass; a caller that wants either must
    // call it.
    if (Steps) {
        Steps();
    } else {
        // In vxcgen the region analysis gives the levels before the pass; the markers stand in
        // for it here, at the levels where it runs.
        if (Ctrl_Int(CTRL_mopt) >= 2) Derive_Nest_Levels();
        Process_Single_BB_Loops();
    }
    Sink->after = Loop_Unit_Text();
    Sink->reached = true;
    throw Stop{};
}

// A formal's parameter TN is named "pK.N" too; the fixture's own name is the one to print.
bool parameter_name(const std::string &name) {
    // The dot must be the third character: "p1.4" matches, "p12.4" does not.
    return name.size() > 1 && name[0] == 'p' && name[1] >= '1' && name[1] <= '4' && name.find('.') == 2;
}

}  // namespace loop_fixture

std::string Loop_Unit_Text() {
    using namespace loop_fixture;
    std::string out;
    for (BB *b = First_BB; b; b = b->BB_next) {
        out += bb_text(b);
        // Level 0 prints no suffix; BODY at level 1 reads "BODY/1".
        if (b->BB_nest) out += "/" + std::to_string(b->BB_nest);
        out += " " + ending_text(b) + "\n";
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) {
            const INS *ins = c->INSCH_ins;
            if (!ins) continue;
            out += "  ";
            // The result is named before the operands, which settles the numbering of made TNs.
            if (ins->INS_TN) out += tn_text(ins->INS_TN) + " = ";
            out += op_text(ins->INS_opcode);
            for (int32_t i = 0; i < ins->INS_nopnds; i++) out += (i ? ", " : " ") + tn_text(ins->INS_opnd[i]);
            out += "\n";
        }
    }
    return out;
}

LoopPassRun Run_Loop_Pass(const std::string &body, const std::vector<std::string> &options,
                          const std::function<void()> &steps) {
    using namespace loop_fixture;
    LoopPassRun run;
    // A body that opens with "file " is a whole fixture and gets no head.
    std::string text = body.compare(0, 5, "file ") == 0 ? body : std::string(Loop_Head) + body;
    irw::Output ir = irw::build(text);
    if (!ir.ok || ir.units.empty()) {
        run.err = "fixture line " + std::to_string(ir.line) + ": " + ir.message;
        return run;
    }
    Tn_Names.clear();
    // Two names can share one TN number. A parameter name is taken only while the number has none,
    // and any other name overwrites it, so the order of the list does not matter.
    for (const auto &t : ir.units[0].tns)
        if (!parameter_name(t.first) || !Tn_Names.count(t.second)) Tn_Names[t.second] = t.first;
    Block_Names.clear();
    for (const auto &b : ir.units[0].blocks) Block_Names[b.second] = b.first;
    vxtest::TempDir dir;
    std::vector<std::string> words = Fixture_Vxcgen_Words(text, dir, options, &run.err);
    if (words.empty()) return run;
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Sink = &run;
        Steps = steps;
        Unit_Ready_Hook = ready;
        Argv argv(words);
        try {
            // When ready throws, this assignment is skipped and status keeps its initial value;
            // reached tells that the pass ran.
            run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        } catch (const loop_fixture::Stop &) {
        }
        Unit_Ready_Hook = nullptr;
        // Drops the caller's function, whose captures may refer to locals of the test.
        Steps = nullptr;
        Sink = nullptr;
        run.err = err.text();
    }
    return run;
}
