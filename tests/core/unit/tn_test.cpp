// The TN dictionary: literal identity and numbering, the literal chains, string literals and
// their hash, table growth, the number limit and the short and long TN texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// The capture has to exist before Trace_File is read for the call, and the text is taken before
// the capture ends.
std::string short_text(const TN *tn) {
    TraceCapture t;
    fPrint_TN(Trace_File, tn);
    return t.text();
}

std::string long_text(const TN *tn) {
    TraceCapture t;
    Dump_TN(Trace_File, tn);
    return t.text();
}

TEST(TnLiterals, OneTnPerValueSizeAndKindWithoutUsingNumbers) {
    // Numbering starts at 10, so a literal that used up a regular number would show in Current_TN.
    UnitScope unit(10);
    TN *a = Gen_Literal_TN(5, 4, 0);
    TN *b = Gen_Literal_TN(5, 8, 0);
    TN *c = Gen_Literal_TN(5, 4, 1);
    TN *d = Gen_Literal_TN(5, 4, 7);  // any non-zero floating argument counts as set
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(c, d);
    EXPECT_EQ(Current_TN, 10);
    EXPECT_EQ(Gen_Literal_TN(5, 4, 0), a);
    EXPECT_EQ(Current_TN, 10);
    for (TN *t : {a, b, c}) {
        // All literals carry the number 1. TN_Table[1] therefore holds just the last one made, and
        // asking for a again does not change it.
        EXPECT_EQ(t->TN_number, 1);
        EXPECT_EQ(t->TN_flags & (TN_LIT | TN_HAS_VALUE), uint32_t(TN_LIT | TN_HAS_VALUE));
    }
    EXPECT_EQ(TN_Table[1], c);
    // The next free index: a, b and c took 1 to 3, and the repeated requests took none.
    EXPECT_EQ(Current_Literal_TN, 4);
    EXPECT_EQ(Literal_TN_Table[1], a);
    EXPECT_EQ(Literal_TN_Table[3], c);
    // A regular TN after the literals takes the number they did not use.
    EXPECT_EQ(Gen_TN(4, 0)->TN_number, 10);
}

TEST(TnLiterals, NegativeValuesBucketByTheirUnsignedForm) {
    // -1 is 4294967295 unsigned, which leaves 76 when divided by 83. A signed remainder would be
    // -1, no valid bucket.
    EXPECT_EQ(Literal_Value_Bucket(-1), 76);
    EXPECT_EQ(Literal_Value_Bucket(83), 0);
    UnitScope unit;
    // -1 and 75 share no bucket; -1 and 76 + 83k would: both are found after many others.
    TN *m1 = Gen_Literal_TN(-1, 4, 0);
    TN *other = Gen_Literal_TN(int32_t(76 + 83 * 1000), 4, 0);
    // 0 to 299 put three or four literals in each of the 83 buckets; 76, 159 and 242 join the two
    // above.
    for (int32_t v = 0; v < 300; v++) Gen_Literal_TN(v, 4, 0);
    EXPECT_EQ(Gen_Literal_TN(-1, 4, 0), m1);
    EXPECT_EQ(Gen_Literal_TN(76 + 83 * 1000, 4, 0), other);
    EXPECT_EQ(m1->TN_litvalue, -1);
}

TEST(TnLiterals, LiteralBeforeAnyUnitGrowsTheEmptyTables) {
    // No UnitScope here: the point is to start with no tables at all.
    irtest::reset_ir_state();
    ASSERT_EQ(Literal_TN_Table, nullptr);
    TN *first = nullptr;
    for (int32_t v = 0; v < 50; v++) {
        TN *t = Gen_Literal_TN(v, 4, 0);
        if (!first) first = t;
    }
    // Index 0 is not used, so value v sits at v + 1: value 49 at 50, and 51 is next.
    EXPECT_EQ(Current_Literal_TN, 51);
    EXPECT_GE(Literal_TN_Table_Capacity, 50);
    EXPECT_EQ(Literal_TN_Table[1], first);
    EXPECT_EQ(Literal_TN_Table[50]->TN_litvalue, 49);
    EXPECT_EQ(Current_TN, 2);
    // With no scope object to do it, the memory and the global state are put back by hand for the
    // next test.
    pu_release();
    irtest::reset_ir_state();
}

