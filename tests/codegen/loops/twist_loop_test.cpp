// Loop rotation after register binding (switch 60). Units of bound blocks are built here by hand:
// a preheader that loads the count register and sets c0, a head that only branches on c0, a body
// block, a tail closed by bdnz and the exit. The dumps of the rotation trace are compared with
// text worked out from the rules; a table changes the unit one way per row and says whether it is
// rotated; and a whole routine, read by vxcgen with its head made to only branch, is run under
// qemu-ppc rotated and not for several trip counts.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/code_generation.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/peephole/post_peephole.h"
#include "codegen/loops/twist_loops.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

// Everything here has names of its own, so that no other test file in a batch clashes with it.
namespace twisttest {

// Register-table rows.
constexpr int16_t R3 = 1, R4 = 2, R5 = 3, R6 = 4, C0 = 30, CTR = 34, R0 = 84;

// The unit, blocks B1 .. B5 (label base 100, so block n is "L..10n"):
//   B1  mtctr n; cmpi c0, skip, 0               GOTO B2
//   B2  bc 12,2 (c0 equal) to B5                LOGIF B5 else B3     (the head)
//   B3  a s = s + x                             GOTO B4
//   B4  a x = x + s; bdnz B2                    LOGIF B2 else B5     (the tail)
//   B5  ori r3 = s                              RETURN
struct TwistUnit : ::testing::Test {
    uint32_t saved_model = Cur_Model_Mask;
    TN *dummy = nullptr, *n = nullptr, *skip = nullptr, *s = nullptr, *x = nullptr, *ctr = nullptr, *cc = nullptr;
    BB *b[6] = {};
    ST sym{};  // a label symbol

    // SetUp and TearDown start and end a unit of their own, so that a test may build the unit
    // again (TearDown, then SetUp) once per row of a table.
    void SetUp() override {
        irtest::reset_ir_state();
        TN_Unit_Setup(10, 1, nullptr);
        Reset_INS_Table();
        CGINS_Reset();
        Configure_Reset();
        Init_Controls();
        Trace_Reset();
        Twist_Loops_Reset();
        Object_Format = OFORM_QXV;
        Cur_Model_Mask = 0x200;
        Label_Base = 100;
        Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
        R0_TN = Gen_TN(4, 0);  // TN10
        R0_TN->TN_flags |= TN_PARM;
        R0_TN->TN_reg = R0;
        dummy = Gen_TN(4, 0);  // TN11, the result of markers and branches
        dummy->TN_flags |= TN_DUMMY;
        n = Gen_TN(4, 0);      // TN12
        skip = Gen_TN(4, 0);   // TN13
        s = Gen_TN(4, 0);      // TN14
        x = Gen_TN(4, 0);      // TN15
        ctr = Gen_TN(4, 0);    // TN16
        cc = Gen_TN(4, 0);     // TN17
        for (int i = 1; i <= 5; i++) b[i] = open_block();
        put(b[1], MOP_mtctr, ctr, CTR, {n}, {R3});
        put(b[1], MOP_cmpi, cc, C0, {skip, Zero_Literal_TN}, {R4, 0});
        goto_(b[1], b[2]);
        put(b[2], MOP_bc, nullptr, 0, {cc, num(12), num(2), label("L..105")}, {C0, 0, 0, 0});
        logif(b[2], b[5], b[3]);
        put(b[3], MOP_a, s, R5, {s, x}, {R5, R6});
        goto_(b[3], b[4]);
        put(b[4], MOP_a, x, R6, {x, s}, {R6, R5});
        put(b[4], MOP_bc, nullptr, 0, {ctr, num(16), num(0), label("L..102")}, {CTR, 0, 0, 0});
        logif(b[4], b[2], b[5]);
        BB_condition(b[4]) = 37;
        put(b[5], MOP_oril, n, R3, {s, Zero_Literal_TN}, {R5, 0});
        b[5]->BB_ending_type = BB_RETURN;
        for (int i = 1; i <= 5; i++) marker(b[i], OP_NOOP_STOP);
    }
    void TearDown() override {
        Cur_Model_Mask = saved_model;
        Configure_Reset();
        Init_Controls();
        Trace_Reset();
        Twist_Loops_Reset();
        Label_Base = 0;
        Zero_Literal_TN = nullptr;
        R0_TN = nullptr;
        CGINS_Reset();
        pu_release();
        irtest::reset_ir_state();
    }
    void rebuild() {
        TearDown();
        SetUp();
    }

