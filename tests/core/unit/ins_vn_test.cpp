// Value numbering: random sequences of Make_INS, Find_INS and Enter_INS_Table checked against a
// reference model keyed by opcode and operand identities, and the rules around it: exchanged
// operands, the table chain, reset, live volatile results, the hash and the result TN.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/diag/trace.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using irtest::UnitScope;

using Key = std::pair<int32_t, std::vector<const TN *>>;

// Operands are compared by address and in order, so (a, b) and (b, a) are different keys, just as
// they are for the table while switch 39 is off.
Key key_of(int32_t op, const std::vector<TN *> &opnds) { return {op, std::vector<const TN *>(opnds.begin(), opnds.end())}; }

// The arguments are reordered so that the common case needs only an opcode and operands. A
// non-zero fresh asks for a new instruction even if an equal one is in the table.
INS *make(int32_t op, const std::vector<TN *> &o, int32_t fresh = 0, TN *result = nullptr, ND *tree = nullptr,
          int32_t same_tree = 0) {
    return Make_INS_Array(tree, op, result, 4, fresh, same_tree, int32_t(o.size()), o.data());
}
// Looks up only and never creates; null means no entry. The size 4 matches the one make passes.
INS *find(int32_t op, const std::vector<TN *> &o) { return Find_INS_Array(nullptr, op, 4, 0, int32_t(o.size()), o.data()); }

// Turns a switch on for a block. The end writes 0, not the earlier value, so two of these for one
// switch must not be nested.
struct SwitchOn {
    int32_t n;
    explicit SwitchOn(int32_t sw) : n(sw) { Trace_State.switches[n] = 1; }
    ~SwitchOn() { Trace_State.switches[n] = 0; }
};

class ValueNumberingModel : public ::testing::TestWithParam<uint32_t> {};

// Each step picks an opcode and operands, then creates, looks up or enters, and compares the
// outcome with the map. The map holds the instruction that a lookup must return for each key.
TEST_P(ValueNumberingModel, AgreesWithAMapOverRandomSequences) {
    UnitScope unit;
    std::mt19937 rng(GetParam());
    std::vector<TN *> pool;
    // 24 plain TNs and the literals 0 to 5 make 30 operands, so a two-operand opcode has 900 keys:
    // few enough for repeats, enough to overflow the first table.
    for (int32_t i = 0; i < 24; i++) pool.push_back(Gen_TN(4, 0));
    for (int32_t v = 0; v < 6; v++) pool.push_back(Gen_Literal_TN(v, 4, 0));
    // OP_ILT and OP_IGT mirror each other and hash alike with exchanged operands, so the run also
    // checks that such neighbours are kept apart.
    const int32_t ops[] = {OP_IADD, OP_ILT, OP_IGT, OP_BAND, OP_PLACEHOLDER, OP_COPY};
    std::map<Key, INS *> model;
    for (int32_t step = 0; step < 4000; step++) {
        int32_t op = ops[rng() % 6];
        int32_t n = op == OP_PLACEHOLDER ? int32_t(rng() % 2) : op == OP_COPY ? 1 : 2;
        std::vector<TN *> o;
        for (int32_t i = 0; i < n; i++) o.push_back(pool[rng() % pool.size()]);
        Key k = key_of(op, o);
        auto it = model.find(k);
        switch (rng() % 8) {
        case 0: {  // fresh: always new, never entered
            TN *r = Gen_TN(4, 0);
            INS *ins = make(op, o, 1, r);
            // The caller's result TN is used as given, and INS_Created stays 0 although an
            // instruction was made: a fresh one does not count.
            EXPECT_EQ(ins->INS_TN, r);
            EXPECT_EQ(INS_Created, 0);
            if (it != model.end()) {
                EXPECT_NE(ins, it->second);
            }
            break;
        }
        case 1:
        case 2:
            EXPECT_EQ(find(op, o), it == model.end() ? nullptr : it->second);
            break;
        case 3: {  // entered as the reader enters: no comparison, the first entry stays the one found
            // Filled by hand, as opcode and operands are all the key needs. If the key is already
            // known, the model is left alone.
            INS *ins = Gen_INS(n);
            ins->INS_opcode = int16_t(op);
            for (int32_t i = 0; i < n; i++) ins->INS_opnd[i] = o[size_t(i)];
            Enter_INS_Table(ins);
            if (it == model.end()) model[k] = ins;
            break;
        }
        default: {
            INS *ins = make(op, o);
            if (it == model.end()) {
                EXPECT_EQ(INS_Created, 1);
                ASSERT_NE(ins->INS_TN, nullptr);
                // The new result TN points back at its instruction. On a hit this is not checked,
                // since the entry may be one filled in by hand above.
                EXPECT_EQ(ins->INS_TN->TN_def, ins);
                model[k] = ins;
            } else {
                EXPECT_EQ(INS_Created, 0);
                EXPECT_EQ(ins, it->second);
            }
            break;
        }
        }
    }
    // The sequence is long enough to fill the first table and use the second.
    EXPECT_GT(model.size(), size_t(INS_TABLE_LIMIT));
    // Must hold before the next line reads through the pointer.
    ASSERT_NE(INS_Table_Head.next, nullptr);
    EXPECT_GT(INS_Table_Head.next->count, 0);
    for (const auto &e : model) {
        std::vector<TN *> o;
        // The key stores const pointers and the lookup wants plain ones; the operands are not
        // changed.
        for (const TN *t : e.first.second) o.push_back(const_cast<TN *>(t));
        EXPECT_EQ(find(e.first.first, o), e.second);
    }
    // Only the table is emptied. The TNs in the keys belong to the unit, which is still open, so
    // they can be used to ask again.
    Reset_INS_Table();
    for (const auto &e : model) {
        std::vector<TN *> o;
        for (const TN *t : e.first.second) o.push_back(const_cast<TN *>(t));
        EXPECT_EQ(find(e.first.first, o), nullptr);
    }
}

