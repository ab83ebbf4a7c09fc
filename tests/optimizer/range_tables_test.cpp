// The tables under known-condition propagation, checked against plain comparisons of values:
// the condition columns, the relation bits a value selects, the implication table and the
// overflow rule of the addition step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/md/opcode_codes.h"
#include "core/tcon/tcon.h"
#include "core/ir/type_codes.h"
#include "optimizer/flow/range_cond.h"
#include "optimizer/flow/range_ict.h"
#include "optimizer/flow/range_pkv.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/optimizer/int_conditions.h"

namespace range_tables_test {

TCON i4(int32_t v) {
    TCON c{};
    c.type = BETYPE_I4;
    c.w[0] = uint32_t(v);
    return c;
}
TCON i8(int64_t v) {
    TCON c{};
    c.type = BETYPE_I8;
    c.w[0] = uint32_t(uint64_t(v));
    c.w[1] = uint32_t(uint64_t(v) >> 32);
    return c;
}

bool holds(int32_t cond, int64_t a, int64_t b, bool wide) { return opttest::Int_Condition_Holds(cond, a, b, wide); }

// The relation each bit names, evaluated the plain way (x against c).
bool rel_holds(int32_t rel, int64_t x, int64_t c, bool wide) {
    static const int32_t cond_of_rel[REL_INT_BITS] = {4, 3, 6, 5, 1, 2, 8, 7, 10, 9};
    return holds(cond_of_rel[rel], x, c, wide);
}

const std::vector<int64_t> Values32 = {INT32_MIN, INT32_MIN + 1, -11, -1, 0, 1, 3, 5, 10, INT32_MAX - 1, INT32_MAX};
const std::vector<int64_t> Values64 = {INT64_MIN, -4294967296LL, INT32_MIN, -1, 0, 1, 5, INT32_MAX,
                                       4294967295LL, INT64_MAX};

TEST(RangeConditionColumns, SwappedNegatedAndRelationAgreeWithComparisons) {
    for (int32_t cond = 1; cond <= 10; cond++) {
        int32_t sw = Range_Swapped_Cond(cond), neg = Range_Negated_Cond(cond), rel = Range_Cond_Rel(cond);
        ASSERT_NE(sw, 0);
        ASSERT_NE(neg, 0);
        ASSERT_NE(rel, REL_NONE);
        for (int64_t a : Values32)
            for (int64_t b : Values32) {
                bool h = holds(cond, a, b, false);
                EXPECT_EQ(holds(sw, b, a, false), h) << cond << " " << a << " " << b;
                EXPECT_EQ(holds(neg, a, b, false), !h) << cond << " " << a << " " << b;
                EXPECT_EQ(rel_holds(rel, a, b, false), h) << cond << " " << a << " " << b;
            }
    }
}

TEST(RangeConditionColumns, FloatingMixedAndBitForms) {
    struct Row {
        int32_t cond, swapped, negated, rel;
    };
    const Row rows[] = {
        {11, 11, 12, REL_EQ},   // ss==
        {13, 14, 16, REL_GT},   // ss> swaps to ss<, negates to ss<=
        {33, 34, 32, REL_GE},   // dd>=
        {19, 26, 22, REL_NONE}, // sd> mirrors to ds<, no relation: the precisions differ
        {27, 22, 26, REL_NONE}, // ds>=
        {35, 0, 36, REL_NONE},  // bit0
        {36, 0, 35, REL_NONE},
        {0, 0, 0, REL_NONE},
        {37, 0, 0, REL_NONE},   // outside the columns
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Range_Swapped_Cond(r.cond), r.swapped) << r.cond;
        EXPECT_EQ(Range_Negated_Cond(r.cond), r.negated) << r.cond;
        EXPECT_EQ(Range_Cond_Rel(r.cond), r.rel) << r.cond;
    }
    for (int32_t cond = 11; cond <= 36; cond++) {
        EXPECT_EQ(Range_Negated_Cond(Range_Negated_Cond(cond)), cond) << cond;
        if (Range_Swapped_Cond(cond)) {
            EXPECT_EQ(Range_Swapped_Cond(Range_Swapped_Cond(cond)), cond) << cond;
        }
    }
}

// The bits an assignment x = v generates for a record (x, c) are exactly the relations that hold.
TEST(RangeValueBits, AreTheRelationsThatHold) {
    for (bool wide : {false, true}) {
        const std::vector<int64_t> &vals = wide ? Values64 : Values32;
        for (int64_t c : vals) {
            PKV r{};
            r.PKV_const = wide ? i8(c) : i4(int32_t(c));
            r.PKV_kind = OP_ILT;
            r.PKV_nbits = REL_INT_BITS;
            for (int64_t v : vals) {
                uint32_t bits = Range_Value_Bits(wide ? i8(v) : i4(int32_t(v)), &r);
                for (int32_t rel = 0; rel < REL_INT_BITS; rel++)
                    EXPECT_EQ((bits >> rel) & 1, rel_holds(rel, v, c, wide) ? 1u : 0u)
                        << "wide " << wide << " v " << v << " c " << c << " rel " << rel;
            }
        }
    }
}