    static TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
    static TN *label(const char *text) { return Gen_String_Literal_TN(text, 0); }
    CGINS *marker(BB *bb, int32_t op) {
        CGINS *c = Gen_CGINS(op, nullptr, dummy, 0, 1, 0);
        c->CGINS_flags |= CGF_BOUNDARY;
        Insert_CGINS(bb, c, nullptr, 0);
        return c;
    }
    BB *open_block() {
        BB *bb = New_BB();
        marker(bb, OP_NOOP_START);
        return bb;
    }
    // Builds an instruction (no result: the DUMMY one) with its registers by row; it goes last
    // into a block still being built, else before the block's closing marker.
    CGINS *make(int32_t op, TN *res, int16_t res_reg, std::vector<TN *> ops, std::vector<int16_t> regs) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < ops.size() && i < 4; i++) o[i] = ops[i];
        CGINS *c =
            Gen_CGINS(op, nullptr, res ? res : dummy, 4, res ? 0 : 1, int32_t(ops.size()), o[0], o[1], o[2], o[3]);
        c->CGINS_res_reg = res_reg;
        for (size_t i = 0; i < regs.size() && i < 4; i++) c->CGINS_opnd_reg[i] = regs[i];
        return c;
    }
    CGINS *put(BB *bb, int32_t op, TN *res, int16_t res_reg, std::vector<TN *> ops, std::vector<int16_t> regs) {
        CGINS *c = make(op, res, res_reg, ops, regs);
        CGINS *last = bb->BB_lastCG;
        bool closed = last && last->CGINS_ins->INS_opcode == OP_NOOP_STOP;
        Insert_CGINS(bb, c, closed ? last : nullptr, closed ? 1 : 0);
        return c;
    }
    static void goto_(BB *bb, BB *to) {
        bb->BB_ending_type = BB_GOTO;
        BB_goto(bb) = to;
    }
    static void logif(BB *bb, BB *t, BB *f) {
        bb->BB_ending_type = BB_LOGIF;
        BB_branch(bb, 0) = t;
        BB_branch(bb, 1) = f;
    }
    // The instruction before the closing marker.
    static CGINS *branch_of(BB *bb) { return bb->BB_lastCG->CGINS_prev; }
    // Empty GOTO blocks chained after `after`, the last one going to `to`.
    void empty_blocks_after(BB *after, int count, BB *to) {
        Current_BB = after;
        BB *prev = after;
        for (int i = 0; i < count; i++) {
            BB *e = open_block();
            marker(e, OP_NOOP_STOP);
            goto_(prev, e);
            prev = e;
        }
        goto_(prev, to);
    }

    void run_switch_60() {
        Set_Trace(TK_SWITCH, 60);
        CG_post_peephole();
    }
    // The whole unit as text: the chain with each block's number, ending and targets, and each
    // instruction's opcode, operands (by identity) and registers.
    static std::string snapshot() {
        std::ostringstream o;
        for (BB *bb = First_BB; bb; bb = bb->BB_next) {
            o << "BB" << bb->BB_num << " e" << bb->BB_ending_type << " " << bb->BB_exit[0].word << " "
              << bb->BB_exit[1].word << " " << bb->BB_exit[2].word << " f" << bb->BB_flag << "\n";
            for (CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next) {
                const INS *ins = cg->CGINS_ins;
                o << "  " << ins->INS_opcode << " r" << cg->CGINS_res_reg;
                for (int k = 0; k < ins->INS_nopnds; k++)
                    o << " " << static_cast<const void *>(ins->INS_opnd[k]) << "/" << cg->CGINS_opnd_reg[k < 4 ? k : 0];
                o << "\n";
            }
        }
        return o.str();
    }
    static std::vector<int32_t> chain() {
        std::vector<int32_t> out;
        for (BB *bb = First_BB; bb; bb = bb->BB_next) out.push_back(bb->BB_num);
        return out;
    }
    static BB *block_numbered(int32_t num) {
        for (BB *bb = First_BB; bb; bb = bb->BB_next)
            if (bb->BB_num == num) return bb;
        return nullptr;
    }
    static std::string label_of(const CGINS *cg, int k) {
        const TN *t = cg->CGINS_ins->INS_opnd[k];
        return t && TN_Is_Literal(t) && !(t->TN_flags & TN_HAS_VALUE) ? t->TN_litstring : "?";
    }
};

