// Every block of the allocation fixtures (tests/regalloc/fixtures) and of the pressure suite's units
// (tests/regalloc/run/fixtures) through the verifier at every setting of the allocator's settings
// table, for source languages 6 and 7, and with each of the full allocator's switches at every
// setting that keeps it; then what the default controls must do to particular fixtures:
// the hand-worked eviction order, spills across a call, deleted and kept definitions, a vanished
// self-copy, homes beyond 32 KiB or in the reserved spill space, entry bindings of a unit with
// two entry points, and two units in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/md/opcodes.h"
#include "tests/regalloc/alloc_fixtures_run.h"

namespace {

const char *const Fixtures[] = {"pressure_general.ir", "pressure_float.ir", "calls.ir", "pairs.ir", "params.ir",
                                "entries.ir", "dead.ir", "selfcopy.ir", "bigframe.ir", "bigframe_spill.ir",
                                "loop3.ir", "split.ir", "rarecall.ir",
                                // The pressure suite's units.
                                "../run/fixtures/wide/wide.ir", "../run/fixtures/loopwide/loopwide.ir",
                                "../run/fixtures/floatwide/floatwide.ir", "../run/fixtures/callvals/callvals.ir",
                                "../run/fixtures/twoentry/twoentry.ir", "../run/fixtures/nest3/nest3.ir",
                                "../run/fixtures/cmphoist/cmphoist.ir", "../run/fixtures/rwmix/rwmix.ir",
                                "../run/fixtures/rwmem/rwmem.ir", "../run/fixtures/iracalls/iracalls.ir",
                                "../run/fixtures/llpairs/llpairs.ir", "../run/fixtures/mixloop/mixloop.ir",
                                "../run/fixtures/switchp/switchp.ir", "../run/fixtures/rwsave/rwsave.ir",
                                "../run/fixtures/nestcalls/nestcalls.ir"};

struct Mode {
    std::string name;
    std::vector<std::string> words;
    int32_t language;  // 0: the fixture's own
};

// The allocator's settings table, and the default for source languages 6 and 7.
const Mode Modes[] = {
    {"default", {}, 0},
    {"g1_reg1", {"-Xg=1", "-Xreg=1"}, 0},
    {"lang6", {}, 6},
    {"lang7", {}, 7},
    {"reg1", {"-Xreg=1"}, 0},
    {"reg2", {"-Xreg=2"}, 0},
    {"reg3", {"-Xreg=3"}, 0},
    {"mopt2", {"-Xmopt=2"}, 0},
    {"mopt3", {"-Xmopt=3"}, 0},
    {"sched1", {"-Xsched=1"}, 0},
    {"sched2", {"-Xsched=2"}, 0},
    {"flow1", {"-Xflow=1"}, 0},
    // Compares kept in condition fields across blocks.
    {"hoist", {"-Xreg=1", "-Xmopt=3"}, 0},
    {"hoist_g1", {"-Xreg=1", "-Xg=1", "-Xmopt=3"}, 0},
    {"hoist_sched2", {"-Xreg=1", "-Xmopt=3", "-Xsched=2"}, 0},
};

// The full allocator's behaviour switches: every range spilled whole, the colours of call
// blocks narrowed in the set-up, calls of rarely called callees left out of the call-block set,
// no pre-spill; and the local allocator's: no instruction motion, the use-up motion on, copy
// removal reduced to its live-range step, no copy removal after binding.
const Mode Switches[] = {
    {"td200", {"-td0x200"}, 0},
    {"tt800", {"-tt14,0x800"}, 0},
    {"tt8000", {"-tt14,0x8000"}, 0},
    {"tt10000", {"-tt14,0x10000"}, 0},
    {"nomotion", {"-tt20,0x4000"}, 0},
    {"useup", {"-tt20,0x400"}, 0},
    {"copylr", {"-tt16,1"}, 0},
    {"nocopyrm", {"-tt16,0x2000"}, 0},
};

// Each switch at each setting of the table that keeps the full allocator (the simple one reads
// none of them).
std::vector<Mode> switched_modes() {
    std::vector<Mode> out;
    for (const Mode &w : Switches)
        for (const Mode &m : Modes) {
            if (m.language || m.words.empty()) continue;
            Mode x{m.name + "_" + w.name, m.words, 0};
            x.words.insert(x.words.end(), w.words.begin(), w.words.end());
            out.push_back(x);
        }
    return out;
}

using Case = std::tuple<const char *, Mode>;

// Every fixture at every switched setting.
std::vector<Case> all_switched() {
    std::vector<Case> out;
    for (const char *f : Fixtures)
        for (const Mode &m : switched_modes()) out.push_back({f, m});
    return out;
}

// The spread of make test: each fixture with each switch at two settings, a different pair for
// each fixture and switch, so that over the fixtures every setting meets every switch.
std::vector<Case> spread_switched() {
    std::vector<Mode> modes = switched_modes();
    size_t per_switch = modes.size() / (sizeof Switches / sizeof Switches[0]);
    std::vector<Case> out;
    size_t f = 0;
    for (const char *fixture : Fixtures) {
        for (size_t w = 0; w * per_switch < modes.size(); w++)
            for (size_t k : {f + w, f + w + per_switch / 2}) out.push_back({fixture, modes[w * per_switch + k % per_switch]});
        f++;
    }
    return out;
}

void PrintTo(const Mode &mode, std::ostream *os) { *os << mode.name; }

AllocRun run_fixture(const std::string &name, const Mode &mode) {
    std::string text = Alloc_Fixture_Text(name);
    if (mode.language) text = With_Language(text, mode.language);
    return Run_Alloc_Fixture(text, mode.words);
}

std::string report(const AllocRun &run) {
    std::string s = "status " + std::to_string(run.status) + "\n" + run.out + run.err;
    for (const BoundBlock &b : run.blocks) {
        for (const std::string &f : b.faults) s += "unit " + std::to_string(b.unit) + " " + f + "\n";
        if (b.faults.empty()) continue;
        for (const std::string &t : b.trace) s += "    " + t + "\n";
    }
    return s;
}

class alloc_fixtures : public ::testing::TestWithParam<Case> {};

TEST_P(alloc_fixtures, EveryBoundBlockPassesTheVerifier) {
    const char *name = std::get<0>(GetParam());
    const Mode &mode = std::get<1>(GetParam());
    AllocRun run = run_fixture(name, mode);
    EXPECT_EQ(run.status, 0) << report(run);
    ASSERT_FALSE(run.blocks.empty()) << report(run);
    size_t faults = 0;
    for (const BoundBlock &b : run.blocks) faults += b.faults.size();
    EXPECT_EQ(faults, 0u) << report(run);
    std::string edges;
    for (const std::string &f : run.edge_faults) edges += f + "\n";
    EXPECT_EQ(edges, "");
}

// The fixture's file name without folder and suffix, then the mode.
std::string case_name(const ::testing::TestParamInfo<Case> &p) {
    std::string n = std::get<0>(p.param);
    n = n.substr(n.rfind('/') + 1);
    return n.substr(0, n.find('.')) + "_" + std::get<1>(p.param).name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, alloc_fixtures, ::testing::Combine(::testing::ValuesIn(Fixtures), ::testing::ValuesIn(Modes)),
                         case_name);

INSTANTIATE_TEST_SUITE_P(Switches, alloc_fixtures, ::testing::ValuesIn(spread_switched()), case_name);
INSTANTIATE_TEST_SUITE_P(SwitchesAll, alloc_fixtures, ::testing::ValuesIn(all_switched()), case_name);

AllocRun default_run(const char *name) {
    AllocRun run = run_fixture(name, Modes[0]);
    EXPECT_EQ(run.status, 0) << report(run);
    return run;
}

bool is_spill_code(const RecordedInsn &i) { return (i.flags & (1u << 28)) != 0; }

// The allocator's spill code of a block in list order: "spill TNn" for a store of TNn, "reload
// TNn" for a load into it.
std::vector<std::string> spill_code(const BoundBlock &b) {
    std::vector<std::string> events;
    for (const RecordedInsn &i : b.block.insns) {
        if (!is_spill_code(i)) continue;
        const OPDT *row = Opdt_Row(i.opcode);
        if (row && (row->OPDT_props & OPP_STORE) && !i.opnds.empty())
            events.push_back("spill TN" + std::to_string(i.opnds[0].value));
        else if (row && (row->OPDT_props & OPP_LOAD))
            events.push_back("reload TN" + std::to_string(i.result));
    }
    return events;
}

std::string listed(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &e : v) s += e + "; ";
    return s;
}

