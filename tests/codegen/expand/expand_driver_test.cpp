// The per-unit code-generation driver run in-process on small fixtures: the "-tr15" dumps and
// the expansion traces, the run-wide label base, removed-label blocks appended as GOTO blocks,
// control sched given back, the large-offset flags, the emission set-up's r0 and condition-field
// temporaries, and the stops of expansion with their texts and statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codegen/code_generation.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/sched/sched.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "debuginfo/hooks.h"
#include "optimizer/flow/removed_blocks.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

struct RUN {
    int status = -1;
    std::string out;  // standard output: the trace stream
    std::string err;
};

// The fixture head every unit of these tests shares: the dedicated temporaries a front end
// writes.
const char *const Head = "sym f class=func sclass=defined type=I4\n"
                         "sym g class=func sclass=defined type=I4\n";
const char *const Unit_Tns = "  tn sp size=4 dedicated=Sp_TN\n  tn rp size=4 dedicated=Rp_TN\n";

// The line pinning the label of the block NAME, as a front end pins a label it must keep: these
// tests look at blocks one by one, so a block that the flow-graph clean-up would join to its
// only predecessor (or drop, when nothing jumps to it) is kept apart this way.
std::string pinned(const char *name) { return std::string("  label ") + name + " more=0x20000000\n"; }

std::function<void()> During;  // run by the removed-block hook inside Code_Generation
void during_hook() {
    if (During) During();
}

// Runs vxcgen in-process on the fixture; after() sees the run-wide state before it is reset.
RUN run_fixture(const std::string &fixture, std::vector<std::string> args, const std::function<void()> &during = {},
                const std::function<void()> &after = {}) {
    vxtest::TempDir d;
    vxtest::write_file(d.file("t.ir"), fixture);
    vxtest::RunResult m =
        vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir", d.file("t.ir"), "-o", d.file("t.B")});
    EXPECT_EQ(m.status, 0) << m.err;
    RUN r;
    InProcess ip;
    During = during;
    Removed_BBs_Test_Hook = during_hook;
    std::vector<std::string> words{"vxcgen", d.file("t.B"), "-s", d.file("t.s")};
    words.insert(words.end(), args.begin(), args.end());
    Argv argv(words);
    {
        CaptureFd out(1), err(2);
        r.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        r.out = out.text();
        r.err = err.text();
    }
    if (after) after();
    During = nullptr;
    Removed_BBs_Test_Hook = nullptr;
    return r;
}

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// Two units: f with three blocks (a GOTO chain ending in a return), g with two; the blocks after
// the first have pinned labels, so that each unit keeps its blocks.
std::string two_units() {
    return std::string(Head) + "unit f\n" + Unit_Tns + pinned("B2") + pinned("B3") +
           "  tn a size=4\n  tn r size=4\n  lit five value=5\n"
           "  block B1 entry=f lines=1..1 goto=B2\n"
           "  ins a = OP_IADD sp five\n"
           "  block B2 lines=2..2 goto=B3\n"
           "  block B3 lines=3..3 return=r\n"
           "  ins r = OP_IADD sp five\n"
           "unit g\n" +
           Unit_Tns + pinned("C2") +
           "  tn q size=4\n  lit one value=1\n"
           "  block C1 entry=g lines=4..4 goto=C2\n"
           "  block C2 lines=5..5 return=q\n"
           "  ins q = OP_ISUB sp one\n";
}

}  // namespace