// The same instruction lines before and after, written from the dump's rules: the result
// register, the instruction, the operand registers.
const char *const Start = "{0,} $TN11  :- OP_NOOP_START()\n";
const char *const Stop = "{0,} $TN11  :- OP_NOOP_STOP()\n";
const char *const B1_Code = "{34,c9} TN16 :- MOP_mtctr(TN12){1,r3}\n"
                            "{30,c0} TN17 :- MOP_cmpi(TN13, 0){2,r4}{0,}\n";
const char *const B3_Code = "{3,r5} TN14 :- MOP_a(TN14, TN15){3,r5}{4,r6}\n";
const char *const B4_Code = "{4,r6} TN15 :- MOP_a(TN15, TN14){4,r6}{3,r5}\n";
const char *const B5_Code = "{1,r3} TN12 :- MOP_oril(TN14, 0){3,r5}{0,}\n";

std::string lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string &p : parts) out += p;
    return out;
}

// Kind 16 bit 4 dumps the unit before and after, with the rotation's own two lines between:
// the chain becomes h, bt, the copies of B3 and B4, bm, bx, B3, B4, numbered 6 to 10 upward;
// h jumps to bm, bt repeats the head's test to the exit, bm holds the bdnz back to bt, bx the
// head's own branch.
TEST_F(TwistUnit, TraceShowsTheRotatedChain) {
    Set_Trace(16, 4);
    irtest::TraceCapture trace;
    run_switch_60();
    std::string before = lines({
        "===== BB1 before twist_loop  ===== BB2\n", Start, B1_Code, Stop,
        "===== BB2 before twist_loop  ===== BB5 BB3\n", Start,
        "{0,} $TN11  :- MOP_bc(TN17, 12, 2, \"L..105\"){30,c0}{0,}{0,}{0,}\n", Stop,
        "===== BB3 before twist_loop  ===== BB4\n", Start, B3_Code, Stop,
        "===== BB4 before twist_loop  ===== BB2 BB5\n", Start, B4_Code,
        "{0,} $TN11  :- MOP_bc(TN16, 16, 0, \"L..102\"){34,c9}{0,}{0,}{0,}\n", Stop,
        "===== BB5 before twist_loop  ===== \n", Start, B5_Code, Stop,
    });
    std::string rotation = "===== twist_loop BB2 .. BB4 ===== 100\nbt=BB6  bm=9 bx=10\n";
    std::string after = lines({
        "===== BB1 after twist_loop  ===== BB2\n", Start, B1_Code, Stop,
        "===== BB2 after twist_loop  ===== BB9\n", Start, "{0,} $TN18  :- MOP_b(\"L..109\"){0,}\n", Stop,
        "===== BB6 after twist_loop  ===== BB5 BB7\n", Start,
        "{0,} $TN11  :- MOP_bc(TN17, 12, 2, \"L..105\"){30,c0}{0,}{0,}{0,}\n", Stop,
        "===== BB7 after twist_loop  ===== BB8\n", Start, B3_Code, Stop,
        "===== BB8 after twist_loop  ===== BB2 BB5\n", Start, B4_Code, Stop,
        "===== BB9 after twist_loop  ===== BB10\n", Start,
        "{0,} $TN11  :- MOP_bc(TN16, 16, 0, \"L..106\"){34,c9}{0,}{0,}{0,}\n", Stop,
        "===== BB10 after twist_loop  ===== BB5 BB3\n", Start,
        "{0,} $TN11  :- MOP_bc(TN17, 12, 2, \"L..105\"){30,c0}{0,}{0,}{0,}\n", Stop,
        "===== BB3 after twist_loop  ===== BB4\n", Start, B3_Code, Stop,
        "===== BB4 after twist_loop  ===== BB2 BB5\n", Start, B4_Code, Stop,
        "===== BB5 after twist_loop  ===== \n", Start, B5_Code, Stop,
    });
    EXPECT_EQ(trace.text(), before + rotation + after);
    EXPECT_EQ(BB_Count, 11);
    EXPECT_EQ(chain(), (std::vector<int32_t>{1, 2, 6, 7, 8, 9, 10, 3, 4, 5}));
    // The emitter writes the labels of the three new blocks that branches name.
    for (int num : {6, 9, 10}) EXPECT_TRUE(block_numbered(num)->BB_flag & BBF_BRANCH_TARGET) << num;
}

