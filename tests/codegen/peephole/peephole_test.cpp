// The post-allocation peephole on hand-bound blocks: pair copies in every register arrangement,
// doubleword accesses split by byte order, displacements beyond 16 bits rewritten through the
// scratch register, line markers collapsed, and the pass's order of steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/peephole/peephole.h"
#include "codegen/sched/sched.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "tests/codegen/sched/bound_block.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

// Registers are bound by row, not by hardware number: row 1 prints as r3, row 85 as r1 and row 13
// as floating-point register 1. In a binding list the first entry is the result's row, and 0
// stands where there is no register.
constexpr int16_t R0 = 84, R3 = 1, R4 = 2, R5 = 3, R6 = 4, R7 = 5, SP = 85, F1 = 13;
// A pair has a single row of its own: 9 covers r3 and r4, 10 covers r5 and r6.
constexpr int16_t PAIR_R3 = 9, PAIR_R5 = 10;

struct peephole : boundtest::BoundBlock {};

TN *reg() { return Gen_TN(4, 0); }
TN *pair() { return Gen_TN(8, 0); }
TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

// One copy into a pair: dest is the pair's row, high and low are the rows holding the source
// halves, and text lists only the instructions expected in place of the copy.
struct PairCase {
    const char *what;
    int32_t big_endian;
    int16_t dest, high, low;
    std::vector<std::string> text;
};

}  // namespace

// Each copy sits between two addi, so the comparison also shows that the replacement lands exactly
// where the copy stood and that its neighbours survive.
TEST_F(peephole, PairCopyInEveryRegisterArrangement) {
    // The order depends on what each write destroys. With r3:r4 taking high from r4 and low from
    // r3, either direct copy would overwrite the other's source, so the low word waits in r0. With
    // high in r4 and low in r6, r4 must be read before it is written, so the high copy goes first.
    const PairCase cases[] = {
        {"words trade places: through r0", 1, PAIR_R3, R4, R3, {"ori\t0,3,0x0", "ori\t3,4,0x0", "ori\t4,0,0x0"}},
        {"high source is the low word", 1, PAIR_R3, R4, R6, {"ori\t3,4,0x0", "ori\t4,6,0x0"}},
        {"both from elsewhere: low word first", 1, PAIR_R3, R5, R6, {"ori\t4,6,0x0", "ori\t3,5,0x0"}},
        {"low word in place", 1, PAIR_R3, R7, R4, {"ori\t3,7,0x0"}},
        {"high word in place", 1, PAIR_R3, R3, R7, {"ori\t4,7,0x0"}},
        {"both in place", 1, PAIR_R3, R3, R4, {}},
        {"little-endian: the high word is the second register", 0, PAIR_R5, R5, R6,
         {"ori\t0,6,0x0", "ori\t6,5,0x0", "ori\t5,0,0x0"}},
        {"little-endian, in place", 0, PAIR_R5, R6, R5, {}},
    };
    for (const PairCase &pc : cases) {
        SCOPED_TRACE(pc.what);
        bb = BB{};
        Tcon_Settings.big_endian = pc.big_endian;
        add(MOP_addi, {reg(), num(1)}, {R7, R7});
        CGINS *c = add(MOP_gprcombine, {reg(), reg()}, {pc.dest, pc.high, pc.low}, 8);
        // A recognisable number, so the loop below can tell that the copies inherit it from the
        // instruction they replace.
        c->CGINS_num = 7;
        add(MOP_addi, {reg(), num(2)}, {R7, R7});
        Split_Pair_Copy(&bb, c);
        std::vector<std::string> want = {"addi\t7,7,0x1"};
        want.insert(want.end(), pc.text.begin(), pc.text.end());
        want.push_back("addi\t7,7,0x2");
        EXPECT_EQ(text(), want);
        // Visits only what lies between the two addi; when both halves are already in place the
        // second addi follows directly and nothing is visited.
        for (CGINS *k = bb.BB_firstCG->CGINS_next; k != bb.BB_lastCG; k = k->CGINS_next) {
            EXPECT_EQ(k->CGINS_num, 7u);
            // Compares pointers: the zero operand has to be the shared Zero_Literal_TN, not
            // another literal of the same value.
            EXPECT_EQ(k->CGINS_ins->INS_opnd[1], Zero_Literal_TN);
            // The copies into the pair carry the half they write.
            if (k->CGINS_res_reg != R0) {
                EXPECT_NE(k->CGINS_flags & (CGF_RES_HIGH | CGF_RES_LOW), 0u) << sPrint_CGINS(k, CGT_OUTPUT0);
            }
        }
    }
}

