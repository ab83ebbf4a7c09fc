// The list scheduler on hand-made blocks with the PowerPC model: orders worked out by hand from
// the priority terms (latest start, open ranges, issue wait, pressure) with the model's cycle
// estimate before and after, the block dumps with their latest-start and issue-cycle columns,
// the lock bookkeeping that keeps a carry or condition region closed, the strategies and
// controls that decide whether a block is scheduled, and the stops (deadlock, live-range
// blocks, the position limit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/sched/sched.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_model.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/run/phase.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "tests/codegen/sched/dep_block.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

// Named, not anonymous: the test sources are compiled in batches, where another file's
// helpers of the same name would clash.
namespace sched_list_tests {

using boundtest::num;
using boundtest::reg;
using irtest::TraceCapture;

constexpr int16_t R9 = 7, R10 = 8, F2 = 14;
// Pass-1 traces: the pick trace (which brings the dump before the list loop), the exit dump
// and data, and the timing line.
constexpr int32_t Dumps_And_Timing = 0x218;

struct sched_list : deptest::DepBlock {
    void SetUp() override {
        DepBlock::SetUp();
        Sched_Model_Reset();
        Sched_Reset();
        Select_Pipeline_Model();
        Set_Control_Value(CTRL_sched, 2);
        Set_Control_Value(CTRL_check, 0);
        Cur_PU_Name = "f";
        bb.BB_ending_type = BB_GOTO;
    }
    void TearDown() override {
        // A stopped run leaves its arena behind.
        pass_release();
        Cur_PU_Name = nullptr;
        Sched_Seq_Start = 0;
        Sched_LR_Block_Alloc = malloc;
        Sched_Model_Reset();
        Sched_Reset();
        DepBlock::TearDown();
    }
    // An empty block again, for the tables of cases.
    void fresh() {
        TearDown();
        bb = BB{};
        SetUp();
    }
    // A TN bound to a register on entry to the block.
    TN *live_in(TN *tn, int16_t row) {
        Build_GRB(tn, row, &bb, 1, 0);
        return tn;
    }
    // The instruction numbers (the order before scheduling) in the block's present order.
    std::vector<uint32_t> order() {
        std::vector<uint32_t> out;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) out.push_back(c->CGINS_num);
        return out;
    }
    std::string run(int32_t pass) {
        TraceCapture t;
        CG_Schedule(&bb, pass);
        return t.text();
    }
};

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

bool starts(const std::string &s, const char *prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// A line of a block dump: its head, an instruction line ("%4d%5d ..."), a cycle separator, or
// a line of the range dump.
bool dump_line(const std::string &s) {
    if (s.empty() || starts(s, "  ----- Instructions") || starts(s, " seq lsrt cc CGINS") ||
        starts(s, "                       ") || starts(s, "Dump of all live ranges") || starts(s, "LR"))
        return true;
    return s.size() > 10 && s[3] >= '0' && s[3] <= '9' && s[8] >= '0' && s[8] <= '9';
}

// The block dump whose head names `title`, up to the first line that is not part of it.
std::string block_dump(const std::string &trace, const std::string &title) {
    std::vector<std::string> lines = lines_of(trace);
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!starts(lines[i], "  ----- Instructions") || lines[i].find(" " + title + ", pass=") == std::string::npos)
            continue;
        for (size_t j = i; j < lines.size() && (j == i || (dump_line(lines[j]) && !starts(lines[j], "  ----- ")));
             j++)
            out += lines[j] + "\n";
        // A dump of ranges ends with its last range, not with the empty line before them.
        return out;
    }
    return "(no dump titled " + title + ")";
}

std::string timing_line(const std::string &trace) {
    for (const std::string &s : lines_of(trace))
        if (starts(s, "sched timing,")) return s;
    return "(no timing line)";
}