TEST(TnStrings, HashTakesNineSampledSignedCharacters) {
    EXPECT_EQ(Literal_String_Hash("", 0), 0u);
    EXPECT_EQ(Literal_String_Hash("a", 1), uint32_t('a'));
    // Each character is added to 17 times the sum so far: 97 * 17 + 98 = 1747 for "ab".
    EXPECT_EQ(Literal_String_Hash("ab", 2), uint32_t('a') * 17u + 'b');
    // Characters count as signed, so 0x80 is -128 and fills the upper bits.
    EXPECT_EQ(Literal_String_Hash("\x80", 1), 0xFFFFFF80u);
    EXPECT_EQ(Literal_String_Hash("a\xff", 2), uint32_t('a') * 17u + 0xFFFFFFFFu);
    // Length 12: positions 0, 1, 2, 5, 6, 7, 9, 10, 11; positions 3, 4 and 8 are not sampled.
    std::string x = "abcXYdefZghi", y = "abcQRdefWghi";
    EXPECT_EQ(Literal_String_Hash(x.c_str(), 12), Literal_String_Hash(y.c_str(), 12));
    // Only the last character differs, and position 11 is sampled.
    std::string z = "abcXYdefZghj";
    EXPECT_NE(Literal_String_Hash(x.c_str(), 12), Literal_String_Hash(z.c_str(), 12));
}

TEST(TnStrings, SameBucketDistinctTextsFreshAndMostRecent) {
    UnitScope unit(20);
    TN *x = Gen_String_Literal_TN("abcXYdefZghi", 0);
    // The two texts have the same hash, as shown above, so only comparing the texts themselves
    // tells them apart.
    TN *y = Gen_String_Literal_TN("abcQRdefWghi", 0);
    EXPECT_NE(x, y);
    EXPECT_EQ(Gen_String_Literal_TN("abcXYdefZghi", 0), x);
    EXPECT_EQ(Gen_String_Literal_TN("abcQRdefWghi", 0), y);
    // The 1 forces a new TN for a known text. It goes in front of the older one, so later lookups
    // return x2; x stays usable but is no longer found.
    TN *x2 = Gen_String_Literal_TN("abcXYdefZghi", 1);
    EXPECT_NE(x2, x);
    EXPECT_EQ(Gen_String_Literal_TN("abcXYdefZghi", 0), x2);
    TN *empty = Gen_String_Literal_TN("", 0);
    EXPECT_STREQ(empty->TN_litstring, "");
    EXPECT_EQ(Gen_String_Literal_TN("", 0), empty);
    EXPECT_EQ(x->TN_flags & (TN_LIT | TN_HAS_VALUE), uint32_t(TN_LIT));
    EXPECT_EQ(x->TN_size, 4);
    EXPECT_EQ(x->TN_number, 1);
    // Strings and values share the number 1, so this slot holds the latest literal of either sort.
    EXPECT_EQ(TN_Table[1], empty);
    EXPECT_EQ(Current_TN, 20);
    EXPECT_EQ(short_text(x), "\"abcXYdefZghi\"");
}

TEST(TnStrings, EnteredLiteralsAreFoundAndNullEmptiesTheChains) {
    UnitScope unit;
    TN *v = Gen_TN(4, 0);
    // Assigned, not or-ed: the flags from Gen_TN are dropped and the regular TN becomes a plain
    // integer literal.
    v->TN_flags = TN_LIT | TN_HAS_VALUE;
    v->TN_number = 1;
    v->TN_litvalue = 1234;
    TN *s = Gen_TN(4, 0);
    s->TN_flags = TN_LIT;
    s->TN_number = 1;
    char text[] = "entered";
    // Only the pointer is stored, so the array has to live as long as lookups may compare against
    // it.
    s->TN_litstring = text;
    Enter_Literal_TN(v);
    Enter_Literal_TN(s);
    EXPECT_EQ(Gen_Literal_TN(1234, 4, 0), v);
    EXPECT_EQ(Gen_String_Literal_TN("entered", 0), s);
    // Null enters nothing but empties both the value and the string chains. The old TNs still
    // exist, yet the next requests make new ones.
    Enter_Literal_TN(nullptr);
    EXPECT_NE(Gen_Literal_TN(1234, 4, 0), v);
    EXPECT_NE(Gen_String_Literal_TN("entered", 0), s);
}