// The standard fixes the output of mt19937, and the test draws with plain remainders, so a failing
// seed repeats the same choices.
INSTANTIATE_TEST_SUITE_P(Seeds, ValueNumberingModel, ::testing::Values(1u, 42u, 20261212u));

TEST(ValueNumbering, SameResultTnTheSecondTime) {
    UnitScope unit;
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    INS *first = Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, a, b);
    EXPECT_EQ(INS_Created, 1);
    // On a hit the offered result TN is ignored. A caller must go on with INS_TN of the returned
    // instruction, not with the TN it passed.
    TN *given = Gen_TN(4, 0);
    INS *second = Make_INS(nullptr, OP_IADD, given, 4, 0, 0, 2, a, b);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->INS_TN, first->INS_TN);
    EXPECT_NE(second->INS_TN, given);
    EXPECT_EQ(INS_Created, 0);
}

TEST(ValueNumbering, ExchangedOperandsOnlyThroughTheReversedOperatorAndSwitch39) {
    UnitScope unit;
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0);
    INS *lt = Make_INS(nullptr, OP_ILT, nullptr, 4, 0, 0, 2, a, b);
    INS *add = Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, a, b);
    // Switch 39 is read by the reset at the start of a unit.
    EXPECT_EQ(Find_INS(nullptr, OP_IGT, 4, 0, 2, b, a), nullptr);
    SwitchOn on(39);
    Reset_INS_Table();
    // The reset emptied the table, so both instructions are entered again before the lookups.
    Enter_INS_Table(lt);
    Enter_INS_Table(add);
    // b > a is the same question as a < b: the operands are exchanged and OP_IGT becomes OP_ILT.
    EXPECT_EQ(Find_INS(nullptr, OP_IGT, 4, 0, 2, b, a), lt);
    EXPECT_EQ(Find_INS(nullptr, OP_IGT, 4, 1, 2, b, a), nullptr);  // same tree asked
    // Exchanging this one gives b < a, which was never entered.
    EXPECT_EQ(Find_INS(nullptr, OP_IGT, 4, 0, 2, a, b), nullptr);
    // OP_IADD is its own reverse, yet b + a does not find a + b: the switch does not make sums
    // match in either order.
    EXPECT_EQ(Find_INS(nullptr, OP_IADD, 4, 0, 2, b, a), nullptr);
    EXPECT_EQ(Find_INS(nullptr, OP_IADD, 4, 0, 2, a, b), add);
    // Equal hashes let a search for b > a start where a < b was stored. The 1 asks for a fresh
    // instruction, so the hit found above is not simply returned.
    EXPECT_EQ(INS_Hash(lt), INS_Hash(Make_INS(nullptr, OP_IGT, nullptr, 4, 1, 0, 2, b, a)));
}

