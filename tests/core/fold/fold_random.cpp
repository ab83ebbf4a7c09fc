// The random tree generator of the random check: operators of addition, subtraction,
// multiplication, division and remainder, shifts, bit fields, extensions, casts, selections,
// comparisons, conditions, bitwise logic and floating arithmetic, over variables, calls and small
// and extreme constants of every integer width and floating values of both precisions.
#include "tests/core/fold/fold_random.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace foldrandom {

namespace {

// Writes random expression trees as parenthesised text, drawing operators, types and leaves from
// one random stream. Int_Tree and Cond call each other, and Cond brings in Real_Tree for floating
// comparisons, so integer trees can hold floating parts. Operator names are written through op
// with a mark in front, and Instance later turns the one text into its plain or folded form.
// Adding, removing or reordering a draw changes the trees that follow for the same seed, and the
// test takes its leaf values from the same stream.
const char MARK = '@';

bool is64(const std::string &t) { return t == "I8" || t == "U8"; }
bool is_signed(const std::string &t) { return t[0] == 'I'; }

// Leaves the parenthesis open: op("OP_BNOT") gives "(@OP_BNOT", and the caller adds the operands
// and the closing ")".
std::string op(const std::string &name) { return std::string("(") + MARK + name; }

// Signed so that negative entries widen by sign in the cast to uint64_t: -8 becomes
// 0xFFFFFFFFFFFFFFF8, and Value cuts it to 0xFFFFFFF8 for a 32-bit type.
const int64_t Small[] = {0, 1, 2, 3, -1, -2, 5, 7, 8, 16, 31, 255, -8, -4, 1024, 0x10000, 6, 10};
// Value draws from this table and the next with the literal lengths 8 and 7, so an entry added or
// removed needs the matching number changed there.
const uint64_t Extreme32[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000001, 0xFFFF, 0x8000, 0xC0000000, 0x40000000};
const uint64_t Extreme64[] = {0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFFull,
                              0x80000000ull, 0xFFFFFFFF80000000ull, 0x4000000000000000ull};

}  // namespace

// Rewrites each mark wherever it stands, so names, types and settings must not contain that
// character. "(@OP_BNOT" becomes "(=OP_BNOT" when plain and "(OP_BNOT" otherwise. The result is
// never longer than the input, so the reserved size is enough.
std::string Instance(const std::string &text, bool plain) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == MARK) {
            if (plain) out += '=';
        } else {
            out += c;
        }
    }
    return out;
}

// A quarter of the draws come from Small, a quarter from the extremes of the type's width, and
// half are raw random bits. The result for a 32-bit type has its upper half clear, whatever the
// signedness.
uint64_t GEN::Value(const std::string &type) {
    int k = Pick(4);
    uint64_t v;
    if (k == 0) v = uint64_t(Small[Pick(sizeof Small / sizeof Small[0])]);
    else if (k == 1) v = is64(type) ? Extreme64[Pick(7)] : Extreme32[Pick(8)];
    else v = rng();
    return is64(type) ? v : v & 0xFFFFFFFFu;
}

double GEN::Float_Value() {
    // 1e-40 is an ordinary double but subnormal once converted to single, while 5e-324 and 1e-310
    // are subnormal already as doubles and become zero as singles.
    static const double edge[] = {0.0, -0.0, 1.5, -2.0, INFINITY, -INFINITY, NAN, 3.0, 0.25, 4.0, 5e-324, 1e-310, 0.1, 1e-40};
    static const double finite_values[] = {0.0, -0.0, 1.5, -2.0, 3.0, 0.25, 4.0, 0.1, 10.0, -0.5};
    return finite ? finite_values[Pick(10)] : edge[Pick(14)];
}

std::string GEN::Settings() {
    // The empty text is listed twice, so 2 draws in 13 leave the settings alone. The test puts the
    // chosen text in front of the tree, separated by a space.
    static const char *const settings[] = {"", "", "xopt=2", "mopt=3", "space=0", "space=4", "space=5", "sw=4",
                                           "sw=45", "xopt=2 mopt=3", "model=0x100", "xopt=2 model=0x100", "sw=50 xopt=2"};
    return settings[Pick(13)];
}