// Checks both the text and the half flags, because the text alone cannot tell the byte orders
// apart.
TEST_F(peephole, DoublewordAccessSplitByByteOrder) {
    struct Case {
        int32_t big_endian;
        int32_t store;
        std::vector<std::string> text;
        uint32_t first_half, second_half;
    };
    // The pair's first register goes with the lower address in either byte order. What changes is
    // its meaning: the word at 8 is the high half on big-endian and the low half on little-endian,
    // so only the expected flags swap.
    const Case cases[] = {
        {1, 0, {"lwz\t3,0x8(1)", "lwz\t4,0xc(1)"}, CGF_RES_HIGH, CGF_RES_LOW},
        {0, 0, {"lwz\t3,0x8(1)", "lwz\t4,0xc(1)"}, CGF_RES_LOW, CGF_RES_HIGH},
        {1, 1, {"stw\t5,0x8(1)", "stw\t6,0xc(1)"}, CGF_High(0), CGF_Low(0)},
        {0, 1, {"stw\t5,0x8(1)", "stw\t6,0xc(1)"}, CGF_Low(0), CGF_High(0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.store ? "std" : "ld") + (k.big_endian ? " big" : " little"));
        bb = BB{};
        Tcon_Settings.big_endian = k.big_endian;
        CGINS *c = k.store ? add(MOP_std, {pair(), Gen_TN(4, 0), num(8)}, {0, PAIR_R5, SP}, 8)
                           : add(MOP_ld, {reg(), num(8)}, {PAIR_R3, SP}, 8);
        Split_Doubleword_Mem_Op(&bb, c);
        EXPECT_EQ(text(), k.text);
        std::vector<uint32_t> f = flags();
        // Must be fatal, since the next two checks index both elements.
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0], k.first_half);
        EXPECT_EQ(f[1], k.second_half);
        // The second word is at 8 + 4 = 12, well within 16 bits, so nothing may be left pending.
        EXPECT_EQ(Large_Offsets_Pending, 0);
    }
    // A load based on the pair's first register reads the other word first.
    bb = BB{};
    Tcon_Settings.big_endian = 1;
    // The base r3 is also the register for the high word. Loading it first would destroy the
    // address the second load needs, so r4 is loaded from 0xc(3) first, and the half flags follow
    // their words.
    Split_Doubleword_Mem_Op(&bb, add(MOP_ld, {reg(), num(8)}, {PAIR_R3, R3}, 8));
    EXPECT_EQ(text(), (std::vector<std::string>{"lwz\t4,0xc(3)", "lwz\t3,0x8(3)"}));
    EXPECT_EQ(flags(), (std::vector<uint32_t>{CGF_RES_LOW, CGF_RES_HIGH}));
    // A symbolic displacement: 4 is folded into a trailing number, else added around the text.
    struct Text {
        const char *first, *second;
    };
    // Folding may change the sign: -2 + 4 gives +2. A bare F has no trailing number, so it is
    // wrapped as ((F)+4).
    for (Text t : {Text{"((F)-8)", "((F)-4)"}, Text{"((F)-2)", "((F)+2)"}, Text{"((F)+8)", "((F)+12)"},
                   Text{"F", "((F)+4)"}}) {
        bb = BB{};
        Split_Doubleword_Mem_Op(&bb, add(MOP_std, {pair(), reg(), Gen_String_Literal_TN(t.first, 0)}, {0, PAIR_R3, SP}, 8));
        EXPECT_EQ(text(), (std::vector<std::string>{std::string("stw\t3,") + t.first + "(1)",
                                                    std::string("stw\t4,") + t.second + "(1)"}));
    }
    // The second word's displacement beyond 16 bits is left to the large-offset rewrite.
    bb = BB{};
    // 32764 is the last multiple of 4 that fits a signed 16-bit displacement; the second word, at
    // 32768, is one past the limit of 32767.
    Split_Doubleword_Mem_Op(&bb, add(MOP_ld, {reg(), num(32764)}, {PAIR_R3, SP}, 8));
    EXPECT_EQ(text(), (std::vector<std::string>{"lwz\t3,0x7ffc(1)", "lwz\t4,0x8000(1)"}));
    EXPECT_EQ(Large_Offsets_Pending, 1);
}

