// Constant folding against PowerPC code: Targ_Op and Targ_Conv over grids of values that matter,
// compared with the same operations compiled by powerpc-linux-gnu-gcc and run under qemu-ppc.
// A difference passes only when it falls under a rule of ppc_oracle's deviations.tsv (C leaves those
// cases undefined, or they concern NaN bits); the test prints how many rows it compared.
#include <cmath>
#include <cstring>
#include <map>

#include "core/md/op_fixed_type.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "tests/support/ppc_oracle/op_tables.h"
#include "tests/support/ppc_oracle/ppc_oracle.h"
#include "tests/core/tcon_test_util.h"

using namespace tcontest;
using namespace ppc_oracle;
using ppc_oracle::CTYPE;

namespace {

// Holds one comparison, with the constants to fold beside the C row that computes the same thing
// on PowerPC. The Make_ functions fill both halves from the same TCONs, the Add_ functions collect
// cases over value grids or table files, and Check_Against_PowerPC runs all rows in one batch,
// folds each case and compares the pairs by index. Cases that cannot be folded or written in C are
// dropped while building; those that C leaves undefined stay in and carry the name of a deviation
// rule.
struct CASE {
    std::string label;
    int32_t op = 0;         // Targ_Op operator, or 0 for Targ_Conv
    int32_t to = 0;         // Targ_Conv target
    TCON a{}, b{};
    ppc_oracle::ROW row;
    std::string undefined;  // the deviation rule that applies when C leaves the row undefined
};

// Indexed directly by the type code, so the order must follow the BETYPE numbering from I1 to R8.
// There is no range check: a caller must keep other codes out. Code 0 gives C_NONE.
CTYPE C_Of(int32_t t) {
    static const CTYPE map[] = {ppc_oracle::C_NONE, ppc_oracle::C_I8,  ppc_oracle::C_I16, ppc_oracle::C_I32,
                                ppc_oracle::C_I64,  ppc_oracle::C_U8,  ppc_oracle::C_U16, ppc_oracle::C_U32,
                                ppc_oracle::C_U64,  ppc_oracle::C_F32, ppc_oracle::C_F64};
    return map[t];
}

int32_t Is_64(int32_t t) { return t == BETYPE_I8 || t == BETYPE_U8; }
int32_t Is_Float(int32_t t) { return t == BETYPE_R4 || t == BETYPE_R8; }

// A constant's value as the C variable of its type holds it.
uint64_t C_Bits(const TCON &c) {
    if (c.type == BETYPE_R4) return c.w[0];
    // The low word comes first: 0x100000000 is held as w[0] = 0, w[1] = 1.
    if (c.type == BETYPE_R8 || Is_64(c.type)) return uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32);
    return uint64_t(int64_t(Tcon_Int32(c)));
}

// Folded results and PowerPC results both pass through Canon_C before they are compared, this side
// by the type the folded constant really has, the other by the row's r_type.
uint64_t Canon_Tcon(const TCON &c) { return Canon_C(C_Bits(c), C_Of(c.type)); }

// For a narrow type the upper half of v is dropped, but the low word is stored as given: 128 as an
// I1 stays 128 in the word.
TCON Int_Const(int32_t type, uint64_t v) {
    TCON c = {type, 0, {uint32_t(v), Is_64(type) ? uint32_t(v >> 32) : 0u, 0, 0}};
    return c;
}

TCON Float_Const(int32_t type, double v) { return Tcon_Of_Double(type, v); }

// Whether C defines the conversion of x to integer type t.
bool C_Conversion_Defined(double x, CTYPE t) {
    if (std::isnan(x)) return false;
    // C truncates before it checks the range, so -0.5 is fine for an unsigned type and 127.9 for
    // an 8-bit signed one. The upper bound is a strict test against the power of two because 2^63
    // is exact as a double and 2^63 - 1 is not. Infinities fail one of the two bounds.
    double tx = std::trunc(x);
    int bits = 8 * ppc_oracle::C_Type_Size(t);
    if (ppc_oracle::C_Type_Signed(t)) return tx >= -std::ldexp(1.0, bits - 1) && tx < std::ldexp(1.0, bits - 1);
    return tx >= 0 && tx < std::ldexp(1.0, bits);
}

