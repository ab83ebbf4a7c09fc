// The interpreter against the opcode descriptions: a table of one-instruction units per operator
// and width, memory accesses of every width through both address forms, the endings, and the
// ways a run fails; and the path and loop walks on small graphs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "tests/optimizer/flow_graph.h"
#include "tests/support/irinterp/irinterp.h"
#include "tests/support/irinterp/irinterp_graph.h"

namespace irinterp_test {

using irinterp::Outcome;


struct Op_Row {
    int32_t opcode;
    int32_t size;  // of the operands and the result
    int64_t a, b;
    int64_t expected;
};

// Results as the run keeps them: wrapped to the result's size and sign-extended.
const Op_Row Op_Rows[] = {
    {OP_IADD, 4, 0x7FFFFFFF, 1, INT32_MIN},
    {OP_IADD, 1, 127, 1, -128},
    {OP_IADD, 2, 0x7FFF, 2, -32767},
    {OP_IADD, 8, INT64_MAX, 1, INT64_MIN},
    {OP_ISUB, 4, 3, 5, -2},
    {OP_IMPY, 4, 0x10000, 0x10000, 0},
    {OP_IMPY, 8, 0x10000, 0x10000, 0x100000000LL},
    {OP_IDIV, 4, -7, 2, -3},
    {OP_IMOD, 4, -7, 2, -1},
    {OP_IDIV, 4, INT32_MIN, -1, INT32_MIN},
    {OP_UDIV, 4, -2, 2, 0x7FFFFFFF},
    {OP_UMOD, 4, -1, 10, 5},
    {OP_INEGATE, 4, INT32_MIN, 0, INT32_MIN},
    {OP_IABS, 4, -5, 0, 5},
    {OP_DOZ, 4, 7, 3, 0},
    {OP_DOZ, 4, 3, 7, 4},
    {OP_ILT, 4, -1, 1, 1},
    {OP_ULT, 4, -1, 1, 0},
    {OP_UGE, 8, -1, 1, 1},
    {OP_IEQ, 4, 5, 5, 1},
    {OP_BANDN, 4, 0xF0, 0x30, 0xC0},
    {OP_BXORN, 4, 0, 0, -1},
    {OP_NOT, 4, 0, 0, 1},
    {OP_LXOR, 4, 2, 0, 1},
    {OP_LSHL, 4, 1, 32, 1},
    {OP_LSHL, 8, 1, 32, 0x100000000LL},
    {OP_LSHR, 4, -1, 28, 15},
    {OP_ASHR, 4, -16, 2, -4},
    {OP_ASHR, 8, -1, 100, -1},
    {OP_SEXT14, 4, 0x1C8, 0, -56},
    {OP_ZEXT14, 4, -56, 0, 200},
    {OP_SEXT24, 4, 0x18000, 0, -32768},
    {OP_ZEXT24, 4, -1, 0, 0xFFFF},
    {OP_SEXT48, 8, 0xFFFFFFFFLL, 0, -1},
    {OP_ZEXT48, 8, -1, 0, 0xFFFFFFFFLL},
    {OP_LOADHI, 4, 0x12348000, 0, 0x12350000},
    {OP_LOADHI, 4, 0x12347FFF, 0, 0x12340000},
};

// One block: r = op(a, b) from two inputs of the row's size, returned.
TEST(Irinterp, EachOperatorGivesTheDescribedValueAtItsWidth) {
    for (const Op_Row &row : Op_Rows) {
        fg::Graph g(1);
        TN *a = fg::Tn(row.size), *b = fg::Tn(row.size), *r = fg::Tn(row.size);
        fg::Ins(g[1], row.opcode, r, {a, b});
        fg::Return(g[1], r);
        irinterp::Setup s;
        s.inputs = {{a, row.a}, {b, row.b}};
        Outcome o = irinterp::Run(s);
        ASSERT_EQ(o.status, irinterp::RETURNED) << Op_Name(row.opcode) << ": " << o.failure;
        EXPECT_EQ(o.returned, std::vector<int64_t>{row.expected}) << Op_Name(row.opcode) << " size " << row.size;
    }
}

// The bit-field operators (value, width, position from the low bit), the leading-zero count,
// and an 8-byte value joined from its words and split back.
TEST(Irinterp, BitFieldsWordsOfWideValuesAndLeadingZerosAreInterpreted) {
    struct Row {
        int32_t opcode, size;
        std::vector<int64_t> opnds;  // literal operands
        int64_t expected;
    };
    const Row rows[] = {
        {OP_EXTU, 4, {int64_t(0xABCD1234), 8, 8}, 0x12},
        {OP_EXTS, 4, {int64_t(0xABCD1234), 4, 28}, -6},
        {OP_CLR, 4, {-1, 4, 4}, int32_t(0xFFFFFF0F)},
        {OP_SET, 4, {0, 3, 29}, int32_t(0xE0000000)},
        {OP_MAK, 4, {0x1F, 4, 8}, 0xF00},
        {OP_LEAD0, 4, {0x00010000}, 15},
        {OP_LEAD0, 4, {0}, 32},
        {OP_MERGE, 8, {-2, 5}, int64_t(0xFFFFFFFE00000005ULL)},
    };
    for (const Row &row : rows) {
        fg::Graph g(1);
        TN *r = fg::Tn(row.size);
        std::vector<TN *> k;
        for (int64_t v : row.opnds) {
            k.push_back(fg::Tn());
            fg::Ins(g[1], OP_ILDLIT, k.back(), {fg::Lit(int32_t(v))});
        }
        if (k.size() == 1) fg::Ins(g[1], row.opcode, r, {k[0]});
        else if (k.size() == 2) fg::Ins(g[1], row.opcode, r, {k[0], k[1]});
        else fg::Ins(g[1], row.opcode, r, {k[0], k[1], k[2]});
        fg::Return(g[1], r);
        Outcome o = irinterp::Run(irinterp::Setup{});
        ASSERT_EQ(o.status, irinterp::RETURNED) << Op_Name(row.opcode) << ": " << o.failure;
        EXPECT_EQ(o.returned, std::vector<int64_t>{row.expected}) << Op_Name(row.opcode);
    }
    // The words of an 8-byte value: offset 0 is the high word.
    fg::Graph g(1);
    TN *w = fg::Tn(8), *hi = fg::Tn(), *lo = fg::Tn();
    fg::Ins(g[1], OP_SPLIT, hi, {w, fg::Lit(0), fg::Lit(4)});
    fg::Ins(g[1], OP_SPLIT, lo, {w, fg::Lit(4), fg::Lit(4)});
    fg::Return(g[1], hi, lo);
    irinterp::Setup s;
    s.inputs = {{w, int64_t(0x80000001FFFFFFF0ULL)}};
    Outcome o = irinterp::Run(s);
    ASSERT_EQ(o.status, irinterp::RETURNED) << o.failure;
    EXPECT_EQ(o.returned, (std::vector<int64_t>{INT32_MIN + 1, -16}));
}

// The check mode on a loop that reads d = i * 4 through a copy from a shadow T made after the
// mark: T starts at 0 and follows each step of i by 4 (each copy agrees), or by a wrong amount,
// or before the step with the read between them (the copies that disagree are named). Copies that are
// not from a shadow into a derived computation are not checked.
TEST(Irinterp, CheckModeComparesEachCopyFromAShadowWithItsComputation) {
    struct Row {
        const char *what;
        int32_t update;        // T's increment
        bool update_first;     // T updated before i's step
        bool from_old;         // the copy reads a TN made before the mark
        bool def_is_copy;      // d's defining instruction is a register copy
        int64_t faults;        // of n = 4 passes
        int64_t checks;
    };
    const Row rows[] = {
        {"a shadow that follows the step", 4, false, false, false, 0, 4},
        {"a shadow stepped by 8", 8, false, false, false, 3, 4},
        {"a shadow updated before the step", 4, true, false, false, 4, 4},
        {"a copy from a TN of the unit", 8, false, true, false, 0, 0},
        {"a copy into a copied variable", 8, false, false, true, 0, 0},
    };
    for (const Row &row : rows) {
        fg::Graph g(3);
        TN *i = fg::Tn(), *n = fg::Tn(), *d = fg::Tn(), *acc = fg::Tn(), *sum = fg::Tn(), *i1 = fg::Tn();
        TN *old = fg::Tn();
        INS *def = row.def_is_copy ? fg::Make_Ins(OP_REGCOPY, fg::Tn(), {i, d}) : fg::Make_Ins(OP_IMPY, d, {i, fg::Lit(4)});
        def->INS_TN = d;
        d->TN_def = def;
        int32_t mark = Current_TN;
        TN *T = fg::Tn();
        TN *from = row.from_old ? old : T;
        fg::Ins(g[1], OP_REGCOPY, fg::Tn(), {fg::Lit(0), i});
        fg::Ins(g[1], OP_REGCOPY, fg::Tn(), {fg::Lit(0), acc});
        fg::Ins(g[1], OP_ILDLIT, T, {fg::Lit(0)});
        fg::Ins(g[1], OP_ILDLIT, old, {fg::Lit(0)});
        fg::Goto(g[1], g[2]);
        if (row.update_first) fg::Ins(g[2], OP_IADD, T, {T, fg::Lit(row.update)});
        fg::Ins(g[2], OP_REGCOPY, fg::Tn(), {from, d});
        fg::Ins(g[2], OP_IADD, sum, {acc, d});
        fg::Ins(g[2], OP_REGCOPY, fg::Tn(), {sum, acc});
        fg::Ins(g[2], OP_IADD, i1, {i, fg::Lit(1)});
        fg::Ins(g[2], OP_REGCOPY, fg::Tn(), {i1, i});
        if (!row.update_first) fg::Ins(g[2], OP_IADD, T, {T, fg::Lit(row.update)});
        fg::Ins(g[2], OP_IADD, old, {old, fg::Lit(row.update)});
        fg::Logif(g[2], 4, i, n, g[2], g[3]);  // i < n
        fg::Return(g[3], acc);
        irinterp::Setup s;
        s.inputs = {{n, 4}};
        s.shadow_mark = mark;
        Outcome o = irinterp::Run(s);
        ASSERT_EQ(o.status, irinterp::RETURNED) << row.what << ": " << o.failure;
        EXPECT_EQ(int64_t(o.shadow_faults.size()), row.faults) << row.what;
        EXPECT_EQ(o.shadow_checks, row.checks) << row.what;
        if (row.faults) {
            EXPECT_NE(o.shadow_faults[0].find("from the shadow TN" + std::to_string(T->TN_number)), std::string::npos)
                << o.shadow_faults[0];
        }
        // Without the mark nothing is checked and the run is the same.
        s.shadow_mark = 0;
        Outcome plain = irinterp::Run(s);
        EXPECT_EQ(plain.shadow_checks, 0);
        EXPECT_EQ(irinterp::Difference(o, plain, s), "") << row.what;
    }
}

// A computation whose operand the run has not set yet is not evaluated and does not fail the
// run: the copy may sit on a path where the computation itself would never have run.
TEST(Irinterp, CheckModeSkipsAComputationWhoseOperandIsUnset) {
    fg::Graph g(1);
    TN *x = fg::Tn(), *d = fg::Tn();
    INS *def = fg::Make_Ins(OP_IADD, d, {x, fg::Lit(1)});
    d->TN_def = def;
    int32_t mark = Current_TN;
    TN *T = fg::Tn();
    fg::Ins(g[1], OP_ILDLIT, T, {fg::Lit(9)});
    fg::Ins(g[1], OP_REGCOPY, fg::Tn(), {T, d});
    fg::Return(g[1], d);
    irinterp::Setup s;
    s.shadow_mark = mark;
    Outcome o = irinterp::Run(s);
    ASSERT_EQ(o.status, irinterp::RETURNED) << o.failure;
    EXPECT_EQ(o.returned, std::vector<int64_t>{9});
    EXPECT_EQ(o.shadow_checks, 0);
}

struct Access_Row {
    int32_t store, load;
    int32_t offset;
    int64_t value, loaded;
    std::vector<uint8_t> bytes;  // the object's first eight bytes after the store
};

// Stores big-endian at the offset, loads back with the load's extension. The address is the
// high half of "obj" plus its low half (OP_LOADHI and the same text), then the offset.
TEST(Irinterp, StoresAndLoadsOfEveryWidthAreBigEndianAndExtendAsTheirOpcodes) {
    const Access_Row rows[] = {
        {OP_STORE, OP_LOAD, 0, -2, -2, {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}},
        {OP_STOREBYTE, OP_LOADBYTE, 1, 200, -56, {0, 200, 0, 0, 0, 0, 0, 0}},
        {OP_STOREBYTE, OP_LOADUBYTE, 3, 0x1FF, 255, {0, 0, 0, 0xFF, 0, 0, 0, 0}},
        {OP_STOREHALF, OP_LOADHALF, 2, 0x8001, -32767, {0, 0, 0x80, 0x01, 0, 0, 0, 0}},
        {OP_STOREHALF, OP_LOADUHALF, 6, -1, 0xFFFF, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {OP_STOREDOUBLE, OP_LOADDOUBLE, 0, 0x0102030405060708LL, 0x0102030405060708LL, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Access_Row &row : rows) {
        // Padding first, so that obj's address has a low half of 0x8000 or more: the high half
        // is then rounded up and the low half negative.
        fg::Graph g(1);
        TN *v = fg::Tn(row.load == OP_LOADDOUBLE ? 8 : 4), *hi = fg::Tn(), *addr = fg::Tn(), *st = fg::Tn();
        TN *ld = fg::Tn(row.load == OP_LOADDOUBLE ? 8 : 4);
        TN *text = Gen_String_Literal_TN("obj", 0);
        fg::Ins(g[1], OP_LOADHI, hi, {text});
        fg::Ins(g[1], OP_IADD, addr, {hi, text});
        fg::Ins(g[1], row.store, st, {v, addr, fg::Lit(row.offset)});
        fg::Ins(g[1], row.load, ld, {addr, fg::Lit(row.offset)});
        fg::Return(g[1], ld);
        irinterp::Setup s;
        s.objects = {{"pad", 0x100, {}}, {"obj", 8, {}}};
        s.inputs = {{v, row.value}};
        Outcome o = irinterp::Run(s);
        ASSERT_EQ(o.status, irinterp::RETURNED) << Op_Name(row.store) << ": " << o.failure;
        EXPECT_EQ(o.returned, std::vector<int64_t>{row.loaded}) << Op_Name(row.load);
        std::vector<uint8_t> obj(o.memory.begin() + 0x100, o.memory.begin() + 0x108);
        EXPECT_EQ(obj, row.bytes) << Op_Name(row.store);
    }
    EXPECT_GE((irinterp::Memory_Base + 0x100) & 0xFFFF, 0x8000u);
}

// A computed jump through the table the unit names reaches the entry's block; calls are kept in
// order with their arguments and the memory they found.
TEST(Irinterp, AComputedJumpFollowsItsTableAndCallsAreRecorded) {
    fg::Graph g(4);
    TN *k = fg::Tn(), *off = fg::Tn(), *base = fg::Tn(), *sel = fg::Tn(), *r = fg::Tn(), *w = fg::Tn();
    ST *list = static_cast<ST *>(pu_alloc(sizeof(ST)));
    *list = ST{};
    list->ST_name = const_cast<char *>("L..SW.9");
    fg::Ins(g[1], OP_LSHL, off, {k, fg::Lit(2)});
    fg::Ins(g[1], OP_ILDLIT, base, {Gen_String_Literal_TN("L..SW.9", 0)});
    fg::Ins(g[1], OP_LOAD, sel, {base, off});
    fg::Vargoto(g[1], sel, {g[2], g[3]});
    BB_vargoto_listvar(g[1]) = list;
    fg::Ins(g[2], OP_ILDLIT, r, {fg::Lit(20)});
    fg::Goto(g[2], g[4]);
    fg::Ins(g[3], OP_ILDLIT, r, {fg::Lit(30)});
    fg::Ins(g[3], OP_STORE, w, {r, Gen_String_Literal_TN("g", 0)});
    fg::Ins(g[3], OP_PUSHARG, fg::Tn(), {r, fg::Lit(1), fg::Lit(-1)});
    fg::Ins(g[3], OP_CALL, r, {Gen_String_Literal_TN("twice", 0)});
    fg::Return(g[4], r);
    irinterp::Setup s;
    s.objects = {{"g", 4, {}}};
    s.functions = {{"twice", [](irinterp::Machine &, const std::vector<int64_t> &a) -> int64_t { return 2 * a[0]; }}};
    for (int64_t sel_value : {0, 1}) {
        s.inputs = {{k, sel_value}};
        Outcome o = irinterp::Run(s);
        ASSERT_EQ(o.status, irinterp::RETURNED) << o.failure;
        EXPECT_EQ(o.returned, std::vector<int64_t>{sel_value ? 60 : 20});
        ASSERT_EQ(o.calls.size(), size_t(sel_value));
        if (sel_value) {
            EXPECT_EQ(o.calls[0].callee, "twice");
            EXPECT_EQ(o.calls[0].args, std::vector<int64_t>{30});
            // g as the call found it, then the jump table.
            ASSERT_GE(o.calls[0].memory.size(), 8u);
            EXPECT_EQ(std::vector<uint8_t>(o.calls[0].memory.begin(), o.calls[0].memory.begin() + 8),
                      (std::vector<uint8_t>{0, 0, 0, 30, 0, 0, 0, 0}));
        }
    }
    s.inputs = {{k, 2}};  // past the table: its word is no target address
    Outcome o = irinterp::Run(s);
    EXPECT_EQ(o.status, irinterp::FAILED);
}

// Every way a run ends early gives a failure that names the cause; none of them crashes.
TEST(Irinterp, ABadUnitEndsTheRunWithAFailureThatNamesItsCause) {
    struct Row {
        const char *cause;
        void (*build)(fg::Graph &g, TN *x);
    };
    const Row rows[] = {
        {"read before it was set", [](fg::Graph &g, TN *) { fg::Add(g[1], fg::Tn(), fg::Tn(), fg::Lit(1)); }},
        {"division by zero", [](fg::Graph &g, TN *x) { fg::Ins(g[1], OP_IDIV, fg::Tn(), {x, fg::Lit(0)}); }},
        {"load outside memory", [](fg::Graph &g, TN *x) { fg::Ins(g[1], OP_LOAD, fg::Tn(), {x, fg::Lit(0)}); }},
        {"is not interpreted", [](fg::Graph &g, TN *x) { fg::Ins(g[1], OP_FADDDDD, fg::Tn(8), {x, x}); }},
        {"unknown symbol", [](fg::Graph &g, TN *) { fg::Ins(g[1], OP_COPY, fg::Tn(), {Gen_String_Literal_TN("nothere", 0)}); }},
        {"unknown routine", [](fg::Graph &g, TN *) { fg::Ins(g[1], OP_VCALL, fg::Tn(), {Gen_String_Literal_TN("f", 0)}); }},
        {"null check failed", [](fg::Graph &g, TN *) { fg::Ins(g[1], OP_NULLCHK, fg::Tn(), {fg::Lit(0)}); }},
        {"branch condition 20", [](fg::Graph &g, TN *x) { fg::Logif(g[1], 20, x, x, g[1], g[1]); }},
    };
    for (const Row &row : rows) {
        fg::Graph g(1);
        TN *x = fg::Tn();
        row.build(g, x);
        irinterp::Setup s;
        s.inputs = {{x, 0}};
        Outcome o = irinterp::Run(s);
        EXPECT_EQ(o.status, irinterp::FAILED) << row.cause;
        EXPECT_NE(o.failure.find(row.cause), std::string::npos) << o.failure;
    }
    // A loop that never ends stops at the step limit.
    fg::Graph g(1);
    fg::Goto(g[1], g[1]);
    irinterp::Setup s;
    s.step_limit = 50;
    Outcome o = irinterp::Run(s);
    EXPECT_EQ(o.status, irinterp::STEP_LIMIT);
    EXPECT_EQ(o.blocks, 50);
}

// A write on one arm of a diamond does not cover a read after the join; a loop's body is its
// header and every block that reaches the back edge.
TEST(Irinterp, ThePathCheckFindsAReadOneArmLeavesUnwrittenAndLoopsAreNatural) {
    fg::Graph g(5);
    TN *c = fg::Tn(), *x = fg::Tn(), *y = fg::Tn(), *i = fg::Tn();
    fg::Logif(g[1], 1, c, fg::Lit(0), g[2], g[3]);
    fg::Copy(g[2], x, c);
    fg::Goto(g[2], g[4]);
    fg::Copy(g[3], y, c);  // this arm writes y only
    fg::Add(g[4], i, x, fg::Lit(1));
    fg::Logif(g[4], 4, i, fg::Lit(9), g[4], g[5]);
    fg::Undef(x);
    std::vector<std::string> faults = irinterp::Reads_Without_Write({c->TN_number});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("TN" + std::to_string(x->TN_number) + " read by OP_IADD in block 4"), std::string::npos)
        << faults[0];
    EXPECT_NE(faults[0].find("path 1 3 4"), std::string::npos) << faults[0];
    fg::Copy(g[1], x, c);
    EXPECT_TRUE(irinterp::Reads_Without_Write({c->TN_number}).empty());
    EXPECT_EQ(irinterp::Loop_Of(g[4]), std::vector<BB *>{g[4]});
    EXPECT_TRUE(irinterp::Loop_Of(g[2]).empty());
}

}  // namespace irinterp_test