std::string block_text(const BoundBlock &b) {
    std::string s = "BB:" + std::to_string(b.block.num) + "\n";
    for (const RecordedInsn &i : b.block.insns) s += "  " + i.out + "\n";
    return s;
}

// v1..v30 are TN88..TN117. Walking up from the end, the 28 general registers run out first at
// s3 = s2 + v28, where v1 (previous reference: v2's definition, the farthest up) is evicted,
// and next at s2 = v30 + v29, where v2 is evicted. Each is stored after its definition and
// reloaded before its next use below: v2 before s29, v1 before s30.
TEST(alloc_fixture_checks, PressureEvictsTheFarthestPreviousReferenceFirst) {
    AllocRun run = default_run("pressure_general.ir");
    ASSERT_EQ(run.blocks.size(), 1u) << report(run);
    EXPECT_EQ(listed(spill_code(run.blocks[0])), "spill TN88; spill TN89; reload TN89; reload TN88; ")
        << block_text(run.blocks[0]);
}

TEST(alloc_fixture_checks, MoreFloatingValuesThanRegistersAreSpilled) {
    AllocRun run = default_run("pressure_float.ir");
    ASSERT_EQ(run.blocks.size(), 1u) << report(run);
    EXPECT_GE(spill_code(run.blocks[0]).size(), 4u) << block_text(run.blocks[0]);
}