// Shared by all integer types of up to 32 bits, so many words carry bits above a narrow type:
// 0x80000081 has the low byte 0x81. 31, 32 and 64 lie around the shift limit, and 0x80000000 with
// 0xFFFFFFFF is the overflowing signed division.
const uint64_t Int32_Grid[] = {0, 1, 0xFFFFFFFF, 2, 7, 0xFFFFFFF9, 31, 32, 64, 127, 128, 255, 0x7FFF, 0x8000, 0xFFFF,
                               0x7FFFFFFF, 0x80000000, 0x80000001, 0x80000081, 0x12345678};
// Some values catch wrong rounding to floating types. 0x40000040000001 is 2^54 + 2^30 + 1, just
// above the midpoint of two floats: rounded once it gives 2^54 + 2^31, but by way of double the
// final 1 is lost and the tie goes to 2^54.
const uint64_t Int64_Grid[] = {0, 1, ~0ull, 2, 7, uint64_t(-7), 31, 32, 63, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                               0x100000000, 0x10000000000001, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000,
                               0x8000000000000401, 0x40000040000001, 0xFFFFFFFF00000000,
                               0x123456789ABCDEF0};
// A signalling NaN with a payload and a negative quiet NaN: the sign operators keep both as
// they are, the arithmetic ones pass on a quiet NaN.
double Bits_Double(uint64_t bits) {
    double d;
    memcpy(&d, &bits, 8);
    return d;
}
const double Signalling_Nan = Bits_Double(0x7FF0000000000123u);
const double Negative_Nan = Bits_Double(0xFFF8000000000456u);

// Must stay below the two NaN constants: they are set by a function call, and initialisation in a
// file runs in order of definition. 0.49999999999999994 is the largest double below 0.5, where
// rounding by adding 0.5 and flooring would give 1. 4294967295.5 fits 32 unsigned bits when
// truncated but not when rounded.
const double Float_Grid[] = {0.0, -0.0, 1, -1, 0.5, -0.5, 2.5, -2.5, 0.49999999999999994, 0.7, -0.7, 3, 0.1, 127,
                             128, 255, 256, 32767, 32768, 65535, 65536, 2147483647, 2147483648.0, -2147483648.0,
                             -2147483649.0, 4294967295.0, 4294967295.5, 4294967296.0, 3e9, -3e9, 4503599627370497.0,
                             9007199254740992.0, 9.2e18, 9223372036854775808.0, -9223372036854775808.0, 1.5e19,
                             18446744073709551616.0, 1e20, 1e300, -1e300, INFINITY, -INFINITY, NAN, Signalling_Nan, Negative_Nan,
                             4.9406564584124654e-324, 2.2250738585072014e-308, 1.401298464324817e-45,
                             3.4028234663852886e38, 1e39};
// Smaller than Float_Grid because it is used squared: 20 values make up to 400 pairs for each
// operator. 16777217 is 2^24 + 1, the first positive integer that a float cannot hold.
const double Float_Pair_Grid[] = {0.0, -0.0, 1, -1, 0.5, 2.5, -7.5, 2, 3, 0.1, 1e30, 1e300, -1e-310,
                                  INFINITY, -INFINITY, NAN, Signalling_Nan, Negative_Nan, 16777217,
                                  1.401298464324817e-45};

std::vector<TCON> Float_Values(int32_t type, const double *grid, size_t n) {
    std::vector<TCON> out;
    for (size_t i = 0; i < n; i++) {
        TCON c = Float_Const(type, grid[i]);
        bool dup = false;
        // Different grid values can become the same R4 constant, as 2147483647 and 2147483648 do.
        // The words are compared, not the numbers, so 0.0 and -0.0 both stay and a NaN can be
        // matched with itself.
        for (const TCON &o : out) dup = dup || (o.w[0] == c.w[0] && o.w[1] == c.w[1]);
        if (!dup) out.push_back(c);
    }
    return out;
}

