// The rows of the 8-byte integer expansion, worked out by hand: the carry pairs and the adds of
// a literal, the shifts by a literal at the edges of their shapes, the multiply by literals on
// each of its paths, and every logical operation with two pairs and with literals.
#include "tests/codegen/expand/expand_64bit_cases.h"

#include <iterator>
#include <string>
#include <utility>

#include "codegen/expand/expand_map.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace long64 {

namespace {

using special::Env;

INS *ins(int32_t opcode, std::initializer_list<TN *> opnds) {
    TN *r = Gen_TN(8, 0);
    set_tn_class(r, D_REG(2));
    INS *i = Gen_INS(int32_t(opnds.size()));
    i->INS_opcode = int16_t(opcode);
    i->INS_nopnds = int16_t(opnds.size());
    int32_t k = 0;
    for (TN *t : opnds) i->INS_opnd[k++] = t;
    i->INS_TN = r;
    special::Last_Result = r;
    return i;
}

TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

// A row of p op literal: name, operator, literal, lines.
struct LitRow {
    const char *name;
    int32_t opcode;
    int32_t value;
    std::vector<std::string> want;
};

// The rows of p op literal; each gets a builder of its own (lit_build<K>) that reads its row.
const LitRow Lit_Rows[] = {
    // Adds and subtracts of a literal.
    {"iadd_5", OP_IADD, 5, {"MOP_ai t1 = pL, 5", "MOP_addze t2 = pH", "MOP_gprcombine R = t2, t1"}},
    {"iadd_minus_5", OP_IADD, -5, {"MOP_ai t1 = pL, -5", "MOP_addme t2 = pH", "MOP_gprcombine R = t2, t1"}},
    {"uadd_0", OP_UADD, 0, {"MOP_ai t1 = pL, 0", "MOP_addze t2 = pH", "MOP_gprcombine R = t2, t1"}},
    {"isub_5", OP_ISUB, 5, {"MOP_ai t1 = pL, -5", "MOP_addme t2 = pH", "MOP_gprcombine R = t2, t1"}},
    // The map offers the subtract of a literal only for 1..32767: -5 is loaded as a pair and
    // subtracted through the carry.
    {"isub_minus_5", OP_ISUB, -5,
     {"MOP_addi t1 = r0, -5", "MOP_srai t2 = t1, 31", "MOP_gprcombine t3 = t2, t1", "MOP_sf RL = pL, t3L [pair1]",
      "MOP_subfe RH = pH, t3H [pair2]"}},
    // Left shifts.
    {"lshl_0", OP_LSHL, 0, {"MOP_oril t1 = pL, 0", "MOP_oril t2 = pH, 0", "MOP_gprcombine R = t2, t1"}},
    {"lshl_1", OP_LSHL, 1,
     {"MOP_sli t1 = pH, 1", "MOP_sri t2 = pL, 31", "MOP_or t3 = t1, t2", "MOP_sli t4 = pL, 1",
      "MOP_gprcombine R = t3, t4"}},
    {"lshl_31", OP_LSHL, 31,
     {"MOP_sli t1 = pH, 31", "MOP_sri t2 = pL, 1", "MOP_or t3 = t1, t2", "MOP_sli t4 = pL, 31",
      "MOP_gprcombine R = t3, t4"}},
    {"lshl_32", OP_LSHL, 32, {"MOP_oril t1 = pL, 0", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t1, t2"}},
    {"lshl_33", OP_LSHL, 33, {"MOP_sli t1 = pL, 1", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t1, t2"}},
    {"lshl_63", OP_LSHL, 63, {"MOP_sli t1 = pL, 31", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t1, t2"}},
    {"ashl_33", OP_ASHL, 33, {"MOP_sli t1 = pL, 1", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t1, t2"}},
    // Logical right shifts.
    {"lshr_0", OP_LSHR, 0, {"MOP_oril t1 = pL, 0", "MOP_oril t2 = pH, 0", "MOP_gprcombine R = t2, t1"}},
    {"lshr_1", OP_LSHR, 1,
     {"MOP_sri t1 = pL, 1", "MOP_sli t2 = pH, 31", "MOP_or t3 = t1, t2", "MOP_sri t4 = pH, 1",
      "MOP_gprcombine R = t4, t3"}},
    {"lshr_31", OP_LSHR, 31,
     {"MOP_sri t1 = pL, 31", "MOP_sli t2 = pH, 1", "MOP_or t3 = t1, t2", "MOP_sri t4 = pH, 31",
      "MOP_gprcombine R = t4, t3"}},
    {"lshr_32", OP_LSHR, 32, {"MOP_oril t1 = pH, 0", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t2, t1"}},
    {"lshr_33", OP_LSHR, 33, {"MOP_sri t1 = pH, 1", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t2, t1"}},
    {"lshr_63", OP_LSHR, 63, {"MOP_sri t1 = pH, 31", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t2, t1"}},
    // Arithmetic right shifts.
    {"ashr_0", OP_ASHR, 0, {"MOP_oril t1 = pL, 0", "MOP_oril t2 = pH, 0", "MOP_gprcombine R = t2, t1"}},
    {"ashr_1", OP_ASHR, 1,
     {"MOP_sri t1 = pL, 1", "MOP_sli t2 = pH, 31", "MOP_or t3 = t1, t2", "MOP_srai t4 = pH, 1",
      "MOP_gprcombine R = t4, t3"}},
    {"ashr_31", OP_ASHR, 31,
     {"MOP_sri t1 = pL, 31", "MOP_sli t2 = pH, 1", "MOP_or t3 = t1, t2", "MOP_srai t4 = pH, 31",
      "MOP_gprcombine R = t4, t3"}},
    {"ashr_32", OP_ASHR, 32, {"MOP_oril t1 = pH, 0", "MOP_srai t2 = pH, 31", "MOP_gprcombine R = t2, t1"}},
    {"ashr_33", OP_ASHR, 33, {"MOP_srai t1 = pH, 1", "MOP_srai t2 = pH, 31", "MOP_gprcombine R = t2, t1"}},
    {"ashr_40", OP_ASHR, 40, {"MOP_srai t1 = pH, 8", "MOP_srai t2 = pH, 31", "MOP_gprcombine R = t2, t1"}},
    {"ashr_63", OP_ASHR, 63, {"MOP_srai t1 = pH, 31", "MOP_srai t2 = pH, 31", "MOP_gprcombine R = t2, t1"}},
    // Multiplies by a literal: cleared words, a copy, the general form, mulli, mullw.
    {"mpy_0", OP_IMPY, 0, {"MOP_addi t1 = r0, 0", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t1, t2"}},
    {"mpy_1", OP_IMPY, 1, {"MOP_oril RH = pH, 0 [copy pair1]", "MOP_oril RL = pL, 0 [copy pair2]"}},
    {"mpy_minus_1", OP_IMPY, -1,
     {"MOP_addi t1 = r0, -1", "MOP_srai t2 = t1, 31", "MOP_gprcombine t3 = t2, t1", "MOP_mulhwu t4 = pL, t3L",
      "MOP_muls t5 = pL, t3H", "MOP_muls t6 = pH, t3L", "MOP_a t7 = t4, t5", "MOP_muls t8 = pL, t3L",
      "MOP_a t9 = t7, t6", "MOP_gprcombine R = t9, t8"}},
    {"mpy_2", OP_IMPY, 2,
     {"MOP_addi t1 = r0, 2", "MOP_mulhwu t2 = pL, t1", "MOP_muli t3 = pH, 2", "MOP_muli t4 = pL, 2",
      "MOP_a t5 = t2, t3", "MOP_gprcombine R = t5, t4"}},
    {"mpy_1000", OP_IMPY, 1000,
     {"MOP_addi t1 = r0, 1000", "MOP_mulhwu t2 = pL, t1", "MOP_muli t3 = pH, 1000", "MOP_muli t4 = pL, 1000",
      "MOP_a t5 = t2, t3", "MOP_gprcombine R = t5, t4"}},
    {"mpy_32767", OP_UMPY, 32767,
     {"MOP_addi t1 = r0, 32767", "MOP_mulhwu t2 = pL, t1", "MOP_muli t3 = pH, 32767", "MOP_muli t4 = pL, 32767",
      "MOP_a t5 = t2, t3", "MOP_gprcombine R = t5, t4"}},
    {"mpy_32768", OP_IMPY, 32768,
     {"MOP_addis t1 = r0, 0", "MOP_oril t2 = t1, 32768", "MOP_mulhwu t3 = pL, t2", "MOP_muls t4 = pH, t2",
      "MOP_muls t5 = pL, t2", "MOP_a t6 = t3, t4", "MOP_gprcombine R = t6, t5"}},
    {"mpy_100000", OP_IMPY, 100000,
     {"MOP_addis t1 = r0, 1", "MOP_oril t2 = t1, 34464", "MOP_mulhwu t3 = pL, t2", "MOP_muls t4 = pH, t2",
      "MOP_muls t5 = pL, t2", "MOP_a t6 = t3, t4", "MOP_gprcombine R = t6, t5"}},
    {"mpy_0x7fffffff", OP_IMPY, 0x7FFFFFFF,
     {"MOP_addis t1 = r0, 32767", "MOP_oril t2 = t1, 65535", "MOP_mulhwu t3 = pL, t2", "MOP_muls t4 = pH, t2",
      "MOP_muls t5 = pL, t2", "MOP_a t6 = t3, t4", "MOP_gprcombine R = t6, t5"}},
    // Logic with a literal: the low word alone when the value fits 16 unsigned bits.
    {"band_255", OP_BAND, 255, {"MOP_andil t1 = pL, 255", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t2, t1"}},
    {"bor_255", OP_BOR, 255, {"MOP_oril t1 = pL, 255", "MOP_oril t2 = pH, 0", "MOP_gprcombine R = t2, t1"}},
    {"bxor_65535", OP_BXOR, 65535,
     {"MOP_xoril t1 = pL, 65535", "MOP_oril t2 = pH, 0", "MOP_gprcombine R = t2, t1"}},
    // Any other literal is loaded as a pair: a negative one has a high word of ones.
    {"bor_minus_1", OP_BOR, -1,
     {"MOP_addi t1 = r0, -1", "MOP_srai t2 = t1, 31", "MOP_gprcombine t3 = t2, t1", "MOP_or RL = pL, t3L [pair1]",
      "MOP_or RH = pH, t3H [pair2]"}},
    {"band_pair_0x12345", OP_BAND, 0x12345,
     {"MOP_addis t1 = r0, 1", "MOP_oril t2 = t1, 9029", "MOP_addi t3 = r0, 0", "MOP_gprcombine t4 = t3, t2",
      "MOP_and RL = pL, t4L [pair1]", "MOP_and RH = pH, t4H [pair2]"}},
};

template <size_t K>
INS *lit_build(Env &e) {
    return ins(Lit_Rows[K].opcode, {e.p, lit(Lit_Rows[K].value)});
}

template <size_t... K>
void add_lit_rows(std::vector<special::Case> &v, std::index_sequence<K...>) {
    (v.push_back(special::Case{Lit_Rows[K].name, lit_build<K>, Lit_Rows[K].want}), ...);
}

// Two pairs combined word by word by one instruction.
std::vector<std::string> word_by_word(const char *mop) {
    return {std::string(mop) + " RL = pL, qL [pair1]", std::string(mop) + " RH = pH, qH [pair2]"};
}

const std::vector<special::Case> *make_cases() {
    auto *v = new std::vector<special::Case>{
        {"iadd_pairs", [](Env &e) { return ins(OP_IADD, {e.p, e.q}); },
         {"MOP_a RL = pL, qL [pair1]", "MOP_adde RH = pH, qH [pair2]"}},
        {"isub_pairs", [](Env &e) { return ins(OP_ISUB, {e.p, e.q}); },
         {"MOP_sf RL = pL, qL [pair1]", "MOP_subfe RH = pH, qH [pair2]"}},
        {"mpy_pairs", [](Env &e) { return ins(OP_IMPY, {e.p, e.q}); },
         {"MOP_mulhwu t1 = pL, qL", "MOP_muls t2 = pL, qH", "MOP_muls t3 = pH, qL", "MOP_a t4 = t1, t2",
          "MOP_muls t5 = pL, qL", "MOP_a t6 = t4, t3", "MOP_gprcombine R = t6, t5"}},
        {"band_pairs", [](Env &e) { return ins(OP_BAND, {e.p, e.q}); }, word_by_word("MOP_and")},
        {"bandn_pairs", [](Env &e) { return ins(OP_BANDN, {e.p, e.q}); }, word_by_word("MOP_andc")},
        {"bnand_pairs", [](Env &e) { return ins(OP_BNAND, {e.p, e.q}); }, word_by_word("MOP_nand")},
        {"bor_pairs", [](Env &e) { return ins(OP_BOR, {e.p, e.q}); }, word_by_word("MOP_or")},
        {"born_pairs", [](Env &e) { return ins(OP_BORN, {e.p, e.q}); }, word_by_word("MOP_orc")},
        {"bnor_pairs", [](Env &e) { return ins(OP_BNOR, {e.p, e.q}); }, word_by_word("MOP_nor")},
        {"bxor_pairs", [](Env &e) { return ins(OP_BXOR, {e.p, e.q}); }, word_by_word("MOP_xor")},
        {"bxorn_pairs", [](Env &e) { return ins(OP_BXORN, {e.p, e.q}); },
         {"MOP_nor t1L = qL, qL [pair1]", "MOP_nor t1H = qH, qH [pair2]", "MOP_xor RL = pL, t1L [pair1]",
          "MOP_xor RH = pH, t1H [pair2]"}},
        {"bnot_pair", [](Env &e) { return ins(OP_BNOT, {e.p}); },
         {"MOP_nor RL = pL, pL [pair1]", "MOP_nor RH = pH, pH [pair2]"}},
        // The literal forms made directly, with a pair as the literal's neighbour.
        {"bor64imm_direct", [](Env &e) { return ins(MAC_BOR64IMM, {e.p, lit(7)}); },
         {"MOP_oril t1 = pL, 7", "MOP_oril t2 = pH, 0", "MOP_gprcombine R = t2, t1"}, 1, 1, 1},
        // Little-endian order changes nothing but the copy of the multiply by 1.
        {"mpy_1_little_endian", [](Env &e) { return ins(OP_IMPY, {e.p, lit(1)}); },
         {"MOP_oril RL = pL, 0 [copy pair1]", "MOP_oril RH = pH, 0 [copy pair2]"}, 0},
    };
    add_lit_rows(*v, std::make_index_sequence<std::size(Lit_Rows)>());
    return v;
}

}  // namespace

const std::vector<special::Case> &Cases() {
    static const std::vector<special::Case> *cases = make_cases();
    return *cases;
}

}  // namespace long64