// B1 keeps u in a callee-saved register: no spill code. B3 has two general values more than the
// callee-saved registers across its call: some are stored after their definitions and reloaded
// after the call.
TEST(alloc_fixture_checks, ValuesAcrossCallsUseCalleeSavedRegistersThenSpill) {
    AllocRun run = default_run("calls.ir");
    ASSERT_EQ(run.blocks.size(), 4u) << report(run);
    EXPECT_EQ(listed(spill_code(run.blocks[0])), "") << block_text(run.blocks[0]);
    EXPECT_EQ(listed(spill_code(run.blocks[1])), "") << block_text(run.blocks[1]);
    std::vector<std::string> b3 = spill_code(run.blocks[2]);
    size_t spills = 0, reloads = 0;
    for (const std::string &e : b3) (e.rfind("spill", 0) == 0 ? spills : reloads)++;
    EXPECT_GE(spills, 2u) << block_text(run.blocks[2]);
    EXPECT_GE(reloads, spills) << block_text(run.blocks[2]);
}

bool has_line(const BoundBlock &b, int32_t line) {
    for (int32_t l : b.lines)
        if (l == line) return true;
    return false;
}

TEST(alloc_fixture_checks, ADeadDefinitionGoesAndTheExceptionsStay) {
    AllocRun run = default_run("dead.ir");
    ASSERT_EQ(run.blocks.size(), 1u) << report(run);
    const BoundBlock &b = run.blocks[0];
    EXPECT_FALSE(has_line(b, 1)) << "dead definition kept\n" << block_text(b);
    EXPECT_TRUE(has_line(b, 2)) << "DUMMY store deleted\n" << block_text(b);
    EXPECT_TRUE(has_line(b, 3)) << "LOAD definition deleted\n" << block_text(b);
    EXPECT_TRUE(has_line(b, 4)) << "return value deleted\n" << block_text(b);
}

TEST(alloc_fixture_checks, ACopyIntoTheRegisterItsSourceLeavesVanishes) {
    AllocRun run = default_run("selfcopy.ir");
    ASSERT_EQ(run.blocks.size(), 1u) << report(run);
    EXPECT_FALSE(has_line(run.blocks[0], 2)) << block_text(run.blocks[0]);
    EXPECT_TRUE(has_line(run.blocks[0], 3)) << block_text(run.blocks[0]);
}

// The mnemonic and the comma-separated operands of an assembly line.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> f;
    size_t tab = line.find('\t');
    f.push_back(line.substr(0, tab));
    if (tab == std::string::npos) return f;
    for (size_t s = tab + 1, e; s <= line.size(); s = e + 1) {
        e = line.find(',', s);
        if (e == std::string::npos) e = line.size();
        f.push_back(line.substr(s, e - s));
    }
    return f;
}