// Between a carry or condition setter and its LOCK successor, no other instruction that sets or
// ends the same bits.
std::string lock_window_problems(BB *bb) {
    std::string out;
    for (CGINS *h = bb->BB_firstCG; h; h = h->CGINS_next)
        for (DEPLST *e = h->CGINS_succs; e; e = e->DEPLST_next_succ) {
            if (e->DEPLST_kind != DEP_LOCK1 && e->DEPLST_kind != DEP_LOCK2) continue;
            uint32_t bits =
                e->DEPLST_kind == DEP_LOCK1 ? (OPF_SETS_CR | OPF_ENDS_CR) : (OPF_SETS_CARRY | OPF_ENDS_CARRY);
            for (CGINS *x = h->CGINS_next; x && x != e->DEPLST_to; x = x->CGINS_next)
                if (Opdt_Row(x->CGINS_ins->INS_opcode)->OPDT_flags & bits)
                    out += std::to_string(x->CGINS_num) + " between " + std::to_string(h->CGINS_num) + " and " +
                           std::to_string(e->DEPLST_to->CGINS_num) + "\n";
        }
    return out;
}

// (a) A load, an add of the loaded value and two independent adds, all reading values live on
// entry. After the load (lstart 0, the only candidate on the critical path) the three adds all
// have lstart 2; the dependent one would wait 2 cycles (priority 40), the first independent one
// 1 cycle behind the load's unit (20 + open-range term 2 * (3 - 2) = 22), so it fills the gap;
// then the dependent add (20 against 24), then the last add. The model's estimate drops from 4
// cycles to 3.
TEST_F(sched_list, LoadUseGapIsFilledByAnIndependentAdd) {
    TN *p = live_in(reg(), boundtest::R3), *q = live_in(reg(), boundtest::R4), *r = live_in(reg(), boundtest::R5);
    TN *t1 = reg(), *t2 = reg(), *t3 = reg(), *t4 = reg();  // TN14 .. TN17
    start();                                               // $TN18
    put(MOP_l, t1, {p, num(0)});
    put(MOP_addi, t2, {t1, num(1)});
    put(MOP_addi, t3, {q, num(1)});
    put(MOP_addi, t4, {r, num(2)});
    stop();  // $TN19
    Set_Trace(19, Dumps_And_Timing);
    std::string out = run(1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 3, 2, 4, 5})) << out;
    EXPECT_EQ(timing_line(out), "sched timing,p1\tf\tBB3\t4\t5\t1");
    const std::string ranges = "\nDump of all live ranges, crit_path_len=3:\n"
                               "LR1=[TN17:class=(1,0):defCG=4:useCG=():srt=2:]\n"
                               "LR2=[TN16:class=(1,0):defCG=3:useCG=():srt=2:]\n"
                               "LR3=[TN15:class=(1,0):defCG=2:useCG=():srt=2:]\n"
                               "LR4=[TN14:class=(1,0):defCG=1:useCG=(2):srt=0:]\n"
                               "LR5=[TN13:livein:class=(1,0):defCG=NULL:useCG=(4):srt=0:]\n"
                               "LR6=[TN12:livein:class=(1,0):defCG=NULL:useCG=(3):srt=0:]\n"
                               "LR7=[TN11:livein:class=(1,0):defCG=NULL:useCG=(1):srt=0:]\n";
    EXPECT_EQ(block_dump(out, "before reorder"),
              "  ----- Instructions and LR's before reorder, pass=1, BB3, crit_path_len=3\n"
              " seq lsrt cc CGINS\n"
              "   0    0  0 OP_NOOP_START\t--> $TN18 -> :- 5n 4b 3b 1b\n"
              "   1    0  0 lwz\tTN14,0x0(TN11) -> lr14:-li11 2b\n"
              "   2    2  0 addi\tTN15,TN14,0x1 -> lr15:-lr14 5n\n"
              "   3    2  0 addi\tTN16,TN12,0x1 -> lr16:-li12 5n\n"
              "   4    2  0 addi\tTN17,TN13,0x2 -> lr17:-li13 5n\n"
              "   5    3  0 OP_NOOP_STOP\t--> $TN19 -> :-\n" +
                  ranges);
    EXPECT_EQ(block_dump(out, "upon exiting CG_Schedule"),
              "  ----- Instructions and LR's upon exiting CG_Schedule, pass=1, BB3, crit_path_len=3\n"
              " seq lsrt cc CGINS\n"
              "   0    0  0 OP_NOOP_START\t--> $TN18 -> :- 5n 4b 3b 1b\n"
              "   1    0  0 lwz\tTN14,0x0(TN11) -> lr14:-li11 2b\n"
              "                       -----\n"
              "   3    1  0 addi\tTN16,TN12,0x1 -> lr16:-li12 5n\n"
              "                       -----\n"
              "   2    2  0 addi\tTN15,TN14,0x1 -> lr15:-lr14 5n\n"
              "                       -----\n"
              "   4    3  0 addi\tTN17,TN13,0x2 -> lr17:-li13 5n\n"
              "   5    3  0 OP_NOOP_STOP\t--> $TN19 -> :-\n" +
                  ranges);
    EXPECT_NE(out.find("  post_sched reg info, pressure=3, class0_max=3, class1_max=0\n"
                       "  post sched data, #cgins=  6, #LRs=  7, zp set size: average=1.83, max=  3\n"),
              std::string::npos)
        << out;
    EXPECT_NE(bb.BB_flag & BBF_SCHEDULED, 0u);
}