// Tens of thousands of literals (a unit's labels and constants) regroup the chains several times:
// every literal is still found as itself, and of two literals of one value and size, or one text,
// the later one still comes first.
TEST(TnLiterals, ManyLiteralsRegroupTheChainsAndFindTheSameTns) {
    UnitScope unit;
    // Enters without looking first, which is how two literals of one value can exist;
    // Gen_Literal_TN would return the first.
    auto entered = [](int32_t value) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags = TN_LIT | TN_HAS_VALUE;
        t->TN_number = 1;
        t->TN_litvalue = value;
        Enter_Literal_TN(t);
        return t;
    };
    // The duplicates go in before the mass of others, so their order has to survive each
    // regrouping.
    entered(77);
    TN *later = entered(77);
    TN *text = Gen_String_Literal_TN("L.dup", 0);
    TN *fresh = Gen_String_Literal_TN("L.dup", 1);
    EXPECT_NE(text, fresh);
    std::vector<TN *> values, labels;
    // The values run from 1000 to 160992 and the labels end in digits, so none of them meets 77 or
    // "L.dup".
    for (int32_t i = 0; i < 20000; i++) {
        values.push_back(Gen_Literal_TN(i * 8 + 1000, 4, 0));
        labels.push_back(Gen_String_Literal_TN(("L." + std::to_string(i)).c_str(), 0));
    }
    // Compared again at the end: the second pass must find everything and make nothing.
    int32_t made = Current_Literal_TN;
    for (int32_t i = 0; i < 20000; i++) {
        ASSERT_EQ(Gen_Literal_TN(i * 8 + 1000, 4, 0), values[size_t(i)]) << i;
        ASSERT_EQ(Gen_String_Literal_TN(("L." + std::to_string(i)).c_str(), 0), labels[size_t(i)]) << i;
    }
    EXPECT_EQ(Gen_Literal_TN(77, 4, 0), later);
    EXPECT_EQ(Gen_String_Literal_TN("L.dup", 0), fresh);
    EXPECT_EQ(Current_Literal_TN, made);
    // Emptied for the next unit: nothing of this one is found.
    Enter_Literal_TN(nullptr);
    EXPECT_NE(Gen_Literal_TN(1000, 4, 0), values[0]);
    EXPECT_NE(Gen_String_Literal_TN("L.0", 0), labels[0]);
}

TEST(TnTable, GrowsByAThousandWhenCurrentTnPassesItsCapacity) {
    UnitScope unit(2);
    ASSERT_EQ(TN_Table_Capacity, 1001);
    std::set<TN *> made;
    TN *at[1200] = {};
    // Numbers 2 to 1001 are the last that fit. Number 1002 makes the table grow by 1000, to 2001.
    for (int32_t i = 2; i <= 1001; i++) at[i] = Gen_TN(4, 0);
    EXPECT_EQ(TN_Table_Capacity, 1001);
    at[1002] = Gen_TN(4, 0);
    EXPECT_EQ(TN_Table_Capacity, 2001);
    // The entries made before the growth must still be at their own numbers.
    for (int32_t i = 2; i <= 1002; i++) EXPECT_EQ(TN_Table[i], at[i]) << i;
    EXPECT_EQ(at[1002]->TN_number, 1002);
}

TEST(TnTable, RunningOutOfNumbersStopsWithTheUnitName) {
    UnitScope unit;
    const char *saved = Cur_PU_Name;
    Cur_PU_Name = "big_routine";
    // The next number would be the limit itself: nothing more can be numbered.
    Current_TN = TN_NUMBER_LIMIT;
    // run_stopping lets the stop happen and hands back its status, so the test goes on. The failed
    // request must leave Current_TN as it was.
    auto quiet = mdtest::run_stopping([] { Gen_TN(4, 0); });
    EXPECT_EQ(quiet.status & 0xFF, 25);
    EXPECT_EQ(Current_TN, TN_NUMBER_LIMIT);
    {
        // Lives only in this block; while it does, the message with the unit's name appears in the
        // captured error text.
        mdtest::ShowInternalText show;
        auto shown = mdtest::run_stopping([] { Gen_TN(4, 0); });
        EXPECT_NE(shown.err.find("Program unit big_routine is too big."), std::string::npos) << shown.err;
    }
    Cur_PU_Name = saved;
    // The limit was set by hand and must not be met by whatever uses the unit afterwards.
    Current_TN = 2;
}

