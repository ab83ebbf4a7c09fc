// The evaluator's word semantics (the instructions as the PowerPC architecture defines them on
// 32-bit registers and the carry bit of XER) and the walk over a made sequence that reads and
// writes words of TNs by the half marks.
#include "tests/codegen/expand64_eval/eval_machine.h"

#include <random>
#include <set>

#include "codegen/cgins.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace eval64 {

namespace {

// Interprets a chain of 32-bit PowerPC instructions so that its results can be compared with
// 64-bit arithmetic. Run walks the chain: read fetches the operand words from the machine's map of
// TNs, Word_Semantics computes one word and the carry, and write puts the word back. The carry in
// the Machine links one instruction to the next, so order in the chain matters. Input TNs must be
// in the map before Run starts, since reading an absent one is an error. Grid and Grid_Words
// supply the test values.
uint32_t sext16(uint32_t v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }
// A count of 0 is handled apart because x >> 32 is undefined for a 32-bit type; callers keep n
// below 32.
uint32_t rotl(uint32_t x, uint32_t n) { return n ? (x << n) | (x >> (32 - n)) : x; }

// The rlwinm mask from bit mb to bit me (bit 0 the most significant), wrapping when mb > me.
uint32_t mask(uint32_t mb, uint32_t me) {
    // For mb 24 and me 31, from is 0xFF and to is all ones, giving 0xFF. For mb 30 and me 1, from
    // is 3 and to is 0xC0000000, and the wrapped mask is 0xC0000003.
    uint32_t from = 0xFFFFFFFFu >> mb, to = 0xFFFFFFFFu << (31 - me);
    return mb <= me ? from & to : from | to;
}

// a + b + c with the carry out of bit 0.
uint32_t add(uint32_t a, uint32_t b, bool c, bool *ca) {
    // Summing in 64 bits keeps the carry as bit 32: 0xFFFFFFFF + 0 + 1 gives word 0 and carry 1.
    uint64_t s = uint64_t(a) + b + (c ? 1 : 0);
    *ca = (s >> 32) != 0;
    return uint32_t(s);
}

// Shift right algebraic by n (0..63): the carry is set when a negative value loses a 1 bit.
uint32_t sra(uint32_t a, uint32_t n, bool *ca) {
    bool negative = int32_t(a) < 0;
    // Counts of 32 to 63 are settled here, since a C++ shift that wide is undefined. A negative
    // value then loses at least its sign bit, so the carry equals the sign.
    if (n > 31) {
        *ca = negative;
        return negative ? 0xFFFFFFFFu : 0;
    }
    // Picks out the n low bits about to be dropped. For -3 shifted by 1 the lost bit is 1, so the
    // result is -2 with carry set; -4 shifted by 1 loses a 0 and leaves it clear.
    uint32_t lost = n ? a & (0xFFFFFFFFu >> (32 - n)) : 0;
    *ca = negative && lost != 0;
    return uint32_t(int32_t(a) >> n);
}

}  // namespace

const std::vector<Op> &Ops() {
    // An opcode added here needs a case in Word_Semantics as well. The static vector is never
    // changed, so the pointers Find_Op returns stay valid.
    static const std::vector<Op> ops = {
        {MOP_a, "addc", F_RR},       {MOP_adde, "adde", F_RR},    {MOP_addze, "addze", F_R},
        {MOP_addme, "addme", F_R},   {MOP_sf, "subfc", F_RR},     {MOP_subfe, "subfe", F_RR},
        {MOP_ai, "addic", F_RI},     {MOP_addi, "addi", F_RI},    {MOP_addis, "addis", F_RI},
        {MOP_oril, "ori", F_RI},     {MOP_oriu, "oris", F_RI},    {MOP_andil, "andi.", F_RI},
        {MOP_andiu, "andis.", F_RI}, {MOP_xoril, "xori", F_RI},   {MOP_xoriu, "xoris", F_RI},
        {MOP_and, "and", F_RR},      {MOP_andc, "andc", F_RR},    {MOP_nand, "nand", F_RR},
        {MOP_or, "or", F_RR},        {MOP_orc, "orc", F_RR},      {MOP_nor, "nor", F_RR},
        {MOP_xor, "xor", F_RR},      {MOP_rlinm, "rlwinm", F_RIII}, {MOP_sli, "slwi", F_RI},
        {MOP_sri, "srwi", F_RI},     {MOP_srai, "srawi", F_RI},   {MOP_sl, "slw", F_RR},
        {MOP_sr, "srw", F_RR},       {MOP_sra, "sraw", F_RR},     {MOP_muls, "mullw", F_RR},
        {MOP_muli, "mulli", F_RI},   {MOP_mulhwu, "mulhwu", F_RR},
    };
    return ops;
}

const Op *Find_Op(int32_t opcode) {
    for (const Op &o : Ops())
        if (o.opcode == opcode) return &o;
    return nullptr;
}