// (b) An integer divide, an add of its result, an independent add and an independent floating
// add. The divide holds the fixed-point unit for 36 cycles: the floating add (priority 4: only
// its open-range term) issues beside it in cycle 0, the dependent add at 36 (720 against 722 for
// the independent one, which loses on the open-range term) and the independent add at 37. The
// estimate is 37 cycles either way.
TEST_F(sched_list, DivideLeavesTheFixedUnitBusyAndAFloatingAddIssuesBesideIt) {
    TN *a = live_in(reg(), boundtest::R3), *b = live_in(reg(), boundtest::R4), *c = live_in(reg(), boundtest::R5);
    TN *f1 = live_in(Gen_TN(8, 1), boundtest::F1), *f2 = live_in(Gen_TN(8, 1), F2);  // TN14, TN15
    TN *t1 = reg(), *t2 = reg(), *t3 = reg(), *f3 = Gen_TN(8, 1);                      // TN16 .. TN19
    start();                                                                            // $TN20
    put(MOP_divs, t1, {a, b});
    put(MOP_addi, t2, {t1, num(1)});
    put(MOP_addi, t3, {c, num(1)});
    put(MOP_fa, f3, {f1, f2});
    stop();  // $TN21
    Set_Trace(19, Dumps_And_Timing);
    std::string out = run(1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 4, 2, 3, 5})) << out;
    EXPECT_EQ(timing_line(out), "sched timing,p1\tf\tBB3\t4\t39\t0");
    const std::string ranges = "\nDump of all live ranges, crit_path_len=37:\n"
                               "LR1=[TN19:class=(0,1):defCG=4:useCG=():srt=36:]\n"
                               "LR2=[TN18:class=(1,0):defCG=3:useCG=():srt=36:]\n"
                               "LR3=[TN17:class=(1,0):defCG=2:useCG=():srt=36:]\n"
                               "LR4=[TN16:class=(1,0):defCG=1:useCG=(2):srt=0:]\n"
                               "LR5=[TN15:livein:class=(0,1):defCG=NULL:useCG=(4):srt=0:]\n"
                               "LR6=[TN14:livein:class=(0,1):defCG=NULL:useCG=(4):srt=0:]\n"
                               "LR7=[TN13:livein:class=(1,0):defCG=NULL:useCG=(3):srt=0:]\n"
                               "LR8=[TN12:livein:class=(1,0):defCG=NULL:useCG=(1):srt=0:]\n"
                               "LR9=[TN11:livein:class=(1,0):defCG=NULL:useCG=(1):srt=0:]\n";
    EXPECT_EQ(block_dump(out, "before reorder"),
              "  ----- Instructions and LR's before reorder, pass=1, BB3, crit_path_len=37\n"
              " seq lsrt cc CGINS\n"
              "   0    0  0 OP_NOOP_START\t--> $TN20 -> :- 5n 4b 3b 1b\n"
              "   1    0  0 divw\tTN16,TN11,TN12 -> lr16:-li11,li12 2b\n"
              "   2   36  0 addi\tTN17,TN16,0x1 -> lr17:-lr16 5n\n"
              "   3   36  0 addi\tTN18,TN13,0x1 -> lr18:-li13 5n\n"
              "   4   36  0 fadd\tTN19,TN14,TN15 -> lr19:-li14,li15 5n\n"
              "   5   37  0 OP_NOOP_STOP\t--> $TN21 -> :-\n" +
                  ranges);
    EXPECT_EQ(block_dump(out, "upon exiting CG_Schedule"),
              "  ----- Instructions and LR's upon exiting CG_Schedule, pass=1, BB3, crit_path_len=37\n"
              " seq lsrt cc CGINS\n"
              "   0    0  0 OP_NOOP_START\t--> $TN20 -> :- 5n 4b 3b 1b\n"
              "   1    0  0 divw\tTN16,TN11,TN12 -> lr16:-li11,li12 2b\n"
              "   4    0  0 fadd\tTN19,TN14,TN15 -> lr19:-li14,li15 5n\n"
              "                       -----\n"
              "                       35 bubbles\n"
              "   2   36  0 addi\tTN17,TN16,0x1 -> lr17:-lr16 5n\n"
              "                       -----\n"
              "   3   37  0 addi\tTN18,TN13,0x1 -> lr18:-li13 5n\n"
              "   5   37  0 OP_NOOP_STOP\t--> $TN21 -> :-\n" +
                  ranges);
}

