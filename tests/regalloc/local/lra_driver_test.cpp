// The local allocator's block driver over hand-built scheduled blocks: the copy that frees a
// dedicated parameter TN's register for a live-out binding, a block of markers only, a block
// that defines nothing, the block reports, and a block with more live values than registers,
// which the local allocator binds itself at every setting of its motion switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/lra.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/alloc_fixtures_run.h"
#include "tests/regalloc/alloc_verify.h"
#include "tests/regalloc/local/lra_fixture.h"

namespace {

using lratest::Ins;
using lratest::Row;

struct LraDriver : lratest::LraBlock {
    int32_t saved_simple = Use_Simple_Binder, saved_strict = Strict_Binding_Mode;
    void SetUp() override {
        LraBlock::SetUp();
        Use_Simple_Binder = Strict_Binding_Mode = 0;
        LRA_Init_PU();
    }
    void TearDown() override {
        Use_Simple_Binder = saved_simple;
        Strict_Binding_Mode = saved_strict;
        memset(Reg_Used, 0, sizeof Reg_Used);
        LraBlock::TearDown();
    }
    std::vector<std::string> faults() { return Verify_Bound_BB(bb, &All_Volatile_Regs); }
};

std::string lines_of(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &l : v) s += l + "\n";
    return s;
}

// A dedicated TN live on entry only gets a TN of its own for the block, copied from it right
// after the block's first instruction, exactly when a live-out binding's register overlaps its
// register; otherwise the block is left alone.
TEST_F(LraDriver, LiveCopiesFreeADedicatedRegisterForALiveOutBinding) {
    struct Case {
        const char *what;
        bool dedicated;      // the live-in TN is a dedicated-register TN
        bool also_out;       // its binding is live on exit too
        const char *out_reg; // the other binding's register, live on exit
        int32_t out_size;
        bool copy;
    } const cases[] = {
        {"same register", true, false, "r3", 4, true},
        {"pair over it", true, false, "r3 pair", 8, true},
        {"other register", true, false, "r4", 4, false},
        {"live on exit too", true, true, "r5", 4, false},
        {"not dedicated", false, false, "r3", 4, false},
    };
    for (const Case &k : cases) {
        bb->BB_firstCG = bb->BB_lastCG = nullptr;
        bb->BB_grb = nullptr;
        // The pair row made of r3 and r4 is named like its first word.
        int32_t out_row = k.out_size == 8 ? 9 : Row(k.out_reg);
        ASSERT_GT(out_row, 0) << k.out_reg;
        if (k.out_size == 8) ASSERT_EQ(CRDT_Rows[out_row].CRDT_comp[0], Row("r3"));
        TN *p = k.dedicated ? fixed("r3") : tn();
        TN *x = tn(k.out_size);
        k.also_out ? live_thru(p, "r3") : live_in(p, "r3");
        Build_GRB(x, out_row, bb, 0, 1);
        CGINS *first = start();
        CGINS *redef = put(MOP_ai, p, {p, lit(1)});
        CGINS *use = put(MOP_a, x, {p, p});
        stop();
        int32_t before = Current_TN;
        lra_live_copies(bb);
        std::vector<CGINS *> l = list();
        if (!k.copy) {
            EXPECT_EQ(l.size(), 4u) << k.what;
            EXPECT_EQ(Current_TN, before) << k.what;
            EXPECT_EQ(redef->CGINS_ins->INS_TN, p) << k.what;
            EXPECT_EQ(use->CGINS_ins->INS_opnd[1], p) << k.what;
            continue;
        }
        ASSERT_EQ(l.size(), 5u) << k.what;
        EXPECT_EQ(l[0], first) << k.what;
        CGINS *copy = l[1];
        TN *fresh = copy->CGINS_ins->INS_TN;
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, p) << k.what;
        EXPECT_EQ(fresh->TN_size, p->TN_size);
        EXPECT_FALSE(fresh->TN_flags & TN_PARM);
        ASSERT_GE(copy->CGINS_ins->INS_nopnds, 1);
        EXPECT_EQ(copy->CGINS_ins->INS_opnd[0], p) << k.what;
        // Every other occurrence, result and operands, names the new TN.
        EXPECT_EQ(redef->CGINS_ins->INS_TN, fresh) << k.what;
        EXPECT_EQ(redef->CGINS_ins->INS_opnd[0], fresh) << k.what;
        EXPECT_EQ(use->CGINS_ins->INS_opnd[0], fresh) << k.what;
        EXPECT_EQ(use->CGINS_ins->INS_opnd[1], fresh) << k.what;
        for (size_t i = 0; i < l.size(); i++) EXPECT_EQ(l[i]->CGINS_seq, uint32_t(i)) << k.what;
    }
}