std::vector<TCON> Int_Values(int32_t type) {
    std::vector<TCON> out;
    if (Is_64(type))
        for (uint64_t v : Int64_Grid) out.push_back(Int_Const(type, v));
    else
        for (uint64_t v : Int32_Grid) out.push_back(Int_Const(type, v));  // narrow words stay unreduced
    return out;
}

std::vector<TCON> Values(int32_t type) {
    if (Is_Float(type)) return Float_Values(type, Float_Grid, sizeof Float_Grid / sizeof Float_Grid[0]);
    return Int_Values(type);
}


// The C text of an operand as the operator widens it.
std::string Widened(const char *var, int32_t type, bool path64, int widen) {
    // The text is pasted into a larger expression, hence the outer parentheses. A narrow operand
    // on the 64-bit path goes through int32_t first, so the operator's widening decides, not the
    // operand's signedness: the word 0xFFFFFFFF becomes all ones with SIGN_W, and
    // 0x00000000FFFFFFFF otherwise, for U4 as for I4.
    std::string v = var;
    if (!path64) return "((uint32_t)(int32_t)" + v + ")";
    if (Is_64(type)) return "((uint64_t)" + v + ")";
    return widen == SIGN_W ? "((uint64_t)(int64_t)(int32_t)" + v + ")" : "((uint64_t)(uint32_t)(int32_t)" + v + ")";
}

// Computes here what the text from Widened computes on PowerPC. The two must change together,
// since Make_Int_Case uses these values to find zero divisors, shift counts and the overflowing
// division.
uint64_t Widened_Value(const TCON &c, bool path64, int widen) {
    if (!path64) return uint32_t(Tcon_Int32(c));
    if (Is_64(c.type)) return uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32);
    int32_t v = Tcon_Int32(c);
    return widen == SIGN_W ? uint64_t(int64_t(v)) : uint64_t(uint32_t(v));
}

// One integer operator on one pair of constants; false when the row has no C counterpart here
// (a division by zero is not folded; 64-bit counts of 64 or more are beyond C's shifts).
bool Make_Int_Case(const INT_OP &io, const TCON &a, const TCON &b, CASE *k) {
    int32_t ta = a.type, tb = io.unary ? BETYPE_I4 : b.type;
    // One 64-bit operand is enough to put the whole operation on the 64-bit path.
    bool path64 = Is_64(ta) || Is_64(tb);
    uint64_t wa = Widened_Value(a, path64, io.widen), wb = Widened_Value(b, path64, io.widen);
    if (io.kind == K_DIV && wb == 0) return false;
    if (io.kind == K_SHIFT && path64 && wb >= 64) return false;
    k->op = io.op;
    k->a = a;
    k->b = io.unary ? Tcon_I4_Zero : b;
    int32_t fixed = Op_Fixed_Betype(io.op);
    // An operator without a fixed result type (0) takes the type of its first operand.
    int32_t rtype = fixed ? fixed : ta;
    // A is replaced before B, so the text put in for A must not contain a capital B, or the second
    // pass would rewrite it.
    std::string expr = Replace_All(io.expr, "A", Widened("a", ta, path64, io.widen));
    expr = Replace_All(expr, "B", Widened("b", tb, path64, io.widen));
    k->row.expr = "(U)(" + expr + ")";
    k->row.a_type = C_Of(ta);
    k->row.b_type = io.unary ? ppc_oracle::C_NONE : C_Of(tb);
    k->row.r_type = C_Of(rtype);
    k->row.width = path64 ? 64 : 32;
    k->row.a_bits = C_Bits(a);
    k->row.b_bits = C_Bits(k->b);
    k->label = std::string(Op_Name(io.op)) + " " + Show_Tcon(a) + " " + Show_Tcon(k->b);
    uint64_t min = path64 ? 0x8000000000000000u : 0x80000000u;
    uint64_t minus1 = path64 ? ~0ull : 0xFFFFFFFFu;
    // Only the signed operators overflow here. Unsigned, 0x80000000 / 0xFFFFFFFF is simply 0 and
    // must match without a rule.
    if (io.kind == K_DIV && (io.op == OP_IDIV || io.op == OP_IMOD) && wa == min && wb == minus1)
        k->undefined = "div_min_by_minus1";
    // Unlike 64-bit counts of 64 or more, these rows are kept and compared; the rule only allows a
    // difference.
    if (io.kind == K_SHIFT && !path64 && wb >= 32) k->undefined = "shift_count_32";
    return true;
}