// (c) A load, an addc of the loaded value, an addic and an adde that reads the addic's carry.
// Once the addic (the carry holder) is placed, the addc would win the next pick (20 against 24
// for the adde) and land between the holder and its reader; the open carry region keeps it
// out, so the adde follows the addic and the addc comes last. 4 cycles become 3.
TEST_F(sched_list, CarrySetterStaysOutOfAnOpenCarryRegion) {
    TN *p = live_in(reg(), boundtest::R3), *x = live_in(reg(), boundtest::R4), *z = live_in(reg(), boundtest::R5);
    TN *y = live_in(reg(), boundtest::R6), *w = live_in(reg(), boundtest::R7);
    TN *t0 = reg(), *t1 = reg(), *t2 = reg(), *t3 = reg();
    start();
    put(MOP_l, t0, {p, num(0)});
    put(MOP_a, t1, {t0, x});
    CGINS *holder = put(MOP_ai, t2, {z, num(5)});
    put(MOP_adde, t3, {y, w});
    stop();
    Set_Trace(19, Dumps_And_Timing);
    std::string out = run(1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 3, 4, 2, 5})) << out;
    EXPECT_EQ(lock_window_problems(&bb), "");
    EXPECT_NE(holder->CGINS_flags & CGF_COND_HOLDER, 0u);
    EXPECT_EQ(timing_line(out), "sched timing,p1\tf\tBB3\t4\t5\t1");
    // The region bits of the list loop are gone when it ends; the holder mark stays.
    for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) EXPECT_EQ(c->CGINS_flags & 0xF00u, 0u);
}

// (d) An add, a compare and the branch on it. The compare heads the critical path (lstart 0
// against 2 for the add) and goes first; the add fills the cycle before the branch can read
// the compare's field. 3 cycles become 2.
TEST_F(sched_list, CompareIsHoistedAndTheAddFillsTheGapBeforeTheBranch) {
    bb.BB_ending_type = BB_LOGIF;
    TN *u = live_in(reg(), boundtest::R3), *t = live_in(reg(), boundtest::R4);
    TN *t2 = reg(), *c = reg();
    start();
    put(MOP_addi, t2, {u, num(1)});
    put(MOP_cmpi, c, {t, num(0)});
    put(MOP_bc, nullptr, {c, num(12), num(2), num(5)});
    stop();
    Set_Trace(19, Dumps_And_Timing);
    std::string out = run(1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 2, 1, 3, 4})) << out;
    EXPECT_EQ(lock_window_problems(&bb), "");
    EXPECT_EQ(timing_line(out), "sched timing,p1\tf\tBB3\t3\t4\t1");
}

