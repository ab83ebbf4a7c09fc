// The reference evaluator (see fold_eval.h). Words of 4 bytes and less are 32-bit registers:
// narrow values sit in them extended by their type, as the target holds them. Undefined
// operations (a zero divisor, the most negative value divided by -1, a shift count outside the
// width) stop the evaluation with ok false.
#include "tests/core/fold/fold_eval.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tree_types.h"

namespace foldeval {

namespace {

const ND *kid(const ND *n, int i) { return ND_Kid(n, i); }

// Code 0 stands for a tree without a type, or of a kind that is neither pointer nor scalar; Width
// then treats it as 32 bits.
int machine(const ND *t) {
    TY *ty = Tree_Type(t);
    if (!ty) return 0;
    // A pointer counts as an unsigned word, so widening it to 64 bits fills with zeros.
    if (ty->TY_kind == KIND_POINTER) return BETYPE_U4;
    return ty->TY_kind == KIND_SCALAR ? ty->TY_btype : 0;
}

// Relies on the signed integer codes forming one unbroken run from BETYPE_I1 to BETYPE_I8.
bool is_signed_type(int m) { return m >= BETYPE_I1 && m <= BETYPE_I8; }

// Keeps the low bits of v and copies the top one of them upward: sext(0x80, 8) finds bit 7 set and
// gives 0xFFFFFFFFFFFFFF80, while 0x7F stays 0x7F. The bits argument must be at least 1, because
// the sign test shifts by bits - 1; 64 is handled apart because a shift by 64 is undefined in C++.
uint64_t sext(uint64_t v, int bits) {
    uint64_t m = bits >= 64 ? ~0ull : (uint64_t(1) << bits) - 1;
    v &= m;
    if (bits < 64 && (v >> (bits - 1)) & 1) v |= ~m;
    return v;
}
uint64_t zext(uint64_t v, int bits) { return bits >= 64 ? v : v & ((uint64_t(1) << bits) - 1); }
uint64_t w32(uint64_t v) { return v & 0xFFFFFFFFu; }

// Copies the bit pattern instead of converting the number, so the word 0x8000000000000000 becomes
// -0.0.
double as_double(uint64_t bits) {
    double d;
    memcpy(&d, &bits, 8);
    return d;
}
uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}
// A float lives in the low half of the word; the upper half is dropped before the copy.
float as_float(uint64_t bits) {
    uint32_t w = uint32_t(bits);
    float f;
    memcpy(&f, &w, 4);
    return f;
}
uint64_t bits_of_float(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// Leaves known true, which separates an operation without a defined result from an operator that
// has no case here. The constant check drops grid values of the first kind but keeps those of the
// second.
VALUE undefined(const char *why) {
    VALUE r;
    r.ok = false;
    r.why = why;
    return r;
}
VALUE unknown(const ND *t) {
    VALUE r;
    r.ok = false;
    r.known = false;
    r.why = std::string("no meaning for ") + Op_Name(t->ND_op);
    return r;
}
// Holds the rule that a 32-bit result has a zero upper half. The operators below may therefore
// compute in 64 bits and leave stray high bits for this cut, and tests such as c.v != 0 can look
// at the whole word.
VALUE word(uint64_t v, int width) {
    VALUE r;
    r.v = width == 64 ? v : w32(v);
    return r;
}

// An operand's word widened to 64 bits by its type's signedness when the operation is 64-bit.
uint64_t widened(const ND *t, uint64_t v, int width) {
    // A 32-bit operation takes the word as it is, and a 64-bit operand has nothing to extend.
    if (width == 32 || Width(t) == 64) return v;
    // The word 0xFFFFFFFF becomes 64 one bits for an I4 operand and stays 0x00000000FFFFFFFF for a
    // U4 one. Extending from bit 31 also serves narrower types, whose words are already extended
    // to 32 bits.
    return is_signed_type(machine(t)) ? sext(v, 32) : v;
}

VALUE constant(const ND *t) {
    TCON c;
    int type = Is_Const_Node(t, &c);
    // w[0] is the low half of a 64-bit constant and w[1] the high half.
    if (type == BETYPE_R8) return word(uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32), 64);
    if (type == BETYPE_R4) return word(c.w[0], 32);
    // A word of 64 bits cannot hold this type, so the evaluation stops as for an unknown operator.
    if (type == BETYPE_R16) return unknown(t);
    if (type == BETYPE_I8 || type == BETYPE_U8) return word(uint64_t(c.w[0]) | (uint64_t(c.w[1]) << 32), 64);
    // The step through uint32_t keeps a negative constant from filling the upper half: -1 becomes
    // 0x00000000FFFFFFFF.
    return word(uint64_t(uint32_t(Tcon_Int32(c))), 32);
}

// A floating result, noted in the environment when it is not finite.
VALUE real(ENV *env, double d) {
    // The flag is set and not cleared here, so it covers every operation evaluated with the same
    // env; the result itself stays ok.
    if (!std::isfinite(d)) env->nonfinite = true;
    return word(bits_of(d), 64);
}
VALUE real4(ENV *env, float f) {
    if (!std::isfinite(f)) env->nonfinite = true;
    return word(bits_of_float(f), 32);
}

// Floating operators of two operands: each operation rounded to its own precision; comparisons
// are false for unordered operands except "not equal".
bool floating_binary(int op, uint64_t xv, uint64_t yv, ENV *env, VALUE *out) {
    // Both readings of the operands are made before the operator is known; the reading that does
    // not fit it is ignored.
    float fx = as_float(xv), fy = as_float(yv);
    double dx = as_double(xv), dy = as_double(yv);
    switch (op) {
    case OP_FADDSSS: *out = real4(env, fx + fy); return true;
    case OP_FSUBSSS: *out = real4(env, fx - fy); return true;
    case OP_FMPYSSS: case OP_RECIPSS: *out = real4(env, fx * fy); return true;
    case OP_FDIVSSS: *out = real4(env, fx / fy); return true;
    case OP_FADDDDD: *out = real(env, dx + dy); return true;
    case OP_FSUBDDD: *out = real(env, dx - dy); return true;
    case OP_FMPYDDD: case OP_RECIPDD: *out = real(env, dx * dy); return true;
    case OP_FDIVDDD: *out = real(env, dx / dy); return true;
    // Both operands are widened before the multiplication. Two 24-bit significands give at most 48
    // bits, so the double product is exact, where a float product would be rounded.
    case OP_FMPYDSS: *out = real(env, double(fx) * double(fy)); return true;
    case OP_FLTSS: *out = word(fx < fy, 32); return true;
    case OP_FGTSS: *out = word(fx > fy, 32); return true;
    case OP_FLESS: *out = word(fx <= fy, 32); return true;
    case OP_FGESS: *out = word(fx >= fy, 32); return true;
    case OP_FEQSS: *out = word(fx == fy, 32); return true;
    // Written as a negated equality, so a NaN operand gives 1.
    case OP_FNESS: *out = word(!(fx == fy), 32); return true;
    case OP_FLTDD: *out = word(dx < dy, 32); return true;
    case OP_FGTDD: *out = word(dx > dy, 32); return true;
    case OP_FLEDD: *out = word(dx <= dy, 32); return true;
    case OP_FGEDD: *out = word(dx >= dy, 32); return true;
    case OP_FEQDD: *out = word(dx == dy, 32); return true;
    case OP_FNEDD: *out = word(!(dx == dy), 32); return true;
    default: return false;
    }
}

// The left operand is evaluated before the right, which fixes the order of assignments and call
// counts, and a failure on the left leaves the right untouched. Floating operators are tried
// first; the rest work on signed and unsigned views of the same two words.
VALUE binary(const ND *t, ENV *env) {
    int op = t->ND_op;
    const ND *a = kid(t, 0), *b = kid(t, 1);
    VALUE x = Eval(a, env);
    if (!x.ok) return x;
    VALUE y = Eval(b, env);
    if (!y.ok) return y;
    VALUE fr;
    if (floating_binary(op, x.v, y.v, env, &fr)) return fr;
    int width = Width(a) == 64 || Width(b) == 64 ? 64 : 32;
    bool is_shift = op == OP_ASHL || op == OP_LSHL || op == OP_LSHR || op == OP_ASHR;
    // The count of a shift does not widen it: an I4 value shifted by an I8 count is still a 32-bit
    // shift.
    if (is_shift) width = Width(a);
    uint64_t p = widened(a, x.v, width), q = is_shift ? y.v : widened(b, y.v, width);
    uint64_t mask = width == 64 ? ~0ull : 0xFFFFFFFFull;
    // The signed views are sign-extended to 64 bits from the operation's width, so a 32-bit
    // 0xFFFFFFFF compares and divides as -1.
    int64_t sp = int64_t(sext(p, width)), sq = int64_t(sext(q, width));
    uint64_t up = p & mask, uq = q & mask;
    int64_t most_negative = width == 64 ? INT64_MIN : INT32_MIN;
    switch (op) {
    // Unsigned host arithmetic wraps without undefined behaviour, and the low bits are the same
    // for signed operands: 0xFFFFFFFF + 1 is 0x100000000, which word cuts to 0 at width 32.
    case OP_IADD: case OP_UADD: return word(up + uq, width);
    case OP_ISUB: case OP_USUB: return word(up - uq, width);
    case OP_IMPY: case OP_UMPY: return word(up * uq, width);
    case OP_IDIV: case OP_IMOD:
        if (sq == 0) return undefined("division by zero");
        // At width 32 the host would compute this quotient in 64 bits without trouble, so the
        // overflow has to be tested for explicitly.
        if (sp == most_negative && sq == -1) return undefined("most negative divided by -1");
        // C++ division truncates toward zero: -7 by 2 gives quotient -3 and remainder -1.
        return word(uint64_t(op == OP_IDIV ? sp / sq : sp % sq), width);
    case OP_UDIV: case OP_UMOD:
        if (uq == 0) return undefined("division by zero");
        return word(op == OP_UDIV ? up / uq : up % uq, width);
    case OP_BAND: return word(up & uq, width);
    case OP_BOR: return word(up | uq, width);
    case OP_BXOR: return word(up ^ uq, width);
    case OP_BANDN: return word(up & ~uq, width);
    // The complement sets the bits above 32 as well; word removes them.
    case OP_BORN: return word(up | ~uq, width);
    case OP_BIT0: case OP_BIT1: {
        // Bit n counted from the least significant end.
        if (sq < 0 || sq >= width) return undefined("bit number outside the width");
        uint64_t bit = (up >> sq) & 1;
        // OP_BIT1 asks whether the bit is set and OP_BIT0 whether it is clear: for 5 and bit 1
        // they give 0 and 1.
        return word(op == OP_BIT1 ? bit : bit ^ 1, 32);
    }
    case OP_ASHL: case OP_LSHL: case OP_LSHR: case OP_ASHR: {
        // The count is read afresh by its own width, since q was left unextended for shifts; a
        // negative count then shows as negative.
        int64_t count = int64_t(sext(y.v, Width(b)));
        if (count < 0 || count >= width) return undefined("shift count outside the width");
        if (op == OP_LSHR) return word(up >> count, width);
        // sp carries copies of the sign above the width, so they move in from the left: 0x80000000
        // shifted by 4 gives 0xF8000000.
        if (op == OP_ASHR) return word(uint64_t(sp >> count), width);
        return word(up << count, width);
    }
    // Comparisons yield a 32-bit 0 or 1 even when the operands are 64 bits wide.
    case OP_ILT: return word(sp < sq, 32);
    case OP_IGT: return word(sp > sq, 32);
    case OP_ILE: return word(sp <= sq, 32);
    case OP_IGE: return word(sp >= sq, 32);
    case OP_IEQ: return word(up == uq, 32);
    case OP_INE: return word(up != uq, 32);
    case OP_ULT: return word(up < uq, 32);
    case OP_UGT: return word(up > uq, 32);
    case OP_ULE: return word(up <= uq, 32);
    case OP_UGE: return word(up >= uq, 32);
    case OP_FSUBDDD: return word(bits_of(as_double(x.v) - as_double(y.v)), 64);
    case OP_FADDDDD: return word(bits_of(as_double(x.v) + as_double(y.v)), 64);
    default: return unknown(t);
    }
}

// The n lowest bits set: 4 gives 0xF and 0 gives 0. From 32 on the shift would be undefined, so
// the full mask is returned directly.
uint32_t field_mask(int64_t n) { return n >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << n) - 1; }