TEST(TnText, ShortAndLongForms) {
    // Each Gen_TN takes the next number from 7 on, so one added in between shifts the expected
    // texts after it. The literal and the null TN take none.
    UnitScope unit(7);
    TN *t16 = Gen_TN(16, 0);
    EXPECT_EQ(TN_Align_Class(t16), 0);
    EXPECT_EQ(short_text(t16), "TN7(16)");
    TN *t4 = Gen_TN(4, 0);
    // The class is the power of two: 4 bytes give 2. The size 4 is left out of the short text,
    // while 8 and 16 are shown.
    EXPECT_EQ(TN_Align_Class(t4), 2);
    t4->TN_flags |= TN_RADICAL;
    EXPECT_EQ(short_text(t4), "TN8r");
    TN *d = Gen_TN(2, 0);
    d->TN_flags |= TN_DUMMY;
    EXPECT_EQ(short_text(d), "$TN9 ");
    EXPECT_EQ(short_text(nullptr), "(nil)");
    EXPECT_EQ(long_text(nullptr), "(nil)");
    EXPECT_EQ(short_text(Gen_Literal_TN(-12, 4, 0)), "-12");

    TN *pair = Gen_TN(8, 0);
    pair->TN_flags |= TN_PARM;
    // The stored 9 is printed as r3: TN_reg is not the number in the register's name.
    pair->TN_reg = 9;
    EXPECT_EQ(short_text(pair), "TN10(8)<<r3:2>>");
    TN *un = Gen_TN(4, 0);
    un->TN_flags |= TN_PARM;
    // A parameter without a register gives empty brackets and the closing word.
    EXPECT_EQ(long_text(un), "TN11:<<>>:sz4 PARM (unassigned)");

    // A load whose alignment (2^class) differs from its size.
    TN *ld = Gen_TN(4, 0);
    // The old class has to be cleared first, because it is a number and not a flag: or-ing 1 into
    // the 2 of a 4-byte TN would give 3. Class 1 then prints as 2 bytes with the class in
    // brackets.
    ld->TN_flags = (ld->TN_flags & ~TN_ALIGN_MASK) | (1u << TN_ALIGN_SHIFT) | TN_LOAD | TN_UNALIGNED;
    EXPECT_EQ(long_text(ld), "TN12::sz4 LOAD UNALIGNED_2(1)");
    // The alignment of 2 still differs from the size of 4, so it stays in the text and only the
    // word changes.
    ld->TN_flags &= ~TN_UNALIGNED;
    EXPECT_EQ(long_text(ld), "TN12::sz4 LOAD ALIGNED_2(1)");
    // Naturally aligned: nothing.
    TN *st = Gen_TN(8, 1);
    st->TN_flags |= TN_STORE;
    EXPECT_EQ(long_text(st), "TN13::sz8 STORE FLOAT");
}

TEST(TnText, XtnWordsAndVirtualCalls) {
    UnitScope unit(30);
    TN *mem = Gen_TN(4, 0);
    TN *ld = Gen_TN(4, 0);
    ld->TN_flags |= TN_LOAD;
    // Ties the record to the first TN and sets its flag; the second is the matching TN, whose
    // number 30 appears as MTN30.
    XTN *x = Gen_XTN(ld, mem);
    x->XTN_ipa_num = 7;
    EXPECT_EQ(ld->TN_xtn, x);
    EXPECT_TRUE(ld->TN_flags & TN_HAS_XTN);
    EXPECT_EQ(long_text(ld), "TN31::sz4 LOAD MTN30 IU7");
    ld->TN_flags |= TN_RADICAL;  // a radical load names no match
    EXPECT_EQ(long_text(ld), "TN31::sz4 LOAD RADICAL IU7");
    TN *call = Gen_TN(4, 0);
    call->TN_flags |= TN_CALL;
    // A call has no matching TN, so null is passed. The same number field prints as CU here and as
    // IU for the load.
    XTN *cx = Gen_XTN(call, nullptr);
    cx->XTN_flags = XTN_VIRTCALL;
    cx->XTN_ipa_num = 3;
    EXPECT_EQ(long_text(call), "TN32::sz4 CALL VIRTCALL CU3");
}

}  // namespace
