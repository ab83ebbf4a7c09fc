// The interpreter's run: memory and symbols laid out, the blocks walked by their endings, each
// instruction evaluated from the opcode descriptions (integer operators as the constant folder
// defines them, loads and stores of every width, calls to the test's routines).
#include "tests/support/irinterp/irinterp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "tests/optimizer/int_conditions.h"

namespace irinterp {

// Keeps the low size bytes and sign-extends them to 64 bits; a size other than 1, 2 or 8 counts as
// 4. Wrap(0xFFFF, 2) is -1 and Wrap(0x80000000, 4) is -2147483648. TN values are held in this
// form.
int64_t Wrap(int64_t v, int32_t size) {
    switch (size) {
    case 1: return int8_t(uint8_t(uint64_t(v)));
    case 2: return int16_t(uint16_t(uint64_t(v)));
    case 8: return v;
    default: return int32_t(uint32_t(uint64_t(v)));
    }
}

// Reads big-endian and returns the bytes zero-extended; sign extension is left to the caller. A
// bad range sets m.fault and yields 0, so callers must look at the flag.
uint64_t Load(Machine &m, uint32_t addr, int32_t size) {
    uint64_t off = uint64_t(addr) - Memory_Base;
    // Both tests are needed. One byte below Memory_Base the subtraction wraps to the largest
    // 64-bit value, and adding a size of 1 brings it back to 0, which the second test alone would
    // accept.
    if (addr < Memory_Base || off + uint64_t(size) > m.memory.size()) {
        m.fault = true;
        return 0;
    }
    uint64_t v = 0;
    for (int32_t i = 0; i < size; i++) v = (v << 8) | m.memory[size_t(off) + size_t(i)];
    return v;
}

// Fills the bytes from the last back to the first, so the low byte lands at the highest address:
// 0x1234 with size 2 puts 0x12 at addr and 0x34 at addr + 1. A range outside memory sets the fault
// and writes nothing.
void Store(Machine &m, uint32_t addr, int32_t size, uint64_t value) {
    uint64_t off = uint64_t(addr) - Memory_Base;
    if (addr < Memory_Base || off + uint64_t(size) > m.memory.size()) {
        m.fault = true;
        return;
    }
    for (int32_t i = size - 1; i >= 0; i--) {
        m.memory[size_t(off) + size_t(i)] = uint8_t(value);
        value >>= 8;
    }
}

// The first entry with the name wins, and 0 stands for an unknown name. lay_out adds objects, then
// tables, then routines, so an object hides a routine of the same name.
uint32_t Address_Of(const Machine &m, const std::string &name) {
    for (const auto &a : m.addresses)
        if (a.first == name) return a.second;
    return 0;
}

namespace irinterp_impl {

// Everything one run changes. The vectors value, set and high_of are indexed by TN number and grow
// together in grow(). A non-empty failure is the signal to stop: helpers return a harmless 0 after
// setting it and their callers test it before acting.
struct Run_State {
    Machine m;
    const Setup *setup = nullptr;
    std::vector<int64_t> value;         // by TN number
    std::vector<uint8_t> set;           // 1 once written
    std::vector<const TN *> high_of;    // the string literal an OP_LOADHI result holds the high half of
    std::vector<int64_t> args;          // the pushes of the call being set up
    std::map<std::string, uint32_t> table_of;  // jump table symbol name -> address
    Outcome out;
    std::string failure;
    BB *bb = nullptr;
    const INS *ins = nullptr;
    // Check mode: while capture is set, an instruction's result goes there and not to its TN,
    // and a read of a TN never set marks the value unknown instead of failing the run.
    int64_t *capture = nullptr;
    bool capture_unknown = false;
};

// Builds the position suffix for failure messages. Run sets ins to null once a block's
// instructions are done, which is how a fault in the ending is told from one in an instruction.
std::string where(const Run_State &s) {
    char buf[160];
    if (s.ins)
        snprintf(buf, sizeof buf, " (block %d, %s -> TN%d)", s.bb ? int(s.bb->BB_num) : -1, Op_Name(s.ins->INS_opcode),
                 s.ins->INS_TN ? int(s.ins->INS_TN->TN_number) : 0);
    else
        snprintf(buf, sizeof buf, " (block %d, ending)", s.bb ? int(s.bb->BB_num) : -1);
    return buf;
}

// The first failure is kept. Evaluation may go on for a few steps with the 0 that stood in for a
// bad operand, and what follows from that must not replace the cause.
void fail(Run_State &s, const std::string &what) {
    if (s.failure.empty()) s.failure = what + where(s);
}

// Makes index n valid in the three vectors, with 64 entries to spare: n = 10 on empty vectors
// gives 74. New entries are 0, unset and without a high half. A negative n changes nothing.
void grow(Run_State &s, int32_t n) {
    if (n >= 0 && size_t(n) >= s.value.size()) {
        size_t size = size_t(n) + 64;
        s.value.resize(size, 0);
        s.set.resize(size, 0);
        s.high_of.resize(size, nullptr);
    }
}

// The address a string literal names: an object or routine, with an optional +N or -N.
bool symbol_address(Run_State &s, const char *text, uint32_t &addr) {
    if (!text) return false;
    std::string t = text;
    int64_t delta = 0;
    // The search starts at the second character, so a sign in first place belongs to the name.
    // "tab+8" becomes "tab" and 8; base 0 lets strtoll take hexadecimal as well, and text left
    // over after the number rejects the literal.
    size_t at = t.find_first_of("+-", 1);
    if (at != std::string::npos) {
        char *end = nullptr;
        delta = strtoll(t.c_str() + at, &end, 0);
        if (!end || *end) return false;
        t = t.substr(0, at);
    }
    uint32_t base = Address_Of(s.m, t);
    if (!base) return false;
    addr = uint32_t(int64_t(base) + delta);
    return true;
}

// A null TN or one without a positive size counts as a 4-byte word.
int32_t size_of(const TN *t) { return t && t->TN_size > 0 ? t->TN_size : 4; }

// The value an operand holds.
int64_t get(Run_State &s, const TN *t) {
    if (!t) {
        fail(s, "missing operand");
        return 0;
    }
    // A literal is either a number, wrapped to its size, or a symbol string that resolves to an
    // address. It has no entry in the value vectors, so it must be handled before TN_number is
    // used.
    if (TN_Is_Literal(t)) {
        if (t->TN_flags & TN_HAS_VALUE) return Wrap(t->TN_litvalue, size_of(t));
        uint32_t addr = 0;
        if (!symbol_address(s, t->TN_litstring, addr))
            fail(s, std::string("unknown symbol \"") + (t->TN_litstring ? t->TN_litstring : "") + "\"");
        return int64_t(addr);
    }
    // Numbers below 2 do not name a value here; put() refuses them too.
    if (t->TN_number < 2) {
        fail(s, "TN without a number");
        return 0;
    }
    grow(s, t->TN_number);
    // A read before a write has three outcomes: check mode marks the captured result unknown,
    // strict_reads fails the run, and otherwise the TN reads as 0.
    if (!s.set[size_t(t->TN_number)]) {
        if (s.capture) {
            s.capture_unknown = true;
            return 0;
        }
        if (s.setup->strict_reads) fail(s, "TN" + std::to_string(t->TN_number) + " read before it was set");
        return 0;
    }
    return s.value[size_t(t->TN_number)];
}

// The single place where a TN gets its value. The value is wrapped to the TN's size, so later
// reads need no conversion. The high-half note is overwritten on each write to a TN, so a reused
// TN does not keep the pairing of an older OP_LOADHI.
void put(Run_State &s, const TN *t, int64_t v, const TN *high = nullptr) {
    if (s.capture) {
        *s.capture = Wrap(v, size_of(t));
        return;
    }
    if (!t || TN_Is_Literal(t) || t->TN_number < 2) {
        fail(s, "result is not a TN");
        return;
    }
    grow(s, t->TN_number);
    s.value[size_t(t->TN_number)] = Wrap(v, size_of(t));
    s.set[size_t(t->TN_number)] = 1;
    s.high_of[size_t(t->TN_number)] = high;
}

// a + b where b may be the low half that pairs with the high half in a.
int64_t add_address(Run_State &s, const TN *a, const TN *b) {
    int64_t va = get(s, a);
    // The pairing applies when b is a symbol literal and a was last written by OP_LOADHI from a
    // literal with the same string, offset included. Then the signed low 16 bits of the address
    // are added; otherwise the whole value of b is.
    if (b && TN_Is_Literal(b) && !(b->TN_flags & TN_HAS_VALUE) && a && !TN_Is_Literal(a) && a->TN_number >= 2) {
        const TN *high = size_t(a->TN_number) < s.high_of.size() ? s.high_of[size_t(a->TN_number)] : nullptr;
        if (high && high->TN_litstring && b->TN_litstring && strcmp(high->TN_litstring, b->TN_litstring) == 0)
            return va + int16_t(uint16_t(uint64_t(get(s, b))));
    }
    return va + get(s, b);
}

// The address of a memory access whose address operands start at first: one operand, a base
// and displacement, or (scaled forms) base, index and scale.
uint32_t access_address(Run_State &s, const INS *ins, int32_t first, bool scaled) {
    int32_t n = ins->INS_nopnds - first;
    if (n <= 0) {
        fail(s, "memory access without an address");
        return 0;
    }
    if (n == 1) return uint32_t(get(s, ins->INS_opnd[first]));
    // A scaled opcode with just two address operands falls through to the base and displacement
    // form. The sum is cut to 32 bits, so a negative displacement works by wrapping.
    if (scaled && n >= 3)
        return uint32_t(get(s, ins->INS_opnd[first]) + get(s, ins->INS_opnd[first + 1]) * get(s, ins->INS_opnd[first + 2]));
    return uint32_t(add_address(s, ins->INS_opnd[first], ins->INS_opnd[first + 1]));
}

// One row of the table that drives loads and stores; size is in bytes, and scaled allows the base,
// index and scale form of the address.
struct Access {
    int16_t opcode;
    int8_t size;
    int8_t sign;    // loads: sign-extend
    int8_t store;
    int8_t scaled;
};

// The sign column decides what a narrow load yields: a byte 0xFF read by OP_LOADBYTE gives -1 and
// by OP_LOADUBYTE 255. For stores the column has no effect, because just the low bytes are
// written.
const Access Accesses[] = {
    {OP_LOAD, 4, 1, 0, 0},           {OP_LOADBYTE, 1, 1, 0, 0},        {OP_LOADUBYTE, 1, 0, 0, 0},
    {OP_LOADHALF, 2, 1, 0, 0},       {OP_LOADUHALF, 2, 0, 0, 0},       {OP_LOADDOUBLE, 8, 1, 0, 0},
    {OP_LOAD_SCALED, 4, 1, 0, 1},    {OP_LOADBYTE_SCALED, 1, 1, 0, 1}, {OP_LOADUBYTE_SCALED, 1, 0, 0, 1},
    {OP_LOADHALF_SCALED, 2, 1, 0, 1}, {OP_LOADUHALF_SCALED, 2, 0, 0, 1}, {OP_LOADDOUBLE_SCALED, 8, 1, 0, 1},
    {OP_STORE, 4, 0, 1, 0},          {OP_STOREBYTE, 1, 0, 1, 0},       {OP_STOREUBYTE, 1, 0, 1, 0},
    {OP_STOREHALF, 2, 0, 1, 0},      {OP_STOREUHALF, 2, 0, 1, 0},      {OP_STOREDOUBLE, 8, 0, 1, 0},
    {OP_STORE_SCALED, 4, 0, 1, 1},   {OP_STOREBYTE_SCALED, 1, 0, 1, 1}, {OP_STOREUBYTE_SCALED, 1, 0, 1, 1},
    {OP_STOREHALF_SCALED, 2, 0, 1, 1}, {OP_STOREUHALF_SCALED, 2, 0, 1, 1}, {OP_STOREDOUBLE_SCALED, 8, 0, 1, 1},
};

// A null result means the opcode is not a plain memory access. step() uses that to dispatch, and
// check_shadow_copy() uses it to leave loads out.
const Access *access_of(int32_t opcode) {
    for (const Access &a : Accesses)
        if (a.opcode == opcode) return &a;
    return nullptr;
}

void memory_access(Run_State &s, const INS *ins, const Access &a) {
    if (a.store) {
        if (ins->INS_nopnds < 2) {
            fail(s, "store without an address");
            return;
        }
        // A store has its value in operand 0 and its address from operand 1 on, while a load has
        // its address from operand 0 on.
        int64_t v = get(s, ins->INS_opnd[0]);
        uint32_t addr = access_address(s, ins, 1, a.scaled);
        // An operand that failed gave 0, so the access stops here, before memory is touched at a
        // made-up address.
        if (!s.failure.empty()) return;
        Store(s.m, addr, a.size, uint64_t(v));
        if (s.m.fault) fail(s, "store outside memory at " + std::to_string(addr));
        return;
    }
    uint32_t addr = access_address(s, ins, 0, a.scaled);
    if (!s.failure.empty()) return;
    uint64_t raw = Load(s.m, addr, a.size);
    if (s.m.fault) {
        fail(s, "load outside memory at " + std::to_string(addr));
        return;
    }
    int64_t v = a.sign ? Wrap(int64_t(raw), a.size) : int64_t(raw);
    put(s, ins->INS_TN, v);
}

// Chooses 64-bit evaluation when the result or a non-literal operand has 8 bytes. Operands must
// count because a comparison of two 8-byte values may have a 4-byte result. A literal's size does
// not widen the operation.
bool wide(const INS *ins) {
    if (ins->INS_TN && ins->INS_TN->TN_size == 8) return true;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *t = ins->INS_opnd[k];
        if (t && !TN_Is_Literal(t) && t->TN_size == 8) return true;
    }
    return false;
}

// Integer operators of one or two operands; false when the opcode is not one of them.
bool arith(Run_State &s, const INS *ins) {
    int32_t op = ins->INS_opcode;
    bool w = wide(ins);
    int32_t bits = w ? 64 : 32;
    // U and S give an operand as unsigned or signed at the operation's width. Held values are
    // sign-extended, so in a 32-bit operation U(-1) is 0xFFFFFFFF and OP_ULT finds -1 not below 1.
    auto U = [&](int64_t v) { return w ? uint64_t(v) : uint64_t(uint32_t(uint64_t(v))); };
    auto S = [&](int64_t v) { return w ? v : int64_t(int32_t(uint32_t(uint64_t(v)))); };
    auto opnd = [&](int32_t k) -> int64_t {
        if (k >= ins->INS_nopnds) {
            fail(s, "missing operand");
            return 0;
        }
        return get(s, ins->INS_opnd[k]);
    };
    int64_t a = 0, b = 0, r = 0;
    auto two = [&]() {
        a = opnd(0);
        b = opnd(1);
    };
    // A 32-bit shift takes its count modulo 32, so 33 shifts by 1. A 64-bit shift takes the low 8
    // bits, so counts from 64 to 255 shift the value out entirely.
    auto shift_count = [&](int64_t c) { return w ? int32_t(uint64_t(c) & 0xFF) : int32_t(uint64_t(c) & 31); };
    switch (op) {
    case OP_IADD: case OP_UADD: case OP_LOADADDR:
        if (ins->INS_nopnds == 1) r = opnd(0);
        else r = add_address(s, ins->INS_opnd[0], ins->INS_opnd[1]);
        break;
    case OP_LOADADDR_SCALED: r = opnd(0) + opnd(1) * (ins->INS_nopnds > 2 ? opnd(2) : 1); break;
    // Done on unsigned values because signed overflow is undefined in C++. put() then cuts the
    // result to the TN's size, which gives the wrapped answer.
    case OP_ISUB: case OP_USUB: two(); r = int64_t(uint64_t(a) - uint64_t(b)); break;
    case OP_IMPY: case OP_UMPY: two(); r = int64_t(uint64_t(a) * uint64_t(b)); break;
    case OP_INEGATE: r = int64_t(0 - uint64_t(opnd(0))); break;
    case OP_IDIV: case OP_IMOD: {
        two();
        int64_t x = S(a), y = S(b);
        if (y == 0) {
            // The failure still returns true: the opcode was recognised, and false would tell
            // step() that it is not interpreted.
            fail(s, "division by zero");
            return true;
        }
        if (y == -1) r = op == OP_IDIV ? int64_t(0 - uint64_t(x)) : 0;  // the most negative value wraps
        else r = op == OP_IDIV ? x / y : x % y;
        break;
    }
    case OP_UDIV: case OP_UMOD: {
        two();
        uint64_t x = U(a), y = U(b);
        if (y == 0) {
            fail(s, "division by zero");
            return true;
        }
        r = int64_t(op == OP_UDIV ? x / y : x % y);
        break;
    }
    // The operand is narrowed first so that its sign is judged at the operation's width. The most
    // negative value has no positive counterpart and comes back unchanged after wrapping.
    case OP_IABS: a = S(opnd(0)); r = a < 0 ? int64_t(0 - uint64_t(a)) : a; break;
    case OP_INEGABS: a = S(opnd(0)); r = a > 0 ? int64_t(0 - uint64_t(a)) : a; break;
    // The second operand minus the first, or zero when the first is larger: 3 and 10 give 7, 10
    // and 3 give 0.
    case OP_DOZ: two(); r = S(a) > S(b) ? 0 : int64_t(uint64_t(b) - uint64_t(a)); break;
    case OP_ILT: two(); r = S(a) < S(b); break;
    case OP_IGT: two(); r = S(a) > S(b); break;
    case OP_ILE: two(); r = S(a) <= S(b); break;
    case OP_IGE: two(); r = S(a) >= S(b); break;
    case OP_IEQ: two(); r = U(a) == U(b); break;
    case OP_INE: two(); r = U(a) != U(b); break;
    case OP_ULT: two(); r = U(a) < U(b); break;
    case OP_UGT: two(); r = U(a) > U(b); break;
    case OP_ULE: two(); r = U(a) <= U(b); break;
    case OP_UGE: two(); r = U(a) >= U(b); break;
    case OP_BAND: two(); r = a & b; break;
    case OP_BOR: two(); r = a | b; break;
    case OP_BXOR: two(); r = a ^ b; break;
    case OP_BNOT: r = ~opnd(0); break;
    case OP_BNAND: two(); r = ~(a & b); break;
    case OP_BNOR: two(); r = ~(a | b); break;
    case OP_BANDN: two(); r = a & ~b; break;
    case OP_BORN: two(); r = a | ~b; break;
    case OP_BXORN: two(); r = a ^ ~b; break;
    case OP_NOT: r = U(opnd(0)) == 0; break;
    case OP_LAND: two(); r = a & b; break;
    case OP_LOR: two(); r = a | b; break;
    case OP_LANDN: two(); r = U(a) != 0 && U(b) == 0; break;
    case OP_LORN: two(); r = U(a) != 0 || U(b) == 0; break;
    case OP_LXOR: two(); r = (U(a) != 0) != (U(b) != 0); break;
    case OP_LXORN: two(); r = (U(a) != 0) != (U(b) == 0); break;
    case OP_LSHL: case OP_ASHL: {
        two();
        int32_t c = shift_count(b);
        // C++ leaves a shift by the full width or more undefined, so those counts are answered
        // without shifting.
        r = c >= bits ? 0 : int64_t(U(a) << c);
        break;
    }
    case OP_LSHR: {
        two();
        int32_t c = shift_count(b);
        r = c >= bits ? 0 : int64_t(U(a) >> c);
        break;
    }
    case OP_ASHR: {
        two();
        int32_t c = shift_count(b);
        int64_t x = S(a);
        // A negative value is shifted through its complement, which is not negative, so the result
        // does not rest on how the host shifts negative numbers. For -5 >> 1: ~(-5) is 4, 4 >> 1
        // is 2, ~2 is -3.
        r = c >= bits ? (x < 0 ? -1 : 0) : (x < 0 ? ~(~x >> c) : x >> c);
        break;
    }
    case OP_LOADHI: {
        uint32_t v = uint32_t(uint64_t(opnd(0)));
        // The high half is rounded up when bit 15 is set, because the low half is added later as a
        // signed number. For 0x00018000 this gives 0x00020000; add_address() then adds -0x8000 and
        // reaches 0x00018000 again.
        r = int64_t(uint32_t((v & 0xFFFF0000u) + 2u * (v & 0x8000u)));
        if (!s.failure.empty()) return true;
        const TN *lit = ins->INS_opnd[0];
        // This case calls put() itself so that it can record the symbol literal; the common put()
        // at the end of the function would clear the pairing.
        put(s, ins->INS_TN, r, lit && TN_Is_Literal(lit) && !(lit->TN_flags & TN_HAS_VALUE) ? lit : nullptr);
        return true;
    }
    // The cases differ in the source width alone: 1, 2 or 4 bytes. The target width comes from the
    // result TN when put() wraps the value.
    case OP_SEXT12: case OP_SEXT14: case OP_SEXT18: r = int8_t(uint8_t(uint64_t(opnd(0)))); break;
    case OP_SEXT24: case OP_SEXT28: r = int16_t(uint16_t(uint64_t(opnd(0)))); break;
    case OP_SEXT48: r = int32_t(uint32_t(uint64_t(opnd(0)))); break;
    case OP_ZEXT12: case OP_ZEXT14: case OP_ZEXT18: r = uint8_t(uint64_t(opnd(0))); break;
    case OP_ZEXT24: case OP_ZEXT28: r = uint16_t(uint64_t(opnd(0))); break;
    case OP_ZEXT48: r = uint32_t(uint64_t(opnd(0))); break;
    case OP_CLR: case OP_SET: case OP_EXTU: case OP_EXTS: case OP_MAK: {
        // Bit fields of a word: value, width, position counted from the low bit.
        uint32_t x = uint32_t(uint64_t(opnd(0)));
        int64_t wd = opnd(1), p = opnd(2);
        // Width and position may each reach 32, but together they must stay inside the word. The
        // masks and shifts below rely on this.
        if (wd < 0 || p < 0 || wd + p > 32) {
            fail(s, "bit field outside its word");
            return true;
        }
        auto M = [](int64_t n) { return n >= 32 ? ~0u : (1u << n) - 1u; };
        // f covers the field in place: width 4 at position 8 gives M(12) & ~M(8), which is 0xF00.
        // M answers 32 separately because shifting a 32-bit value by 32 is undefined.
        uint32_t f = M(p + wd) & ~M(p), v;
        if (op == OP_CLR) v = x & ~f;
        else if (op == OP_SET) v = x | f;
        else if (op == OP_MAK) v = p >= 32 ? 0 : (x & M(wd)) << p;
        else {
            // Position 32 passes the range check with width 0, hence the test before the shift.
            // With x = 0xF00, width 4 and position 8 the field is 15; OP_EXTS sees its top bit set
            // and fills the bits above, giving -1.
            v = (p >= 32 ? 0 : x >> p) & M(wd);
            if (op == OP_EXTS && wd >= 1 && ((v >> (wd - 1)) & 1)) v |= ~M(wd);
        }
        r = int32_t(v);
        break;
    }
    // Counts zero bits from the top of the 32-bit word: 1 gives 31, and 0 gives 32 because the
    // loop stops at the word's end.
    case OP_LEAD0: {
        uint32_t x = uint32_t(uint64_t(opnd(0)));
        int32_t n = 0;
        while (n < 32 && !(x & (0x80000000u >> n))) n++;
        r = n;
        break;
    }
    // An 8-byte value from its high and low words, and a word of one (big-endian: offset 0 is
    // the high word).
    case OP_MERGE: two(); r = int64_t((uint64_t(uint32_t(uint64_t(a))) << 32) | uint32_t(uint64_t(b))); break;
    case OP_SPLIT: {
        two();
        if (b != 0 && b != 4) {
            fail(s, "split at an offset that is not a word of the value");
            return true;
        }
        r = int32_t(uint32_t(uint64_t(a) >> (b == 0 ? 32 : 0)));
        break;
    }
    default: return false;
    }
    // A failed operand leaves the result TN untouched. In check mode this same put() delivers the
    // result to the capture variable.
    if (s.failure.empty()) put(s, ins->INS_TN, r);
    return true;
}

// Runs a test routine in place of the callee. A symbol literal names it directly; otherwise the
// operand's value is matched against the code addresses lay_out() gave out. If no routine has that
// name, the one called "*" takes the call.
void call(Run_State &s, const INS *ins) {
    std::string name;
    const TN *callee = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr;
    if (callee && TN_Is_Literal(callee) && !(callee->TN_flags & TN_HAS_VALUE) && callee->TN_litstring) {
        name = callee->TN_litstring;
    } else if (callee) {
        uint32_t addr = uint32_t(get(s, callee));
        for (const auto &a : s.m.addresses)
            if (a.second == addr && addr >= Code_Base) name = a.first;
    }
    const Function *f = nullptr;
    for (const Function &g : s.setup->functions)
        if (!name.empty() && g.name == name) f = &g;
    if (!f)
        for (const Function &g : s.setup->functions)
            if (g.name == "*") f = &g;
    if (!f || !f->body) {
        fail(s, "call of an unknown routine \"" + name + "\"");
        return;
    }
    Call_Record rec;
    rec.callee = name.empty() ? "*" : name;
    rec.args = s.args;
    // The snapshot is taken before the body runs, so it shows what the callee found and not what
    // it wrote. It ends at objects_end, which leaves stack contents out of comparisons.
    if (f->sees_memory) rec.memory.assign(s.m.memory.begin(), s.m.memory.begin() + s.m.objects_end);
    s.out.calls.push_back(rec);
    int64_t result = f->body(s.m, s.args);
    // The pushes belong to this call; left in place they would be passed again to the next one.
    s.args.clear();
    if (s.m.fault) {
        fail(s, "routine \"" + rec.callee + "\" reached outside memory");
        return;
    }
    if (ins->INS_opcode == OP_CALL && ins->INS_TN) put(s, ins->INS_TN, result);
}

// Shadows are recognised by number alone: a TN numbered shadow_mark or above is one.
bool is_shadow(const Run_State &s, const TN *t) {
    return t && !TN_Is_Literal(t) && t->TN_number >= s.setup->shadow_mark;
}

// Check mode: a copy from a shadow into a derived computation's TN must carry the value that
// computation would give now.
void check_shadow_copy(Run_State &s, const INS *copy, int64_t value) {
    const TN *from = copy->INS_opnd[0], *var = copy->INS_opnd[1];
    // The check needs a shadow as source and a real, numbered TN below the mark as target. A
    // shadow_mark of 0 or less switches it off.
    if (s.setup->shadow_mark <= 0 || !is_shadow(s, from) || !var || TN_Is_Literal(var) || var->TN_number < 2 ||
        var->TN_number >= s.setup->shadow_mark)
        return;
    const INS *def = var->TN_def;
    // The definition must still write this TN. Copies are left out, and so are loads, since memory
    // may have changed after the load and reading it again would prove nothing.
    if (!def || def->INS_TN != var || def->INS_opcode == OP_REGCOPY || access_of(def->INS_opcode)) return;
    int64_t now = 0;
    std::string failure = s.failure;
    // With capture set, put() writes to now instead of a TN, and an unset operand marks the result
    // unknown. The run's values therefore stay as they were during the trial evaluation.
    s.capture = &now;
    s.capture_unknown = false;
    bool known = arith(s, def);
    s.capture = nullptr;
    known = known && !s.capture_unknown && s.failure == failure;
    // The trial may have failed, for example on a division by zero; restoring the text keeps that
    // from ending the real run.
    s.failure = failure;
    s.capture_unknown = false;
    if (!known) return;
    s.out.shadow_checks++;
    // The captured result was wrapped to the size of this same TN, so the copied value gets the
    // same wrap before the two are compared.
    int64_t copied = Wrap(value, size_of(var));
    if (now == copied) return;
    // A mismatch does not stop the run. At most eight messages are kept, while shadow_checks goes
    // on counting the comparisons made.
    if (s.out.shadow_faults.size() < 8) {
        char buf[200];
        snprintf(buf, sizeof buf, "block %d: TN%d copied from the shadow TN%d holds %lld, its %s gives %lld",
                 s.bb ? int(s.bb->BB_num) : -1, int(var->TN_number), int(from->TN_number), (long long)copied,
                 Op_Name(def->INS_opcode), (long long)now);
        s.out.shadow_faults.push_back(buf);
    }
}

// Instructions that leave every value as it is.
bool marker(int32_t op) {
    switch (op) {
    case OP_LINENO: case OP_SCOPE: case OP_NOOP_START: case OP_NOOP_STOP: case OP_NOOP_INITCALL:
    // OP_RETURN does nothing as an instruction, because Run takes the returned values from the
    // block's ending.
    case OP_NOOP_COPY: case OP_PRAGMA: case OP_RETURN: case OP_PLACEHOLDER: case OP_LABEL:
        return true;
    default:
        return false;
    }
}

// Executes one instruction: markers first, then the memory table, then the opcodes handled here,
// and arith() for the rest. An opcode that none of them knows fails the run, so a gap in the
// interpreter cannot pass as a correct result.
void step(Run_State &s, const INS *ins) {
    int32_t op = ins->INS_opcode;
    if (marker(op)) return;
    if (const Access *a = access_of(op)) {
        memory_access(s, ins, *a);
        return;
    }
    switch (op) {
    case OP_ILDLIT: case OP_COPY: case OP_UCOPY: case OP_NCOPY:
        if (ins->INS_nopnds < 1) fail(s, "copy without an operand");
        else put(s, ins->INS_TN, get(s, ins->INS_opnd[0]));
        return;
    case OP_REGCOPY:
        if (ins->INS_nopnds < 2) {
            fail(s, "register copy without its variable");
        } else {
            // The target is operand 1, not INS_TN. The shadow check runs before put(), so the
            // definition is evaluated while the variable still has its old value.
            int64_t v = get(s, ins->INS_opnd[0]);
            if (s.failure.empty()) check_shadow_copy(s, ins, v);
            put(s, ins->INS_opnd[1], v);
        }
        return;
    // Argument collection starts afresh here; the pushes that follow append in order until call()
    // uses them.
    case OP_INITCALL: s.args.clear(); return;
    case OP_PUSHARG:
        if (ins->INS_nopnds < 1) fail(s, "push without a value");
        else s.args.push_back(get(s, ins->INS_opnd[0]));
        return;
    case OP_CALL: case OP_VCALL: call(s, ins); return;
    case OP_NULLCHK: case OP_ZEROCHK:
        if (ins->INS_nopnds < 1) fail(s, "check without an operand");
        else if (get(s, ins->INS_opnd[0]) == 0) fail(s, op == OP_NULLCHK ? "null check failed" : "zero check failed");
        else if (ins->INS_TN && !(ins->INS_TN->TN_flags & TN_DUMMY)) put(s, ins->INS_TN, get(s, ins->INS_opnd[0]));
        return;
    default: break;
    }
    if (arith(s, ins)) return;
    fail(s, std::string("opcode ") + Op_Name(op) + " is not interpreted");
}

// The memory layout: the test's objects, then a jump table for every VARGOTO list symbol the
// test does not define itself (each entry the code address of its target's position), then the
// stack. The tables go in name order so that a pass that moves blocks does not move them.
void lay_out(Run_State &s) {
    const Setup &setup = *s.setup;
    uint32_t at = 0;
    for (const Object &o : setup.objects) {
        s.m.addresses.push_back({o.name, Memory_Base + at});
        // Sizes are rounded up to a multiple of 8, so 5 takes 8 bytes and 12 takes 16. The
        // initialising loop below and Difference() repeat this sum to find an object's offset, so
        // the three must agree.
        at += (o.size + 7) & ~7u;
    }
    std::map<std::string, int64_t> tables;
    for (BB *b = First_BB; b; b = b->BB_next)
        if (b->BB_ending_type == BB_VARGOTO && BB_vargoto_listvar(b) && BB_vargoto_listvar(b)->ST_name) {
            std::string name = BB_vargoto_listvar(b)->ST_name;
            // Several blocks may jump through one list symbol; the table gets room for the largest
            // count among them.
            if (!Address_Of(s.m, name)) tables[name] = std::max(tables[name], int64_t(BB_vargoto_cnt(b)));
        }
    // Tables are noted as offset and count and written later, because memory has no size until
    // their addresses are known.
    std::vector<std::pair<uint32_t, int64_t>> fill;
    for (const auto &t : tables) {
        s.m.addresses.push_back({t.first, Memory_Base + at});
        s.table_of[t.first] = Memory_Base + at;
        fill.push_back({at, t.second});
        // A table with no entries still takes room for one, so its address stays distinct from
        // what follows.
        at += uint32_t(((t.second > 0 ? t.second : 1) * 4 + 7) & ~7);
    }
    // objects_end covers objects and tables; the stack starts there. Snapshots and the final
    // memory image stop at this point.
    s.m.objects_end = at;
    s.m.memory.assign(size_t(at) + setup.stack_size, 0);
    uint32_t off = 0;
    for (const Object &o : setup.objects) {
        // Initial bytes past the object's size are ignored, and bytes without an initial value
        // stay 0.
        for (size_t i = 0; i < o.init.size() && i < o.size; i++) s.m.memory[off + i] = o.init[i];
        off += (o.size + 7) & ~7u;
    }
    for (const auto &f : fill)
        for (int64_t k = 0; k < f.second; k++)
            Store(s.m, Memory_Base + f.first + uint32_t(4 * k), 4, Memory_Base + f.first + uint32_t(4 * k) + Code_Base);
    for (size_t k = 0; k < setup.functions.size(); k++)
        s.m.addresses.push_back({setup.functions[k].name, Code_Base + uint32_t(16 * k)});
}

// Finds the successor by comparing the jump value with the code address of each table position. A
// value equal to the table's address + 8 + Code_Base selects branch 2. A value from another table
// matches no entry and fails, as does a null branch.
BB *vargoto_target(Run_State &s, BB *b) {
    int64_t v = get(s, BB_vargoto(b));
    if (!s.failure.empty()) return nullptr;
    ST *list = BB_vargoto_listvar(b);
    auto t = list && list->ST_name ? s.table_of.find(list->ST_name) : s.table_of.end();
    if (t == s.table_of.end() || !BB_vargoto_branches(b)) {
        fail(s, "computed jump without a table");
        return nullptr;
    }
    for (intptr_t k = 0; k < BB_vargoto_cnt(b); k++)
        if (uint32_t(uint64_t(v)) == t->second + uint32_t(4 * k) + Code_Base) {
            if (!BB_vargoto_branches(b)[k]) fail(s, "computed jump to an empty table entry");
            return BB_vargoto_branches(b)[k];
        }
    fail(s, "computed jump to an address its table does not hold");
    return nullptr;
}

}  // namespace irinterp_impl