TEST(ValueNumbering, TheSevenHundredSixtyFirstGoesToTheSecondTable) {
    UnitScope unit;
    std::vector<TN *> pool;
    for (int32_t i = 0; i < 40; i++) pool.push_back(Gen_TN(4, 0));
    std::vector<INS *> made;
    // Ordered pairs of 40 TNs: 19 full rows give 760 and the first pair of row 19 is number 761.
    // Each pair is new, since OP_ISUB has no reverse.
    for (int32_t i = 0; i < 40 && made.size() < 761; i++)
        for (int32_t j = 0; j < 40 && made.size() < 761; j++) {
            made.push_back(Make_INS(nullptr, OP_ISUB, nullptr, 4, 0, 0, 2, pool[size_t(i)], pool[size_t(j)]));
            ASSERT_EQ(INS_Created, 1);
        }
    // The first table stops at its limit of 760, and the one left over is alone in the second.
    EXPECT_EQ(INS_Table_Head.count, INS_TABLE_LIMIT);
    ASSERT_NE(INS_Table_Head.next, nullptr);
    EXPECT_EQ(INS_Table_Head.next->count, 1);
    size_t k = 0;
    // Walks the pairs in the order they were made, so k stays in step with them.
    for (int32_t i = 0; i < 40 && k < made.size(); i++)
        for (int32_t j = 0; j < 40 && k < made.size(); j++, k++)
            EXPECT_EQ(Find_INS(nullptr, OP_ISUB, 4, 0, 2, pool[size_t(i)], pool[size_t(j)]), made[k]);
}

TEST(ValueNumbering, A506ProbeSequenceWithoutRoomMovesOnToTheNextTable) {
    UnitScope unit;
    // Instructions without operands and of one opcode hash alike; entering does not compare.
    for (int32_t i = 0; i < INS_TABLE_PROBES; i++) {
        INS *ins = Gen_INS(0);
        ins->INS_opcode = OP_PLACEHOLDER;
        Enter_INS_Table(ins);
    }
    EXPECT_EQ(INS_Table_Head.count, INS_TABLE_PROBES);
    // A second table may already exist; what counts is that nothing has moved on to it yet.
    EXPECT_TRUE(INS_Table_Head.next == nullptr || INS_Table_Head.next->count == 0);
    // A tree that no entry has: every probe is filled and unequal.
    ND tree = {};
    tree.ND_op = TK_CHAR_LIT;  // a leaf with a type: the result's kind is asked of it
    // The 1 before the operand count asks for the same tree, so none of the entries above can
    // match.
    INS *made = Make_INS(&tree, OP_PLACEHOLDER, nullptr, 4, 0, 1, 0);
    EXPECT_EQ(INS_Created, 1);
    ASSERT_NE(INS_Table_Head.next, nullptr);
    EXPECT_EQ(INS_Table_Head.next->count, 1);
    // The repeated request has to pass the whole filled sequence again and find the entry in the
    // second table.
    EXPECT_EQ(Make_INS(&tree, OP_PLACEHOLDER, nullptr, 4, 0, 1, 0), made);
}

TEST(ValueNumbering, LiveVolatileResultsAreNeverShared) {
    UnitScope unit;
    TN *v = Gen_TN(4, 0);
    v->TN_flags |= TN_VOLDEP;
    TN *a = Gen_TN(4, 0);
    INS *first = Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, v, a);
    EXPECT_TRUE(first->INS_TN->TN_flags & TN_VOLDEP);
    EXPECT_EQ(Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, v, a), first);  // not live: shared
    // Set by hand on the shared result; from here on the table's entry may no longer be handed
    // out.
    first->INS_TN->TN_flags |= TN_LIVE;
    INS *second = Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, v, a);
    INS *third = Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, v, a);
    EXPECT_NE(second, first);
    // The second result is not live, yet it is not reused either: the lookup still leads to the
    // first instruction, whose result is.
    EXPECT_NE(third, second);
    EXPECT_EQ(INS_Created, 1);
    EXPECT_EQ(second->INS_TN->TN_def, second);
    EXPECT_EQ(Find_INS(nullptr, OP_IADD, 4, 0, 2, v, a), first);  // the table keeps the old entry
}

TEST(ValueNumbering, NoOperandsHaveRoomForOneAndHashByOpcodes) {
    // The structure itself has room for one operand, so zero operands take no less.
    EXPECT_EQ(INS_Bytes(0), INS_Bytes(1));
    UnitScope unit;
    INS *ins = Gen_INS(0);
    ins->INS_opcode = OP_IADD;
    // The hash adds the opcode and its reverse. OP_IADD is its own reverse and counts twice,
    // OP_ILT brings in OP_IGT, and OP_ISUB has none and counts once.
    EXPECT_EQ(INS_Hash(ins), (OP_IADD + OP_IADD) % INS_TABLE_SLOTS);
    ins->INS_opcode = OP_ILT;
    EXPECT_EQ(INS_Hash(ins), (OP_ILT + OP_IGT) % INS_TABLE_SLOTS);
    ins->INS_opcode = OP_ISUB;
    EXPECT_EQ(INS_Hash(ins), OP_ISUB % INS_TABLE_SLOTS);
}