// The carry out starts as the carry in, so instructions that do not touch it pass it through. On
// an unknown opcode the result is false and *r is left unset.
bool Word_Semantics(int32_t opcode, const uint32_t v[4], bool ca_in, uint32_t *r, bool *ca) {
    uint32_t a = v[0], b = v[1];
    *ca = ca_in;
    switch (opcode) {
    case MOP_a: *r = add(a, b, false, ca); break;
    case MOP_adde: *r = add(a, b, ca_in, ca); break;
    case MOP_addze: *r = add(a, 0, ca_in, ca); break;
    // Adding all ones subtracts 1, so the result is a - 1 plus the carry in.
    case MOP_addme: *r = add(a, 0xFFFFFFFFu, ca_in, ca); break;
    // Carry set here means no borrow: a = 3, b = 5 gives 2 with carry 1. The subfe below takes
    // that carry to finish the high word.
    case MOP_sf: *r = add(~a, b, true, ca); break;  // subfc rD, rA, rB: rB - rA
    case MOP_subfe: *r = add(~a, b, ca_in, ca); break;
    case MOP_ai: *r = add(a, sext16(b), false, ca); break;
    case MOP_addi: *r = a + sext16(b); break;
    case MOP_addis: *r = a + (b << 16); break;
    case MOP_oril: *r = a | (b & 0xFFFFu); break;
    case MOP_oriu: *r = a | ((b & 0xFFFFu) << 16); break;
    case MOP_andil: *r = a & (b & 0xFFFFu); break;
    case MOP_andiu: *r = a & ((b & 0xFFFFu) << 16); break;
    case MOP_xoril: *r = a ^ (b & 0xFFFFu); break;
    case MOP_xoriu: *r = a ^ ((b & 0xFFFFu) << 16); break;
    case MOP_and: *r = a & b; break;
    case MOP_andc: *r = a & ~b; break;
    case MOP_nand: *r = ~(a & b); break;
    case MOP_or: *r = a | b; break;
    case MOP_orc: *r = a | ~b; break;
    case MOP_nor: *r = ~(a | b); break;
    case MOP_xor: *r = a ^ b; break;
    case MOP_rlinm: *r = rotl(a, b & 31) & mask(v[2] & 31, v[3] & 31); break;
    case MOP_sli: *r = a << (b & 31); break;
    case MOP_sri: *r = a >> (b & 31); break;
    case MOP_srai: *r = sra(a, b & 31, ca); break;
    // Register shifts look at six bits of the amount: 33 gives 0, while 64 has bit 32 clear and
    // returns a unchanged.
    case MOP_sl: *r = (b & 32) ? 0 : a << (b & 31); break;
    case MOP_sr: *r = (b & 32) ? 0 : a >> (b & 31); break;
    case MOP_sra: *r = sra(a, b & 63, ca); break;
    case MOP_muls: *r = a * b; break;
    case MOP_muli: *r = a * sext16(b); break;
    case MOP_mulhwu: *r = uint32_t((uint64_t(a) * b) >> 32); break;
    default: return false;
    }
    return true;
}

namespace {

// Returns false so that a caller can record the message and give up in one statement.
bool fail(Machine &m, const CGINS *cg, const std::string &what) {
    m.error = std::string(Op_Name(cg->CGINS_ins->INS_opcode)) + ": " + what;
    return false;
}

// A numeric literal as the assembler gets it: its low half, or its high half adjusted as the
// output text adjusts it for a following signed low half.
uint32_t literal_value(const CGINS *cg, int32_t k, const TN *t) {
    uint32_t u = uint32_t(t->TN_litvalue);
    if (cg->CGINS_flags & CGF_Low(k)) return u & 0xFFFFu;
    if (cg->CGINS_flags & CGF_High(k)) {
        uint32_t h = u >> 16;
        // A signed low half with bit 15 set subtracts 0x10000, so the high half is one larger. For
        // 0x12348765 the halves are 0x1235 and 0x8765, and addis then addi restore the value.
        // MOP_xoriu is exempt because xori does not sign-extend its half.
        if ((u & 0x8000u) && cg->CGINS_ins->INS_opcode != MOP_xoriu) h = (h + 1) & 0xFFFFu;
        return h;
    }
    return u;
}

bool read(const CGINS *cg, int32_t k, Machine &m, uint32_t *w) {
    const INS *ins = cg->CGINS_ins;
    const TN *t = ins->INS_opnd[k];
    if (!t) return fail(m, cg, "operand " + std::to_string(k + 1) + " missing");
    if (TN_Is_Literal(t)) {
        if (!(t->TN_flags & TN_HAS_VALUE)) return fail(m, cg, "an address operand");
        *w = literal_value(cg, k, t);
        return true;
    }
    int32_t op = ins->INS_opcode;
    // In addi and addis, r0 as the base operand means the constant zero, so this test comes before
    // the map lookup and r0 needs no value there.
    if (t == m.r0 && k == 0 && (op == MOP_addi || op == MOP_addis)) {
        *w = 0;
        return true;
    }
    auto it = m.val.find(t);
    if (it == m.val.end()) return fail(m, cg, "TN" + std::to_string(t->TN_number) + " read before it is written");
    bool hi = cg->CGINS_flags & CGF_High(k), lo = cg->CGINS_flags & CGF_Low(k);
    // An unmarked read of an 8-byte TN is ambiguous between its two words, so it is an error and
    // not a silent choice of the low one.
    if (t->TN_size == 8 && !hi && !lo) return fail(m, cg, "a pair read without a half mark");
    *w = hi ? uint32_t(it->second >> 32) : uint32_t(it->second);
    return true;
}

bool write(const CGINS *cg, Machine &m, uint32_t w) {
    const TN *t = cg->CGINS_ins->INS_TN;
    if (!t) return fail(m, cg, "no result");
    uint32_t fl = cg->CGINS_flags;
    // Half writes merge into the old pair: writing 5 to the high half of 0x1111111122222222 gives
    // 0x0000000522222222. A TN not yet in the map starts from 0.
    uint64_t old = m.val.count(t) ? m.val[t] : 0;
    if (fl & CGF_RES_HIGH)
        m.val[t] = (old & 0xFFFFFFFFull) | (uint64_t(w) << 32);
    else if (fl & CGF_RES_LOW)
        m.val[t] = (old & 0xFFFFFFFF00000000ull) | w;
    else if (t->TN_size == 8)
        return fail(m, cg, "a pair written without a half mark");
    else
        m.val[t] = w;
    return true;
}

}  // namespace