// The displacements of the stack-pointer-based loads and stores of a run's blocks; one beyond 16
// bits is built in r0 by "addis 0,0,hi" and "ori 0,0,lo" before an indexed access from sp, or
// reached through "addis n,1,ha" and the signed low half as the displacement from n.
std::set<int32_t> sp_displacements(const AllocRun &run) {
    std::set<int32_t> d;
    for (const BoundBlock &b : run.blocks) {
        uint32_t r0 = 0;
        std::map<std::string, uint32_t> loaded, high;  // registers holding a high half, and sp plus one
        for (const RecordedInsn &i : b.block.insns) {
            const OPDT *row = Opdt_Row(i.opcode);
            bool numeric = i.opnds.size() == 2 && i.opnds[1].kind == RecordedOperand::VALUE;
            if (i.opcode == MOP_addis && numeric && i.out.rfind("addis\t0,0,", 0) == 0)
                r0 = uint32_t(i.opnds[1].value) << 16;
            else if (i.opcode == MOP_oril && numeric && i.out.rfind("ori\t0,0,", 0) == 0)
                r0 |= uint32_t(i.opnds[1].value) & 0xFFFFu;
            // "addis n,0,hi" then "addc n,1,n": n holds sp plus the high half.
            std::vector<std::string> f = fields(i.out);
            if (f.size() == 4 && f[0] == "addis" && f[2] == "0" && f[1] != "0")
                loaded[f[1]] = uint32_t(strtoul(f[3].c_str(), nullptr, 0)) << 16;
            else if (f.size() == 4 && (f[0] == "addc" || f[0] == "add") && f[2] == "1" && f[3] == f[1] && loaded.count(f[1]))
                high[f[1]] = loaded[f[1]];
            if (!row || !(row->OPDT_props & (OPP_LOAD | OPP_STORE)) || i.opnds.empty()) continue;
            const RecordedOperand &disp = i.opnds.back();
            if (disp.kind == RecordedOperand::VALUE && i.out.find("(1)") != std::string::npos) d.insert(disp.value);
            if (disp.kind == RecordedOperand::REG && i.out.size() > 4 && i.out.compare(i.out.size() - 4, 4, ",1,0") == 0)
                d.insert(int32_t(r0));
            size_t open = i.out.rfind('(');
            if (disp.kind == RecordedOperand::VALUE && open != std::string::npos && i.out.back() == ')') {
                auto h = high.find(i.out.substr(open + 1, i.out.size() - open - 2));
                if (h != high.end()) d.insert(int32_t(h->second + uint32_t(disp.value)));
            }
        }
    }
    return d;
}

TEST(alloc_fixture_checks, HomesOfABigFrameLieBeyond32KiB) {
    AllocRun run = default_run("bigframe.ir");
    std::set<int32_t> d = sp_displacements(run);
    ASSERT_FALSE(d.empty()) << report(run);
    EXPECT_GE(*d.begin(), 40000) << report(run);
}

TEST(alloc_fixture_checks, HomesOfABigFrameLandInTheReservedSpillSpace) {
    AllocRun run = default_run("bigframe_spill.ir");
    std::set<int32_t> d = sp_displacements(run);
    ASSERT_FALSE(d.empty()) << report(run);
    EXPECT_GE(*d.begin(), 8) << report(run);
    EXPECT_LT(*d.rbegin(), 8 + 64) << report(run);
}

// p1.1 (a, TN4) and p1.2 (b, TN5) are bound live on entry in r3 and r4 of the entry block that
// uses them first, not copied through a home.
TEST(alloc_fixture_checks, TwoEntryPointsBindArgumentRegistersOnEntry) {
    AllocRun run = default_run("entries.ir");
    ASSERT_EQ(run.blocks.size(), 3u) << report(run);
    auto live_in = [](const BoundBlock &b, int32_t tn, int32_t reg) {
        for (const BoundCell &c : b.cells)
            if (c.tn == tn && c.reg == reg && (c.flags & 1)) return true;
        return false;
    };
    EXPECT_TRUE(live_in(run.blocks[0], 4, 1)) << block_text(run.blocks[0]);
    EXPECT_TRUE(live_in(run.blocks[1], 5, 2)) << block_text(run.blocks[1]);
}

TEST(alloc_fixture_checks, TwoUnitsInOneRun) {
    AllocRun run = default_run("params.ir");
    std::set<int32_t> units;
    for (const BoundBlock &b : run.blocks) units.insert(b.unit);
    EXPECT_EQ(units, (std::set<int32_t>{1, 2})) << report(run);
}

}  // namespace
