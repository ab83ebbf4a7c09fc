// The distance between two literal offsets, as the pairing of loads one step apart reads it:
// values against values, symbolic texts against texts with the same name part, and the answers
// that keep two offsets from being taken as a known distance apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/unit/tn.h"
#include "optimizer/hoist/hoist_data.h"
#include "tests/core/ir_unit_fixture.h"

namespace lit_offset_diff_test {

// An operand of a row: a literal with a value, or one with a symbolic text.
struct Opnd {
    bool text;
    int32_t value;
    const char *str;
};
Opnd V(int32_t v) { return {false, v, nullptr}; }
Opnd S(const char *s) { return {true, 0, s}; }

TN *make(const Opnd &o) { return o.text ? Gen_String_Literal_TN(o.str, 1) : Gen_Literal_TN(o.value, 4, 0); }

struct Row {
    const char *what;
    Opnd a, b;
    int32_t known;
    int64_t d;  // read only when known
};

TEST(LitOffsetDiff, Table) {
    irtest::UnitScope scope;
    const Row rows[] = {
        {"two values", V(4), V(8), 1, 4},
        {"two values, the second lower", V(12), V(-4), 1, -16},
        {"values at the ends of the 32-bit range", V(INT32_MIN), V(INT32_MAX), 1, int64_t(INT32_MAX) - INT32_MIN},
        {"equal values are known apart by 0", V(8), V(8), 1, 0},
        {"name+N against name+N", S("t+8"), S("t+12"), 1, 4},
        {"name+N against name-N", S("tab+8"), S("tab-8"), 1, -16},
        {"name-N against name+N", S("tab-4"), S("tab+4"), 1, 8},
        {"a bare name counts as name+0", S("tab"), S("tab+4"), 1, 4},
        {"two bare names", S("tab"), S("tab"), 1, 0},
        {"names of different length", S("tab+8"), S("tabs+12"), 0, 0},
        {"names of equal length, other characters", S("tab+8"), S("tac+12"), 0, 0},
        {"a name that only starts the same", S("t+8"), S("tx+12"), 0, 0},
        {"a value against a symbolic literal", V(8), S("t+12"), 0, 0},
        {"a symbolic literal against a value", S("t+8"), V(12), 0, 0},
        {"the largest number that fits", S("t+2147483647"), S("t+0"), 1, -2147483647},
        {"the lowest number that fits", S("t-2147483648"), S("t"), 1, 2147483648},
        {"a number one past the range", S("t+2147483648"), S("t+0"), 0, 0},
        {"a negative number one past the range", S("t"), S("t-2147483649"), 0, 0},
        {"an oversized number", S("t+8"), S("t+99999999999999999999"), 0, 0},
        {"a sign without digits is part of the name", S("t+"), S("t+"), 1, 0},
        {"nothing but a number has no name", S("+8"), S("+12"), 0, 0},
    };
    for (const Row &r : rows) {
        int64_t d = 12345;
        int32_t got = lit_offset_diff(make(r.a), make(r.b), &d);
        EXPECT_EQ(got, r.known) << r.what;
        if (r.known && got) EXPECT_EQ(d, r.d) << r.what;
    }
}

TEST(LitOffsetDiff, NonLiteralsAndMissingOperands) {
    irtest::UnitScope scope;
    TN *reg = Gen_TN(4, 0), *four = Gen_Literal_TN(4, 4, 0);
    int64_t d = 0;
    EXPECT_EQ(lit_offset_diff(reg, four, &d), 0) << "a register is no literal";
    EXPECT_EQ(lit_offset_diff(four, reg, &d), 0);
    EXPECT_EQ(lit_offset_diff(nullptr, four, &d), 0);
    EXPECT_EQ(lit_offset_diff(four, four, nullptr), 0);
}

}  // namespace lit_offset_diff_test