// On false, m.error holds the reason and m keeps the effects of the instructions before the
// failing one. Labels are stepped over, and the walk follows CGINS_next alone.
bool Run(const CGINS *first, Machine &m) {
    for (const CGINS *cg = first; cg; cg = cg->CGINS_next) {
        const INS *ins = cg->CGINS_ins;
        int32_t op = ins->INS_opcode;
        if (op == MOP_label) continue;
        uint32_t v[4] = {0, 0, 0, 0};
        int32_t n = ins->INS_nopnds < 4 ? ins->INS_nopnds : 4;
        for (int32_t k = 0; k < n; k++)
            if (!read(cg, k, m, &v[k])) return false;
        // The word semantics take the sources in the order the machine reads them, which is the
        // order the instruction's text prints them (subfc prints its second operand as rA).
        if (const OPDT *row = Opdt_Row(op)) {
            const ASM_FORMAT &f = Asm_Formats[(row->OPDT_form & 0xFFFFu) % ASM_FORMAT_COUNT];
            uint32_t in_text[4] = {0, 0, 0, 0};
            int32_t j = 0;
            for (int32_t s = 0; s < f.nsrc && j < 4; s++)
                if (f.src[s] >= 0 && f.src[s] < n) in_text[j++] = v[f.src[s]];
            // The reordered words are taken when the format accounts for the full operand count;
            // otherwise operand order stands. With sources listed as 1, 0 the two words swap.
            if (j == n)
                for (int32_t k = 0; k < n; k++) v[k] = in_text[k];
        }
        // A combine writes both words at once, so it bypasses write and its half marks and leaves
        // the carry alone. Words 1 and 2 give 0x0000000100000002.
        if (op == MOP_gprcombine) {
            const TN *t = ins->INS_TN;
            if (!t || n != 2) return fail(m, cg, "not a combine of two words");
            m.val[t] = (uint64_t(v[0]) << 32) | v[1];
            continue;
        }
        uint32_t r;
        bool ca;
        if (!Word_Semantics(op, v, m.ca, &r, &ca)) return fail(m, cg, "not an instruction the evaluator knows");
        m.ca = ca;
        if (!write(cg, m, r)) return false;
    }
    return true;
}

std::vector<uint64_t> Grid() {
    std::vector<uint64_t> g = {0,           1,          ~0ull,         0x7FFFFFFFull, 0x80000000ull,
                               0xFFFFFFFFull, 1ull << 32, (1ull << 32) + 1, 0x7FFFFFFFFFFFFFFFull,
                               0x8000000000000000ull};
    // The fixed seed makes the 200 random values the same on each run, so a failure can be
    // repeated.
    std::mt19937_64 random(20261212);
    for (int i = 0; i < 200; i++) g.push_back(random());
    return g;
}

std::vector<uint32_t> Grid_Words() {
    std::vector<uint32_t> words;
    // Drops repeated words while keeping first-seen order; the ten corner values of Grid yield
    // just five distinct words.
    std::set<uint32_t> seen;
    for (uint64_t v : Grid())
        for (uint32_t w : {uint32_t(v), uint32_t(v >> 32)})
            if (seen.insert(w).second) words.push_back(w);
    return words;
}

}  // namespace eval64
