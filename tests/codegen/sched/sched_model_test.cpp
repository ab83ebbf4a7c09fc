// The pipeline models on blocks built by hand: the model and tuning integers chosen per unit,
// POWER's condition-register rule and multiply vectors, PowerPC's ready and need cycles and its
// reservation stages, the markers that never wait, the issue and delay traces, the replay that
// estimates an order's cycles, and the register needs of pressure. Expected cycles are worked out
// from the rows' data: an instruction that depends only on the block start issues at cycle 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/sched/sched_model.h"
#include "codegen/sched/sched_model_internal.h"
#include "core/run/configure.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "tests/codegen/sched/bound_block.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

namespace bt = boundtest;

struct sched_model : bt::BoundBlock {
    CGINS *start = nullptr;

    void SetUp() override {
        BoundBlock::SetUp();
        Sched_Model_Reset();
    }
    void TearDown() override {
        pass_release();
        Sched_Model_Reset();
        BoundBlock::TearDown();
    }

    void use_model(int32_t family, const char *tm6 = nullptr) {
        Processor_Family = family;
        if (tm6) Parse_Trace_Flag(tm6);
        Select_Pipeline_Model();
    }
    // A fresh block holding only its start marker.
    void open() {
        bb = BB{};
        start = add(OP_NOOP_START, {}, {});
    }
    // An instruction with fresh operands by its row: literal 1 for immediates, a floating TN for
    // floating registers, a general TN otherwise; it depends on the block start.
    CGINS *any(int32_t opcode) {
        const OPDT *row = Opdt_Row(opcode);
        std::vector<TN *> opnds;
        for (uint32_t k = 0; k < ((row->OPDT_code >> 16) & 0xFF); k++) {
            uint32_t d = row->OPDT_opnd[k];
            opnds.push_back(Desc_Kind(d) == DESC_IMM ? bt::num(1) : Gen_TN(Desc_Value(d) == 3 ? 8 : 4, Desc_Value(d) == 3));
        }
        CGINS *c = add(opcode, opnds, {});
        dep(DEP_MISC, start, c);
        return c;
    }
    DEPLST *dep(int32_t kind, CGINS *from, CGINS *to) { return Add_DEPLST(kind, 0, from, to); }
    int32_t number() {
        int32_t n = 0;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) c->CGINS_num = uint32_t(n++);
        return n;
    }
    // Every instruction issued in list order on a fresh ring; their issue cycles in list order.
    std::vector<int32_t> issue_all(int32_t pass = 1) {
        Md_Block_Setup(&bb, pass, number());
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) md_issue(c);
        std::vector<int32_t> out;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) out.push_back(Sched_Cycle_Of(c));
        return out;
    }
    int32_t cycle_of(CGINS *c) { return Sched_Cycle_Of(c); }
};