TEST_F(peephole, LargeDisplacementsGoThroughTheScratchRegister) {
    struct Case {
        const char *what;
        std::vector<std::string> text;
    };
    // 40000 is 0x9c40. ori does not sign-extend, so the upper half stays 0 although bit 15 is set;
    // the next two accesses sit on the limits 32767 and -32768 and stay as they are.
    add(MOP_l, {reg(), num(40000)}, {R3, SP});
    add(MOP_l, {reg(), num(32767)}, {R3, SP});
    add(MOP_l, {reg(), num(-32768)}, {R3, SP});
    // 65536 is 0x10000: its low half is 0, so the addis alone builds it and no ori is expected.
    add(MOP_st, {reg(), reg(), num(65536)}, {0, R3, SP});
    // -40000 is 0xffff63c0 in 32 bits, giving the halves 0xffff and 0x63c0.
    add(MOP_lfd, {reg(), num(-40000)}, {F1, SP});
    add(MOP_sth, {reg(), reg(), num(0x12345)}, {0, R4, R5});
    add(MOP_lbz, {reg(), num(32768)}, {R0, SP});  // the result may be the scratch register
    add(MOP_addi, {reg(), num(40000)}, {R3, R4});  // not an access: left alone
    // Raised by hand, as these accesses were not produced by a doubleword split; the rewrite has
    // to lower it again.
    Large_Offsets_Pending = 1;
    Expand_Large_Offsets(&bb, R0);
    // The scratch register is the index, never the base: as a base, r0 reads as zero. The same
    // rule lets addis 0,0 start from zero whatever r0 held.
    EXPECT_EQ(text(), (std::vector<std::string>{
                          "addis\t0,0,0x0", "ori\t0,0,0x9c40", "lwzx\t3,1,0",
                          "lwz\t3,0x7fff(1)",
                          "lwz\t3,-32768(1)",
                          "addis\t0,0,0x1", "stwx\t3,1,0",
                          "addis\t0,0,0xffff", "ori\t0,0,0x63c0", "lfdx\t1,1,0",
                          "addis\t0,0,0x1", "ori\t0,0,0x2345", "sthx\t4,5,0",
                          "addis\t0,0,0x0", "ori\t0,0,0x8000", "lbzx\t0,1,0",
                          "addi\t3,4,0x9c40",
                      }));
    EXPECT_EQ(Large_Offsets_Pending, 0);
    // A split names no instruction twice and keeps the list linked both ways.
    CGINS *prev = nullptr;
    for (CGINS *c = bb.BB_firstCG; c; prev = c, c = c->CGINS_next) EXPECT_EQ(c->CGINS_prev, prev);
    EXPECT_EQ(bb.BB_lastCG, prev);
}