// The trace flag: kind 16 bit 4, or a source-range selection of "peephole" that holds line 914
// at level 1; without either the rotation is silent.
TEST_F(TwistUnit, TraceFlag) {
    struct Row {
        const char *flag;
        bool traced;
    } rows[] = {
        {nullptr, false}, {"-tt16,4", true}, {"-tt16,8", false}, {"-tp1peephole900-920", true},
        {"-tp1peephole915-999", false}, {"-tp2peephole", false}, {"-tp1peep", true},
    };
    for (const Row &r : rows) {
        rebuild();
        if (r.flag) Parse_Trace_Flag(r.flag);
        irtest::TraceCapture trace;
        run_switch_60();
        EXPECT_EQ(BB_Count, 11) << (r.flag ? r.flag : "none");
        EXPECT_EQ(trace.text().find("===== twist_loop BB2 .. BB4 ===== 100\n") != std::string::npos, r.traced)
            << (r.flag ? r.flag : "none");
    }
}

// The new blocks' bindings: bt and bx hold every binding live on the head's exit, live on entry
// and exit; bm holds all of the head's bindings with their own marks; each copy shares its
// source's list.
TEST_F(TwistUnit, BindingsOfTheNewBlocks) {
    Build_GRB(R0_TN, R0, b[2], 1, 1);
    Build_GRB(s, R5, b[2], 0, 1);
    Build_GRB(x, R6, b[2], 1, 0);
    Build_GRB(s, R5, b[3], 1, 1);
    run_switch_60();
    auto cells = [](const BB *bb) {
        std::vector<std::string> out;
        for (const GRB *g = bb->BB_grb; g; g = g->GRB_next)
            out.push_back("TN" + std::to_string(g->GRB_tn->TN_number) + " r" + std::to_string(g->GRB_reg) + " " +
                          std::to_string(g->GRB_flags & (GRB_LIVE_IN | GRB_LIVE_OUT)));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(cells(block_numbered(6)), (V{"TN10 r84 3", "TN14 r3 3"}));                  // bt
    EXPECT_EQ(cells(block_numbered(9)), (V{"TN10 r84 3", "TN14 r3 2", "TN15 r4 1"}));     // bm
    EXPECT_EQ(cells(block_numbered(10)), (V{"TN10 r84 3", "TN14 r3 3"}));                 // bx
    EXPECT_EQ(cells(b[2]), (V{"TN15 r4 1", "TN14 r3 2", "TN10 r84 3"}));                  // h unchanged
    EXPECT_EQ(block_numbered(7)->BB_grb, b[3]->BB_grb);
    EXPECT_EQ(block_numbered(8)->BB_grb, b[4]->BB_grb);
}

// Branches inside the copies: one to another body block goes to its copy, one out of the loop
// keeps its block's label, one whose label names no block keeps its operand.
TEST_F(TwistUnit, CopiedBranches) {
    CGINS *inner = put(b[3], MOP_bc, nullptr, 0, {cc, num(4), num(2), label("L..104")}, {C0, 0, 0, 0});
    CGINS *out = put(b[3], MOP_bc, nullptr, 0, {cc, num(12), num(0), label("L..101")}, {C0, 0, 0, 0});
    CGINS *nowhere = put(b[3], MOP_b, nullptr, 0, {label("L..999")}, {0});
    run_switch_60();
    ASSERT_EQ(BB_Count, 11);
    BB *c0 = block_numbered(7);
    std::vector<std::string> got;
    for (CGINS *cg = c0->BB_firstCG; cg; cg = cg->CGINS_next) {
        int32_t op = cg->CGINS_ins->INS_opcode;
        if (op == MOP_bc) got.push_back(label_of(cg, 3));
        if (op == MOP_b) {
            got.push_back(label_of(cg, 0));
            EXPECT_EQ(cg->CGINS_ins->INS_opnd[0], nowhere->CGINS_ins->INS_opnd[0]);
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{"L..108", "L..101", "L..999"}));
    // The originals are left as they were.
    EXPECT_EQ(label_of(inner, 3), "L..104");
    EXPECT_EQ(label_of(out, 3), "L..101");
}

// One change to the unit of TwistUnit and whether the loop is then rotated (and how many blocks
// that adds).
struct EdgeRow {
    const char *what;
    std::function<void(TwistUnit &)> change;
    int32_t added;  // 0: not rotated, the unit left exactly as it was
};

// Plain instructions ahead of the block's ending branch (or its closing marker).
void add_plain(TwistUnit &u, BB *bb, int count) {
    CGINS *end = TwistUnit::branch_of(bb);
    if (end->CGINS_ins->INS_opcode != MOP_bc) end = bb->BB_lastCG;
    for (int i = 0; i < count; i++)
        Insert_CGINS(bb, u.make(MOP_oril, u.n, R3, {u.s, Zero_Literal_TN}, {R5, 0}), end, 1);
}

void set_bo(CGINS *bc, int32_t bo) { bc->CGINS_ins->INS_opnd[1] = Gen_Literal_TN(bo, 4, 0); }
void set_target(CGINS *br, int k, const char *text) { br->CGINS_ins->INS_opnd[k] = Gen_String_Literal_TN(text, 0); }

const EdgeRow Edge_Rows[] = {
    {"the unit as built", [](TwistUnit &) {}, 5},
    {"closed by BO 17", [](TwistUnit &u) { set_bo(TwistUnit::branch_of(u.b[4]), 17); }, 5},
    {"closed by BO 18 (branch when zero)", [](TwistUnit &u) { set_bo(TwistUnit::branch_of(u.b[4]), 18); }, 0},
    {"a block that loops to itself",
     [](TwistUnit &u) {
         set_target(TwistUnit::branch_of(u.b[4]), 3, "L..104");
         TwistUnit::logif(u.b[4], u.b[4], u.b[5]);
     },
     0},
    {"19 instructions from the head to the tail (the tail holds 30)",
     [](TwistUnit &u) {
         add_plain(u, u.b[3], 17);
         add_plain(u, u.b[4], 30);
     },
     5},
    {"20 instructions from the head to the tail", [](TwistUnit &u) { add_plain(u, u.b[3], 18); }, 0},
    {"a labelled block between head and tail", [](TwistUnit &u) { u.b[3]->BB_label = &u.sym; }, 0},
    {"a VARGOTO block between head and tail", [](TwistUnit &u) { u.b[3]->BB_ending_type = BB_VARGOTO; }, 0},
    {"a head that compares",
     [](TwistUnit &u) {
         CGINS *cmp = u.make(MOP_cmpi, u.cc, C0, {u.skip, Zero_Literal_TN}, {R4, 0});
         Insert_CGINS(u.b[2], cmp, TwistUnit::branch_of(u.b[2]), 1);
     },
     0},
    // Empty body blocks add nothing to the count; the lists hold 48 body blocks, the tail one of them.
    {"47 empty body blocks and the tail",
     [](TwistUnit &u) {
         Remove_CGINS(u.b[3], u.b[3]->BB_firstCG->CGINS_next, 0);
         u.empty_blocks_after(u.b[3], 46, u.b[4]);
     },
     51},
    {"48 empty body blocks and the tail",
     [](TwistUnit &u) {
         Remove_CGINS(u.b[3], u.b[3]->BB_firstCG->CGINS_next, 0);
         u.empty_blocks_after(u.b[3], 47, u.b[4]);
     },
     0},
    {"a labelled tail", [](TwistUnit &u) { u.b[4]->BB_label = &u.sym; }, 5},
    // Refusals: each would run wrongly or break the copies.
    {"a tail that ends GOTO", [](TwistUnit &u) { TwistUnit::goto_(u.b[4], u.b[5]); }, 0},
    {"a bdnz that names another block than the head",
     [](TwistUnit &u) { set_target(TwistUnit::branch_of(u.b[4]), 3, "L..101"); }, 0},
    {"a head without an exit", [](TwistUnit &u) { BB_branch(u.b[2], 0) = nullptr; }, 0},
    {"a head whose branch does not go to its exit",
     [](TwistUnit &u) { set_target(TwistUnit::branch_of(u.b[2]), 3, "L..101"); }, 0},
    {"a head branch that decrements the count", [](TwistUnit &u) { set_bo(TwistUnit::branch_of(u.b[2]), 8); }, 0},
    {"a branch from outside into the tail",
     [](TwistUnit &u) { u.put(u.b[5], MOP_b, nullptr, 0, {TwistUnit::label("L..104")}, {0}); }, 0},
    {"an exit from outside into the first body block", [](TwistUnit &u) { TwistUnit::goto_(u.b[1], u.b[3]); }, 0},
    {"a body block that branches to the head",
     [](TwistUnit &u) {
         u.put(u.b[3], MOP_bc, nullptr, 0, {u.cc, TwistUnit::num(4), TwistUnit::num(2), TwistUnit::label("L..102")},
               {C0, 0, 0, 0});
     },
     0},
    {"a body block whose exit is the head", [](TwistUnit &u) { TwistUnit::logif(u.b[3], u.b[2], u.b[4]); }, 0},
    {"a local label in the body",
     [](TwistUnit &u) { u.put(u.b[3], MOP_label, nullptr, 0, {TwistUnit::num(7)}, {0}); }, 0},
    {"an entry block in the body", [](TwistUnit &u) { u.b[4]->BB_flag |= BBF_ENTRY; }, 0},
    {"a body that reads the count register",
     [](TwistUnit &u) { u.put(u.b[3], MOP_mfctr, u.s, R5, {u.ctr}, {CTR}); }, 0},
};

// Each row rotated (and how many blocks it adds) or left exactly as it was.
TEST_F(TwistUnit, EdgeCases) {
    for (const EdgeRow &r : Edge_Rows) {
        rebuild();
        r.change(*this);
        int32_t count = BB_Count;
        std::string unit_before = snapshot();
        run_switch_60();
        EXPECT_EQ(BB_Count, count + r.added) << r.what;
        if (r.added == 0) {
            EXPECT_EQ(snapshot(), unit_before) << r.what;
        }
    }
}

// Without switch 60 the step changes nothing, even with the rotation trace on.
TEST_F(TwistUnit, SwitchOffChangesNothing) {
    Set_Trace(16, 4);
    std::string unit_before = snapshot();
    irtest::TraceCapture trace;
    CG_post_peephole();
    EXPECT_EQ(snapshot(), unit_before);
    EXPECT_EQ(BB_Count, 6);
    EXPECT_EQ(trace.text(), "");
}

// A tail with a label is rotated; its copy carries no label (which the emitter would write a
// second time) and is no entry.
TEST_F(TwistUnit, LabelledTailCopyUnlabelled) {
    sym.ST_flags |= 1u << 7;  // address taken: the emitter writes "Lb..%d"
    b[4]->BB_label = &sym;
    run_switch_60();
    ASSERT_EQ(BB_Count, 11);
    BB *copy = block_numbered(8);
    EXPECT_EQ(copy->BB_label, nullptr);
    EXPECT_EQ(copy->BB_entry, nullptr);
    EXPECT_EQ(b[4]->BB_label, &sym);
    EXPECT_EQ(chain(), (std::vector<int32_t>{1, 2, 6, 7, 8, 9, 10, 3, 4, 5}));
}

// sumto(n, skip): s = 0, x = 3; a loop of n trips (n >= 1) on the count register whose head
// leaves at once when skip is not 0, and whose body is s += x (BODY), x += s (the tail T, kept a
// block of its own by its pinned label). The test's hook moves the head's load and compare of
// skip to the end of the preheader, so that the head only branches on c0.
const char *const Sumto = R"(file "t.c"
sym sumto class=func sclass=defined type=I4
unit sumto stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal n type=I4 parm=1
  formal skip type=I4 parm=2
  lit k0 value=0
  lit k3 value=3
  tn s
  tn x
  label T more=0x20000000
  block B1 entry=sumto lines=1..1 goto=H
    ins s = OP_COPY k0 line=1
    ins x = OP_COPY k3 line=1
    ins ctr = OP_COPY n line=1
  block H lines=2..2 logif=EXIT..BODY cond=2 a=skip b=k0
  block BODY lines=3..3 goto=T
    ins s = OP_IADD s x line=3
  block T lines=4..4 logif=H..EXIT cond=37 a=ctr b=k0
    ins x = OP_IADD x s line=4
  block EXIT lines=5..5 return=s
)";