// The second operand is the field's width and the third its position from the least significant
// bit. Width 4 at position 4 gives the field 0xFF & ~0xF = 0xF0.
VALUE bit_field(const ND *t, ENV *env) {
    VALUE x = Eval(kid(t, 0), env), w = Eval(kid(t, 1), env), p = Eval(kid(t, 2), env);
    if (!x.ok) return x;
    if (!w.ok) return w;
    if (!p.ok) return p;
    int64_t wi = int64_t(sext(w.v, 32)), pi = int64_t(sext(p.v, 32));
    // Past this test, position 32 is possible with width 0 alone; the checks for pi >= 32 below
    // keep that case from shifting a 32-bit word by 32.
    if (wi < 0 || pi < 0 || wi + pi > 32) return undefined("bit field outside the word");
    uint32_t v = uint32_t(x.v), field = field_mask(wi + pi) & ~field_mask(pi);
    switch (t->ND_op) {
    case OP_CLR: return word(v & ~field, 32);
    case OP_SET: return word(v | field, 32);
    case OP_EXTU: return word(pi >= 32 ? 0 : (v >> pi) & field_mask(wi), 32);
    case OP_EXTS: {
        // An empty field has no sign bit, and sext must not be called with 0 bits.
        if (wi == 0) return word(0, 32);
        uint64_t e = pi >= 32 ? 0 : (v >> pi) & field_mask(wi);
        return word(sext(e, int(wi)), 32);
    }
    // The value is masked before it is moved: 0x12345678 with width 4 and position 4 keeps 8 and
    // gives 0x80.
    case OP_MAK: return word(pi >= 32 ? 0 : uint64_t(v & field_mask(wi)) << pi, 32);
    default: return unknown(t);
    }
}