void Add_Int_Cases(std::vector<CASE> *cases) {
    const int32_t combos[][2] = {{BETYPE_I4, BETYPE_I4}, {BETYPE_U4, BETYPE_U4}, {BETYPE_I1, BETYPE_I1},
                                 {BETYPE_U2, BETYPE_U2}, {BETYPE_I8, BETYPE_I8}, {BETYPE_U8, BETYPE_U8},
                                 {BETYPE_I8, BETYPE_I4}, {BETYPE_U8, BETYPE_U4}};
    for (const INT_OP &io : Int_Op_Table()) {
        for (const auto &combo : combos) {
            // Without this a unary operator would run over the I8 and U8 grids twice, once more
            // for each mixed pair.
            if (io.unary && combo[0] != combo[1]) continue;  // one pass per operand type
            std::vector<TCON> as = Int_Values(combo[0]);
            std::vector<TCON> bs = io.unary ? std::vector<TCON>{Tcon_I4_Zero} : Int_Values(combo[1]);
            for (const TCON &a : as) {
                for (const TCON &b : bs) {
                    CASE k;
                    if (Make_Int_Case(io, a, b, &k)) cases->push_back(k);
                }
            }
        }
    }
    // The leading-zero count: cntlzw gives 32 for 0.
    for (int32_t t : {BETYPE_I4, BETYPE_U4, BETYPE_I8, BETYPE_U8}) {
        for (const TCON &a : Int_Values(t)) {
            CASE k;
            k.op = OP_LEAD0;
            k.a = a;
            k.b = Tcon_I4_Zero;
            // __builtin_clzll has no defined result for 0, so the 64-bit text supplies 64 itself.
            k.row.expr = Is_64(t) ? "a ? __builtin_clzll(a) : 64" : "__builtin_clz(a)";
            k.row.a_type = C_Of(t);
            k.row.b_type = ppc_oracle::C_NONE;
            k.row.r_type = ppc_oracle::C_I32;
            k.row.a_bits = C_Bits(a);
            k.label = "OP_LEAD0 " + Show_Tcon(a);
            cases->push_back(k);
        }
    }
}

// ---- unary operators with one C expression each: extensions, reinterpretations, floating ----


CASE Make_Unary_Case(const UNARY_OP &u, const TCON &a) {
    CASE k;
    k.op = u.op;
    k.a = a;
    k.b = Tcon_I4_Zero;
    k.row.expr = u.expr;
    k.row.a_type = C_Of(u.a_type);
    k.row.b_type = ppc_oracle::C_NONE;
    k.row.r_type = C_Of(Op_Fixed_Betype(u.op));
    k.row.a_bits = C_Bits(a);
    k.label = std::string(Op_Name(u.op)) + " " + Show_Tcon(a);
    if (u.convert_to) {
        double x = Tcon_Double(a, u.a_type);
        // The range must be tested on the rounded value: -0.7 truncates to 0, which an unsigned
        // type holds, but rounds to -1, which it does not.
        if (u.rounds) x = std::round(x);
        if (!C_Conversion_Defined(x, C_Of(u.convert_to))) k.undefined = "float_to_int_range";
    }
    return k;
}

void Add_Unary_Cases(std::vector<CASE> *cases) {
    for (const UNARY_OP &u : Unary_Op_Table())
        for (const TCON &a : Values(u.a_type)) cases->push_back(Make_Unary_Case(u, a));
}