// (e) Pass 2 on bound registers: an add, a store, two loads through other registers and an add
// of the second load. Every access stays after the one before it (the store, then both loads in
// their order); the first add, far from the critical path, sinks into the load-use gap. 6
// cycles become 5.
TEST_F(sched_list, SecondPassKeepsEveryAccessAfterThePreviousOne) {
    start();
    add(MOP_addi, {reg(), num(1)}, {R10, R10});
    add(MOP_st, {reg(), reg(), num(0)}, {0, boundtest::R5, boundtest::R3});
    add(MOP_l, {reg(), num(0)}, {boundtest::R6, boundtest::R4});
    add(MOP_l, {reg(), num(4)}, {boundtest::R7, boundtest::R8});
    add(MOP_addi, {reg(), num(1)}, {R9, boundtest::R7});
    stop();
    Set_Trace(27, 0x18);
    std::string out = run(2);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 2, 3, 4, 1, 5, 6})) << out;
    EXPECT_EQ(text(), (std::vector<std::string>{"OP_NOOP_START", "stw\t5,0x0(3)", "lwz\t6,0x0(4)", "lwz\t7,0x4(8)",
                                                "addi\t10,10,0x1", "addi\t9,7,0x1", "OP_NOOP_STOP"}));
    EXPECT_EQ(timing_line(out), "sched timing,p2\tf\tBB3\t5\t7\t1");
    EXPECT_NE(bb.BB_flag & BBF_SCHEDULED, 0u);
}

// The range part of each instruction line of a dump: what follows " -> " up to the successors.
std::vector<std::string> range_parts(const std::string &dump) {
    std::vector<std::string> out;
    for (const std::string &s : lines_of(dump)) {
        size_t at = s.find(" -> ");
        if (at == std::string::npos) continue;
        std::string rest = s.substr(at + 4);
        out.push_back(rest.substr(0, rest.find(' ')));
    }
    return out;
}

std::vector<std::string> range_lines(const std::string &dump) {
    std::vector<std::string> out;
    for (const std::string &s : lines_of(dump))
        if (starts(s, "LR")) out.push_back(s);
    return out;
}

// Reads of u before any definition (and of k, never defined) get no range; the definition in
// the middle owns the next read and the read of the instruction that redefines u, whose own
// range is live on exit.
TEST_F(sched_list, ReadsBeforeAnyDefinitionHaveNoRange) {
    TN *u = reg(), *k = reg(), *a = reg(), *b = reg(), *c = reg();  // TN11 .. TN15
    Build_GRB(u, boundtest::R3, &bb, 0, 1);
    start();
    put(MOP_addi, a, {u, num(1)});
    put(MOP_addi, b, {u, num(2)});
    put(MOP_addi, u, {k, num(5)});
    put(MOP_addi, c, {u, num(3)});
    put(MOP_addi, u, {u, num(1)});
    stop();
    Set_Trace(19, 0x200);
    std::string d = block_dump(run(1), "before reorder");
    EXPECT_EQ(range_parts(d),
              (std::vector<std::string>{":-", "lr13:-", "lr14:-", "lr11:-", "lr15:-lr11", "lo11:-lr11", ":-"}))
        << d;
    EXPECT_EQ(range_lines(d), (std::vector<std::string>{
                                  "LR1=[TN11:liveout:class=(1,0):defCG=5:useCG=():srt=3:]",
                                  "LR2=[TN15:class=(1,0):defCG=4:useCG=():srt=2:]",
                                  "LR3=[TN11:class=(1,0):defCG=3:useCG=(4,5):srt=1:]",
                                  "LR4=[TN14:class=(1,0):defCG=2:useCG=():srt=0:]",
                                  "LR5=[TN13:class=(1,0):defCG=1:useCG=():srt=0:]",
                              }));
    // Nothing of the ranges is left in the instructions once the pass arena is gone.
    for (CGINS *x = bb.BB_firstCG; x; x = x->CGINS_next) {
        EXPECT_EQ(x->CGINS_lr, nullptr);
        EXPECT_EQ(x->CGINS_opnd_lr[0], nullptr);
    }
}