namespace {

std::string constant(GEN &g, const std::string &type) {
    char buf[64];
    uint64_t v = g.Value(type);
    if (is64(type)) snprintf(buf, sizeof buf, "(C %s 0x%llx)", type.c_str(), (unsigned long long)v);
    else snprintf(buf, sizeof buf, "(C %s 0x%llx)", type.c_str(), (unsigned long long)(v & 0xFFFFFFFFu));
    return buf;
}

std::string count(GEN &g, int width) {
    // Mostly counts inside the width; now and then any constant (the evaluation then skips).
    if (g.Pick(8) == 0) return constant(g, "I4");
    return "(C I4 " + std::to_string(g.Pick(width)) + ")";
}

// Two in five leaves are constants, one in five a call, two in five a variable. With just two
// variable names per type, the same operand often turns up twice in a tree. The type is part of
// the name, as in aI4 and aU8, so one name never stands for two types.
std::string leaf(GEN &g, const std::string &type) {
    int k = g.Pick(5);
    if (k <= 1) return constant(g, type);
    if (k == 2) return "(CALL f" + std::to_string(++g.calls) + type + " " + type + ")";
    return "(ID " + std::string(g.Pick(2) ? "a" : "b") + type + " " + type + ")";
}

std::string narrow32(GEN &g, int depth) { return g.Int_Tree(depth, g.Pick(2) ? "I4" : "U4"); }

std::string float_constant(GEN &g, const char *type) {
    // NaN and the infinities are written as words before the number format is reached. 17
    // significant digits are enough to read a double back exactly.
    double v = g.Float_Value();
    if (std::isnan(v)) return std::string("(C ") + type + " nan)";
    if (std::isinf(v)) return std::string("(C ") + type + (v > 0 ? " inf)" : " -inf)");
    char buf[64];
    // The sign of a negative zero is written by hand and the value passed as 0.0, giving "-0";
    // passing -0.0 as well would print the sign twice.
    snprintf(buf, sizeof buf, "(C %s %s%.17g)", type, std::signbit(v) && v == 0 ? "-" : "", v == 0 ? 0.0 : v);
    return buf;
}

std::string float_leaf(GEN &g, const char *type) {
    if (g.Pick(2)) return float_constant(g, type);
    return std::string("(ID ") + (g.Pick(2) ? "x" : "y") + type + " " + type + ")";
}

}  // namespace