// False for a zero divisor, which is not folded.
bool Make_Binary_Float_Case(const BINARY_FLOAT_OP &f, const TCON &a, const TCON &b, CASE *k) {
    // -0.0 compares equal to 0.0, so both zeros are left out; a NaN divisor compares unequal and
    // stays.
    if (f.divides && Tcon_Double(b, f.type) == 0.0) return false;
    k->op = f.op;
    k->a = a;
    k->b = b;
    k->row.expr = f.expr;
    k->row.a_type = k->row.b_type = C_Of(f.type);
    k->row.r_type = C_Of(Op_Fixed_Betype(f.op));
    k->row.a_bits = C_Bits(a);
    k->row.b_bits = C_Bits(b);
    k->label = std::string(Op_Name(f.op)) + " " + Show_Tcon(a) + " " + Show_Tcon(b);
    return true;
}

void Add_Binary_Float_Cases(std::vector<CASE> *cases) {
    for (const BINARY_FLOAT_OP &f : Binary_Float_Op_Table()) {
        auto values = Float_Values(f.type, Float_Pair_Grid, sizeof Float_Pair_Grid / sizeof Float_Pair_Grid[0]);
        for (const TCON &a : values) {
            for (const TCON &b : values) {
                CASE k;
                if (Make_Binary_Float_Case(f, a, b, &k)) cases->push_back(k);
            }
        }
    }
}

// Targ_Conv between every pair of the ten types that have arithmetic, over each source's grid.
CASE Make_Conv_Case(int32_t to, const TCON &a) {
    CASE k;
    k.to = to;
    k.a = a;
    k.row.expr = "a";
    k.row.a_type = C_Of(a.type);
    k.row.b_type = ppc_oracle::C_NONE;
    k.row.r_type = C_Of(to);
    k.row.a_bits = C_Bits(a);
    k.label = "Targ_Conv to " + std::string(Type_Code_Name(to)) + " of " + Show_Tcon(a);
    // Only a conversion from floating to integer can be undefined: 128 to I1 gets the rule, 127
    // does not.
    if (Is_Float(a.type) && !Is_Float(to) && !C_Conversion_Defined(Tcon_Double(a, a.type), C_Of(to)))
        k.undefined = "float_to_int_range";
    return k;
}

void Add_Conv_Cases(std::vector<CASE> *cases) {
    // Relies on the codes from I1 to R8 being consecutive. Conversions of a type to itself are
    // included.
    for (int32_t from = BETYPE_I1; from <= BETYPE_R8; from++)
        for (int32_t to = BETYPE_I1; to <= BETYPE_R8; to++)
            for (const TCON &a : Values(from)) cases->push_back(Make_Conv_Case(to, a));
}

// The rows of the case tables that have a C counterpart: the same operator on the same operand
// types and words (operands whose types the C expression does not take are left out).
void Add_Table_Cases(std::vector<CASE> *cases, size_t *skipped) {
    for (const char *file : {"op_int.tsv", "op_float.tsv"}) {
        for (const TSV_ROW &row : Read_Tsv(file)) {
            // Rows with too few columns are passed over without being counted as skipped.
            if (row.cols.size() < 5) continue;
            int32_t op = Op_By_Name(row.cols[0]);
            TCON a = Parse_Tcon(row.cols[1]);
            TCON b = row.cols[2] == "-" ? Tcon_I4_Zero : Parse_Tcon(row.cols[2]);
            // The first table entry that yields a case wins. Make_Int_Case may still refuse a
            // matching row, for example a zero divisor, which then counts as skipped.
            bool made = false;
            CASE k;
            for (const INT_OP &io : Int_Op_Table())
                if (!made && io.op == op && a.type >= BETYPE_I1 && a.type <= BETYPE_U8 &&
                    (io.unary || (b.type >= BETYPE_I1 && b.type <= BETYPE_U8)))
                    made = Make_Int_Case(io, a, b, &k);
            for (const UNARY_OP &u : Unary_Op_Table())
                if (!made && u.op == op && u.a_type == a.type) {
                    k = Make_Unary_Case(u, a);
                    made = true;
                }
            for (const BINARY_FLOAT_OP &f : Binary_Float_Op_Table())
                if (!made && f.op == op && a.type == f.type && b.type == f.type) made = Make_Binary_Float_Case(f, a, b, &k);
            if (made) {
                k.label = file + (":" + std::to_string(row.line)) + " " + k.label;
                cases->push_back(k);
            } else {
                ++*skipped;
            }
        }
    }
    for (const TSV_ROW &row : Read_Tsv("targ_conv.tsv")) {
        if (row.cols.size() < 3) continue;
        int32_t to = Type_By_Name(row.cols[0]);
        TCON a = Parse_Tcon(row.cols[1]);
        if (to >= BETYPE_I1 && to <= BETYPE_R8 && a.type >= BETYPE_I1 && a.type <= BETYPE_R8) {
            CASE k = Make_Conv_Case(to, a);
            k.label = "targ_conv.tsv:" + std::to_string(row.line) + " " + k.label;
            cases->push_back(k);
        } else {
            ++*skipped;
        }
    }
}