TEST(RangeImplicationTable, EntriesWorkedOutByHand) {
    auto b = [](int32_t rel) { return 1u << rel; };
    // != with >= gives >.
    EXPECT_TRUE(ICT_Close_Bits(b(REL_NE) | b(REL_GE)) & b(REL_GT));
    // >= with <= gives ==, and from == the unsigned <= and >= as well.
    uint16_t e = ICT_Close_Bits(b(REL_GE) | b(REL_LE));
    EXPECT_EQ(e & 0x3FF, b(REL_GE) | b(REL_LE) | b(REL_EQ) | b(REL_ULE) | b(REL_UGE));
    EXPECT_EQ(e & (ICT_SIGNED_CONFLICT | ICT_UNSIGNED_CONFLICT), 0);
    // < with > cannot hold.
    EXPECT_TRUE(ICT_Close_Bits(b(REL_LT) | b(REL_GT)) & ICT_SIGNED_CONFLICT);
    // U< with U> cannot hold either, in the unsigned part.
    EXPECT_TRUE(ICT_Close_Bits(b(REL_ULT) | b(REL_UGT)) & ICT_UNSIGNED_CONFLICT);
    // < alone gives <= and nothing more.
    EXPECT_EQ(ICT_Close_Bits(b(REL_LT)), b(REL_LT) | b(REL_LE));
    // The built table holds the same entries.
    ICT_Reset();
    const uint16_t *t = ICT_Build(0);
    for (uint32_t i = 0; i < uint32_t(ICT_SIZE); i++) ASSERT_EQ(t[i], ICT_Close_Bits(i)) << i;
    ICT_Reset();
}

// Every entry is sound: a pair (x, c) that satisfies the index satisfies the closure, and an
// entry is flagged only when no pair satisfies its index.
TEST(RangeImplicationTable, ClosureAndFlagsAreSoundOverValues) {
    std::vector<bool> satisfiable(ICT_SIZE, false);
    const int64_t c = 5;
    std::vector<int64_t> xs = {INT32_MIN, -1, 0, 4, 5, 6, INT32_MAX};
    for (int64_t x : xs) {
        uint32_t truth = 0;
        for (int32_t rel = 0; rel < REL_INT_BITS; rel++)
            if (rel_holds(rel, x, c, false)) truth |= 1u << rel;
        for (uint32_t s = 0; s < uint32_t(ICT_SIZE); s++) {
            if ((s & truth) != s) continue;
            satisfiable[s] = true;
            uint16_t e = ICT_Close_Bits(s);
            EXPECT_EQ(e & 0x3FF & ~truth, 0u) << "x " << x << " set " << s;
            EXPECT_EQ(e & (ICT_SIGNED_CONFLICT | ICT_UNSIGNED_CONFLICT), 0) << "x " << x << " set " << s;
        }
    }
    // A flagged set is satisfied by none of the values.
    for (uint32_t s = 0; s < uint32_t(ICT_SIZE); s++)
        if (ICT_Close_Bits(s) & (ICT_SIGNED_CONFLICT | ICT_UNSIGNED_CONFLICT)) {
            EXPECT_FALSE(satisfiable[s]) << s;
        }
}

TEST(RangeImplicationTable, DumpMarksTheEntriesThatCannotHold) {
    ICT_Reset();
    irtest::TraceCapture tc;
    ICT_Build(1);
    std::string t = tc.text();
    ICT_Reset();
    // {<, >} closes to every signed bound and equality, and cannot hold; {>=, !=} gives >.
    EXPECT_NE(t.find("ICT[0003  <  > ] = 3437 * <  >  <= >= ==U<=U>=\n"), std::string::npos);
    EXPECT_NE(t.find("ICT[0050  >= !=] = 0052  >  >= !=\n"), std::string::npos);
    size_t lines = 0, marked = 0;
    for (size_t p = 0; (p = t.find('\n', p)) != std::string::npos; p++) lines++;
    for (size_t p = 0; (p = t.find(" * ", p)) != std::string::npos; p++) marked++;
    EXPECT_EQ(lines, size_t(ICT_SIZE - 1));
    size_t flagged = 0;
    for (uint32_t i = 1; i < uint32_t(ICT_SIZE); i++)
        flagged += (ICT_Close_Bits(i) & (ICT_SIGNED_CONFLICT | ICT_UNSIGNED_CONFLICT)) != 0;
    EXPECT_EQ(marked, flagged);
}

TEST(RangeConstants, EightByteConstantsAreOrderedByTheirWholeValue) {
    // Equal low words, different high words: two records, not one.
    EXPECT_NE(Range_Relation(i8(5), i8(5 + (int64_t(1) << 32))), 0);
    EXPECT_EQ(Range_Relation(i8(-1), i8(0)), 3);  // below signed, above unsigned
    EXPECT_EQ(Range_Relation(i8(INT64_MIN), i8(INT64_MAX)), 3);
    EXPECT_EQ(Range_Relation(i4(-1), i4(0)), 3);
    EXPECT_EQ(Range_Relation(i4(7), i4(7)), 0);
}

}  // namespace range_tables_test