// The depth limits the recursion, not the exact height of the tree: several shapes add a level of
// their own around or below their operands. The type must be I4, U4, I8 or U8, since the first
// letter picks the signed or unsigned operator names and anything but I8 and U8 is treated as 32
// bits wide.
std::string GEN::Int_Tree(int depth, const std::string &type) {
    // The test is for zero or less because the selection below passes d - 1, which is -1 when the
    // depth is 1.
    if (depth <= 0 || Pick(5) == 0) return leaf(*this, type);
    const int d = depth - 1;
    bool w64 = is64(type);
    std::string s = is_signed(type) ? "I" : "U";
    switch (Pick(15)) {
    case 12:
        // A condition yields an I4 of 0 or 1, so it can stand for an integer tree of that type
        // alone; the other types take a complement instead.
        if (type == "I4") return Cond(d);
        return op("OP_BNOT") + " " + Int_Tree(d, type) + ")";
    case 13: {
        static const char *const ops[] = {"OP_BAND", "OP_BOR", "OP_BXOR", "OP_BANDN", "OP_BORN"};
        std::string b = Pick(3) ? Int_Tree(d, type) : op("OP_BNOT") + " " + Int_Tree(d, type) + ")";
        return op(ops[Pick(5)]) + " " + Int_Tree(d, type) + " " + b + ")";
    }
    case 14: {
        // Chains of AND and OR over conditions and values: the regrouping.
        const char *o = Pick(2) ? "OP_BAND" : "OP_BOR";
        // Conditions are mixed in for I4 only, as the operands must have the type of the chain.
        // The same operator joins all levels, giving three or four items, such as (p & q) & r.
        auto item = [&]() { return type == "I4" && Pick(2) ? Cond(d) : Int_Tree(d, type); };
        std::string left = op(o) + " " + item() + " " + item() + ")";
        std::string right = Pick(2) ? op(o) + " " + item() + " " + item() + ")" : item();
        return op(o) + " " + left + " " + right + ")";
    }
    case 0: case 1: {
        static const char *const ops[] = {"ADD", "SUB", "MPY"};
        const char *o = ops[Pick(3)];
        std::string kid1 = Pick(2) ? constant(*this, type) : Int_Tree(d, type);
        return op("OP_" + s + o) + " " + Int_Tree(d, type) + " " + kid1 + ")";
    }
    case 2: {
        // The operator is drawn without regard to the type, so an unsigned division may stand over
        // I4 operands. The divisor may be zero; the test skips value sets for which the plain tree
        // gives no valid result.
        static const char *const ops[] = {"OP_IDIV", "OP_IMOD", "OP_UDIV", "OP_UMOD"};
        std::string kid1 = Pick(4) ? constant(*this, type) : Int_Tree(d, type);
        return op(ops[Pick(4)]) + " " + Int_Tree(d, type) + " " + kid1 + ")";
    }
    case 3:
        return op(Pick(2) ? "OP_INEGATE" : "OP_IABS") + " " + Int_Tree(d, type) + ")";
    case 4: {
        static const char *const ops[] = {"OP_ASHL", "OP_LSHL", "OP_LSHR", "OP_ASHR"};
        return op(ops[Pick(4)]) + " " + Int_Tree(d, type) + " " + count(*this, w64 ? 64 : 32) + ")";
    }
    case 5: {
        // A mask of low bits (the shape the shift and product rules look for) or any constant.
        std::string mask = Pick(2) ? constant(*this, type) : "(C " + type + " " + std::to_string((1ull << Pick(20)) - 1) + ")";
        static const char *const ops[] = {"OP_BAND", "OP_BOR", "OP_BXOR"};
        return op(ops[Pick(3)]) + " " + Int_Tree(d, type) + " " + mask + ")";
    }
    case 6: {
        if (w64) return op(Pick(2) ? "OP_SEXT48" : "OP_ZEXT48") + " " + Int_Tree(d, Pick(2) ? "I4" : "U4") + ")";
        static const char *const ops[] = {"OP_EXTU", "OP_EXTS", "OP_CLR", "OP_SET", "OP_MAK"};
        // Width and position are drawn so that the field stays inside the word, w + p <= 32. A
        // width of 5 allows positions 0 to 27; a width of 32 leaves Pick(1), which is 0, so Pick
        // never divides by zero.
        int w = Pick(33), p = Pick(33 - w);
        return op(ops[Pick(5)]) + " " + Int_Tree(d, type) + " (C I4 " + std::to_string(w) + ") (C I4 " +
               std::to_string(p) + "))";
    }
    case 7: {
        static const char *const forms[][2] = {
            {"OP_SEXT14", "TO_TAS_I1"}, {"OP_ZEXT14", "TO_TAS_L1"}, {"OP_SEXT24", "TO_TAS_I2"},
            {"OP_ZEXT24", "TO_TAS_L2"}, {"OP_SEXT18", "TO_TAS_I1"}, {"OP_ZEXT28", "TO_TAS_L2"}};
        // Rows 0 to 3 extend to 32 bits and rows 4 and 5 to 64, so the row must follow the width
        // of the result. The operand is a 32-bit tree in both cases.
        int k = w64 ? 4 + Pick(2) : Pick(4);
        std::string inner = op(forms[k][1]) + " " + narrow32(*this, d) + ")";
        // Only the 16-bit rows can take a further 8-bit extension in between, signed under signed
        // and unsigned under unsigned.
        if (Pick(3) == 0 && k == 2) inner = op("OP_SEXT12") + " " + inner + ")";
        if (Pick(3) == 0 && k == 3) inner = op("OP_ZEXT12") + " " + inner + ")";
        return op(forms[k][0]) + " " + inner + ")";
    }
    case 8:
        if (w64) return op(is_signed(type) ? "TO_TAS_I8" : "TO_TAS_L8") + " " + Int_Tree(d, type) + ")";
        // The 32-bit cast takes an operand of the opposite signedness, so it changes the type; the
        // 64-bit one above keeps it.
        return op(is_signed(type) ? "TO_TAS_INT" : "TO_TAS_LOG") + " " + Int_Tree(d, is_signed(type) ? "U4" : "I4") + ")";
    case 9: {
        static const char *const cmps[] = {"OP_ILT", "OP_IEQ", "OP_ULT", "OP_IGE", "OP_INE", "OP_UGT"};
        // One time in three the comparison is made in the other width, so the condition's operands
        // need not match the type of the selected values.
        std::string t = Pick(3) ? type : (w64 ? "I4" : "I8");
        std::string cond = op(cmps[Pick(6)]) + " " + Int_Tree(d - 1, t) + " " + Int_Tree(d - 1, t) + ")";
        std::string a = Pick(2) ? constant(*this, type) : Int_Tree(d, type);
        std::string b = Pick(2) ? constant(*this, type) : Int_Tree(d, type);
        return op("TO_SELECT") + " " + cond + " " + a + " " + b + ")";
    }
    default: {
        // Nested sums and products with constants: the regrouping rules.
        static const char *const ops[] = {"ADD", "SUB", "MPY"};
        // The inner operands are constants or leaves whatever the depth, which keeps constants
        // near each other across the two levels.
        std::string inner = op("OP_" + s + ops[Pick(3)]) + " " + (Pick(2) ? constant(*this, type) : leaf(*this, type)) + " " +
                            (Pick(2) ? constant(*this, type) : leaf(*this, type)) + ")";
        std::string other = Pick(2) ? constant(*this, type) : Int_Tree(d, type);
        std::string outer = op("OP_" + s + ops[Pick(3)]);
        return Pick(2) ? outer + " " + inner + " " + other + ")" : outer + " " + other + " " + inner + ")";
    }
    }
}