const char *const Sumto_Harness = R"(#include <stdio.h>
int sumto(int n, int skip);
static int twin(int n, int skip) {
    int s = 0, x = 3;
    for (;;) {
        if (skip) break;
        s += x;
        x += s;
        if (--n == 0) break;
    }
    return s;
}
int main(void) {
    static const int trips[] = {1, 2, 10};
    int bad = 0;
    for (int i = 0; i < 3; i++)
        for (int skip = 0; skip < 2; skip++) {
            int got = sumto(trips[i], skip), want = twin(trips[i], skip);
            printf("sumto(%d, %d) = %d\n", trips[i], skip, got);
            if (got != want) {
                printf("MISMATCH: want %d\n", want);
                bad = 1;
            }
        }
    return bad;
}
)";

// After the head (the entry block's successor) is bound: everything between its markers but its
// branch goes to the end of the entry block.
void head_only_branches_hook(BB *bb, int32_t bound) {
    if (!bound || !First_BB || bb != First_BB->BB_next) return;
    CGINS *stop = First_BB->BB_lastCG;
    CGINS *branch = bb->BB_lastCG->CGINS_prev;
    for (CGINS *cg = bb->BB_firstCG->CGINS_next; cg != branch;) {
        CGINS *next = cg->CGINS_next;
        Remove_CGINS(bb, cg, 0);
        Insert_CGINS(First_BB, Keep_Record(cg), stop, 1);
        cg = next;
    }
}