TEST(AssignResult, FlagsFromOperandsSplitAndTheModelsRow) {
    UnitScope unit;
    // Global and put back by hand near the end. An ASSERT in between would return early and leave
    // the changed mask to later tests, so only EXPECT is used.
    uint32_t saved_mask = Cur_Model_Mask;
    TN *f = Gen_TN(8, 1), *i = Gen_TN(4, 0);
    // OP_SPLIT takes its kind from the operand: a half of a floating TN is floating, a half of an
    // integer is not.
    INS *split = Make_INS(nullptr, OP_SPLIT, nullptr, 4, 0, 0, 1, f);
    EXPECT_TRUE(split->INS_TN->TN_flags & TN_FLOAT);
    INS *split_i = Make_INS(nullptr, OP_SPLIT, nullptr, 4, 0, 0, 1, i);
    EXPECT_FALSE(split_i->INS_TN->TN_flags & TN_FLOAT);
    // MOP_fadds has a floating result and is valid on model 0x200 only.
    Cur_Model_Mask = 0x200;
    EXPECT_EQ(Op_Has_Float_Result(MOP_fadds, nullptr), 1);
    INS *fa = Make_INS(nullptr, MOP_fadds, nullptr, 8, 0, 0, 2, f, f);
    EXPECT_TRUE(fa->INS_TN->TN_flags & TN_FLOAT);
    EXPECT_EQ(fa->INS_TN->TN_size, 8);
    Cur_Model_Mask = 0x100;
    EXPECT_EQ(Op_Has_Float_Result(MOP_fadds, nullptr), 0);
    // Without the reset, the same opcode and operands could give back fa, whose flag was set under
    // the other model.
    Reset_INS_Table();
    INS *fb = Make_INS(nullptr, MOP_fadds, nullptr, 8, 0, 0, 2, f, f);
    EXPECT_FALSE(fb->INS_TN->TN_flags & TN_FLOAT);
    Cur_Model_Mask = saved_mask;
    // Volatile dependence from any operand.
    TN *vd = Gen_TN(4, 0);
    vd->TN_flags |= TN_VOLDEP;
    // One dependent operand in either place is enough. The result only depends on something
    // volatile and is not marked volatile itself.
    INS *dep = Make_INS(nullptr, OP_ISUB, nullptr, 4, 0, 0, 2, i, vd);
    EXPECT_TRUE(dep->INS_TN->TN_flags & TN_VOLDEP);
    EXPECT_FALSE(dep->INS_TN->TN_flags & TN_VOLATILE);
}

TEST(ReverseOperands, PairsCommutativeOperatorsAndTheDoubleModes) {
    EXPECT_EQ(Reverse_Operands_Op(OP_IADD), OP_IADD);
    EXPECT_EQ(Reverse_Operands_Op(OP_ISUB), 0);
    EXPECT_EQ(Reverse_Operands_Op(OP_ILT), OP_IGT);
    EXPECT_EQ(Reverse_Operands_Op(OP_UGE), OP_ULE);
    // The width letters swap with the operands: single < double becomes double > single.
    EXPECT_EQ(Reverse_Operands_Op(OP_FLTSD), OP_FGTDS);
    EXPECT_EQ(Reverse_Operands_Op(OP_FGTDS), OP_FLTSD);
    EXPECT_EQ(Reverse_Operands_Op(OP_FMPYDSD), OP_FMPYDDS);
    EXPECT_EQ(Reverse_Operands_Op(OP_FLTDD), OP_FGTDD);
    EXPECT_EQ(Reverse_Operands_Op(OP_LOADADDR), OP_LOADADDR);
    // Every pair is its own inverse.
    for (int32_t op = 0; op < OP_NAME_SLOTS; op++) {
        int32_t r = Reverse_Operands_Op(op);
        if (r) {
            EXPECT_EQ(Reverse_Operands_Op(r), op) << Op_Name(op);
        }
    }
    // While doubles are treated as single, double comparisons mirror into single ones.
    intptr_t saved = Control_Table[CTRL_KQ].current;
    Control_Table[CTRL_KQ].current = 1;
    EXPECT_EQ(Reverse_Operands_Op(OP_FLTDD), OP_FGTSS);
    EXPECT_EQ(Reverse_Operands_Op(OP_FGEDD), OP_FLESS);
    // Equality reads the same both ways and keeps its double operator; only the ordered
    // comparisons change width.
    EXPECT_EQ(Reverse_Operands_Op(OP_FEQDD), OP_FEQDD);
    Control_Table[CTRL_KQ].current = saved;
}

}  // namespace