TEST_F(peephole, ScratchRegisterAsValueOrBaseStops) {
    // Building 40000 in r0 would overwrite the very value to be stored.
    CGINS *store = add(MOP_st, {reg(), reg(), num(40000)}, {0, R0, SP});
    mdtest::StopResult r = mdtest::run_stopping([&] { Split_Large_Offset(store, R0); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("; peephole."), std::string::npos) << r.err;
    // Here r0 is the base address, which building the displacement would destroy.
    CGINS *load = add(MOP_l, {reg(), num(40000)}, {R3, R0});
    r = mdtest::run_stopping([&] { Split_Large_Offset(load, R0); });
    EXPECT_NE(r.status, -1);
    // 400 fits in 16 bits, so no scratch register is needed: the result is null and r0 as base
    // does not stop the run.
    EXPECT_EQ(Split_Large_Offset(add(MOP_l, {reg(), num(400)}, {R3, R0}), R0), nullptr);
}

TEST_F(peephole, PeepholeSplitsThenRewritesTheSecondWordBeyond16Bits) {
    std::vector<int32_t> passes;
    // The hook's lambda captures nothing, so it reaches the local vector through a static pointer.
    static std::vector<int32_t> *seen;
    seen = &passes;
    CG_Schedule_Test_Hook = [](BB *, int32_t pass) { seen->push_back(pass); };
    Use_Simple_Binder = 1;
    add(MOP_std, {pair(), reg(), num(32764)}, {0, PAIR_R3, SP}, 8);
    add(MOP_addi, {reg(), num(1)}, {R5, R5});
    CG_Peephole(&bb);
    // The split leaves words at 32764 and 32768; only the second needs the scratch register, and
    // the rewrite finds it within the same CG_Peephole call.
    EXPECT_EQ(text(), (std::vector<std::string>{"stw\t3,0x7ffc(1)", "addis\t0,0,0x0", "ori\t0,0,0x8000",
                                                "stwx\t4,1,0", "addi\t5,5,0x1"}));
    EXPECT_EQ(passes, std::vector<int32_t>{2});
    EXPECT_EQ(Large_Offsets_Pending, 0);
    // Switch 33 leaves out the rewrite and the second scheduling pass; Finish_Peephole still
    // rewrites what is pending.
    bb = BB{};
    // Drops the 2 recorded by the first run, which would otherwise make the emptiness check fail.
    passes.clear();
    Set_Trace(TK_SWITCH, 33);
    add(MOP_l, {reg(), num(50000)}, {R3, SP});
    Large_Offsets_Pending = 1;
    CG_Peephole(&bb);
    EXPECT_TRUE(passes.empty());
    EXPECT_EQ(text(), (std::vector<std::string>{"addis\t0,0,0x0", "ori\t0,0,0xc350", "lwzx\t3,1,0"}));
}

TEST_F(peephole, PeepholeRenumbersAndClearsWorkFlags) {
    Use_Simple_Binder = 1;
    CGINS *a = add(MOP_addi, {reg(), num(1)}, {R5, R5});
    CGINS *b = add(MOP_addi, {reg(), num(2)}, {R5, R5});
    // The numbers start out descending, 40 then 3, so the expected 0 and 1 can only follow list
    // order.
    a->CGINS_num = 40;
    b->CGINS_num = 3;
    // The three bits of 0x700 have to be cleared while CGF_SPILL, set beside them, survives.
    a->CGINS_flags = 0x700 | CGF_SPILL;
    CG_Peephole(&bb);
    EXPECT_EQ(a->CGINS_num, 0u);
    EXPECT_EQ(b->CGINS_num, 1u);
    EXPECT_EQ(a->CGINS_flags, uint32_t(CGF_SPILL));
}

TEST_F(peephole, LineMarkerFollowedByAnotherGoes) {
    struct Case {
        const char *what;
        int32_t debug_mode;
        std::vector<int32_t> ops;
        std::vector<int32_t> kept;
    };
    const int32_t L = MOP_lineno, S = MOP_scope, I = OP_NOOP_INITCALL, A = MOP_addi;
    // The earlier marker goes when the next one follows directly or after a single scope marker or
    // initcall no-op. Two such entries, or one real instruction, between them keep both. Modes 1
    // and 4 collapse markers, mode 2 does not.
    const Case cases[] = {
        {"two markers", 1, {L, L, A}, {L, A}},
        {"three markers", 4, {L, L, L, A}, {L, A}},
        {"a scope marker between", 1, {L, S, L, A}, {S, L, A}},
        {"an initcall no-op between", 1, {L, I, L}, {I, L}},
        {"two in between", 1, {L, S, S, L}, {L, S, S, L}},
        {"an instruction between", 1, {L, A, L}, {L, A, L}},
        {"no line information asked", 2, {L, L, A}, {L, L, A}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bb = BB{};
        Symbolic_Debug_Mode = k.debug_mode;
        for (int32_t op : k.ops) {
            if (op == A)
                add(A, {reg(), num(1)}, {R5, R5});
            else
                add(op, {}, {});
        }
        // Called directly rather than through CG_Peephole, so the result shows this step alone.
        Finish_Peephole(&bb);
        std::vector<int32_t> got;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) got.push_back(c->CGINS_ins->INS_opcode);
        EXPECT_EQ(got, k.kept);
    }
}

// Blocks the local allocator binds get an address-update marker after each update form; the
// simple binder's blocks keep the IR's own.
TEST_F(peephole, AddressUpdateMarkersAfterUpdateForms) {
    for (int32_t simple : {0, 1}) {
        SCOPED_TRACE(simple ? "simple binder" : "local allocator");
        bb = BB{};
        Use_Simple_Binder = simple;
        // Kept by name because the markers are checked for naming the same TN as the base, not
        // merely the same register.
        TN *p = reg(), *q = reg();
        add(MOP_lu, {p, num(4)}, {R3, R4});
        add(MOP_stu, {reg(), q, num(-16)}, {0, R5, SP});
        add(MOP_l, {reg(), num(4)}, {R3, R4});
        CG_Peephole(&bb);
        std::vector<std::string> got;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) {
            std::string s = Op_Name(c->CGINS_ins->INS_opcode);
            if (c->CGINS_ins->INS_opcode == OP_ADDR_UPDATE) {
                // The first marker comes second in the block, when got holds one entry, and is
                // compared with the load's base p; a later one is compared with the store's base
                // q.
                s += c->CGINS_ins->INS_TN == (got.size() == 1 ? p : q) ? " of the base" : " of another";
                s += c->CGINS_res_reg == c->CGINS_opnd_reg[0] ? "" : " (registers differ)";
                // Prints the row, not the hardware number: r2 in the expected text is r4, and r85
                // is the stack pointer.
                s += " r" + std::to_string(c->CGINS_res_reg);
            }
            got.push_back(s);
        }
        if (simple)
            EXPECT_EQ(got, (std::vector<std::string>{"MOP_lu", "MOP_stu", "MOP_l"}));
        else
            EXPECT_EQ(got, (std::vector<std::string>{"MOP_lu", "OP_ADDR_UPDATE of the base r2", "MOP_stu",
                                                     "OP_ADDR_UPDATE of the base r85", "MOP_l"}));
    }
}