// Two adds with nothing between them in priority (both read values without a range, so both
// pay the no-open-range penalty): the lower number wins the tie and the block keeps its order.
TEST_F(sched_list, EqualPrioritiesKeepBlockOrder) {
    TN *u = reg(), *v = reg();
    start();
    put(MOP_addi, reg(), {u, num(1)});
    put(MOP_addi, reg(), {v, num(1)});
    stop();
    Set_Trace(19, 0x200);
    std::string out = run(1);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_NE(out.find("  consider CGINS001, priority=25(0+0+0+25+0+0)\n"
                       "  consider CGINS002, priority=25(0+0+0+25+0+0)\n"
                       "  picked 1 "),
              std::string::npos)
        << out;
}

// Thirty-seven values live through the block hold registers; each add makes a 38th, twelve
// over the 26 general registers: (12 - 1) * W37 + TM3 while that is within W38 + 1 registers,
// else W37 * W38 + (12 - W38) * W39 + TM3, never above 20,000.
TEST_F(sched_list, PressurePenaltyFollowsTheWeightsUpToItsCap) {
    struct Row {
        int32_t w37, w38, w39;  // -1: the parameter is not set
        int32_t penalty;
    };
    const Row rows[] = {
        {-1, -1, -1, 6 * 8 + 4 * 2 + 10},
        {-1, -1, 5000, 20000},
        {10, -1, -1, 10 * 8 + 4 * 2 + 10},
        {-1, 20, -1, 11 * 6 + 10},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.w37) + "," + std::to_string(row.w38) + "," + std::to_string(row.w39));
        fresh();
        for (int32_t i = 0; i < 37; i++) Build_GRB(reg(), boundtest::R3, &bb, 1, 1);
        TN *u = reg(), *v = reg();
        start();
        put(MOP_addi, reg(), {u, num(1)});
        put(MOP_addi, reg(), {v, num(1)});
        stop();
        TM_TABLE[37] = {row.w37, row.w37 >= 0};
        TM_TABLE[38] = {row.w38, row.w38 >= 0};
        TM_TABLE[39] = {row.w39, row.w39 >= 0};
        Set_Trace(19, 0x200);
        std::string out = run(1);
        std::string want =
            "priority=" + std::to_string(25 + row.penalty) + "(0+0+" + std::to_string(row.penalty) + "+25+0+0)\n";
        EXPECT_NE(out.find("  consider CGINS001, " + want), std::string::npos) << out;
        EXPECT_NE(out.find("  consider CGINS002, " + want), std::string::npos) << out;
    }
}

mdtest::StopResult stopping_run(sched_list *t, int32_t pass, std::string *trace) {
    mdtest::ShowInternalText show;
    TraceCapture capture;
    mdtest::StopResult r = mdtest::run_stopping([&] { CG_Schedule(&t->bb, pass); });
    *trace = capture.text();
    return r;
}

void back_edge(BB *bb) {
    CGINS *first = bb->BB_firstCG->CGINS_next;
    Add_DEPLST(DEP_MISC, 0, first->CGINS_next, first);
}

// The first compare holds a condition region whose only reader is the block's end, and the
// second compare waits for it: once the holder is placed nothing left is eligible.
void lock_without_reader(BB *bb) {
    CGINS *c1 = bb->BB_firstCG->CGINS_next, *c2 = c1->CGINS_next;
    c1->CGINS_flags |= CGF_COND_HOLDER;
    Add_DEPLST(DEP_LOCK1, 0, c1, bb->BB_lastCG);
    Add_DEPLST(DEP_MISC, 0, c1, c2);
}