using namespace irinterp_impl;

// Lays out memory, sets the inputs, then walks from First_BB until a return, a failure or the
// block limit. The procedure is read from the global block list, so it must be in place before the
// call.
Outcome Run(const Setup &setup) {
    Run_State s;
    s.setup = &setup;
    s.m.setup = &setup;
    lay_out(s);
    // The stack pointer starts at the low end of the stack area, just past the objects and tables;
    // layout must come first because it decides that address.
    if (setup.stack_pointer) put(s, setup.stack_pointer, Memory_Base + s.m.objects_end);
    for (const auto &in : setup.inputs) put(s, in.first, in.second);
    // Drops failures from the two lines of setup above, so an input whose TN cannot hold a value
    // is passed over without ending the run.
    s.failure.clear();
    BB *b = First_BB;
    while (b && s.failure.empty()) {
        // The limit counts blocks, not instructions, and is tested before a block is entered: with
        // a limit of 3, three blocks run and the fourth does not.
        if (s.out.blocks >= setup.step_limit) {
            s.out.status = STEP_LIMIT;
            break;
        }
        s.out.blocks++;
        s.bb = b;
        for (INSCH *c = b->BB_firstINSCH; c && s.failure.empty(); c = c->INSCH_next) {
            if (!c->INSCH_ins) continue;
            s.ins = c->INSCH_ins;
            step(s, c->INSCH_ins);
            if (c == b->BB_lastINSCH) break;
        }
        if (!s.failure.empty()) break;
        s.ins = nullptr;
        BB *next = nullptr;
        switch (b->BB_ending_type) {
        case BB_GOTO: case BB_DOHEAD: case BB_DOTAIL:
            next = BB_goto(b);
            if (!next) fail(s, "jump to nowhere");
            break;
        case BB_LOGIF: {
            intptr_t cond = BB_condition(b);
            const TN *x = BB_condval1(b), *y = BB_condval2(b);
            // As in wide(), literals do not decide the width, so a 4-byte TN compared with an
            // 8-byte literal is a 32-bit comparison.
            bool w = (x && !TN_Is_Literal(x) && x->TN_size == 8) || (y && !TN_Is_Literal(y) && y->TN_size == 8);
            if (cond < 1 || cond > 10) {
                fail(s, "branch condition " + std::to_string(cond) + " is not interpreted");
                break;
            }
            int64_t va = get(s, x), vb = get(s, y);
            if (!w) {
                va = int32_t(uint32_t(uint64_t(va)));
                vb = int32_t(uint32_t(uint64_t(vb)));
            }
            // Branch 0 is taken when the condition holds and branch 1 when it does not.
            next = BB_branch(b, opttest::Int_Condition_Holds(int32_t(cond), va, vb, w) ? 0 : 1);
            if (!next && s.failure.empty()) fail(s, "branch to nowhere");
            break;
        }
        case BB_VARGOTO: next = vargoto_target(s, b); break;
        case BB_RETURN:
            // Either return TN may be null; those present are added in this order, so a two-part
            // result keeps its order in the outcome.
            for (const TN *t : {BB_return_tn(b), BB_return_tn2(b)})
                if (t) s.out.returned.push_back(get(s, t));
            if (s.failure.empty()) s.out.status = RETURNED;
            break;
        default: fail(s, "block without an ending"); break;
        }
        if (b->BB_ending_type == BB_RETURN) break;
        b = next;
    }
    // A failure overrides a status set earlier. Memory and watched values are still filled in
    // below, so a failed run can be inspected.
    if (!s.failure.empty()) {
        s.out.status = FAILED;
        s.out.failure = s.failure;
    }
    s.out.memory.assign(s.m.memory.begin(), s.m.memory.begin() + s.m.objects_end);
    for (const TN *t : setup.watch) {
        // A watched TN that was not written reports 0, which keeps the list in step with
        // setup.watch.
        int64_t v = 0;
        if (t && !TN_Is_Literal(t) && t->TN_number >= 2 && size_t(t->TN_number) < s.value.size() &&
            s.set[size_t(t->TN_number)])
            v = s.value[size_t(t->TN_number)];
        s.out.watched.push_back(v);
    }
    return s.out;
}