struct SumtoRun {
    std::string trace, output;
};

// vxcgen in process with the hook and the extra words; the assembly assembled by vxcasm, linked
// with the harness and run under qemu-ppc.
SumtoRun run_sumto(const std::vector<std::string> &extra) {
    SumtoRun r;
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    std::string qemu = vxtest::require_tool("qemu-ppc");
    if (gcc.empty() || qemu.empty()) return r;
    irw::Output ir = irw::build(Sumto);
    EXPECT_TRUE(ir.ok) << ir.message;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("t.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("t.B"), "-s", dir.file("t.s"), "-d", dir.file("t.D")};
    words.insert(words.end(), extra.begin(), extra.end());
    int status = -1;
    std::string err;
    {
        InProcess ip;
        CaptureFd out(1), errs(2);
        CG_LRA_Test_Hook = head_only_branches_hook;
        Argv argv(words);
        status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        CG_LRA_Test_Hook = nullptr;
        r.trace = out.text();
        err = errs.text();
    }
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    vxtest::write_file(dir.file("harness.c"), Sumto_Harness);
    vxtest::RunResult as = vxtest::run({vxtest::bin_path("vxcasm"), "-o", "t.o", "t.s"}, dir.path);
    EXPECT_EQ(as.status, 0) << as.out << as.err << vxtest::read_file(dir.file("t.s"));
    vxtest::RunResult ld = vxtest::run({gcc, "-static", "-O0", "-o", "prog", "harness.c", "t.o"}, dir.path);
    EXPECT_EQ(ld.status, 0) << ld.out << ld.err;
    if (as.status != 0 || ld.status != 0) return r;
    vxtest::RunResult run = vxtest::run({qemu, "./prog"}, dir.path, "", {}, 20);
    EXPECT_EQ(run.status, 0) << run.out << run.err << vxtest::read_file(dir.file("t.s"));
    r.output = run.out;
    return r;
}

// The lines of the rotation trace that name blocks.
std::string block_lines(const std::string &trace) {
    std::istringstream in(trace);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("=====", 0) == 0 || line.rfind("bt=", 0) == 0) out += line + "\n";
    return out;
}