// A floating tree of one precision; the conversion from the other precision takes a tree of that one.
std::string GEN::Real_Tree(int depth, bool single) {
    const char *type = single ? "R4" : "R8";
    if (depth <= 0 || Pick(4) == 0) return float_leaf(*this, type);
    const int d = depth - 1;
    switch (Pick(6)) {
    case 0: return op(single ? "OP_FNEGATESS" : "OP_FNEGATEDD") + " " + Real_Tree(d, single) + ")";
    case 1: return op(single ? "OP_FDTOS" : "OP_FSTOD") + " " + Real_Tree(d, !single) + ")";
    default: {
        static const char *const ops[] = {"OP_FSUB", "OP_FADD", "OP_FMPY", "OP_FDIV"};
        std::string kid1 = Pick(2) ? float_constant(*this, type) : Real_Tree(d, single);
        return op(std::string(ops[Pick(4)]) + (single ? "SSS" : "DDD")) + " " + Real_Tree(d, single) + " " + kid1 + ")";
    }
    }
}

// Every shape must yield exactly 0 or 1, because callers use the result both as a truth value and
// as an I4 integer. When the depth runs out the result is a constant rather than a variable, which
// could hold other values.
std::string GEN::Cond(int depth) {
    const int d = depth - 1;
    if (depth <= 0) return std::string("(C I4 ") + (Pick(2) ? "1" : "0") + ")";
    switch (Pick(9)) {
    case 0: {
        static const char *const cmps[] = {"OP_ILT", "OP_IGT", "OP_ILE", "OP_IGE", "OP_IEQ",
                                           "OP_INE", "OP_ULT", "OP_UGT", "OP_ULE", "OP_UGE"};
        static const char *const types[] = {"I4", "U4", "I8", "I2"};
        std::string t = types[Pick(4)];
        std::string k1 = Pick(2) ? constant(*this, t == "I2" ? "I4" : t) : Int_Tree(d, t == "I2" ? "I4" : t);
        // The 16-bit comparison uses two fixed variables, as Int_Tree builds no I2 trees. The test
        // fills them with values extended from 16 bits.
        if (t == "I2") return op(cmps[Pick(10)]) + " (ID h I2) (ID k I2))";
        return op(cmps[Pick(10)]) + " " + Int_Tree(d, t) + " " + k1 + ")";
    }
    case 1: {
        static const char *const rel[] = {"LT", "GT", "LE", "GE", "EQ", "NE"};
        bool single = Pick(2);
        std::string a = Real_Tree(d, single), b = Real_Tree(d, single);
        return op(std::string("OP_F") + rel[Pick(6)] + (single ? "SS" : "DD")) + " " + a + " " + b + ")";
    }
    case 2: {
        // Two comparisons of the same operands, the shapes the pair tables combine.
        static const char *const cmps[] = {"OP_ILT", "OP_IGT", "OP_ILE", "OP_IGE", "OP_IEQ",
                                           "OP_INE", "OP_ULT", "OP_UGT", "OP_ULE", "OP_UGE"};
        static const char *const rel[] = {"LT", "GT", "LE", "GE", "EQ", "NE"};
        const char *conn = Pick(2) ? "TO_CFAND" : "TO_CFOR";
        // The operands are plain variables or zero so that both comparisons see the very same
        // ones; generated subtrees would differ, and each call leaf would get a new name.
        std::string p = "(ID aI4 I4)", q = Pick(3) ? "(ID bI4 I4)" : "(C I4 0)";
        if (Pick(2)) {
            std::string a = op(cmps[Pick(10)]) + " " + p + " " + q + ")";
            // Half of the second comparisons have their operands swapped: a < b beside b > a is
            // the same test written the other way round.
            std::string b = Pick(2) ? op(cmps[Pick(10)]) + " " + p + " " + q + ")" : op(cmps[Pick(10)]) + " " + q + " " + p + ")";
            return op(conn) + " " + a + " " + b + ")";
        }
        bool single = Pick(2);
        std::string fx = single ? "(ID xR4 R4)" : "(ID xR8 R8)", fy = single ? "(ID yR4 R4)" : "(ID yR8 R8)";
        std::string sfx = single ? "SS" : "DD";
        std::string a = op("OP_F" + std::string(rel[Pick(6)]) + sfx) + " " + fx + " " + fy + ")";
        std::string b = Pick(2) ? op("OP_F" + std::string(rel[Pick(6)]) + sfx) + " " + fx + " " + fy + ")"
                                : op("OP_F" + std::string(rel[Pick(6)]) + sfx) + " " + fy + " " + fx + ")";
        return op(conn) + " " + a + " " + b + ")";
    }
    case 3: return op(Pick(2) ? "TO_CFAND" : "TO_CFOR") + " " + Cond(d) + " " + Cond(d) + ")";
    case 4: return op("TO_CFNOT") + " " + Cond(d) + ")";
    case 5: {
        // These three keep operands of 0 and 1 within 0 and 1. A bitwise complement would not,
        // since it turns 1 into -2.
        static const char *const ops[] = {"OP_BAND", "OP_BOR", "OP_BXOR"};
        return op(ops[Pick(3)]) + " " + Cond(d) + " " + Cond(d) + ")";
    }
    case 6: return op(Pick(2) ? "OP_BIT0" : "OP_BIT1") + " " + Int_Tree(d, "I4") + " (C I4 " + std::to_string(Pick(32)) + "))";
    case 7: {
        // A condition compared with 0 or 1, and sign tests that the short-circuit rules merge.
        if (Pick(2)) return op(Pick(2) ? "OP_IEQ" : "OP_INE") + " " + Cond(d) + " (C I4 " + (Pick(2) ? "1" : "0") + "))";
        static const char *const cmps[] = {"OP_ILT", "OP_IEQ", "OP_IGE", "OP_INE"};
        // Both tests share the comparison and the constant, as in x < 0 && y < 0, which equals (x
        // & y) < 0.
        const char *c = cmps[Pick(4)];
        std::string k = Pick(2) ? "(C I4 0)" : "(C I4 -1)";
        return op(Pick(2) ? "TO_CFAND" : "TO_CFOR") + " " + op(c) + " " + Int_Tree(d, "I4") + " " + k + ") " + op(c) + " " +
               leaf(*this, "I4") + " " + k + "))";
    }
    default: {
        // Bit tests written as masks and shifts.
        int n = Pick(32);
        char mask[40];
        snprintf(mask, sizeof mask, "(C I4 0x%x)", 1u << n);
        std::string x = Int_Tree(d, "I4");
        // A masked bit can only be 0 or the mask itself, so both are used: for n = 3, x & 8 is
        // compared with 0 or with 8.
        std::string c = Pick(2) ? "(C I4 0)" : mask;
        if (Pick(2)) return op(Pick(2) ? "OP_IEQ" : "OP_INE") + " " + op("OP_BAND") + " " + x + " " + mask + ") " + c + ")";
        // The bit is moved down to position 0 and compared with 0 or 1. For n = 31 the two shifts
        // differ: 0x80000000 becomes 1 with the logical shift but -1 with the arithmetic one.
        return op(Pick(2) ? "OP_IEQ" : "OP_INE") + " " + op(Pick(2) ? "OP_LSHR" : "OP_ASHR") + " " + op("OP_BAND") + " " + x +
               " " + mask + ") (C I4 " + std::to_string(n) + ")) (C I4 " + (Pick(2) ? "1" : "0") + "))";
    }
    }
}

}  // namespace foldrandom