void Check_Against_PowerPC(const std::vector<CASE> &cases, const char *what) {
    std::vector<ppc_oracle::ROW> rows;
    for (const CASE &k : cases) rows.push_back(k.row);
    std::vector<uint64_t> results;
    std::string error;
    // The whole batch runs at once, and results[i] is taken as the answer to cases[i].
    ASSERT_TRUE(ppc_oracle::Run(rows, &results, &error)) << error;
    std::vector<ppc_oracle::CHECK> checks;
    for (size_t i = 0; i < cases.size(); i++) {
        const CASE &k = cases[i];
        TCON r;
        if (k.op) {
            // Starts at 0, so a Targ_Op that leaves it alone fails the check. Each operator case
            // must fold, which is why zero divisors are removed earlier.
            int32_t folded = 0;
            Targ_Op(&r, k.op, k.a, k.b, &folded);
            EXPECT_EQ(folded, 1) << k.label;
        } else {
            Targ_Conv(&r, k.to, k.a);
        }
        checks.push_back({k.label, Canon_Tcon(r), Canon_C(results[i], k.row.r_type), k.row.r_type, k.undefined});
    }
    ppc_oracle::COMPARED c = ppc_oracle::Compare_With_Deviations(checks);
    for (const std::string &m : c.messages) ADD_FAILURE() << m;
    printf("%s: %zu rows compared with PowerPC code, %zu matched a listed deviation, %zu other differences\n", what,
           c.rows, c.deviations, c.failures);
    for (const auto &r : c.by_rule) printf("  %s: %zu\n", r.first.c_str(), r.second);
    EXPECT_EQ(c.failures, 0u);
}

class tcon_oracle : public TconTest {};

}  // namespace

TEST_F(tcon_oracle, TargOpAgainstPowerPC) {
    std::vector<CASE> cases;
    Add_Int_Cases(&cases);
    Add_Unary_Cases(&cases);
    Add_Binary_Float_Cases(&cases);
    Check_Against_PowerPC(cases, "Targ_Op");
}

TEST_F(tcon_oracle, TargConvMatrixAgainstPowerPC) {
    std::vector<CASE> cases;
    Add_Conv_Cases(&cases);
    Check_Against_PowerPC(cases, "Targ_Conv");
}

// The case tables' own rows, so that every expectation written there that C can state is also
// PowerPC's answer (or a listed deviation).
TEST_F(tcon_oracle, CaseTableRowsAgainstPowerPC) {
    std::vector<CASE> cases;
    size_t skipped = 0;
    Add_Table_Cases(&cases, &skipped);
    // Keeps the test from passing on tables that yield few or no rows.
    ASSERT_GT(cases.size(), 200u);
    printf("case tables: %zu rows without a C counterpart here\n", skipped);
    Check_Against_PowerPC(cases, "case-table rows");
}

TEST_F(tcon_oracle, DeviationListHoldsOnlyTheKnownRules) {
    auto rules = ppc_oracle::Deviation_Rules();
    // The size together with the four names pins the exact set, so a new rule needs a change here.
    // Three of the names are also the strings that the Make_ functions store in undefined.
    EXPECT_EQ(rules.size(), 4u);
    for (const char *r : {"shift_count_32", "float_to_int_range", "nan_bits", "div_min_by_minus1"})
        EXPECT_TRUE(rules.count(r)) << r;
}
