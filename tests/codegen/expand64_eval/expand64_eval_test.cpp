// expand64_eval: the 64-bit and bit-field expansions run by value. Each expansion is made once
// and its instructions evaluated over the grid (the edges and 200 values from a fixed seed);
// the result must equal C's long long / unsigned long long arithmetic and C's own bit-field
// reads and writes. The evaluator's word semantics are first checked against PowerPC itself:
// every opcode it knows runs over the same words under qemu-ppc, assembled by GNU as.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "tests/codegen/expand64_eval/eval_machine.h"
#include "tests/codegen/expand/expand_bitfield_rows.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/support/ppc_oracle/ppc_oracle.h"
#include "tests/support/test_support.h"

namespace {

using eval64::Machine;

std::string hex(uint64_t v) {
    char b[24];
    snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// ---- the word semantics against qemu-ppc --------------------------------------------------------

// Immediates of each form that the expansions use, edges of each field included.
std::vector<std::vector<int32_t>> immediates(const eval64::Op &op) {
    // The signed 16-bit immediates run from -32768 to 32767, and the logical ones that fall to the
    // default case from 0 to 0xFFFF. A new opcode with narrower fields needs its own case here, or
    // the assembler gets values that its field can not hold.
    switch (op.opcode) {
    case MOP_addi:
    case MOP_ai:
    case MOP_muli: return {{-32768}, {-5}, {-1}, {0}, {5}, {1000}, {32767}};
    case MOP_addis: return {{-32768}, {-1}, {1}, {32767}};
    case MOP_sli:
    case MOP_srai: return {{0}, {1}, {8}, {24}, {31}};
    case MOP_sri: return {{1}, {8}, {24}, {31}};
    // Each triple is shift, first mask bit and last mask bit, with bit 0 the most significant. {0,
    // 24, 15} has its first bit after its last, so the mask wraps round and clears only bits 16 to
    // 23; {31, 1, 31} is a logical right shift by one.
    case MOP_rlinm:
        return {{0, 24, 15}, {16, 0, 31}, {24, 24, 31}, {8, 16, 23}, {31, 0, 0}, {0, 0, 31},
                {1, 31, 31}, {0, 1, 31}, {0, 31, 31}, {0, 0, 0}, {24, 0, 7}, {0, 8, 31}};
    default:
        if (op.form == eval64::F_RI) return {{0}, {1}, {0xFF}, {0x8000}, {0xFFFF}};
        // One empty list, not an empty set of lists: the caller loops over the lists, so a
        // register-only opcode still gets its probes, with no immediate added.
        return {{}};
    }
}

// op points into the table that Ops() returns by reference. b takes part only in the F_RR form,
// though the assembly names it as an input for each form.
struct Probe {
    const eval64::Op *op;
    std::vector<int32_t> imm;
    bool ca;
    uint32_t a, b;
};

// The inline assembly of one probe: the carry set from cin (addic 0,cin,-1 carries unless cin
// is 0), the instruction, then the carry read with addze.
std::string probe_expr(const Probe &p) {
    // In the operand numbering %0 is the result, %1 the carry read back, %2 and %3 are a and b,
    // and %4 is the carry to set.
    std::string insn = std::string(p.op->mnemonic) + " %0,%2";
    if (p.op->form == eval64::F_RR) insn += ",%3";
    for (int32_t v : p.imm) insn += "," + std::to_string(v);
    // Clobbering r0 gives addic a scratch target and also keeps a out of r0, which addi and addis
    // would read as a literal zero. li leaves the carry alone, so addze then yields 0 + 0 + CA.
    // The carry goes in the upper word and the result in the lower, the same packing that the test
    // builds for the evaluator.
    return "({ uint32_t r_, c_; __asm__ volatile(\"addic 0,%4,-1\\n\\t" + insn +
           "\\n\\tli %1,0\\n\\taddze %1,%1\" : \"=&r\"(r_), \"=&r\"(c_) : \"r\"(a), \"r\"(b), \"r\"(" +
           std::string(p.ca ? "1u" : "0u") + ") : \"r0\", \"xer\", \"cr0\"); ((uint64_t)c_ << 32) | r_; })";
}

TEST(expand64_eval, WordSemanticsAgreeWithQemu) {
    if (vxtest::require_tool("powerpc-linux-gnu-gcc").empty() || vxtest::require_tool("qemu-ppc").empty())
        GTEST_SKIP() << "PowerPC tools missing";
    std::vector<uint32_t> words = eval64::Grid_Words();
    // An F_RR opcode runs over every pair of words and both carries, so the list is cut to bound
    // the run: 24 words plus the 8 below give 32 * 32 * 2 = 2048 probes.
    words.resize(24);
    // 31, 32, 33 and 63 matter as shift counts in a register: slw and srw look at six bits of the
    // count, so 32 to 63 must give zero and not wrap round to a shift by count - 32.
    for (uint32_t w : {5u, 31u, 32u, 33u, 63u, 0x8000u, 0xFFFFu, 0x12345678u}) words.push_back(w);
    std::vector<Probe> probes;
    for (const eval64::Op &op : eval64::Ops())
        for (const std::vector<int32_t> &imm : immediates(op))
            for (bool ca : {false, true})
                for (uint32_t a : words)
                    for (uint32_t b : words) {
                        // Opcodes without a second register ignore b, so they run for one value of
                        // b instead of repeating the same probe for each word.
                        if (op.form != eval64::F_RR && b != words[0]) continue;
                        probes.push_back({&op, imm, ca, a, b});
                    }
    // Rows are pushed in the order of the probes, and the comparison below pairs results[i] with
    // probes[i]; skipping a probe here would shift all later results.
    std::vector<ppc_oracle::ROW> rows;
    for (const Probe &p : probes) {
        ppc_oracle::ROW r;
        r.expr = probe_expr(p);
        r.a_type = ppc_oracle::C_U32;
        r.b_type = ppc_oracle::C_U32;
        r.r_type = ppc_oracle::C_U64;
        r.a_bits = p.a;
        r.b_bits = p.b;
        rows.push_back(r);
    }
    std::vector<uint64_t> results;
    std::string error;
    ASSERT_TRUE(ppc_oracle::Run(rows, &results, &error)) << error;
    std::set<int32_t> known;
    int32_t failures = 0;
    for (size_t i = 0; i < probes.size(); i++) {
        const Probe &p = probes[i];
        // v[0] is a, and v[1] is b for two registers. Otherwise the immediates start at v[1], so a
        // rotate-and-mask fills v[1] to v[3]. A negative immediate arrives sign-extended: -5
        // becomes 0xFFFFFFFB.
        uint32_t v[4] = {p.a, p.op->form == eval64::F_RR ? p.b : 0, 0, 0};
        for (size_t k = 0; k < p.imm.size(); k++) v[k + 1] = uint32_t(p.imm[k]);
        uint32_t r;
        bool ca;
        ASSERT_TRUE(eval64::Word_Semantics(p.op->opcode, v, p.ca, &r, &ca)) << p.op->mnemonic;
        uint64_t want = results[i], got = (uint64_t(ca) << 32) | r;
        known.insert(p.op->opcode);
        // Each mismatch is counted but only the first 20 are printed, because && increments before
        // it compares.
        if (got != want && ++failures <= 20)
            ADD_FAILURE() << p.op->mnemonic << " a=" << hex(p.a) << " b=" << hex(p.b) << " ca=" << p.ca
                          << ": PowerPC " << hex(want) << ", evaluator " << hex(got);
    }
    EXPECT_EQ(failures, 0);
    // Fails when an opcode of the table got no probe, for instance because immediates() returned
    // nothing for it, or when the table lists an opcode twice.
    EXPECT_EQ(known.size(), eval64::Ops().size());
}

// ---- expansions by value ------------------------------------------------------------------------

// Expands one instruction of the given operator over x (and y) with literal operands after it.
struct Expansion {
    // Holds the operand TNs in env; eval and the callers use them after the constructor, so the
    // scope lives as long as the expansion.
    special::Scope scope;
    CGINS *first = nullptr;
    TN *result = nullptr;
    // The operands come from a callback because env is filled only by Setup. The instruction is
    // built by hand, with a fresh result TN of class 2 for an 8-byte pair or class 1 for a word,
    // and then expanded once; eval can run the outcome for many inputs.
    Expansion(int32_t opcode, int32_t size, const std::function<std::vector<TN *>(special::Env &)> &operands) {
        scope.Setup(special::Bitfield_Cases()[0]);
        std::vector<TN *> opnds = operands(scope.env);
        INS *i = Gen_INS(int32_t(opnds.size()));
        i->INS_opcode = int16_t(opcode);
        i->INS_nopnds = int16_t(opnds.size());
        for (size_t k = 0; k < opnds.size(); k++) i->INS_opnd[k] = opnds[k];
        result = Gen_TN(size, 0);
        set_tn_class(result, D_REG(size == 8 ? 2 : 1));
        i->INS_TN = result;
        INSCH *cell = gen_insch(i, 1, 0);
        mdtest::ShowInternalText show;
        mdtest::StopResult out = mdtest::run_stopping([&] { Expand_CGINS(cell); });
        // A status of -1 means that the expansion ran to its end. A stop without text still gets a
        // non-empty message, since expect_pairs takes an empty stop for success.
        if (out.status != -1) stop = out.err.empty() ? "stopped" : out.err;
        first = Expand_Head;
    }
    std::string stop;  // what the expansion said when it stopped
    // Evaluates with the given values of the operand TNs; false with the reason in *error.
    bool eval(const std::vector<std::pair<TN *, uint64_t>> &in, uint64_t *out, std::string *error) {
        // A new machine for each evaluation, so neither the carry nor a TN value left by an
        // earlier input can hide a missing write.
        Machine m;
        m.r0 = scope.env.r0;
        for (auto &[t, v] : in) m.val[t] = v;
        if (!eval64::Run(first, m)) {
            *error = m.error;
            return false;
        }
        // Must come before the lookup below: operator[] would insert a zero for a result that was
        // never written, and that would pass wherever C also gives 0.
        if (!m.val.count(result)) {
            *error = "the result is never written";
            return false;
        }
        *out = m.val[result];
        return true;
    }
};

TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

// Bit fields as C lays them out on this host: from the least significant bit up.
template <typename T>
T as_fields(uint32_t w) {
    // Both copies move exactly 4 bytes, so a layout of another size would be read or written in
    // part. memcpy reinterprets the bits without breaking the aliasing rules.
    static_assert(sizeof(T) == 4, "one word");
    T t;
    memcpy(&t, &w, 4);
    return t;
}
template <typename T>
uint32_t as_word(const T &t) {
    uint32_t w;
    memcpy(&w, &t, 4);
    return w;
}

// One shape of field (width, position), with its unsigned and signed C layouts.
struct Shape {
    // a is the width and b the distance of the field from the least significant bit. For a = 8, b
    // = 8 and w = 0x12345678, extu gives 0x56, clr 0x12340078, set 0x1234FF78 and mak 0x7800.
    int32_t a, b;
    std::function<uint32_t(uint32_t)> extu, clr, set, mak;
    std::function<int32_t(uint32_t)> exts;
};

// Nothing ties a and b to the layouts U and S, so the caller must pass the width and position that
// their field f really has.
template <typename U, typename S>
Shape shape(int32_t a, int32_t b) {
    Shape s{a, b, {}, {}, {}, {}, {}};
    s.extu = [](uint32_t w) { return uint32_t(as_fields<U>(w).f); };
    // The signed layout makes C extend the sign: with 8 bits at position 8, 0x0000FF00 reads as
    // -1, where extu gives 255.
    s.exts = [](uint32_t w) { return int32_t(as_fields<S>(w).f); };
    s.clr = [](uint32_t w) {
        U u = as_fields<U>(w);
        u.f = 0;
        return as_word(u);
    };
    s.set = [](uint32_t w) {
        U u = as_fields<U>(w);
        u.f = 0;
        u.f -= 1;  // all ones, whatever the width
        return as_word(u);
    };
    // Starts from a zero word, so the bits outside the field are 0, and the assignment keeps just
    // the low bits of w that fit the width.
    s.mak = [](uint32_t w) {
        U u = as_fields<U>(0);
        u.f = w;
        return as_word(u);
    };
    return s;
}

// The names give width and position of f, U for an unsigned and S for a signed field. lo fills the
// bits below f and hi those above, so that each layout adds up to 32 bits; without lo the field
// would start at bit 0.
struct U8_8 { uint32_t lo : 8, f : 8, hi : 16; };
struct S8_8 { uint32_t lo : 8; int32_t f : 8; uint32_t hi : 16; };
struct U8_24 { uint32_t lo : 24, f : 8; };
struct S8_24 { uint32_t lo : 24; int32_t f : 8; };
struct U8_0 { uint32_t f : 8, hi : 24; };
struct S8_0 { int32_t f : 8; uint32_t hi : 24; };
struct U1_31 { uint32_t lo : 31, f : 1; };
// A signed field of one bit holds 0 or -1, so extracting a set top bit must give 0xFFFFFFFF.
struct S1_31 { uint32_t lo : 31; int32_t f : 1; };
struct U32_0 { uint32_t f : 32; };
struct S32_0 { int32_t f : 32; };
struct U4_4 { uint32_t lo : 4, f : 4, hi : 24; };
struct S4_4 { uint32_t lo : 4; int32_t f : 4; uint32_t hi : 24; };
struct U5_11 { uint32_t lo : 11, f : 5, hi : 16; };
struct S5_11 { uint32_t lo : 11; int32_t f : 5; uint32_t hi : 16; };

TEST(expand64_eval, BitFieldsEqualCBitFields) {
    const std::vector<Shape> shapes = {shape<U8_8, S8_8>(8, 8),    shape<U8_24, S8_24>(8, 24),
                                       shape<U8_0, S8_0>(8, 0),    shape<U1_31, S1_31>(1, 31),
                                       shape<U32_0, S32_0>(32, 0), shape<U4_4, S4_4>(4, 4),
                                       shape<U5_11, S5_11>(5, 11)};
    std::vector<uint32_t> words = eval64::Grid_Words();
    struct Kind {
        int32_t opcode;
        std::function<uint32_t(const Shape &, uint32_t)> c;
    };
    const Kind kinds[] = {
        {OP_EXTU, [](const Shape &s, uint32_t w) { return s.extu(w); }},
        {OP_EXTS, [](const Shape &s, uint32_t w) { return uint32_t(s.exts(w)); }},
        {OP_CLR, [](const Shape &s, uint32_t w) { return s.clr(w); }},
        {OP_SET, [](const Shape &s, uint32_t w) { return s.set(w); }},
        {OP_MAK, [](const Shape &s, uint32_t w) { return s.mak(w); }},
    };
    for (const Shape &s : shapes)
        for (const Kind &k : kinds) {
            // The operands are the word, then width, then position, in the order of Shape's a and
            // b. One expansion serves all words, as its code depends only on the two literals.
            Expansion e(k.opcode, 4, [&](special::Env &env) { return std::vector<TN *>{env.x, lit(s.a), lit(s.b)}; });
            std::string what = std::string(Op_Name(k.opcode)) + "(x, " + std::to_string(s.a) + ", " +
                               std::to_string(s.b) + ")";
            int32_t failures = 0;
            for (uint32_t w : words) {
                uint64_t got = 0;
                std::string error;
                ASSERT_TRUE(e.eval({{e.scope.env.x, w}}, &got, &error)) << what << ": " << error;
                uint32_t want = k.c(s, w);
                if (uint32_t(got) != want && ++failures <= 5)
                    ADD_FAILURE() << what << " x=" << hex(w) << ": C " << hex(want) << ", expansion " << hex(got);
            }
        }
    // Mask bits and rotate-and-mask over every bit number they take.
    for (int32_t n = 0; n < 32; n++) {
        // n counts from the least significant bit: n = 0 must keep 0x00000001 and n = 31 must keep
        // 0x80000000. The expected value shifts 1u, since the top bit does not fit a signed int.
        Expansion e(MAC_MASK_BIT, 4, [&](special::Env &env) { return std::vector<TN *>{env.x, lit(n)}; });
        for (uint32_t w : words) {
            uint64_t got = 0;
            std::string error;
            ASSERT_TRUE(e.eval({{e.scope.env.x, w}}, &got, &error)) << error;
            ASSERT_EQ(uint32_t(got), w & (1u << n)) << "MAC_MASK_BIT(x, " << n << ") x=" << hex(w);
        }
    }
}

// ---- 64-bit operations by value ------------------------------------------------------------------

// Evaluates one expansion over every (x, y) of the pairs given and compares with C; at most a few
// differences are listed per expansion.
void expect_pairs(Expansion &e, const std::string &what, const std::vector<uint64_t> &xs,
                  const std::vector<uint64_t> &ys, TN *y, const std::function<uint64_t(uint64_t, uint64_t)> &c) {
    // Checked before any evaluation, so that a stopped expansion is reported with its own message
    // and not as a wrong value.
    ASSERT_EQ(e.stop, "") << what;
    int32_t failures = 0;
    for (uint64_t xv : xs)
        for (uint64_t yv : ys) {
            std::vector<std::pair<TN *, uint64_t>> in = {{e.scope.env.p, xv}};
            // y is null when the second operand is a literal already built into the instructions;
            // then yv only reaches the C function and the machine gets x alone.
            if (y) in.push_back({y, yv});
            uint64_t got = 0;
            std::string error;
            ASSERT_TRUE(e.eval(in, &got, &error)) << what << ": " << error;
            uint64_t want = c(xv, yv);
            if (got != want && ++failures <= 4)
                ADD_FAILURE() << what << " x=" << hex(xv) << (y ? " y=" + hex(yv) : std::string()) << ": C "
                              << hex(want) << ", expansion " << hex(got);
        }
    EXPECT_EQ(failures, 0) << what;
}

using Fn = std::function<uint64_t(uint64_t, uint64_t)>;

struct Binary {
    int32_t opcode;
    Fn c;
};

// Signed and unsigned rows share the same unsigned C code: the low 64 bits of a sum, difference or
// product do not depend on the sign, and unsigned arithmetic wraps where signed overflow would be
// undefined. For -1 * 5 both give 0xFFFFFFFFFFFFFFFB.
const std::vector<Binary> &binaries() {
    static const std::vector<Binary> rows = {
        {OP_IADD, [](uint64_t x, uint64_t y) { return x + y; }},
        {OP_UADD, [](uint64_t x, uint64_t y) { return x + y; }},
        {OP_ISUB, [](uint64_t x, uint64_t y) { return x - y; }},
        {OP_USUB, [](uint64_t x, uint64_t y) { return x - y; }},
        {OP_IMPY, [](uint64_t x, uint64_t y) { return x * y; }},
        {OP_UMPY, [](uint64_t x, uint64_t y) { return x * y; }},
        {OP_BAND, [](uint64_t x, uint64_t y) { return x & y; }},
        {OP_BANDN, [](uint64_t x, uint64_t y) { return x & ~y; }},
        {OP_BNAND, [](uint64_t x, uint64_t y) { return ~(x & y); }},
        {OP_BOR, [](uint64_t x, uint64_t y) { return x | y; }},
        {OP_BORN, [](uint64_t x, uint64_t y) { return x | ~y; }},
        {OP_BNOR, [](uint64_t x, uint64_t y) { return ~(x | y); }},
        {OP_BXOR, [](uint64_t x, uint64_t y) { return x ^ y; }},
        {OP_BXORN, [](uint64_t x, uint64_t y) { return x ^ ~y; }},
    };
    return rows;
}

TEST(expand64_eval, PairsEqualLongLong) {
    std::vector<uint64_t> grid = eval64::Grid();
    for (const Binary &b : binaries()) {
        Expansion e(b.opcode, 8, [](special::Env &env) { return std::vector<TN *>{env.p, env.q}; });
        expect_pairs(e, std::string(Op_Name(b.opcode)) + "(x, y)", grid, grid, e.scope.env.q, b.c);
    }
}

// A literal operand is a 32-bit value, sign-extended as C converts an int to long long.
TEST(expand64_eval, PairAndLiteralEqualLongLong) {
    const int32_t min = INT32_MIN, max = INT32_MAX;
    // 32767 and -32768 are the last values that fit a signed 16-bit immediate, 32768 the first
    // that does not. min is an edge for subtraction, because its negation, 2147483648, does not
    // fit 32 bits.
    const std::vector<int32_t> adds = {0, 1, -1, 5, -5, 32767, -32768, 32768, 100000, -100000, max, min};
    const std::vector<int32_t> mpys = {0, 1, -1, 2, 1000, 32767, 32768, 100000, max, -5, -100000, min};
    // 0xFFFF has bits only in the low half of the word, 0x10000 only in the high half and 0x12345
    // in both. For the negative values the high word of the operand is all ones, so it must not be
    // treated as zero.
    const std::vector<int32_t> logic = {0, 5, 255, 0x8000, 0xFFFF, 0x10000, 0x12345, -1, -256, max, min};
    std::vector<uint64_t> grid = eval64::Grid();
    for (const Binary &b : binaries()) {
        const std::vector<int32_t> *values = nullptr;
        if (b.opcode == OP_IADD || b.opcode == OP_UADD || b.opcode == OP_ISUB || b.opcode == OP_USUB) values = &adds;
        if (b.opcode == OP_IMPY || b.opcode == OP_UMPY) values = &mpys;
        if (b.opcode == OP_BAND || b.opcode == OP_BOR || b.opcode == OP_BXOR) values = &logic;
        // The operators with a complement get no literal rows here; PairsEqualLongLong runs them
        // on two pairs.
        if (!values) continue;
        for (int32_t n : *values) {
            Expansion e(b.opcode, 8, [&](special::Env &env) { return std::vector<TN *>{env.p, lit(n)}; });
            // Widening through int64_t copies the sign: -5 becomes 0xFFFFFFFFFFFFFFFB. A direct
            // cast from uint32_t would leave the high word 0.
            uint64_t y = uint64_t(int64_t(n));
            expect_pairs(e, std::string(Op_Name(b.opcode)) + "(x, " + std::to_string(n) + ")", grid, {y}, nullptr,
                         [&](uint64_t x, uint64_t) { return b.c(x, y); });
        }
    }
}

TEST(expand64_eval, ShiftsByEveryCountEqualLongLong) {
    struct Shift {
        int32_t opcode;
        uint64_t (*c)(uint64_t, uint32_t);
    };
    // Counts stop at 63 because C does not define a 64-bit shift by 64 or more. From 32 on, one
    // result word comes wholly from the other half: x << 40 has the low word of x shifted by 8 as
    // its high word, and 0 below. ASHR shifts a signed value to bring in copies of the sign.
    const Shift shifts[] = {
        {OP_LSHL, [](uint64_t x, uint32_t n) { return x << n; }},
        {OP_ASHL, [](uint64_t x, uint32_t n) { return x << n; }},
        {OP_LSHR, [](uint64_t x, uint32_t n) { return x >> n; }},
        {OP_ASHR, [](uint64_t x, uint32_t n) { return uint64_t(int64_t(x) >> n); }},
    };
    std::vector<uint64_t> grid = eval64::Grid();
    for (const Shift &s : shifts)
        for (uint32_t n = 0; n < 64; n++) {
            Expansion e(s.opcode, 8, [&](special::Env &env) { return std::vector<TN *>{env.p, lit(int32_t(n))}; });
            expect_pairs(e, std::string(Op_Name(s.opcode)) + "(x, " + std::to_string(n) + ")", grid, {0}, nullptr,
                         [&](uint64_t x, uint64_t) { return s.c(x, n); });
        }
}

}  // namespace