VALUE rotate_and_mask(const ND *t, ENV *env) {
    VALUE k[4];
    for (int i = 0; i < 4; i++) {
        k[i] = Eval(kid(t, i), env);
        if (!k[i].ok) return k[i];
    }
    uint32_t v = uint32_t(k[0].v), sh = uint32_t(k[1].v) & 31, mb = uint32_t(k[2].v) & 31, me = uint32_t(k[3].v) & 31;
    // A rotate by 0 is taken apart because v >> 32 is undefined. Rotating 0x80000001 by 1 gives
    // 0x00000003.
    uint32_t r = sh ? (v << sh) | (v >> (32 - sh)) : v;
    // Bit i counted from the most significant end is kept when it lies between mb and me,
    // going round past bit 31 when mb is above me.
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 32; i++) {
        // With mb 28 and me 3 the second form keeps bits 28 to 31 and 0 to 3, the mask 0xF000000F.
        bool in = mb <= me ? (i >= mb && i <= me) : (i >= mb || i <= me);
        if (in) mask |= 0x80000000u >> i;
    }
    return word(r & mask, 32);
}

VALUE unary(const ND *t, ENV *env) {
    const ND *a = kid(t, 0);
    VALUE x = Eval(a, env);
    if (!x.ok) return x;
    // This is the operand's width; conversions that change the width name the result's width
    // themselves.
    int width = Width(a);
    uint64_t v = x.v;
    switch (t->ND_op) {
    case OP_INEGATE: return word(0 - v, width);
    // The most negative value has no positive counterpart and comes back unchanged, since 0 - v
    // wraps to v.
    case OP_IABS: return word(int64_t(sext(v, width)) < 0 ? 0 - v : v, width);
    case TO_TAS_INT: case TO_TAS_LOG: return word(v, 32);
    case TO_TAS_I1: case OP_SEXT12: case OP_SEXT14: return word(sext(v, 8), 32);
    case TO_TAS_L1: case OP_ZEXT12: case OP_ZEXT14: return word(zext(v, 8), 32);
    case TO_TAS_I2: case OP_SEXT24: return word(sext(v, 16), 32);
    case TO_TAS_L2: case OP_ZEXT24: return word(zext(v, 16), 32);
    case OP_SEXT18: return word(sext(v, 8), 64);
    case OP_SEXT28: return word(sext(v, 16), 64);
    case OP_SEXT48: return word(sext(v, 32), 64);
    case OP_ZEXT18: return word(zext(v, 8), 64);
    case OP_ZEXT28: return word(zext(v, 16), 64);
    case OP_ZEXT48: return word(zext(v, 32), 64);
    // A 32-bit operand is extended by its own signedness here, while TO_TAS_L8 fills with zeros
    // whatever the operand's type.
    case TO_TAS_I8: return word(width == 64 ? v : is_signed_type(machine(a)) ? sext(v, 32) : v, 64);
    case TO_TAS_L8: return word(width == 64 ? v : zext(v, 32), 64);
    // Flipping the sign bit negates zeros and NaNs too, without arithmetic and without touching
    // nonfinite.
    case OP_FNEGATEDD: return word(v ^ 0x8000000000000000ull, 64);
    case OP_FNEGATESS: return word(v ^ 0x80000000ull, 32);
    case OP_FSTOD: return real(env, double(as_float(v)));
    case OP_FDTOS: return real4(env, float(as_double(v)));
    case OP_BNOT: return word(~v, width);
    case TO_CFNOT: return word(v == 0, 32);
    case TO_PAREN: return word(v, width);
    default: return unknown(t);
    }
}