// The walk over a block whose live-in values are only read, and over a block of markers only:
// each live-in register is reserved, then freed at its last use or at binding, and nothing is
// added.
TEST_F(LraDriver, BlocksWithoutDefinitions) {
    struct Case {
        const char *what;
        bool body;
        const char *lines[6];
    } const cases[] = {
        {"markers only", false,
         {"\texit_cycle is 1 (sizeof(mCYCLE) is 4 bytes)\n", "\t\t loads added:        0\t(weighted: 0)\n"}},
        {"reads only", true,
         {"<lra> alloc reg for livein LR, TN%a, reg 1 => \"r3\", cycles 0..1\n",
          "<lra> alloc reg for livein LR, TN%c, reg 52 => \"r14\", cycles 0..3\n",
          "\texit_cycle is 2 (sizeof(mCYCLE) is 4 bytes)\n", "\tFree register \"r3\" (CRDT[1], TN%a)\n",
          "\tFree register \"r14\" (CRDT[52], TN%c)\n", "\t\tstores added:        0\t(weighted: 0)\n"}},
    };
    for (const Case &k : cases) {
        bb->BB_firstCG = bb->BB_lastCG = nullptr;
        bb->BB_grb = nullptr;
        TN *a = tn(), *b = tn(), *c = tn();
        start();
        if (k.body) {
            live_in(a, "r3");
            live_in(b, "r4");
            live_thru(c, "r14");
            put(MOP_st, nullptr, {a, b, lit(8)});
        }
        stop();
        Set_Trace(20, 0x5);
        std::string text = traced([&] { lra_allocate_bb(bb); });
        Trace_Reset();
        EXPECT_EQ(text.rfind("\nLocal Register Allocation for BB:" + std::to_string(bb->BB_num) + "\n", 0), 0u) << text;
        for (const char *line : k.lines) {
            if (!line) break;
            std::string want = line;
            for (auto [mark, t] : {std::pair<const char *, TN *>{"%a", a}, {"%c", c}})
                for (size_t at; (at = want.find(mark)) != std::string::npos;) want.replace(at, 2, std::to_string(t->TN_number));
            EXPECT_NE(text.find(want), std::string::npos) << k.what << ": " << want << "\n" << text;
        }
        EXPECT_EQ(text.find("<lra> alloc for"), std::string::npos) << k.what << "\n" << text;
        EXPECT_EQ(LRA_Block.lrs, nullptr);
        EXPECT_EQ(faults(), std::vector<std::string>{}) << k.what;
        if (k.body) {
            CGINS *st = at(1);
            EXPECT_EQ(st->CGINS_opnd_reg[0], Row("r3"));
            EXPECT_EQ(st->CGINS_opnd_reg[1], Row("r4"));
        }
    }
}

// The one-line block report is for blocks that added a load or a store; the completion report
// of trace bit 1 takes its place when that bit is on.
TEST_F(LraDriver, BlockReports) {
    TN *a = tn(), *b = tn(), *s = tn();
    live_in(a, "r3");
    live_in(b, "r4");
    live_out(s, "r5");
    start();
    put(MOP_a, s, {a, b});
    stop();
    Trace_Word4_16 = 1;
    std::string text = traced([&] { lra_allocate_bb(bb); });
    Trace_Word4_16 = 0;
    EXPECT_EQ(text, "");
    EXPECT_EQ(at(1)->CGINS_res_reg, Row("r5"));
    EXPECT_EQ(faults(), std::vector<std::string>{});
}