// One line for messages, such as "returned 7, 2 calls, 5 blocks".
std::string Describe(const Outcome &o) {
    std::string text = o.status == RETURNED ? "returned" : o.status == STEP_LIMIT ? "stopped at the step limit" : "failed: " + o.failure;
    for (int64_t v : o.returned) text += " " + std::to_string(v);
    text += ", " + std::to_string(o.calls.size()) + " calls, " + std::to_string(o.blocks) + " blocks";
    return text;
}

// Reports the first difference, in the order status and returned values, memory, calls, watched
// TNs; an empty string means none was found. Block counts are not compared, so a pass may change
// the path as long as its effects agree.
std::string Difference(const Outcome &before, const Outcome &after, const Setup &setup) {
    if (before.status != after.status || before.failure != after.failure || before.returned != after.returned)
        return "before: " + Describe(before) + "; after: " + Describe(after);
    for (size_t i = 0; i < before.memory.size() || i < after.memory.size(); i++) {
        // -1 stands for a byte beyond the end of the shorter image; it cannot equal a real byte.
        int32_t x = i < before.memory.size() ? before.memory[i] : -1, y = i < after.memory.size() ? after.memory[i] : -1;
        if (x == y) continue;
        // The name stays "?" and the offset 0 when the byte lies in padding or in a jump table,
        // since just the test's objects are searched.
        std::string name = "?";
        uint32_t at = 0, off = 0;
        for (const Object &o : setup.objects) {
            if (i >= at && i < at + o.size) {
                name = o.name;
                off = uint32_t(i) - at;
            }
            at += (o.size + 7) & ~7u;
        }
        return "memory byte " + std::to_string(off) + " of " + name + ": " + std::to_string(x) + " before, " +
               std::to_string(y) + " after";
    }
    for (size_t i = 0; i < before.calls.size() || i < after.calls.size(); i++) {
        if (i < before.calls.size() && i < after.calls.size() && before.calls[i] == after.calls[i]) continue;
        auto text = [](const std::vector<Call_Record> &c, size_t k) {
            if (k >= c.size()) return std::string("none");
            std::string t = c[k].callee + "(";
            for (size_t j = 0; j < c[k].args.size(); j++) t += (j ? ", " : "") + std::to_string(c[k].args[j]);
            return t + ")";
        };
        // When name and arguments agree, the two calls print alike, so the message adds that the
        // memory snapshot is what differs.
        std::string why = i < before.calls.size() && i < after.calls.size() && before.calls[i].callee == after.calls[i].callee &&
                                  before.calls[i].args == after.calls[i].args
                              ? " (the memory it found differs)"
                              : "";
        return "call " + std::to_string(i + 1) + ": " + text(before.calls, i) + " before, " + text(after.calls, i) +
               " after" + why;
    }
    if (before.watched != after.watched) return "a watched TN's final value differs";
    return "";
}

}  // namespace irinterp