TEST(expand_driver, DumpsAndTraces) {
    RUN r = run_fixture(two_units(), {"-tr15"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.out, "\n-tr15 dump, BB's after CG_expand\n"), 2) << r.out;
    // Each block's dump (its header, then its machine list between the markers) in chain order.
    size_t banner2 = r.out.rfind("-tr15 dump");
    size_t b1 = r.out.find("BB:1  /1"), b3 = r.out.find("BB:3  /3"), c2 = r.out.find("BB:2  /2", banner2);
    ASSERT_NE(b1, std::string::npos) << r.out;
    ASSERT_NE(b3, std::string::npos) << r.out;
    ASSERT_NE(c2, std::string::npos) << r.out;
    EXPECT_LT(b1, b3);
    EXPECT_LT(b3, banner2);
    EXPECT_EQ(count_of(r.out, "<cg>\tOP_NOOP_START"), 5);
    EXPECT_EQ(count_of(r.out, "<cg>\tOP_NOOP_STOP"), 5);
    EXPECT_NE(r.out.find("<cg>\taddic\tTN"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<cg>\tsubic\tTN"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("<cgex>"), std::string::npos);

    // -tt15,1: the "<cgex>" traces; -tt15,2: the mapping traces.
    r = run_fixture(two_units(), {"-tt15,1"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *text : {"<cgex> Expanding operator OP_IADD: kind 0x", "<cgex> Expanding generic operator:",
                             "<cgex> Using generic alternative 1\n", "<cgex> Selected generic operator:",
                             "<cgex> Adding operator to CGINS list:\n<cg>\taddic\t"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(r.out.find("map_operands"), std::string::npos);
    r = run_fixture(two_units(), {"-tt15,2"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *text : {"<cgex> map_operands: operator OP_IADD (367):", "<cgex>\t1:\tlit: 5 -- {1,0}",
                             "<cgex> valid_mapping checking 5 (MOP_a):",
                             "<cgex> -- For perfect match MOP_ai, Opnd # 1 should be 11,4: {is 1,0 (lit: 5)}"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(r.out.find("Adding operator"), std::string::npos);
}

TEST(expand_driver, LabelBaseGrowsByEachUnitsBlockCountLessOne) {
    int32_t base = -1;
    RUN r = run_fixture(two_units(), {}, {}, [&] { base = Label_Base; });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(base, 3 + 2);
}

TEST(expand_driver, RemovedLabelBlocksBecomeGotoBlocks) {
    auto put_two = [] {
        BB *b[2];
        for (BB *&x : b) {
            x = Alloc_BB();
            memset(x, 0, sizeof(BB));
            x->BB_ending_type = BB_RETURN;  // whatever it was, it becomes a GOTO
        }
        b[0]->BB_next = b[1];
        Dead_BBs = b[0];
    };
    RUN r = run_fixture(std::string(Head) + "unit f\n" + Unit_Tns + pinned("B2") +
                            "  tn r size=4\n  block B1 entry=f lines=1..1 goto=B2\n"
                            "  block B2 lines=2..2 return=r\n  ins r = OP_COPY sp\n",
                        {"-tr15"}, put_two);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t b3 = r.out.find("BB:3  /3"), b4 = r.out.find("BB:4  /4");
    ASSERT_NE(b3, std::string::npos) << r.out;
    ASSERT_NE(b4, std::string::npos) << r.out;
    EXPECT_LT(b3, b4);
    std::string first = r.out.substr(b3, b4 - b3), second = r.out.substr(b4);
    EXPECT_NE(first.find("  --> BB:4\n"), std::string::npos) << first;
    EXPECT_NE(second.find("  --> BB:4\n"), std::string::npos) << second;
    // The first falls through to the next one, the last branches to itself.
    EXPECT_EQ(first.find("<cg>\tb\t"), std::string::npos) << first;
    EXPECT_NE(second.find("<cg>\tb\tL..4\t"), std::string::npos) << second;

    // A unit without blocks is left alone (and gets no r0 bindings, and no error).
    bool had_blocks = true;
    r = run_fixture(std::string(Head) + "unit f\n" + Unit_Tns, {"-tr15"}, [&] {
        put_two();
        had_blocks = First_BB != nullptr;
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(had_blocks);
    EXPECT_EQ(r.out.find("BB:"), std::string::npos) << r.out;
}

TEST(expand_driver, ControlSchedIsGivenBackAtTheUnitsEnd) {
    std::vector<int32_t> seen;
    auto change = [&] {
        seen.push_back(Ctrl_Int(CTRL_sched));
        Set_Control_Value(CTRL_sched, 0);
    };
    int32_t after = -1;
    RUN r = run_fixture(two_units(), {"-Xsched=2"}, change, [&] { after = Ctrl_Int(CTRL_sched); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 2}));  // the second unit starts from the value given back
    EXPECT_EQ(after, 2);
}

TEST(expand_driver, LargeOffsetFlags) {
    // Loads (lwz) and stores (stw) written as machine rows so that only the list's rule acts.
    struct Row {
        const char *first;   // the access of block 1 (displacement literal by name)
        const char *second;  // the access of block 2
        int unit_flag;
        int block_flag;      // after the last block
    };
    const Row rows[] = {
        {"ins t = 856 sp big", "ins u = 856 sp small", 1, 0},  // load at 40000, later block clear
        {"ins t = 856 sp small", "ins 952 t sp under", 1, 1},  // store at -32769
        {"ins t = 856 sp low", "ins 952 t sp high", 0, 0},     // -32768 and 32767
        {"ins t = 856 sp text", "ins 952 t sp text", 0, 0},    // an address text never
    };
    for (const Row &k : rows) {
        // Block 2 keeps its own flag: its pinned label keeps it apart from block 1.
        std::string fixture = std::string(Head) + "unit f\n" + Unit_Tns + pinned("B2") +
                              "  tn r size=4\n  tn t size=4\n  tn u size=4\n"
                              "  lit big value=40000\n  lit under value=-32769\n  lit low value=-32768\n"
                              "  lit high value=32767\n  lit small value=8\n  lit text str=\"table+40000\"\n"
                              "  block B1 entry=f lines=1..1 goto=B2\n  " +
                              k.first + "\n  block B2 lines=2..2 return=r\n  ins r = OP_COPY sp\n  ins t = 856 sp small\n  " + k.second +
                              "\n";
        // The flags as each block reaches binding: the peephole pass after binding rewrites the
        // accesses and clears the unit flag again.
        static int unit_flag, block_flag;
        unit_flag = 0;
        block_flag = -1;
        auto watch = [] {
            CG_LRA_Test_Hook = [](BB *, int32_t bound) {
                if (bound) return;
                unit_flag |= Large_Offsets_Pending;
                block_flag = BB_Large_Offsets;
            };
        };
        int32_t unit_flag_after = -1;
        RUN r = run_fixture(fixture, {}, watch, [&] { unit_flag_after = Large_Offsets_Pending; });
        CG_LRA_Test_Hook = nullptr;
        EXPECT_EQ(r.status, 0) << k.first << "\n" << r.err;
        EXPECT_EQ(unit_flag, k.unit_flag) << k.first << " / " << k.second;
        EXPECT_EQ(block_flag, k.block_flag) << k.first << " / " << k.second;
        EXPECT_EQ(unit_flag_after, 0) << k.first << " / " << k.second;
    }
}

namespace {

struct REGS_SEEN {
    TN *r0 = nullptr, *c0 = nullptr, *c1 = nullptr;
    bool r0_ok = false;
    int blocks = 0, bound_blocks = 0;
    int32_t c0_row = 0, c1_row = 0;
    TN *declared_c0 = nullptr;
    bool c0_made = false;
    bool regs_cleared = false;
    std::vector<std::string> setup_calls;
};
REGS_SEEN Seen;

void record_setup(ST *entry, int32_t line) {
    Seen.setup_calls.push_back(std::string(entry && entry->ST_name ? entry->ST_name : "?") + ":" + std::to_string(line));
}

void see_regs() {
    Seen.r0 = R0_TN;
    Seen.c0 = CR0_TN;
    Seen.c1 = CR1_TN;
    int32_t row = 0;
    for (int32_t i = 1; i < CRDT_ROW_COUNT; i++)
        if (strcmp(CRDT_Rows[i].CRDT_name, "r0") == 0) row = i;
    TN *t = R0_TN;
    Seen.r0_ok = t && t->TN_size == 4 && (t->TN_flags & TN_INVARIANT) && (t->TN_flags & TN_PARM) && t->TN_reg == row &&
                 CRDT_Rows[row].CRDT_tn == t && t->TN_def && t->TN_def->INS_opcode == OP_PLACEHOLDER &&
                 t->TN_def->INS_TN == t;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        Seen.blocks++;
        if (t && GRB_Live_On_Entry(t, bb) && GRB_Live_On_Exit(t, bb) && GRB_Reg_On_Entry(t, bb) == row)
            Seen.bound_blocks++;
    }
    Seen.c0_row = CR0_TN ? CR0_TN->TN_reg : 0;
    Seen.c1_row = CR1_TN ? CR1_TN->TN_reg : 0;
    Seen.c0_made = CR0_TN && CR0_TN->TN_def && CR0_TN->TN_def->INS_opcode == OP_PLACEHOLDER;
    for (int32_t n = 2; n < Current_TN; n++)
        if (TN_Table[n] && (TN_Table[n]->TN_flags & TN_PARM) && TN_Table[n]->TN_reg == find_cr_named("c0") &&
            TN_Table[n] != CR0_TN && !Seen.declared_c0)
            Seen.declared_c0 = TN_Table[n];
    Seen.regs_cleared = true;
    for (uint8_t b : Reg_Used) Seen.regs_cleared = Seen.regs_cleared && b == 0;
}

void install_setup_hook() { Dbg_Hooks.routine_setup = record_setup; }

}  // namespace

TEST(expand_driver, EmissionSetupTemporaries) {
    struct Row {
        const char *what;
        const char *extra;  // more fixture lines of the unit
        std::vector<std::string> args;
        bool fields;        // c0 and c1 temporaries made or found
        bool c0_made;       // no c0 temporary in the unit: a new one
    };
    const Row rows[] = {
        {"made", "", {"-Xreg=1"}, true, true},
        {"found", "  tn mine size=4 reg=30\n", {"-Xreg=1"}, true, false},
        {"reg 0", "", {"-Xreg=0"}, false, false},
    };
    for (const Row &k : rows) {
        Seen = REGS_SEEN{};
        Reg_Used[5] = 1;  // cleared by the register-usage start
        GRA_Observer = install_setup_hook;
        RUN r = run_fixture(std::string(Head) + "unit f\n" + Unit_Tns + pinned("B2") + k.extra +
                                "  tn r size=4\n  block B1 entry=f lines=3..3 goto=B2\n"
                                "  block B2 lines=4..4 return=r\n  ins r = OP_COPY sp\n",
                            k.args, see_regs);
        GRA_Observer = nullptr;
        EXPECT_EQ(r.status, 0) << k.what << "\n" << r.err;
        EXPECT_TRUE(Seen.r0_ok) << k.what;
        EXPECT_EQ(Seen.blocks, 2) << k.what;
        EXPECT_EQ(Seen.bound_blocks, 2) << k.what;
        EXPECT_TRUE(Seen.regs_cleared) << k.what;
        ASSERT_EQ(Seen.setup_calls.size(), 1u) << k.what;
        EXPECT_EQ(Seen.setup_calls[0].substr(0, 2), "f:") << k.what;
        if (k.fields) {
            EXPECT_EQ(Seen.c0_row, find_cr_named("c0")) << k.what;
            EXPECT_EQ(Seen.c1_row, find_cr_named("c1")) << k.what;
            EXPECT_NE(Seen.c0, Seen.c1);
        } else {
            EXPECT_EQ(Seen.c0, nullptr) << k.what;
            EXPECT_EQ(Seen.c1, nullptr) << k.what;
        }
        // A declared c0 temporary is taken, not a second one made beside it.
        EXPECT_EQ(Seen.declared_c0, nullptr) << k.what;
        EXPECT_EQ(Seen.c0_made, k.c0_made) << k.what;
    }
    // After the unit no register row keeps the unit's r0 temporary.
    int32_t row = 0;
    for (int32_t i = 1; i < CRDT_ROW_COUNT; i++)
        if (strcmp(CRDT_Rows[i].CRDT_name, "r0") == 0) row = i;
    EXPECT_EQ(CRDT_Rows[row].CRDT_tn, nullptr);
}

TEST(expand_driver, StopsWithTheirTexts) {
    struct Row {
        const char *what;
        const char *body;  // the unit's TNs and blocks after the shared ones
        int status;  // in-process: the message number, which the process ends with modulo 256
        const char *text;
    };
    const Row rows[] = {
        {"exposed", "  tn a size=4\n  tn r size=4\n  lit one value=1\n"
                    "  block B1 entry=f lines=1..1 goto=B2\n  ins a = OP_IADD sp one\n"
                    "  block B2 lines=2..2 return=r\n  ins r = OP_IADD a one\n",
         1020, "Exposed TN"},
        {"4-byte remainder", "  tn r size=4\n  lit three value=3\n"
                             "  block B1 entry=f lines=1..1 return=r\n  ins r = OP_IMOD sp three\n",
         1020, "no TQIR-M implementation for op OP_IMOD ("},
        {"missing operand", "  tn r size=4\n  tn m size=4\n  lit one value=1\n"
                            "  block B1 entry=f lines=1..1 return=r\n  ins m = 901 sp\n  ins r = OP_IADD sp one\n",
         0, "Missing (NULL) operand #1 for operator MOP_muls"},
        // TQIR instructions that define a value or access memory name their TN.
        {"load without result", "  tn r size=4\n  lit zero value=0\n"
                                "  block B1 entry=f lines=1..1 return=r\n  ins OP_LOAD sp zero\n  ins r = OP_COPY sp\n",
         1020, "OP_LOAD names no result TN"},
        {"sum without result", "  tn r size=4\n  lit one value=1\n"
                               "  block B1 entry=f lines=1..1 return=r\n  ins OP_IADD sp one\n  ins r = OP_COPY sp\n",
         1020, "OP_IADD names no result TN"},
    };
    // Global detection loads a from its home before its use in B2; without that load a reaches
    // expansion exposed, as a unit that bypasses allocation would.
    auto drop_home_load = [] {
        BB *b2 = First_BB ? First_BB->BB_next : nullptr;
        for (INSCH *c = b2 ? b2->BB_firstINSCH : nullptr; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_opcode == OP_LOAD) {
                Delete_INSCH(b2, c);
                return;
            }
    };
    for (const Row &k : rows) {
        // B2 of "exposed" stays a block of its own (its label is pinned), where a's use is not
        // preceded by its definition.
        std::string pin = std::string(k.what) == "exposed" ? pinned("B2") : "";
        RUN r = run_fixture(std::string(Head) + "unit f\n" + Unit_Tns + pin + k.body, {"-ti4", "-tr15"},
                            std::string(k.what) == "exposed" ? std::function<void()>(drop_home_load) : nullptr);
        EXPECT_EQ(r.status, k.status) << k.what << "\n" << r.err;
        EXPECT_NE(r.err.find(k.text), std::string::npos) << k.what << "\n" << r.err;
        if (k.status == 0) {
            EXPECT_NE(r.out.find("<cg>\taddic\t"), std::string::npos) << "expansion goes on\n" << r.out;
        }
    }
}

TEST(expand_driver, MachineStoreWithoutMemoryTnMayTouchAnyPlace) {
    // A store written as a machine row names no store TN; the load of the same place after it
    // walks back over it looking for an earlier load to reuse, and must find it in the way.
    std::string fixture = std::string(Head) + "unit f\n" + Unit_Tns +
                          "  tn r size=4\n  tn t size=4\n  tn u size=4\n  lit small value=8\n"
                          "  block B1 entry=f lines=1..1 return=u\n"
                          "  ins t = 856 sp small\n  ins 952 t sp small\n  ins u = 856 sp small\n";
    for (const char *level : {"-XO0", "-XO2"}) {
        RUN r = run_fixture(fixture, {level});
        EXPECT_EQ(r.status, 0) << level << "\n" << r.err;
    }
}

TEST(expand_driver, BlockLabelsStayUniqueAcrossUnits) {
    // Pinned labels keep B2 (which nothing reaches) and B3, and C2, as blocks that jump.
    std::string fixture = std::string(Head) + "unit f\n" + Unit_Tns + pinned("B2") + pinned("B3") +
                          "  tn r size=4\n"
                          "  block B1 entry=f lines=1..1 goto=B3\n"
                          "  block B2 lines=2..2 goto=B1\n"
                          "  block B3 lines=3..3 return=r\n"
                          "  ins r = OP_COPY sp\n"
                          "unit g\n" +
                          Unit_Tns + pinned("C2") +
                          "  block C1 entry=g lines=4..4 goto=C2\n"
                          "  block C2 lines=5..5 goto=C1\n";
    RUN r = run_fixture(fixture, {"-tr15"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t second = r.out.rfind("-tr15 dump");
    ASSERT_NE(second, std::string::npos);
    std::string f = r.out.substr(0, second), g = r.out.substr(second);
    // B1 and C1, entry blocks that a jump reaches, each get an empty entry block in front: f has
    // four blocks, B1 its second. B2's jump to the empty B1, which only goes on to B3, becomes
    // B2's fall into B3.
    EXPECT_NE(f.find("<cg>\tb\tL..4\t"), std::string::npos) << f;
    EXPECT_EQ(f.find("<cg>\tb\tL..2\t"), std::string::npos) << f;
    // g's first block is number 1 + the base of f's four blocks; C1 is the one after it.
    EXPECT_NE(g.find("<cg>\tb\tL..6\t"), std::string::npos) << g;
    for (const char *own : {"L..1\t", "L..2\t", "L..3\t", "L..4\t"})
        EXPECT_EQ(g.find(own), std::string::npos) << own << g;
}

std::vector<int32_t> *Sched_Seen = nullptr;
void record_sched(BB *, int32_t pass) {
    if (Sched_Seen && pass == 1) Sched_Seen->push_back(Ctrl_Int(CTRL_sched));
}

// Two units in one file: the one with an 8-byte add reaches the scheduler with sched 0, the next
// one with the value the command line gave.
TEST(expand_driver, LongAddUnitIsNotScheduled) {
    std::vector<int32_t> seen;
    std::string fixture = std::string(Head) + "unit f\n" + Unit_Tns +
                          "  tn x size=8\n  tn w size=8\n  lit one8 value=1 size=8\n"
                          "  block B1 entry=f lines=1..1 return=w\n  ins x = OP_COPY one8\n  ins w = OP_UADD x x\n"
                          "unit g\n" +
                          Unit_Tns +
                          "  tn r size=4\n  lit one value=1\n"
                          "  block C1 entry=g lines=2..2 return=r\n  ins r = OP_IADD sp one\n";
    Sched_Seen = &seen;
    CG_Schedule_Test_Hook = record_sched;
    RUN r = run_fixture(fixture, {"-Xsched=2", "-tr15"});
    CG_Schedule_Test_Hook = nullptr;
    Sched_Seen = nullptr;
    EXPECT_NE(r.out.find("<cg>\tadde\t"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2})) << r.err;
}

TEST(expand_driver, LiteralWithoutAnAlternativeIsLoadedFirst) {
    RUN r = run_fixture(std::string(Head) + "unit f\n" + Unit_Tns +
                            "  tn r size=4\n  lit big value=0x12345678\n"
                            "  block B1 entry=f lines=1..1 return=r\n  ins r = OP_IADD sp big\n",
                        {"-tr15"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t hi = r.out.find("<cg>\taddis\t"), lo = r.out.find("<cg>\tori\t"), add = r.out.find("<cg>\taddc\t");
    ASSERT_NE(hi, std::string::npos) << r.out;
    ASSERT_NE(lo, std::string::npos) << r.out;
    ASSERT_NE(add, std::string::npos) << r.out;
    EXPECT_LT(hi, lo);
    EXPECT_LT(lo, add);
}