// The value depends on the seed, the callee's name and the number of earlier calls to it, not on
// the arguments, which are not evaluated. Two evaluations that start with equal seeds and empty
// counts therefore see the same values as long as they make the same calls.
VALUE call(const ND *t, ENV *env) {
    const ND *callee = kid(t, 0);
    if (callee->ND_op != TK_ID) return unknown(t);
    std::string name = static_cast<const ST *>(callee->ND_val)->ST_name;
    size_t &n = env->calls[name];
    uint64_t v = env->seed ^ (std::hash<std::string>()(name) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(n) << 17);
    v ^= v >> 29;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 32;
    // Small values now and then, where the rules for 0, 1 and powers of two apply.
    if ((v & 7) == 0) v = (v >> 8) & 15;
    // Counted after the mixing, so the first call of a name uses 0.
    ++n;
    return word(v, Width(t));
}

}  // namespace

int Width(const ND *t) {
    int m = machine(t);
    return m == BETYPE_I8 || m == BETYPE_U8 || m == BETYPE_R8 ? 64 : 32;
}

VALUE Eval(const ND *t, ENV *env) {
    int op = t->ND_op;
    int n = ND_Kid_Count(t);
    if (n == 0) {
        if (op == TK_ID) {
            auto it = env->vars.find(static_cast<const ST *>(t->ND_val));
            // A missing variable stops the evaluation instead of reading as 0.
            if (it == env->vars.end()) return undefined("a variable read before it was set");
            // The stored word is cut to the variable's width on reading, because TO_LET stores it
            // uncut.
            return word(it->second, Width(t));
        }
        if (op == TO_NOOP) return word(0, 32);
        // Tested ahead of constant, which reads the type code without checking for 0.
        if (Is_Const_Node(t, nullptr)) return constant(t);
        return unknown(t);
    }
    switch (op) {
    case TO_CALL: return call(t, env);
    case TO_SELECT: {
        VALUE c = Eval(kid(t, 0), env);
        if (!c.ok) return c;
        // The arm not chosen is not evaluated, so a zero divisor there does no harm and its calls
        // are not counted.
        return Eval(kid(t, c.v != 0 ? 1 : 2), env);
    }
    case TO_COMMA: case TO_BLOCK: {
        // Leaves returned above, so there is at least one kid and last gets a value from it.
        VALUE last;
        for (int i = 0; i < n; i++) {
            last = Eval(kid(t, i), env);
            if (!last.ok) return last;
        }
        return last;
    }
    case TO_JUST_EXPR: {
        VALUE x = Eval(kid(t, 0), env);
        if (!x.ok) return x;
        // The kid is evaluated for its effects and for failure; its value is dropped.
        return word(0, 32);
    }
    case TO_LET: {
        const ND *target = kid(t, 0);
        if (target->ND_op != TK_ID) return unknown(t);
        VALUE x = Eval(kid(t, 1), env);
        if (!x.ok) return x;
        // Stored after the right side has been evaluated, so x = x + 1 reads the old value.
        env->vars[static_cast<const ST *>(target->ND_val)] = x.v;
        return x;
    }
    case TO_TEMP_DECL: return Eval(kid(t, 0), env);
    case TO_LOGIF: {
        VALUE c = Eval(kid(t, 0), env);
        if (!c.ok) return c;
        if (c.v != 0) return Eval(kid(t, 1), env);
        return n > 2 ? Eval(kid(t, 2), env) : word(0, 32);
    }
    case TO_TAS: return n == 2 ? Eval(kid(t, 1), env) : unknown(t);
    case TO_CFAND: case TO_CFOR: {
        // The second kid is evaluated only when the first does not decide.
        VALUE a = Eval(kid(t, 0), env);
        if (!a.ok) return a;
        bool first = a.v != 0;
        // For TO_CFAND a zero first kid decides and gives 0; for TO_CFOR a nonzero one decides and
        // gives 1.
        if (op == TO_CFAND ? !first : first) return word(first ? 1 : 0, 32);
        VALUE b = Eval(kid(t, 1), env);
        if (!b.ok) return b;
        return word(b.v != 0, 32);
    }
    // These operators have more than two kids and must be picked out before the dispatch by kid
    // count below.
    case OP_RLINM: return rotate_and_mask(t, env);
    case OP_CLR: case OP_SET: case OP_EXTU: case OP_EXTS: case OP_MAK: return bit_field(t, env);
    default: break;
    }
    if (n == 1) return unary(t, env);
    if (n == 2) return binary(t, env);
    return unknown(t);
}

}  // namespace foldeval