// Units with more values live at once than their class has registers (thirty general values,
// forty floating ones, values across calls): the local allocator binds every block itself at
// each setting of its motion switches (nothing moves under -tt20,0x4000; a use may move up under
// -tt20,0x400), with spill code or motion in place of the register it lacks. Nothing hands a block
// to another binder and the verifier finds every value where it is read.
TEST(LraDriverUnits, ABlockNeedingASpillIsBoundByTheLocalAllocator) {
    const char *const fixtures[] = {"pressure_general.ir", "pressure_float.ir", "calls.ir"};
    const char *const motion[] = {"-tt20,0x9", "-tt20,0x4009", "-tt20,0x409"};
    for (const char *name : fixtures)
        for (const char *m : motion) {
            AllocRun run = Run_Alloc_Fixture(Alloc_Fixture_Text(name), {"-Xreg=1", m});
            std::string what = std::string(name) + " " + m;
            ASSERT_EQ(run.status, 0) << what << "\n" << run.err;
            ASSERT_FALSE(run.blocks.empty()) << what;
            std::string text = run.out + run.err;
            EXPECT_EQ(text.find("simple binder"), std::string::npos) << what;
            bool spilled = text.find("<lra> SPILL LR for tn") != std::string::npos ||
                           text.find("Generated TN") != std::string::npos ||
                           text.find("avoid SPILL by moving def") != std::string::npos;
            EXPECT_TRUE(spilled) << what << "\n" << text.substr(0, 4000);
            for (const BoundBlock &b : run.blocks) {
                EXPECT_TRUE(b.local_binder) << what << " BB:" << b.block.num;
                EXPECT_EQ(lines_of(b.faults), "") << what;
            }
        }
}

// A cycle count above the limit stops the run when the block is numbered again.
TEST_F(LraDriver, CycleCountOverflowStops) {
    TN *p = fixed("r3"), *x = tn();
    live_in(p, "r3");
    live_out(x, "r3");
    start();
    put(MOP_ai, x, {p, lit(1)});
    stop();
    LRA_Cycle_Limit = 2;
    mdtest::StopResult stop = mdtest::run_stopping([&] { lra_live_copies(bb); });
    EXPECT_NE(stop.status, -1);
    EXPECT_NE(stop.status, 0);
    EXPECT_NE(stop.err.find("Too many instructions in one block -- cycle count overflow"), std::string::npos) << stop.err;
}

// A load with update writes its base too: the loaded value never takes the register of a base
// that dies there (the form naming one register twice is invalid), whether it would choose it
// freely or is forced to it by its live-out binding.
TEST_F(LraDriver, UpdateLoadResultAvoidsItsBase) {
    for (bool forced : {false, true}) {
        bb->BB_firstCG = bb->BB_lastCG = nullptr;
        bb->BB_grb = nullptr;
        TN *p = tn(), *x = tn(), *s = tn();
        live_in(p, "r3");
        live_out(forced ? x : s, "r3");
        if (forced) live_out(s, "r5");
        start();
        CGINS *load = put(MOP_lu, x, {p, lit(4)});
        put(OP_ADDR_UPDATE, p, {p});
        put(MOP_a, s, {x, x});
        stop();
        lra_allocate_bb(bb);
        EXPECT_EQ(load->CGINS_opnd_reg[0], Row("r3")) << forced;
        EXPECT_GT(load->CGINS_res_reg, 0) << forced;
        EXPECT_NE(load->CGINS_res_reg, load->CGINS_opnd_reg[0]) << forced;
        EXPECT_EQ(faults(), std::vector<std::string>{}) << forced << "\n" << lines_of(faults());
    }
}

}  // namespace