// The routine, rotated (-tc60) and not, runs with its twin's results for trip counts 1, 2 and 10,
// with the head leaving at once or never; the rotation trace shows the chain it made: B1, the
// head 2, bt 6, the copies 7 and 8 of BODY and T, bm 9, bx 10, BODY 3, T 4, EXIT 5.
TEST(TwistLoopRun, RotatedRoutineRunsAsBefore) {
    SumtoRun plain = run_sumto({});
    SumtoRun rotated = run_sumto({"-tc60", "-tt16,4"});
    const char *want = "sumto(1, 0) = 3\nsumto(1, 1) = 0\nsumto(2, 0) = 9\nsumto(2, 1) = 0\n"
                       "sumto(10, 0) = 20295\nsumto(10, 1) = 0\n";
    EXPECT_EQ(plain.output, want);
    EXPECT_EQ(rotated.output, want);
    EXPECT_EQ(plain.trace, "");
    EXPECT_EQ(block_lines(rotated.trace),
              "===== BB1 before twist_loop  ===== BB2\n"
              "===== BB2 before twist_loop  ===== BB5 BB3\n"
              "===== BB3 before twist_loop  ===== BB4\n"
              "===== BB4 before twist_loop  ===== BB2 BB5\n"
              "===== BB5 before twist_loop  ===== \n"
              "===== twist_loop BB2 .. BB4 ===== 0\n"
              "bt=BB6  bm=9 bx=10\n"
              "===== BB1 after twist_loop  ===== BB2\n"
              "===== BB2 after twist_loop  ===== BB9\n"
              "===== BB6 after twist_loop  ===== BB5 BB7\n"
              "===== BB7 after twist_loop  ===== BB8\n"
              "===== BB8 after twist_loop  ===== BB2 BB5\n"
              "===== BB9 after twist_loop  ===== BB10\n"
              "===== BB10 after twist_loop  ===== BB5 BB3\n"
              "===== BB3 after twist_loop  ===== BB4\n"
              "===== BB4 after twist_loop  ===== BB2 BB5\n"
              "===== BB5 after twist_loop  ===== \n");
}

}  // namespace twisttest