// A cycle in the graph leaves instructions that never become ready; a region that cannot close
// leaves only blocked ones. Both stop with the lock status instead of dropping instructions.
TEST_F(sched_list, DeadlockStopsAfterTheLockStatus) {
    struct Row {
        void (*hook)(BB *);
        const char *status;
        const char *ready;
    };
    const Row rows[] = {
        {back_edge,
         "Current Lock Status: lock_flags=       0\n"
         "        lock1_held=ffffffff, lock1_count=0\n"
         "        lock2_held=ffffffff, lock2_count=0\n",
         "Zero Pred list:\nzp_set=[]\n"},
        {lock_without_reader,
         "Current Lock Status: lock_flags=     100\n"
         "        lock1_held=ffffffff, lock1_count=1\n"
         "        lock2_held=ffffffff, lock2_count=0\n",
         "Zero Pred list:\nzp_set=[2@1]\n"},
    };
    for (const Row &row : rows) {
        fresh();
        TN *t = reg(), *s = reg();
        start();
        put(MOP_cmpi, reg(), {t, num(0)});
        put(MOP_cmpi, reg(), {s, num(0)});
        stop();
        Dep_Graph_Test_Hook = row.hook;
        Set_Trace(19, 0x200);
        std::string trace;
        mdtest::StopResult r = stopping_run(this, 1, &trace);
        EXPECT_NE(r.status, -1);
        EXPECT_NE(r.err.find("Scheduling deadlock in BB3"), std::string::npos) << r.err;
        size_t dump = trace.find("  ----- Instructions and LR's when scheduling deadlock found, pass=1, BB3");
        size_t status = trace.find(std::string(row.status) + row.ready);
        EXPECT_NE(dump, std::string::npos) << trace;
        EXPECT_NE(status, std::string::npos) << trace;
        EXPECT_LT(dump, status);
    }
}

void *refuse_every_block(size_t) { return nullptr; }
void *refuse_large_blocks(size_t size) { return size > MEM_CHUNK_SIZE ? nullptr : malloc(size); }

// The record blocks of the live ranges: a refused block stops the run, naming the use count
// when one range needed a block of its own.
TEST_F(sched_list, RefusedRangeBlockStops) {
    struct Row {
        void *(*alloc)(size_t);
        const char *text;
    };
    const Row rows[] = {
        {refuse_every_block, "Out of space in gen_LR\n"},
        {refuse_large_blocks, "Out of space in gen_LR (2100 uses)\n"},
    };
    for (const Row &row : rows) {
        fresh();
        TN *u = live_in(reg(), boundtest::R3);
        start();
        for (int32_t i = 0; i < 2100; i++) put(MOP_addi, reg(), {u, num(1)});
        stop();
        Sched_LR_Block_Alloc = row.alloc;
        std::string trace;
        mdtest::StopResult r = stopping_run(this, 1, &trace);
        Sched_LR_Block_Alloc = malloc;
        EXPECT_EQ(r.status, 1048);
        EXPECT_NE(r.err.find(row.text), std::string::npos) << r.err;
    }
}

// Range numbers and use counts go past 65,535: 65,538 adds of one value live on entry make as
// many ranges (printed as they are made) before the value's own range, whose 65,538 users need a
// block of their own, which is refused.
TEST_F(sched_list, RangeNumbersAndUseCountsPass65535) {
    constexpr int32_t users = 65538;
    TN *u = live_in(reg(), boundtest::R3);
    start();
    for (int32_t i = 0; i < users; i++) put(MOP_addi, reg(), {u, num(1)});
    stop();
    Sched_LR_Block_Alloc = refuse_large_blocks;
    Set_Trace(19, 0x100);
    std::string trace;
    mdtest::StopResult r = stopping_run(this, 1, &trace);
    EXPECT_EQ(r.status, 1048);
    EXPECT_NE(r.err.find("Out of space in gen_LR (65538 uses)\n"), std::string::npos) << r.err;
    EXPECT_NE(trace.find("\nLR65538=[TN"), std::string::npos);
    EXPECT_EQ(trace.find("\nLR65539="), std::string::npos);
}

// Positions up to 0x7FFFFFF7 are given; one beyond stops the run.
TEST_F(sched_list, PositionsEndAt0x7FFFFFF7) {
    start();
    put(MOP_addi, reg(), {reg(), num(1)});
    stop();
    Sched_Seq_Start = 0x7FFFFFF5;
    run(1);
    EXPECT_EQ(bb.BB_lastCG->CGINS_seq, 0x7FFFFFF7u);
    Sched_Seq_Start = 0x7FFFFFF6;
    std::string trace;
    mdtest::StopResult r = stopping_run(this, 1, &trace);
    EXPECT_EQ(r.status, 1048);
    EXPECT_NE(r.err.find("Too many instructions in one block -- cycle count overflow"), std::string::npos) << r.err;
}

