// Redundant-load removal on blocks built by hand, each with the "<cgdd>" (and operand renaming)
// lines it must give and the instructions left, and the memory-access comparison it shares with
// the dependence graph: the access data of a row, the memory TN, the alias test with its trace
// texts and the same-place test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/sched/mem_access.h"
#include "core/support/bitvec.h"
#include "optimizer/alias/alias_queries.h"
#include "tests/codegen/peephole/block_opt_fixture.h"

namespace block_opt_loads_test {

using blockopt::BlockOptTest;
using blockopt::Lines;

// The suite has no state of its own: the case lambdas capture nothing and reach the fixture's TNs
// and helpers through the reference passed to them.
struct block_opt_loads : BlockOptTest {};

// One block and what the pass must make of it. The expected lines spell out TN numbers, so they
// hold only when the block is built straight after restart(), which makes the first regular TN 10
// again.
struct LoadCase {
    const char *what;
    // Builds the complete block, markers included, and leaves the running of the pass to the
    // test's loop.
    std::function<void(block_opt_loads &)> build;
    // Compared as a complete list, so an empty one asserts that the pass traced no tagged line for
    // the block.
    Lines trace;
    Lines text;
};

// A load followed by a load and a store followed by a load give this same text, so the line shows
// that a comparison took place, not which earlier access it was with.
const char *const Aliased = "<cgdd> Aliased xl/ji";

// Loads a and b from the same place, then c = a + b is stored; `between` goes between the loads.
void two_loads(block_opt_loads &f, const std::function<void(block_opt_loads &, TN *, TN *)> &between,
               int32_t second_opcode = MOP_l) {
    // Declaration order fixes the names: a is TN10, b TN11, c TN12. They are made before `between`
    // runs, so a TN made there starts at 13; literals take no number from this sequence.
    TN *a = f.tn(), *b = f.tn(), *c = f.tn();
    f.start();
    f.load(a, f.sp, 8);
    // An empty function puts the loads next to each other. Otherwise it runs before b's load is
    // appended, so its instructions land between the two, and flags it sets on b survive because
    // load() only ors in TN_LOAD.
    if (between) between(f, a, b);
    f.load(b, f.sp, 8, second_opcode);
    // Reads both results, so a removed second load shows up as TN10,TN10 here and a kept one as
    // TN10,TN11.
    f.op(MOP_a, c, {a, b});
    // Gives c a reader; without one the add would define a value nothing reads and could go as a
    // dead operation. Offset 12 lies clear of the four bytes loaded at 8.
    f.store(c, f.sp, 12);
    f.stop();
}

// The block with both loads left in place, for cases whose `between` changes only flags or
// liveness and adds no instruction.
const Lines Kept_Text = {"lwz\tTN10,0x8(TN2)", "lwz\tTN11,0x8(TN2)", "addc\tTN12,TN10,TN11", "stw\tTN12,0xc(TN2)\t--> $TN9"};

TEST_F(block_opt_loads, RepeatedLoads) {
    // The trace shows how far a repeat got. No line: the walk ended before any comparison. Aliased
    // alone: the pair was compared but not taken as a candidate. "Attempting to remove": it was a
    // candidate, yet a later check may still keep it. Only the renaming lines go with a removal.
    // The number after "remove" counts instructions from 0 at the start marker, so the second of
    // two adjacent loads is 2, and 3 with a store between.
    const std::vector<LoadCase> cases = {
        {"the second of two loads goes; its uses read the first's result",
         [](block_opt_loads &f) { two_loads(f, nullptr); },
         {Aliased, "<cgdd> Attempting to remove 2: lwz\tTN11,0x8(TN2)", "<cgdd> Renaming result tn11 to tn10 in BB:1",
          "<cgr> Renaming operand tn11 to tn10 in BB:1"},
         {"lwz\tTN10,0x8(TN2)", "addc\tTN12,TN10,TN10", "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        {"a store between may touch the place",
         [](block_opt_loads &f) { two_loads(f, [](block_opt_loads &g, TN *, TN *) { g.store(g.r4, g.sp, 16); }); },
         {Aliased},
         {"lwz\tTN10,0x8(TN2)", "stw\tTN4,0x10(TN2)\t--> $TN9", "lwz\tTN11,0x8(TN2)", "addc\tTN12,TN10,TN11",
          "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        // Alias analysis has described the store: it touches no load, so the walk goes past it.
        {"a store that alias analysis keeps apart",
         [](block_opt_loads &f) {
             two_loads(f, [](block_opt_loads &g, TN *, TN *) {
                 TN *m = g.tn();
                 m->TN_flags |= TN_STORE;
                 // The mark makes the alias test answer from the extension's data instead of
                 // assuming the worst. Without it this store would stop the removal as the plain
                 // store in the case before does.
                 Gen_XTN(m, nullptr)->XTN_flags |= XTN_VDNE;
                 // m takes the place of the shared DUMMY result, which is why this store's
                 // expected text has no "--> $TN9".
                 g.op(MOP_st, m, {g.r4, g.sp, g.lit(16)});
             });
         },
         {Aliased, "<cgdd> Attempting to remove 3: lwz\tTN11,0x8(TN2)", "<cgdd> Renaming result tn11 to tn10 in BB:1",
          "<cgr> Renaming operand tn11 to tn10 in BB:1"},
         {"lwz\tTN10,0x8(TN2)", "stw\tTN4,0x10(TN2)", "addc\tTN12,TN10,TN10", "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        {"a call between",
         [](block_opt_loads &f) { two_loads(f, [](block_opt_loads &g, TN *, TN *) { g.call(); }); },
         {},
         {"lwz\tTN10,0x8(TN2)", "bl\tg\t--> $TN9", "lwz\tTN11,0x8(TN2)", "addc\tTN12,TN10,TN11",
          "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        {"a VOLATILE repeat",
         [](block_opt_loads &f) {
             // Only the repeat is VOLATILE; the first load stays an ordinary one, so the flag on
             // the later load must be enough to keep it.
             two_loads(f, [](block_opt_loads &, TN *, TN *b) { b->TN_flags |= TN_VOLATILE; });
         },
         {Aliased}, Kept_Text},
        {"the same address read at another width",
         [](block_opt_loads &f) {
             // The addresses are equal but lwz reads 4 bytes and lfd 8, so the same-place test
             // fails on width and no removal is attempted.
             TN *a = f.tn(), *b = f.tn(8);
             b->TN_flags |= TN_FLOAT;
             f.start();
             f.load(a, f.sp, 8);
             f.load(b, f.sp, 8, MOP_lfd);
             f.store(a, f.sp, 12);
             f.op(MOP_stfd, nullptr, {b, f.sp, f.lit(16)});
             f.stop();
         },
         {Aliased},
         {"lwz\tTN10,0x8(TN2)", "lfd\tTN11,0x8(TN2)", "stw\tTN10,0xc(TN2)\t--> $TN9",
          "stfd\tTN11,0x10(TN2)\t--> $TN9"}},
        // lha and lhz have one width; the repeat would keep the first one's sign extension.
        {"the same place read by another opcode",
         [](block_opt_loads &f) {
             TN *a = f.tn(), *b = f.tn(), *c = f.tn();
             f.start();
             f.load(a, f.sp, 8, MOP_lha);
             // Base, displacement and width all match, so the repeat becomes a candidate; the
             // differing opcode is what keeps it. For the halfword 0xFFFF, lha gives -1 and lhz
             // gives 65535.
             f.load(b, f.sp, 8, MOP_lhz);
             f.op(MOP_a, c, {a, b});
             f.store(c, f.sp, 12);
             f.stop();
         },
         {Aliased, "<cgdd> Attempting to remove 2: lhz\tTN11,0x8(TN2)"},
         {"lha\tTN10,0x8(TN2)", "lhz\tTN11,0x8(TN2)", "addc\tTN12,TN10,TN11", "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        {"the base is written between",
         [](block_opt_loads &f) {
             // p is made last so that a, b and c keep the names TN10 to TN12; it becomes TN13 and
             // holds whatever it had on entry to the block.
             TN *a = f.tn(), *b = f.tn(), *c = f.tn(), *p = f.tn();
             f.start();
             f.load(a, p, 0);
             // Both loads are written as 0(TN13), so their operands alone look the same. This
             // definition between them is what tells the addresses apart: with p = 100 they read
             // 100 and 104.
             f.op(MOP_ai, p, {p, f.lit(4)});
             f.load(b, p, 0);
             f.op(MOP_a, c, {a, b});
             f.store(c, f.sp, 12);
             f.stop();
         },
         {Aliased},
         {"lwz\tTN10,0x0(TN13)", "addic\tTN13,TN13,0x4", "lwz\tTN11,0x0(TN13)", "addc\tTN12,TN10,TN11",
          "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        // Both loads write r3: the repeat would leave r3 holding the incremented value.
        {"the first load's result, in a fixed register, is written between",
         [](block_opt_loads &f) {
             TN *b = f.tn(), *c = f.tn();
             f.start();
             f.load(f.r3, f.sp, 8);
             // With x in memory, b becomes x + 3 and c must be 2x + 3. Dropping the second load
             // would leave x + 1 in r3 and make c 2x + 4.
             f.op(MOP_ai, f.r3, {f.r3, f.lit(1)});
             f.op(MOP_ai, b, {f.r3, f.lit(2)});
             f.load(f.r3, f.sp, 8);
             f.op(MOP_a, c, {b, f.r3});
             f.store(c, f.sp, 12);
             f.stop();
         },
         {Aliased, "<cgdd> Attempting to remove 4: lwz\tTN3,0x8(TN2)"},
         {"lwz\tTN3,0x8(TN2)", "addic\tTN3,TN3,0x1", "addic\tTN10,TN3,0x2", "lwz\tTN3,0x8(TN2)", "addc\tTN11,TN10,TN3",
          "stw\tTN11,0xc(TN2)\t--> $TN9"}},
        // No map by TN shows it: the stack pointer moves through another TN of its register.
        {"the fixed base register is written through another of its TNs",
         [](block_opt_loads &f) {
             // sp2 is TN7 and sp is TN2, but both carry register row SP, so this moves the base of
             // the second load without defining TN2.
             two_loads(f, [](block_opt_loads &g, TN *, TN *) { g.op(MOP_ai, g.sp2, {g.sp2, g.lit(-16)}); });
         },
         {},
         {"lwz\tTN10,0x8(TN2)", "addic\tTN7,TN7,-16", "lwz\tTN11,0x8(TN2)", "addc\tTN12,TN10,TN11",
          "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        {"the repeat's result is bound live on exit without a register",
         [](block_opt_loads &f) {
             // Adds liveness, not an instruction. If the load went, nothing in the block would
             // define b, although b is wanted under its own name on exit.
             two_loads(f, [](block_opt_loads &g, TN *, TN *b) { g.live_out(b, 0); });
         },
         {Aliased, "<cgdd> Attempting to remove 2: lwz\tTN11,0x8(TN2)"}, Kept_Text},
        // The repeat's readers would read r3 to the block's end, where anything may change it.
        {"the first load's result is a fixed register",
         [](block_opt_loads &f) {
             TN *b = f.tn(), *c = f.tn();
             f.start();
             f.load(f.r3, f.sp, 8);
             f.load(b, f.sp, 8);
             f.op(MOP_a, c, {f.r3, b});
             f.store(c, f.sp, 12);
             f.stop();
         },
         {Aliased, "<cgdd> Attempting to remove 2: lwz\tTN10,0x8(TN2)"},
         {"lwz\tTN3,0x8(TN2)", "lwz\tTN10,0x8(TN2)", "addc\tTN11,TN3,TN10", "stw\tTN11,0xc(TN2)\t--> $TN9"}},
        // No address update follows the first load, yet the update form has moved the base.
        {"the first load moves the base",
         [](block_opt_loads &f) {
             TN *a = f.tn(), *b = f.tn(), *c = f.tn(), *p = f.tn();
             f.start();
             // lwzu leaves the address it used in its base. With p = 100 it reads 108 and sets p
             // to 108, so the next load, also written 8(p), reads 116.
             f.load(a, p, 8, MOP_lu);
             f.load(b, p, 8);
             f.op(MOP_a, c, {a, b});
             f.store(c, f.sp, 12);
             f.stop();
         },
         {Aliased},
         {"lwzu\tTN10,0x8(TN13)", "lwz\tTN11,0x8(TN13)", "addc\tTN12,TN10,TN11", "stw\tTN12,0xc(TN2)\t--> $TN9"}},
        // The repeat's result keeps its name up to the address update, which is its last
        // definition; readers after that would read a register nobody wrote.
        {"a repeat whose result an address update moves later",
         [](block_opt_loads &f) {
             TN *a = f.tn(), *b = f.tn(), *c = f.tn();
             f.start();
             f.load(a, f.sp, 8);
             f.load(b, f.sp, 8);
             // Moves b by 4. Had b been renamed to a, this would move TN10 instead, and the later
             // store of a would write a + 4.
             f.load(c, b, 4, MOP_lu);
             f.op(OP_ADDR_UPDATE, b, {b, f.lit(4)});
             f.store(c, f.sp, 12);
             f.store(a, f.sp, 16);
             f.store(b, f.sp, 20);
             f.stop();
         },
         {Aliased, "<cgdd> Attempting to remove 2: lwz\tTN11,0x8(TN2)"},
         {"lwz\tTN10,0x8(TN2)", "lwz\tTN11,0x8(TN2)", "lwzu\tTN12,0x4(TN11)", "OP_ADDR_UPDATE\tTN11,TN11,0x4",
          "stw\tTN12,0xc(TN2)\t--> $TN9", "stw\tTN10,0x10(TN2)\t--> $TN9", "stw\tTN11,0x14(TN2)\t--> $TN9"}},
        {"a repeat of the update form moves the base and stays",
         [](block_opt_loads &f) { two_loads(f, nullptr, MOP_lu); },
         {},
         {"lwz\tTN10,0x8(TN2)", "lwzu\tTN11,0x8(TN2)", "addc\tTN12,TN10,TN11", "stw\tTN12,0xc(TN2)\t--> $TN9"}},
    };
    for (const LoadCase &k : cases) {
        SCOPED_TRACE(k.what);
        // Resets the TN numbering and the pass's state; without it the second case would start
        // above TN10 and match none of its expected lines.
        restart();
        k.build(*this);
        // run() must come before text(): it performs the pass, and text() then prints whatever is
        // left in the block.
        EXPECT_EQ(run(), k.trace);
        EXPECT_EQ(text(), k.text);
    }
}

// The access data by row: loads name base and index in operands 0 and 1, stores in 1 and 2.
TEST_F(block_opt_loads, AccessData) {
    TN *p = tn(), *q = tn(), *v = tn();
    struct Case {
        const char *what;
        int32_t opcode;
        std::vector<TN *> opnds;
        int32_t is_load, is_store, size;
        TN *base, *index;
    };
    // One literal serves as both operand and expected index, because the results are compared as
    // pointers. For a displacement form, the index field holds the displacement's literal TN.
    TN *eight = lit(8);
    const Case cases[] = {
        {"lwz", MOP_l, {p, eight}, 1, 0, 4, p, eight},
        {"lwzx", MOP_lx, {p, q}, 1, 0, 4, p, q},
        {"lfd", MOP_lfd, {p, eight}, 1, 0, 8, p, eight},
        {"stw", MOP_st, {v, p, eight}, 0, 1, 4, p, eight},
        {"stfd", MOP_stfd, {v, p, eight}, 0, 1, 8, p, eight},
        {"lwz without its displacement", MOP_l, {p}, 1, 0, 4, p, nullptr},
        {"stw without base and index", MOP_st, {v}, 0, 1, 4, nullptr, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The result is a 4-byte TN in every row, so the 8 expected for lfd and stfd must come
        // from the opcode's row. Operands not given are passed as null, and a missing base or
        // index is reported as null.
        CGINS *c = op(k.opcode, tn(), k.opnds);
        MEM_ACCESS a{};
        Mem_Access_Info(c, Opdt_Row(k.opcode), &a);
        EXPECT_EQ(a.is_load, k.is_load);
        EXPECT_EQ(a.is_store, k.is_store);
        EXPECT_EQ(a.size, k.size);
        EXPECT_EQ(a.base, k.base);
        EXPECT_EQ(a.index, k.index);
        EXPECT_EQ(a.update, 0);  // no row has the address-update property, the update forms neither
    }
    // lwzu does move its base, yet the access data reports no update. Code that needs to know
    // whether the base moved cannot learn it from this field.
    CGINS *lwzu = op(MOP_lu, tn(), {p, eight});
    MEM_ACCESS u{};
    Mem_Access_Info(lwzu, Opdt_Row(MOP_lu), &u);
    EXPECT_EQ(u.update, 0);
}

// The memory TN is the instruction's own CGINS_mem_tn when set, otherwise its result. If that TN
// is a load, store, argument or call TN with a match, the match stands in for it.
TEST_F(block_opt_loads, MemoryTn) {
    // With a null match the TN gets no extension at all, which differs from having an extension
    // without a match.
    auto with = [this](uint32_t flags, TN *match) {
        TN *t = tn();
        t->TN_flags |= flags;
        if (match) Gen_XTN(t, match);
        return t;
    };
    TN *m = tn();
    struct Case {
        const char *what;
        TN *result;
        TN *mem_tn;
        TN *want;
    };
    TN *plain_load = with(TN_LOAD, nullptr), *store_m = with(TN_STORE, m), *arg_m = with(TN_ARG, m),
       *call_m = with(TN_CALL, m), *load_m = with(TN_LOAD, m), *other_m = with(TN_ADDR, m);
    // Has an extension whose match is null, so the lookup must fall back to the TN itself and not
    // return null.
    TN *load_no_match = with(TN_LOAD, nullptr);
    Gen_XTN(load_no_match, nullptr);
    const Case cases[] = {
        {"a load's result", plain_load, nullptr, plain_load},
        {"a store TN with a match", store_m, nullptr, m},
        {"an argument TN with a match", arg_m, nullptr, m},
        {"a call TN with a match", call_m, nullptr, m},
        {"a load TN with a match", load_m, nullptr, m},
        {"a load TN whose extension has no match", load_no_match, nullptr, load_no_match},
        {"another TN is not replaced", other_m, nullptr, other_m},
        {"the memory TN of a renamed load", plain_load, store_m, m},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Each row uses a load opcode, even for store and call TNs, so the differing answers come
        // from the TNs and not from the instruction.
        CGINS *c = op(MOP_l, k.result, {sp, lit(0)});
        c->CGINS_mem_tn = k.mem_tn;
        EXPECT_EQ(Mem_Access_TN(c), k.want);
    }
}

// Without alias data every pair may alias; an access that alias analysis described (its XTN
// marked vectors-done) answers by its data.
TEST_F(block_opt_loads, AliasTestAndItsTraces) {
    // Each access gets a memory TN of its own as result, never the shared DUMMY. A described one
    // has the vectors-done mark but no match and no region.
    auto access = [this](bool store, bool described) {
        TN *t = tn();
        t->TN_flags |= store ? TN_STORE : TN_LOAD;
        if (described) Gen_XTN(t, nullptr)->XTN_flags |= XTN_VDNE;
        return store ? op(MOP_st, t, {r4, sp, lit(0)}) : op(MOP_l, t, {sp, lit(0)});
    };
    struct Case {
        const char *what;
        bool x_store, x_described, c_store, c_described;
        int32_t aliased;
        const char *trace;
    };
    // Describing the store is enough to separate it from a load without data, in either order. Two
    // stores still alias, even when both are described. In the text, "ss" is a pair of stores and
    // "ij" a load followed by a store; the other pairs give "ji".
    const Case cases[] = {
        {"store, store", true, false, true, false, 1, "<cgdd> Aliased ss\n"},
        {"store, then load", true, false, false, false, 1, "<cgdd> Aliased xl/ji\n"},
        {"load, then store", false, false, true, false, 1, "<cgdd> Aliased xl/ij\n"},
        {"load, load", false, false, false, false, 1, "<cgdd> Aliased xl/ji\n"},
        {"described store, then load", true, true, false, false, 0, ""},
        {"load, then described store", false, false, true, true, 0, ""},
        {"described store, store without data", true, true, true, false, 1, "<cgdd> Aliased ss\n"},
        {"two described stores without regions", true, true, true, true, 1, "<cgdd> Aliased ss\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // No restart here: the cases pile up in one block, which does no harm because the traces
        // name no TN and the pass is not run.
        CGINS *x = access(k.x_store, k.x_described), *c = access(k.c_store, k.c_described);
        MEM_ACCESS xa{}, ca{};
        Mem_Access_Info(x, Opdt_Row(x->CGINS_ins->INS_opcode), &xa);
        Mem_Access_Info(c, Opdt_Row(c->CGINS_ins->INS_opcode), &ca);
        irtest::TraceCapture cap;
        // The last argument switches the trace on or off and must not change the answer, hence the
        // same pair is asked twice under one capture.
        EXPECT_EQ(Mem_Accesses_Alias(x, &xa, c, &ca, 1), k.aliased);
        EXPECT_EQ(Mem_Accesses_Alias(x, &xa, c, &ca, 0), k.aliased);
        EXPECT_EQ(cap.text(), k.trace);  // once: the second call traces nothing
    }
}

TEST_F(block_opt_loads, SamePlaceAndAddressChanges) {
    TN *p = tn(), *q = tn();
    // The fields are is_load, is_store, size, base, index and update, in that order.
    MEM_ACCESS base{1, 0, 4, p, lit(8), 0};
    struct Case {
        const char *what;
        MEM_ACCESS other;
        int32_t same;
    };
    // Whether an access loads or stores plays no part in the match, so a caller that wants two
    // loads must check that itself. Base, displacement and width must all agree, and an update
    // form matches nothing even when they do.
    const Case cases[] = {
        {"the same", {1, 0, 4, p, lit(8), 0}, 1},
        {"a store of the same place", {0, 1, 4, p, lit(8), 0}, 1},
        {"another base", {1, 0, 4, q, lit(8), 0}, 0},
        {"another displacement", {1, 0, 4, p, lit(12), 0}, 0},
        {"another width", {1, 0, 8, p, lit(8), 0}, 0},
        {"the update form", {1, 0, 4, p, lit(8), 1}, 0},
    };
    for (const Case &k : cases) EXPECT_EQ(Mem_Same_Place(&base, &k.other), k.same) << k.what;
    CGINS *x = op(MOP_l, tn(), {p, lit(8)}), *d = op(MOP_ai, p, {p, lit(4)});
    // The test is by instruction number, not by position in the list. The pass would normally
    // assign the numbers; it is not run here, so they are set by hand.
    x->CGINS_num = 3;
    d->CGINS_num = 5;
    // A null definition means the base was not written, so the address stands.
    EXPECT_EQ(Mem_Address_Changed_After(x, nullptr), 0);
    EXPECT_EQ(Mem_Address_Changed_After(x, d), 1);
    d->CGINS_num = 3;
    EXPECT_EQ(Mem_Address_Changed_After(x, d), 1);  // the earlier access defines its own base
    // A definition numbered below the access came before it, so the access already used the new
    // value and its address still holds.
    d->CGINS_num = 2;
    EXPECT_EQ(Mem_Address_Changed_After(x, d), 0);
}

}  // namespace block_opt_loads_test