TEST_F(sched_model, ModelAndTuningByTargetAndParameterSix) {
    struct Case {
        const char *what;
        int32_t family;
        const char *tm6;
        int32_t model;
        int32_t tuning[7];  // TM1..TM5, TM11, TM12
    };
    const Case cases[] = {
        {"POWER family", 1, nullptr, 1, {25, 2, 20, 25, 1, 30, 1}},
        {"PowerPC family", 2, nullptr, 2, {20, 3, 10, 25, 2, 30, 1}},
        {"parameter 6 of 2 under rs6000", 1, "-tm6,2", 2, {20, 3, 10, 25, 2, 30, 1}},
        {"parameter 6 of 1 under PowerPC", 2, "-tm6,1", 1, {25, 2, 20, 25, 1, 30, 1}},
        {"parameter 6 of 3, first unit, rs6000: its family's model", 1, "-tm6,3", 1, {25, 2, 20, 25, 1, 30, 1}},
        {"parameter 6 of 0, first unit, PowerPC", 2, "-tm6,0", 2, {20, 3, 10, 25, 2, 30, 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Trace_Reset();
        Sched_Model_Reset();
        use_model(k.family, k.tm6);
        EXPECT_EQ(Md_Model, k.model);
        EXPECT_EQ(md_trial_issue, k.model == 1 ? Power_Trial_Issue : Ppc_Trial_Issue);
        EXPECT_EQ(md_latency, k.model == 1 ? Power_Latency : Ppc_Latency);
        int32_t got[7] = {TM1, TM2, TM3, TM4, TM5, TM11, TM12};
        EXPECT_EQ(std::vector<int32_t>(got, got + 7), std::vector<int32_t>(k.tuning, k.tuning + 7));
    }
}

TEST_F(sched_model, ParameterSixNamingNoModelKeepsThePreviousUnits) {
    // A unit with model 2 under rs6000, then one whose parameter 6 names no model: still 2, not
    // the family's 1.
    use_model(1, "-tm6,2");
    EXPECT_EQ(Md_Model, 2);
    use_model(1, "-tm6,3");
    EXPECT_EQ(Md_Model, 2);
    EXPECT_EQ(md_issue, Ppc_Issue);
    EXPECT_EQ(TM1, 20);
    // And the other way round, with the condition-register rule kept on.
    Trace_Reset();
    use_model(2, "-tm6,1");
    EXPECT_EQ(Md_CR_Rule, 1);
    use_model(2, "-tm6,7");
    EXPECT_EQ(Md_Model, 1);
    EXPECT_EQ(Md_CR_Rule, 1);
    // Model 2 turns the rule off.
    Trace_Reset();
    use_model(2);
    EXPECT_EQ(Md_CR_Rule, 0);
}

TEST_F(sched_model, TuningParametersReplaceTheModelsIntegers) {
    Parse_Trace_Flag("-tm1,40");
    Parse_Trace_Flag("-tm12,-3");
    use_model(1);
    EXPECT_EQ(TM1, 40);
    EXPECT_EQ(TM2, 2);
    EXPECT_EQ(TM12, -3);
    use_model(2);
    EXPECT_EQ(TM1, 40);
    EXPECT_EQ(TM2, 3);
    EXPECT_EQ(TM12, -3);
    // Also when parameter 6 installs no model.
    Parse_Trace_Flag("-tm6,5");
    Parse_Trace_Flag("-tm5,9");
    use_model(2);
    EXPECT_EQ(TM5, 9);
    EXPECT_EQ(TM1, 40);
}

TEST_F(sched_model, PowerCompareToBranchByConditionField) {
    struct Case {
        const char *what;
        int32_t cmp;             // MOP_cmp or MOP_fcmpu
        int16_t field;           // register row the compare writes
        bool reads_result;       // the branch reads the compare's TN (a REG-IN edge)
        std::vector<const char *> flags;
        bool switch59;
        int32_t apart;           // branch cycle - compare cycle
    };
    const Case cases[] = {
        {"fixed compare into c0, branch on c0", MOP_cmp, bt::C0, true, {}, false, 3},
        {"floating compare into c0", MOP_fcmpu, bt::C0, true, {}, false, 5},
        {"c4 and c0 are the same field modulo 4", MOP_cmp, bt::C4, false, {}, false, 3},
        {"floating, c4 and c0", MOP_fcmpu, bt::C4, false, {}, false, 5},
        // c1 holds nothing the branch reads: the branch edge costs nothing and the branch waits
        // only for the fixed-point unit the compare holds in its first cycle.
        {"c1 and c0 differ", MOP_cmp, bt::C1, false, {}, false, 1},
        {"switch 59 turns the rule off: a plain true dependence", MOP_cmp, bt::C0, true, {}, true, 2},
        {"parameter 15 sets both fixed latencies", MOP_cmp, bt::C0, true, {"-tm15,7"}, false, 7},
        {"parameter 16 the same-field one only", MOP_cmp, bt::C4, false, {"-tm15,7", "-tm16,9"}, false, 9},
        {"parameter 16 also wins on the same field when larger", MOP_cmp, bt::C0, true, {"-tm16,9"}, false, 9},
        {"parameter 17 sets both floating latencies", MOP_fcmpu, bt::C4, false, {"-tm17,8"}, false, 8},
        {"parameter 18 the floating same-field one", MOP_fcmpu, bt::C0, true, {"-tm17,8", "-tm18,4"}, false, 8},
        {"a rule value of 0 leaves the edge kind", MOP_cmp, bt::C0, true, {"-tm15,0"}, false, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Trace_Reset();
        for (const char *f : k.flags) Parse_Trace_Flag(f);
        if (k.switch59) Set_Trace(TK_SWITCH, 59);
        Sched_Model_Reset();
        use_model(1);
        open();
        TN *a = k.cmp == MOP_cmp ? bt::reg() : Gen_TN(8, 1);
        TN *b = k.cmp == MOP_cmp ? bt::reg() : Gen_TN(8, 1);
        CGINS *cmp = add(k.cmp, {a, b}, {k.field, 0, 0});
        dep(DEP_MISC, start, cmp);
        TN *cond = k.reads_result ? cmp->CGINS_ins->INS_TN : bt::reg();
        CGINS *bc = add(MOP_bc, {cond, bt::num(12), bt::num(2), bt::num(0)}, {0, bt::C0});
        if (k.reads_result) dep(DEP_REG_IN, cmp, bc);
        dep(DEP_BRANCH, cmp, bc);
        issue_all();
        EXPECT_EQ(cycle_of(cmp), 1);
        EXPECT_EQ(cycle_of(bc) - cycle_of(cmp), k.apart);
    }
}

TEST_F(sched_model, PowerConditionFieldsAreResourcesModuloFour) {
    // A compare into c0 holds field 0 for three cycles (and the fixed-point unit for the first).
    struct Case {
        int16_t second;  // field of an independent second compare
        int32_t cycle;
    };
    for (const Case &k : {Case{bt::C0, 4}, Case{bt::C4, 4}, Case{bt::C1, 2}}) {
        SCOPED_TRACE(k.second);
        use_model(1);
        open();
        CGINS *first = add(MOP_cmpi, {bt::reg(), bt::num(0)}, {bt::C0, 0});
        dep(DEP_MISC, start, first);
        CGINS *second = add(MOP_cmpi, {bt::reg(), bt::num(0)}, {k.second, 0});
        dep(DEP_MISC, start, second);
        issue_all();
        EXPECT_EQ(cycle_of(first), 1);
        EXPECT_EQ(cycle_of(second), k.cycle);
    }
}

TEST_F(sched_model, HugeTuningLatenciesStayWithinTheCycleRange) {
    // A latency from a tuning parameter far beyond the ring: the cycle count neither wraps nor
    // overflows, and the ring keeps working behind it.
    struct Case {
        const char *latency;
        int32_t branch;
    };
    for (const Case &k : {Case{"-tm15,1000", 1001}, Case{"-tm15,2147483647", int32_t(MD_CYCLE_LIMIT)}}) {
        SCOPED_TRACE(k.latency);
        Trace_Reset();
        Parse_Trace_Flag(k.latency);
        Sched_Model_Reset();
        use_model(1);
        open();
        CGINS *cmp = add(MOP_cmp, {bt::reg(), bt::reg()}, {bt::C0, 0, 0});
        dep(DEP_MISC, start, cmp);
        CGINS *bc = add(MOP_bc, {cmp->CGINS_ins->INS_TN, bt::num(12), bt::num(2), bt::num(0)}, {0, bt::C0});
        dep(DEP_REG_IN, cmp, bc);
        CGINS *a = any(MOP_a);
        issue_all();
        EXPECT_EQ(cycle_of(bc), k.branch);
        // The add finds the fixed-point unit taken by the branch, and the next cycle free, unless
        // the count is at its limit already.
        EXPECT_EQ(cycle_of(a), k.branch == int32_t(MD_CYCLE_LIMIT) ? k.branch : k.branch + 1);
    }
}

TEST_F(sched_model, PowerMultiplyByImmediateSize) {
    struct Case {
        int32_t imm;
        int32_t independent;  // an add that needs only the fixed-point unit
        int32_t dependent;    // an add of the product
    };
    const Case cases[] = {{100, 4, 5}, {128, 4, 5}, {-128, 4, 5}, {-200, 5, 6}, {32767, 5, 6}, {40000, 6, 7}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.imm);
        use_model(1);
        open();
        CGINS *mul = add(MOP_muli, {bt::reg(), bt::num(k.imm)}, {});
        dep(DEP_MISC, start, mul);
        CGINS *other = any(MOP_a);
        CGINS *use = add(MOP_a, {mul->CGINS_ins->INS_TN, bt::reg()}, {});
        dep(DEP_REG_IN, mul, use);
        issue_all();
        EXPECT_EQ(cycle_of(mul), 1);
        EXPECT_EQ(cycle_of(other), k.independent);
        EXPECT_EQ(cycle_of(use), k.dependent);
    }
}

struct LatencyCase {
    const char *what;
    int32_t source, target;
    int32_t kind;
    int32_t opnd;  // the target operand that reads the source's result, -1 none
    int32_t latency;
};

void check_latencies(sched_model *t, const std::vector<LatencyCase> &cases) {
    for (const LatencyCase &k : cases) {
        SCOPED_TRACE(k.what);
        t->open();
        CGINS *s = t->any(k.source);
        CGINS *d = t->any(k.target);
        if (k.opnd >= 0) d->CGINS_ins->INS_opnd[k.opnd] = s->CGINS_ins->INS_TN;
        DEPLST *e = t->dep(k.kind, s, d);
        EXPECT_EQ(md_latency(s, d, e), k.latency);
    }
}

TEST_F(sched_model, PowerLatencyByEdgeAndClass) {
    use_model(1);
    check_latencies(this, {
        {"plain true dependence", MOP_a, MOP_addi, DEP_REG_IN, 0, 2},
        {"after a divide", MOP_divs, MOP_a, DEP_REG_IN, 0, 20},
        {"after a floating divide", MOP_fd, MOP_fa, DEP_REG_IN, 1, 20},
        {"after a multiply", MOP_mulscc, MOP_a, DEP_REG_IN, 0, 6},
        {"load into a floating operation", MOP_lfd, MOP_fm, DEP_REG_IN, 1, 1},
        {"floating result as operand 0 of a floating operation", MOP_fa, MOP_fm, DEP_REG_IN, 0, 3},
        {"floating result as operand 1", MOP_fa, MOP_fm, DEP_REG_IN, 1, 2},
        {"single rounding into a floating store", MOP_frsp, MOP_stfd, DEP_REG_IN, 0, 1},
        {"floating add into a floating store", MOP_fa, MOP_stfd, DEP_REG_IN, 0, 2},
        {"from an address update", OP_ADDR_UPDATE, MOP_a, DEP_REG_IN, 0, 0},
        {"into an address update", MOP_a, OP_ADDR_UPDATE, DEP_REG_IN, -1, 0},
        {"from a line marker", MOP_lineno, MOP_a, DEP_REG_IN, -1, 0},
        {"anti into a floating result counts as true", MOP_a, MOP_fa, DEP_REG_ANT, -1, 2},
        {"anti from a store stays anti", MOP_st, MOP_fa, DEP_REG_ANT, -1, 1},
        {"anti into a fixed result", MOP_a, MOP_addi, DEP_REG_ANT, -1, 1},
        {"carry lock: ready 2 less need 1", MOP_a, MOP_adde, DEP_LOCK2, -1, 1},
        {"lock into a store: ready 3 less need 2", MOP_l, MOP_st, DEP_LOCK1, -1, 1},
        {"call edges cost nothing", MOP_bl, MOP_a, DEP_PO_CALL, -1, 0},
        {"memory edges cost one", MOP_st, MOP_l, DEP_MEM_IN, -1, 1},
    });
}

TEST_F(sched_model, PpcLatencyFromReadyAndNeedCycles) {
    use_model(2);
    check_latencies(this, {
        {"add of a loaded value", MOP_l, MOP_a, DEP_REG_IN, 0, 2},
        {"add of an added value", MOP_a, MOP_addi, DEP_REG_IN, 0, 1},
        {"stored value from an add: operand-0 need 2", MOP_a, MOP_st, DEP_REG_IN, 0, 0},
        {"store address from an add: operand-1 need 1", MOP_a, MOP_st, DEP_REG_IN, 1, 1},
        {"stored value from a load", MOP_l, MOP_st, DEP_REG_IN, 0, 1},
        {"store address from a load", MOP_l, MOP_st, DEP_REG_IN, 1, 2},
        {"floating stored value: need 4", MOP_fa, MOP_stfd, DEP_REG_IN, 0, 0},
        {"floating store address", MOP_a, MOP_stfd, DEP_REG_IN, 1, 1},
        {"divide result", MOP_divs, MOP_a, DEP_REG_IN, 0, 36},
        {"double divide result", MOP_fd, MOP_fa, DEP_REG_IN, 0, 31},
        {"multiply result", MOP_muli, MOP_a, DEP_REG_IN, 0, 5},
        {"floating operation needs nothing early", MOP_lfd, MOP_fa, DEP_REG_IN, 0, 4},
        {"anti into a floating result counts as true", MOP_a, MOP_fa, DEP_REG_ANT, -1, 2},
        {"anti from a store stays anti", MOP_st, MOP_fa, DEP_REG_ANT, -1, 1},
        {"lock: ready 3 less need 1", MOP_l, MOP_adde, DEP_LOCK2, -1, 2},
        {"branch edges cost nothing", MOP_a, MOP_b, DEP_BRANCH, -1, 0},
        {"output dependence", MOP_a, MOP_addi, DEP_REG_OUT, -1, 1},
        {"markers have no data", OP_NOOP_START, MOP_a, DEP_REG_IN, -1, 0},
    });
}

TEST_F(sched_model, PpcStagesHoldTheirUnits) {
    struct Case {
        const char *what;
        int32_t holder, next;
        int32_t next_cycle;  // the holder issues at 1
    };
    const Case cases[] = {
        {"integer divide holds the fixed-point unit 36 cycles: an add", MOP_divs, MOP_a, 37},
        {"... a load", MOP_divu, MOP_l, 37},
        {"... a store", MOP_divs, MOP_st, 37},
        {"... a multiply", MOP_divs_guarded, MOP_muli, 37},
        {"... a floating store, which needs both units", MOP_divs, MOP_stfd, 37},
        {"a floating operation shares the divide's cycle", MOP_divs, MOP_fa, 1},
        {"so does a branch, which holds no unit", MOP_divs, MOP_b, 1},
        {"double multiply-add: two cycles", MOP_fma, MOP_fadds, 3},
        {"double divide: 31", MOP_fd, MOP_fa, 32},
        {"single divide: 17", MOP_fdivs, MOP_fa, 18},
        {"integer multiply: 5", MOP_mulhwu, MOP_a, 6},
        {"floating store holds both units", MOP_stfd, MOP_fa, 2},
        {"load: one cycle", MOP_l, MOP_a, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        use_model(2);
        open();
        CGINS *h = any(k.holder);
        CGINS *n = any(k.next);
        issue_all();
        EXPECT_EQ(cycle_of(h), 1);
        EXPECT_EQ(cycle_of(n), k.next_cycle);
    }
}

TEST_F(sched_model, BlockStartNeverWaitsNorReserves) {
    struct Case {
        int32_t model;
        int32_t holder;  // holds the fixed-point unit from cycle 1
        int32_t add_cycle;
    };
    for (const Case &k : {Case{2, MOP_divs, 37}, Case{1, MOP_muls, 6}}) {
        SCOPED_TRACE(k.model);
        use_model(k.model == 1 ? 1 : 2);
        open();
        CGINS *h = any(k.holder);
        // A second start marker after the holder, made to depend on it.
        CGINS *mark = add(OP_NOOP_START, {}, {});
        dep(DEP_REG_IN, h, mark);
        CGINS *a = any(MOP_a);
        CGINS *stop = add(OP_NOOP_STOP, {}, {});
        dep(DEP_MISC, a, stop);
        Md_Block_Setup(&bb, 1, number());
        md_issue(start);
        md_issue(h);
        EXPECT_EQ(md_trial_issue(mark), 0);
        md_issue(mark);
        EXPECT_EQ(cycle_of(mark), 0);  // cc is 1 here, but a start marker records no cycle
        EXPECT_EQ(md_trial_issue(a), k.add_cycle - 1);
        md_issue(a);
        EXPECT_EQ(cycle_of(a), k.add_cycle);
        md_issue(stop);
        EXPECT_EQ(cycle_of(stop), k.add_cycle);  // the other markers issue in the current cycle
    }
}

TEST_F(sched_model, IssueAndDelayTraces) {
    use_model(2);
    open();
    CGINS *l = any(MOP_l);
    CGINS *a = add(MOP_a, {l->CGINS_ins->INS_TN, bt::reg()}, {});
    dep(DEP_REG_IN, l, a);
    CGINS *b = any(MOP_addi);
    CGINS *stop = add(OP_NOOP_STOP, {}, {});
    number();
    std::string text[5];
    CGINS *all[5] = {start, l, a, b, stop};
    for (int i = 0; i < 5; i++) text[i] = std::string(sPrint_CGINS(all[i], CGT_TRACE)) + "\n";

    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    Parse_Trace_Flag("-tt19,0xC000");
    issue_all(1);
    // Pass 2 reads trace kind 27: nothing more.
    issue_all(2);
    std::string got = irtest::read_back(Trace_File);
    fclose(Trace_File);
    Trace_File = saved;
    const std::string want =
        "      ENTER md_issue       cc=0 ltc=0 : " + text[0] +
        "      ENTER md_issue       cc=0 ltc=0 : " + text[1] +
        "      ENTER md_trial_issue cc=0 ltc=0 : " + text[1] +
        "     delayed to 1 : by " + text[0] +
        "      EXIT  md_trial_issue: tc(1)-cc(0) = 1\n"
        "======ISSUE md_issue       cc=0 ltc=1 : " + text[1] +
        "      EXIT  md_issue       cc=1 ltc=1 := 1\n"
        "      ENTER md_issue       cc=1 ltc=1 : " + text[2] +
        "      ENTER md_trial_issue cc=1 ltc=1 : " + text[2] +
        "     delayed to 3 : by " + text[1] +
        "      EXIT  md_trial_issue: tc(3)-cc(1) = 2\n"
        "======ISSUE md_issue       cc=1 ltc=3 : " + text[2] +
        "      EXIT  md_issue       cc=3 ltc=3 := 3\n"
        "      ENTER md_issue       cc=3 ltc=3 : " + text[3] +
        "      ENTER md_trial_issue cc=3 ltc=3 : " + text[3] +
        "     delayed to 4:by res_conf \n"
        "      EXIT  md_trial_issue: tc(4)-cc(3) = 1\n"
        "======ISSUE md_issue       cc=3 ltc=4 : " + text[3] +
        "      EXIT  md_issue       cc=4 ltc=4 := 4\n"
        "      ENTER md_issue       cc=4 ltc=4 : " + text[4];
    EXPECT_EQ(got, want);
}

TEST_F(sched_model, ReplayEstimatesAnOrderAndLeavesTheStateAlone) {
    use_model(2);
    open();
    CGINS *l = any(MOP_l);
    CGINS *a = add(MOP_a, {l->CGINS_ins->INS_TN, bt::reg()}, {});
    dep(DEP_REG_IN, l, a);
    CGINS *b1 = any(MOP_addi);
    CGINS *b2 = any(MOP_addi);
    CGINS *stop = add(OP_NOOP_STOP, {}, {});
    for (CGINS *c : {l, a, b1, b2}) dep(DEP_MISC, c, stop);
    FILE *saved = Trace_File;
    Trace_File = tmpfile();
    Parse_Trace_Flag("-tt19,0xC000");
    Md_Block_Setup(&bb, 1, number());
    md_issue(start);
    md_issue(l);
    long before = ftell(Trace_File);
    // l 1, a 3 (load-use), b1 4 and b2 5 behind it on the fixed-point unit; the stop marker at 5.
    EXPECT_EQ(Md_Replay_Cycles(&bb), 5);
    EXPECT_EQ(ftell(Trace_File), before);  // the replay prints nothing
    // The block's own state goes on where it was: l at 1, the load-use gap still open, the
    // traces on.
    EXPECT_EQ(cycle_of(l), 1);
    EXPECT_EQ(cycle_of(a), 0);
    md_issue(b1);
    EXPECT_EQ(cycle_of(b1), 2);
    EXPECT_GT(ftell(Trace_File), before);
    fclose(Trace_File);
    Trace_File = saved;
    Trace_Reset();
    // b1 moved into the gap: l 1, b1 2, a 3, b2 4.
    CGINS *order[] = {start, l, b1, a, b2, stop};
    for (int i = 0; i < 6; i++) {
        order[i]->CGINS_prev = i ? order[i - 1] : nullptr;
        order[i]->CGINS_next = i < 5 ? order[i + 1] : nullptr;
    }
    bb.BB_firstCG = start;
    bb.BB_lastCG = stop;
    EXPECT_EQ(Md_Replay_Cycles(&bb), 4);
}

TEST_F(sched_model, IssueCyclesEndWithThePassArena) {
    use_model(2);
    open();
    CGINS *l = any(MOP_l);
    issue_all();
    EXPECT_EQ(cycle_of(l), 1);
    l->CGINS_num = 2;  // beyond the two instructions set up
    EXPECT_EQ(cycle_of(l), 0);
    l->CGINS_num = 1;
    pass_release();
    EXPECT_EQ(cycle_of(l), 0);
    EXPECT_EQ(Sched_Cycle_Of(nullptr), 0);
    // Issuing after the release records nothing and does not fail.
    md_issue(l);
    EXPECT_EQ(cycle_of(l), 0);
}

TEST_F(sched_model, RegisterNeedsAndAvailability) {
    EXPECT_EQ(Md_Reg_Avail(), 26 | (29 << 8));
    TN *cr = Gen_TN(4, 0);
    cr->TN_flags |= TN_PARM;
    cr->TN_reg = bt::C0;
    struct Case {
        const char *what;
        TN *tn;
        int32_t need;
    };
    const Case cases[] = {
        {"word", Gen_TN(4, 0), 0x01},
        {"general pair", Gen_TN(8, 0), 0x02},
        {"double", Gen_TN(8, 1), 0x10},
        {"single", Gen_TN(4, 1), 0x10},
        {"condition field", cr, 0},
    };
    for (const Case &k : cases) EXPECT_EQ(Md_LR_Need(k.tn->TN_number), k.need) << k.what;
    EXPECT_EQ(Md_LR_Need(Current_TN), 0);
    EXPECT_EQ(Md_LR_Need(1), 0);
    EXPECT_EQ(Md_LR_Need(-5), 0);
}

}  // namespace