// Strategy 1 schedules blocks of up to 1,000 instructions; a longer one gets its graph and
// keeps its order, and is marked unscheduled.
TEST_F(sched_list, StrategyOneLeavesBlocksOverAThousandInstructions) {
    for (int32_t n : {1000, 1001}) {
        SCOPED_TRACE(n);
        fresh();
        TN *u = live_in(reg(), boundtest::R3);
        start();
        // Each add reads the one before, so that a scheduled block would show latest starts.
        TN *prev = u;
        for (int32_t i = 0; i < n - 2; i++) {
            TN *t = reg();
            put(MOP_addi, t, {prev, num(1)});
            prev = t;
        }
        stop();
        Set_Trace(19, 1);
        run(1);
        EXPECT_EQ((bb.BB_flag & BBF_SCHEDULED) != 0, n == 1000);
        EXPECT_NE(bb.BB_firstCG->CGINS_succs, nullptr);
        EXPECT_EQ(bb.BB_lastCG->CGINS_prev->CGINS_lstart, n == 1000 ? n - 3 : 0);
    }
}

// Pass 2: a block whose first instruction has no successor keeps its order and is marked
// unscheduled; strategy 3 does nothing at all and leaves the mark set.
TEST_F(sched_list, SecondPassWithoutAGraphOrUnderStrategyThree) {
    start();
    Set_Trace(27, 0x10);
    std::string out = run(2);
    EXPECT_NE(out.find("Pass 2 of scheduling not yet implemented.\n"), std::string::npos) << out;
    EXPECT_EQ(bb.BB_flag & BBF_SCHEDULED, 0u);

    fresh();
    start();
    add(MOP_addi, {reg(), num(1)}, {R10, R10});
    add(MOP_addi, {reg(), num(1)}, {R9, boundtest::R3});
    stop();
    Set_Trace(27, 3);
    run(2);
    EXPECT_NE(bb.BB_flag & BBF_SCHEDULED, 0u);
    EXPECT_EQ(bb.BB_firstCG->CGINS_succs, nullptr);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Blocks of the two markers alone, and of the markers around the block's branch, in both
// passes: scheduled, in their order.
TEST_F(sched_list, TinyBlocksKeepTheirOrder) {
    for (int32_t pass : {1, 2})
        for (bool branch : {false, true}) {
            SCOPED_TRACE(std::to_string(pass) + (branch ? " with a branch" : ""));
            fresh();
            start();
            if (branch) put(MOP_b, nullptr, {num(7)});
            stop();
            run(pass);
            EXPECT_EQ(order(), branch ? (std::vector<uint32_t>{0, 1, 2}) : (std::vector<uint32_t>{0, 1}));
            EXPECT_NE(bb.BB_flag & BBF_SCHEDULED, 0u);
        }
}

// A call's instruction defines the result of the OP_CALL its chain cell holds: the range of
// that result starts at the call and ends at its user.
TEST_F(sched_list, CallDefinesTheResultOfItsChainCell) {
    TN *r = reg(), *s = reg();  // TN11, TN12
    start();
    put(OP_NOOP_INITCALL, nullptr, {}, CGF_CALL_SEQ);
    CGINS *call = put(MOP_bl, nullptr, {Gen_String_Literal_TN("g", 0)}, CGF_CALL);
    INS *ir_call = Gen_INS(1);
    ir_call->INS_opcode = OP_CALL;
    ir_call->INS_nopnds = 1;
    ir_call->INS_TN = r;
    call->CGINS_insch = gen_insch(ir_call, 0, 0);
    put(MOP_addi, s, {r, num(1)});
    stop();
    Set_Trace(19, 0x200);
    std::string d = block_dump(run(1), "before reorder");
    std::vector<std::string> parts = range_parts(d);
    ASSERT_EQ(parts.size(), 5u) << d;
    EXPECT_EQ(parts[2], "lr11:-");
    EXPECT_EQ(parts[3], "lr12:-lr11");
    std::vector<std::string> lrs = range_lines(d);
    ASSERT_EQ(lrs.size(), 2u) << d;
    EXPECT_EQ(lrs[1].substr(0, lrs[1].find("srt=")), "LR2=[TN11:class=(1,0):defCG=2:useCG=(3):");
}

}  // namespace sched_list_tests
