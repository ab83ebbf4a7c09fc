// The rows of the generic-alternative and macro-row table, worked out by hand: for each generic
// row the operand shapes that select each of its alternatives valid on model 0x200 (the 64-bit
// arithmetic and logical ones excepted), for each macro row reachable from IR or a block ending
// its components down to machine instructions. Loads, stores and branch conditions come in
// families whose rows are listed once with their opcodes.
#include "tests/codegen/expand/expand_cases_generic_rows.h"

#include <deque>

namespace expand_rows {

namespace {

// Stands for an expected value that the rows leave open. The tables here use it for labels, both
// as the target of a branch and as the number of the label itself, since no fixed number can be
// worked out by hand for those.
constexpr int32_t X = ANY_VALUE;

// Each row reads, in order: a description, the declarations of the temporaries it writes, a block
// ending, the IR instructions separated by semicolons, and the machine instructions wanted in
// sequence. A wanted instruction is an opcode, marks on its operands, and its literal values in
// operand order. The order of the wanted list matters, because each component uses what an earlier
// one computed.
std::vector<Row> arithmetic() {
    // The immediate rows sit on the edges of a signed 16-bit field. Adding -32768 fits addic, but
    // 32768 does not, so it is built as 0 in the high half and 32768 in the low half, then added
    // as a register. Subtracting 32768 still takes one instruction, because it equals adding
    // -32768. The multiply rows break the factor into shifts and adds: by 7 is (a << 3) - a, by 10
    // is (a << 3) + a + a. For 100000 the halves are 1 and 0x86A0, as 0x186A0 is 100000.
    return {
        {"OP_IADD of two registers: addc", "tn r", "", "r = OP_IADD a b", {{"MOP_a", "", {}}}},
        {"OP_IADD with 5: addic", "tn r", "", "r = OP_IADD a k5", {{"MOP_ai", "", {5}}}},
        {"OP_IADD with the literal first: addic", "tn r", "", "r = OP_IADD k5 a", {{"MOP_ai", "", {5}}}},
        {"OP_IADD with -32768: addic", "tn r", "", "r = OP_IADD a km32768", {{"MOP_ai", "", {-32768}}}},
        {"OP_IADD with 32768: no alternative holds, the literal is loaded first", "tn r", "", "r = OP_IADD a k32768",
         {{"MOP_addis", "", {0}}, {"MOP_oril", "", {32768}}, {"MOP_a", "", {}}}},
        {"OP_IADD of 2-byte values", "tn r size=2", "", "r = OP_IADD h h", {{"MOP_a", "", {}}}},
        {"OP_UADD of two registers", "tn r", "", "r = OP_UADD a b", {{"MOP_a", "", {}}}},
        {"OP_UADD with 7", "tn r", "", "r = OP_UADD a k7", {{"MOP_ai", "", {7}}}},
        {"OP_UADD with the literal first", "tn r", "", "r = OP_UADD k7 a", {{"MOP_ai", "", {7}}}},
        {"OP_ISUB of two registers: subfc", "tn r", "", "r = OP_ISUB a b", {{"MOP_sf", "", {}}}},
        {"OP_ISUB by 7: subic", "tn r", "", "r = OP_ISUB a k7", {{"MOP_si", "", {7}}}},
        {"OP_ISUB by 32767: subic", "tn r", "", "r = OP_ISUB a k32767", {{"MOP_si", "", {32767}}}},
        {"OP_ISUB by 32768: addic -32768", "tn r", "", "r = OP_ISUB a k32768", {{"MOP_ai", "", {-32768}}}},
        {"OP_ISUB from 5: subfic", "tn r", "", "r = OP_ISUB k5 a", {{"MOP_sfi", "", {5}}}},
        {"OP_USUB of two registers", "tn r", "", "r = OP_USUB a b", {{"MOP_sf", "", {}}}},
        {"OP_USUB by 1", "tn r", "", "r = OP_USUB a k1", {{"MOP_si", "", {1}}}},
        {"OP_USUB by 32768", "tn r", "", "r = OP_USUB a k32768", {{"MOP_ai", "", {-32768}}}},
        {"OP_USUB from 5", "tn r", "", "r = OP_USUB k5 a", {{"MOP_sfi", "", {5}}}},
        {"OP_INEGATE: neg", "tn r", "", "r = OP_INEGATE a", {{"MOP_neg", "", {}}}},
        {"OP_IMPY of two registers: mullw", "tn r", "", "r = OP_IMPY a b", {{"MOP_muls", "", {}}}},
        {"OP_IMPY by 2: MAC_IMPY2", "tn r", "", "r = OP_IMPY a k2", {{"MOP_a", "", {}}}},
        {"OP_IMPY by 3: MAC_IMPY3", "tn r", "", "r = OP_IMPY a k3", {{"MOP_a", "", {}}, {"MOP_a", "", {}}}},
        {"OP_IMPY by 4: MAC_IMPY4", "tn r", "", "r = OP_IMPY a k4", {{"MOP_sli", "", {2}}}},
        {"OP_IMPY by 5: MAC_IMPY5", "tn r", "", "r = OP_IMPY a k5", {{"MOP_sli", "", {2}}, {"MOP_a", "", {}}}},
        {"OP_IMPY by 6: MAC_IMPY6", "tn r", "", "r = OP_IMPY a k6",
         {{"MOP_sli", "", {2}}, {"MOP_a", "", {}}, {"MOP_a", "", {}}}},
        {"OP_IMPY by 7: MAC_IMPY7", "tn r", "", "r = OP_IMPY a k7", {{"MOP_sli", "", {3}}, {"MOP_sf", "", {}}}},
        {"OP_IMPY by 8: MAC_IMPY8", "tn r", "", "r = OP_IMPY a k8", {{"MOP_sli", "", {3}}}},
        {"OP_IMPY by 9: MAC_IMPY9", "tn r", "", "r = OP_IMPY a k9", {{"MOP_sli", "", {3}}, {"MOP_a", "", {}}}},
        {"OP_IMPY by 10: MAC_IMPY10", "tn r", "", "r = OP_IMPY a k10",
         {{"MOP_sli", "", {3}}, {"MOP_a", "", {}}, {"MOP_a", "", {}}}},
        {"OP_IMPY by 16: MAC_IMPY16", "tn r", "", "r = OP_IMPY a k16", {{"MOP_sli", "", {4}}}},
        {"OP_IMPY by 32: MAC_IMPY32", "tn r", "", "r = OP_IMPY a k32", {{"MOP_sli", "", {5}}}},
        {"OP_IMPY by 100: mulli", "tn r", "", "r = OP_IMPY a k100", {{"MOP_muli", "", {100}}}},
        {"OP_IMPY by 100000: the literal is loaded, then mullw", "tn r", "", "r = OP_IMPY a k100000",
         {{"MOP_addis", "", {1}}, {"MOP_oril", "", {0x86A0}}, {"MOP_muls", "", {}}}},
        {"OP_UMPY of two registers", "tn r", "", "r = OP_UMPY a b", {{"MOP_muls", "", {}}}},
        {"OP_UMPY by 9", "tn r", "", "r = OP_UMPY a k9", {{"MOP_sli", "", {3}}, {"MOP_a", "", {}}}},
        {"OP_UMPY by -3: mulli", "tn r", "", "r = OP_UMPY a km3", {{"MOP_muli", "", {-3}}}},
        {"OP_IDIV of two registers: divw", "tn r", "", "r = OP_IDIV a b", {{"MOP_divs", "", {}}}},
        {"OP_IDIV with its guard literal: the guarded divw", "tn r", "", "r = OP_IDIV a b k1",
         {{"MOP_divs_guarded", "", {1}}}},
        {"OP_IDIV by 10: MAC_DIVIMM", "tn r", "", "r = OP_IDIV a k10", {{"MOP_addi", "", {10}}, {"MOP_divs", "", {}}}},
        {"OP_UDIV of two registers: divwu", "tn r", "", "r = OP_UDIV a b", {{"MOP_divu", "", {}}}},
        {"OP_UDIV with its guard literal", "tn r", "", "r = OP_UDIV a b k1", {{"MOP_divu_guarded", "", {1}}}},
        {"OP_UDIV by 10: MAC_UDIVIMM", "tn r", "", "r = OP_UDIV a k10", {{"MOP_addi", "", {10}}, {"MOP_divu", "", {}}}},
        {"OP_IABS: MAC_ABSPC", "tn r", "", "r = OP_IABS a", {{"MOP_srai", "", {31}}, {"MOP_xor", "", {}}, {"MOP_sf", "", {}}}},
        {"OP_LEAD0: cntlzw", "tn r", "", "r = OP_LEAD0 a", {{"MOP_cntlz", "", {}}}},
    };
}

// Comparison rows of two kinds: those that leave their result in a condition field, and those that
// turn it into 0 or 1 in a register. A literal on the right selects the immediate form of the
// compare. Signed and unsigned operators differ in cmp against cmpl, while the instructions that
// extract the bit afterwards are the same.
std::vector<Row> compares() {
    // The branch in the middle of a 64-bit compare. It tests the equal bit (2) for being clear, so
    // when the high words differ it skips the compare of the low words and the result of the high
    // words stands. Only when they are equal does the low compare decide. The label that follows
    // is where both paths meet.
    const Want cmp64_tail = {"MOP_bc", "", {5, 2, X}};
    // To make 0 or 1, mfcr copies the condition bits and rlinm, with shift, first and last mask
    // bit, rotates the wanted one into bit 31 and clears the rest: 1 for less, 2 for greater, 3
    // for equal. The opposite integer tests read the same bit and flip it with xoril 1, so <= is
    // "not greater". Equality with 0 avoids the condition field: cntlz gives 32 for zero alone,
    // and a rotate by 27 with mask 5 to 31 shifts right by 5, so 32 becomes 1 and 0 to 31 become
    // 0.
    return {
        {"OP_ICMP of two registers: cmp", "tn r", "", "r = OP_ICMP a b", {{"MOP_cmp", "", {}}}},
        {"OP_ICMP with 5: cmpi", "tn r", "", "r = OP_ICMP a k5", {{"MOP_cmpi", "", {5}}}},
        {"OP_ICMP of 8-byte values: MAC_CMP64", "tn r", "", "r = OP_ICMP x y",
         {{"MOP_cmp", "H0 H1", {}}, cmp64_tail, {"MOP_cmpl", "L0 L1", {}}, {"MOP_label", "", {X}}}},
        {"OP_ICMP of an 8-byte value with 5: MAC_CMP64_IMM_POS", "tn r", "", "r = OP_ICMP x k5",
         {{"MOP_cmpi", "H0", {0}}, cmp64_tail, {"MOP_cmpli", "L0", {5}}, {"MOP_label", "", {X}}}},
        {"OP_ICMP of an 8-byte value with -5: MAC_CMP64_IMM_NEG", "tn r", "", "r = OP_ICMP x km5",
         {{"MOP_cmpi", "H0", {-1}}, {"MOP_addi", "", {-5}}, cmp64_tail, {"MOP_cmpl", "L0", {}}, {"MOP_label", "", {X}}}},
        {"OP_FCMPDD: fcmpu", "tn r", "", "r = OP_FCMPDD d e", {{"MOP_fcmpu", "", {}}}},
        {"OP_ILT of two registers: MAC_ILT_ANY", "tn r", "", "r = OP_ILT a b",
         {{"MOP_cmp", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_ILT against 0: MAC_ILT0", "tn r", "", "r = OP_ILT a k0", {{"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_ILT against 5", "tn r", "", "r = OP_ILT a k5",
         {{"MOP_cmpi", "", {5}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_IGT", "tn r", "", "r = OP_IGT a b", {{"MOP_cmp", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}}},
        {"OP_ILE", "tn r", "", "r = OP_ILE a b",
         {{"MOP_cmp", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_IGE", "tn r", "", "r = OP_IGE a b",
         {{"MOP_cmp", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_IEQ against 0: MAC_IEQ0", "tn r", "", "r = OP_IEQ a k0", {{"MOP_cntlz", "", {}}, {"MOP_rlinm", "", {27, 5, 31}}}},
        {"OP_IEQ of two registers: MAC_IEQ_ANY", "tn r", "", "r = OP_IEQ a b",
         {{"MOP_cmp", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {3, 31, 31}}}},
        {"OP_INE", "tn r", "", "r = OP_INE a b",
         {{"MOP_cmp", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {3, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_INE against 0", "tn r", "", "r = OP_INE a k0",
         {{"MOP_cntlz", "", {}}, {"MOP_rlinm", "", {27, 5, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_ULT: GEN_UCMP cmpl", "tn r", "", "r = OP_ULT a b",
         {{"MOP_cmpl", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_UGT against 5: cmpli", "tn r", "", "r = OP_UGT a k5",
         {{"MOP_cmpli", "", {5}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}}},
        {"OP_ULE", "tn r", "", "r = OP_ULE a b",
         {{"MOP_cmpl", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_UGE", "tn r", "", "r = OP_UGE a b",
         {{"MOP_cmpl", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_ULT of 8-byte values: MAC_UCMP64", "tn r", "", "r = OP_ULT x y",
         {{"MOP_cmpl", "H0 H1", {}}, cmp64_tail, {"MOP_cmpl", "L0 L1", {}}, {"MOP_label", "", {X}}, {"MOP_mfcr", "", {}},
          {"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_UGT of an 8-byte value with 5: MAC_UCMP64_IMM_POS", "tn r", "", "r = OP_UGT x k5",
         {{"MOP_cmpli", "H0", {0}}, cmp64_tail, {"MOP_cmpli", "L0", {5}}, {"MOP_label", "", {X}}, {"MOP_mfcr", "", {}},
          {"MOP_rlinm", "", {2, 31, 31}}}},
        {"OP_FLTDD", "tn r", "", "r = OP_FLTDD d e", {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_FGTDD", "tn r", "", "r = OP_FGTDD d e", {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}}},
        {"OP_FLEDD", "tn r", "", "r = OP_FLEDD d e",
         {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_FGEDD", "tn r", "", "r = OP_FGEDD d e",
         {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_FEQDD", "tn r", "", "r = OP_FEQDD d e", {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {3, 31, 31}}}},
        {"OP_FNEDD", "tn r", "", "r = OP_FNEDD d e",
         {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {3, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_FLTSS", "tn r", "", "r = OP_FLTSS s t", {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}}},
        {"OP_FGTSS", "tn r", "", "r = OP_FGTSS s t", {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}}},
        {"OP_FLESS", "tn r", "", "r = OP_FLESS s t",
         {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {2, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_FGESS", "tn r", "", "r = OP_FGESS s t",
         {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {1, 31, 31}}, {"MOP_xoril", "", {1}}}},
        {"OP_FEQSS", "tn r", "", "r = OP_FEQSS s t", {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {3, 31, 31}}}},
        {"OP_FNESS", "tn r", "", "r = OP_FNESS s t",
         {{"MOP_fcmpo", "", {}}, {"MOP_mfcr", "", {}}, {"MOP_rlinm", "", {3, 31, 31}}, {"MOP_xoril", "", {1}}}},
    };
}

// Beyond the bitwise and logical operators, this part also holds the shifts, the sign and zero
// extensions, the address halves and the floating-point arithmetic, so a new row for any of those
// belongs here. In the marks, H and L name the high or low half and the digit is the position
// among the source operands, counted from 0.
std::vector<Row> logic() {
    // The k names do not follow one number base: the arithmetic rows expect 100 for k100, while
    // the rows here expect 0x12 for k12 and 0x12345 for k12345. Or and xor with a wide literal
    // split into two immediates, since a zero half leaves the other half of the register
    // unchanged. And cannot be split that way, because andi. clears the upper half, so 0x12345 is
    // loaded into a register first. Extensions to 8 bytes make the high word separately, by srai
    // 31 for the sign or by loading 0, and join both with gprcombine.
    return {
        {"OP_BAND of two registers: and", "tn r", "", "r = OP_BAND a b", {{"MOP_and", "", {}}}},
        {"OP_BAND with 0xFF: andi.", "tn r", "", "r = OP_BAND a kff", {{"MOP_andil", "", {0xFF}}}},
        {"OP_BAND with 0xFF0000: andis. 0xFF", "tn r", "", "r = OP_BAND a kff0000", {{"MOP_andiu", "", {0xFF}}}},
        {"OP_BAND with 0x12345: MAC_BAND32", "tn r", "", "r = OP_BAND a k12345",
         {{"MOP_addis", "", {1}}, {"MOP_oril", "", {0x2345}}, {"MOP_and", "", {}}}},
        {"OP_BAND with an address: MAC_BAND32", "tn r", "", "r = OP_BAND a ga",
         {{"MOP_addis", "H1", {}}, {"MOP_addi", "L1", {}}, {"MOP_and", "", {}}}},
        {"OP_BOR of two registers: or", "tn r", "", "r = OP_BOR a b", {{"MOP_or", "", {}}}},
        {"OP_BOR with 0x12: ori", "tn r", "", "r = OP_BOR a k12", {{"MOP_oril", "", {0x12}}}},
        {"OP_BOR with 0x120000: oris of the high half", "tn r", "", "r = OP_BOR a k120000", {{"MOP_oriu", "H1", {0x120000}}}},
        {"OP_BOR with 0x12345: MAC_BOR32 oris then ori", "tn r", "", "r = OP_BOR a k12345",
         {{"MOP_oriu", "", {1}}, {"MOP_oril", "", {0x2345}}}},
        {"OP_BXOR of two registers: xor", "tn r", "", "r = OP_BXOR a b", {{"MOP_xor", "", {}}}},
        {"OP_BXOR with 0x12: xori", "tn r", "", "r = OP_BXOR a k12", {{"MOP_xoril", "", {0x12}}}},
        {"OP_BXOR with 0x120000: xoris", "tn r", "", "r = OP_BXOR a k120000", {{"MOP_xoriu", "H1", {0x120000}}}},
        {"OP_BXOR with 0x12345: MAC_BXOR32", "tn r", "", "r = OP_BXOR a k12345",
         {{"MOP_xoriu", "H1", {0x12345}}, {"MOP_xoril", "L1", {0x12345}}}},
        {"OP_BNOT: nor", "tn r", "", "r = OP_BNOT a", {{"MOP_nor", "", {}}}},
        {"OP_BANDN: andc", "tn r", "", "r = OP_BANDN a b", {{"MOP_andc", "", {}}}},
        {"OP_BNAND: nand", "tn r", "", "r = OP_BNAND a b", {{"MOP_nand", "", {}}}},
        {"OP_BORN: orc", "tn r", "", "r = OP_BORN a b", {{"MOP_orc", "", {}}}},
        {"OP_BNOR: nor", "tn r", "", "r = OP_BNOR a b", {{"MOP_nor", "", {}}}},
        {"OP_BXORN: MAC_BXORN32", "tn r", "", "r = OP_BXORN a b", {{"MOP_nor", "", {}}, {"MOP_xor", "", {}}}},
        {"OP_LAND of two registers", "tn r", "", "r = OP_LAND a b", {{"MOP_and", "", {}}}},
        {"OP_LAND with 0x12", "tn r", "", "r = OP_LAND a k12", {{"MOP_andil", "", {0x12}}}},
        {"OP_LOR of two registers", "tn r", "", "r = OP_LOR a b", {{"MOP_or", "", {}}}},
        {"OP_LOR with 0x12", "tn r", "", "r = OP_LOR a k12", {{"MOP_oril", "", {0x12}}}},
        {"OP_LXOR of two registers", "tn r", "", "r = OP_LXOR a b", {{"MOP_xor", "", {}}}},
        {"OP_LXOR with 0x12", "tn r", "", "r = OP_LXOR a k12", {{"MOP_xoril", "", {0x12}}}},
        {"OP_NOT: xori 1", "tn r", "", "r = OP_NOT a", {{"MOP_xoril", "", {1}}}},
        {"OP_LANDN", "tn r", "", "r = OP_LANDN a b", {{"MOP_andc", "", {}}}},
        {"OP_LORN", "tn r", "", "r = OP_LORN a b", {{"MOP_orc", "", {}}}},
        {"OP_LXORN", "tn r", "", "r = OP_LXORN a b", {{"MOP_nor", "", {}}, {"MOP_xor", "", {}}}},
        {"OP_LSHL by a register: slw", "tn r", "", "r = OP_LSHL a b", {{"MOP_sl", "", {}}}},
        {"OP_LSHL by 3: slwi", "tn r", "", "r = OP_LSHL a k3", {{"MOP_sli", "", {3}}}},
        {"OP_ASHL by a register", "tn r", "", "r = OP_ASHL a b", {{"MOP_sl", "", {}}}},
        {"OP_ASHL by 3", "tn r", "", "r = OP_ASHL a k3", {{"MOP_sli", "", {3}}}},
        {"OP_LSHR by a register: srw", "tn r", "", "r = OP_LSHR a b", {{"MOP_sr", "", {}}}},
        {"OP_LSHR by 3: srwi", "tn r", "", "r = OP_LSHR a k3", {{"MOP_sri", "", {3}}}},
        {"OP_ASHR by a register: sraw", "tn r", "", "r = OP_ASHR a b", {{"MOP_sra", "", {}}}},
        {"OP_ASHR by 3: srawi", "tn r", "", "r = OP_ASHR a k3", {{"MOP_srai", "", {3}}}},
        {"OP_SEXT12: extsb", "tn r size=2", "", "r = OP_SEXT12 c", {{"MOP_extsb", "", {}}}},
        {"OP_SEXT14: extsb", "tn r", "", "r = OP_SEXT14 c", {{"MOP_extsb", "", {}}}},
        {"OP_SEXT24: extsh", "tn r", "", "r = OP_SEXT24 h", {{"MOP_exts", "", {}}}},
        {"OP_ZEXT12", "tn r size=2", "", "r = OP_ZEXT12 c", {{"MOP_rlinm", "", {0, 24, 31}}}},
        {"OP_ZEXT14", "tn r", "", "r = OP_ZEXT14 c", {{"MOP_rlinm", "", {0, 24, 31}}}},
        {"OP_ZEXT24", "tn r", "", "r = OP_ZEXT24 h", {{"MOP_rlinm", "", {0, 16, 31}}}},
        {"OP_SEXT48", "tn r size=8", "", "r = OP_SEXT48 a", {{"MOP_srai", "", {31}}, {"MOP_gprcombine", "", {}}}},
        {"OP_SEXT28", "tn r size=8", "", "r = OP_SEXT28 h",
         {{"MOP_exts", "", {}}, {"MOP_srai", "", {31}}, {"MOP_gprcombine", "", {}}}},
        {"OP_SEXT18", "tn r size=8", "", "r = OP_SEXT18 c",
         {{"MOP_extsb", "", {}}, {"MOP_srai", "", {31}}, {"MOP_gprcombine", "", {}}}},
        {"OP_ZEXT48", "tn r size=8", "", "r = OP_ZEXT48 a", {{"MOP_addi", "", {0}}, {"MOP_gprcombine", "", {}}}},
        {"OP_ZEXT28", "tn r size=8", "", "r = OP_ZEXT28 h",
         {{"MOP_rlinm", "", {0, 16, 31}}, {"MOP_addi", "", {0}}, {"MOP_gprcombine", "", {}}}},
        {"OP_ZEXT18", "tn r size=8", "", "r = OP_ZEXT18 c",
         {{"MOP_rlinm", "", {0, 24, 31}}, {"MOP_addi", "", {0}}, {"MOP_gprcombine", "", {}}}},
        {"OP_LOADHI of an address: addis of its high half", "tn r", "", "r = OP_LOADHI ga", {{"MOP_addis", "H1", {}}}},
        {"OP_UADD of an address's high half and its text: addic of the low half", "tn hh;tn r", "",
         "hh = OP_LOADHI ga;r = OP_UADD hh ga", {{"MOP_addis", "H1", {}}, {"MOP_ai", "L1", {}}}},
        {"OP_NCOPY: the no-op copy", "tn r", "", "r = OP_NCOPY a", {{"MOP_noop_or", "", {}}}},
        {"OP_FADDDDD", "tn r size=8 float", "", "r = OP_FADDDDD d e", {{"MOP_fa", "", {}}}},
        {"OP_FSUBDDD", "tn r size=8 float", "", "r = OP_FSUBDDD d e", {{"MOP_fs", "", {}}}},
        {"OP_FMPYDDD", "tn r size=8 float", "", "r = OP_FMPYDDD d e", {{"MOP_fm", "", {}}}},
        {"OP_FDIVDDD: fdiv", "tn r size=8 float", "", "r = OP_FDIVDDD d e", {{"MOP_fd", "", {}}}},
        {"OP_FADDSSS", "tn r float", "", "r = OP_FADDSSS s t", {{"MOP_fadds", "", {}}}},
        {"OP_FSUBSSS", "tn r float", "", "r = OP_FSUBSSS s t", {{"MOP_fsubs", "", {}}}},
        {"OP_FMPYSSS", "tn r float", "", "r = OP_FMPYSSS s t", {{"MOP_fmuls", "", {}}}},
        {"OP_FDIVSSS: fdivs", "tn r float", "", "r = OP_FDIVSSS s t", {{"MOP_fdivs", "", {}}}},
        {"OP_FMPY_ADDDDD", "tn r size=8 float", "", "r = OP_FMPY_ADDDDD d e d", {{"MOP_fma", "", {}}}},
        {"OP_FMPY_SUBDDD", "tn r size=8 float", "", "r = OP_FMPY_SUBDDD d e d", {{"MOP_fms", "", {}}}},
        {"OP_FNEGMPY_ADDDDD", "tn r size=8 float", "", "r = OP_FNEGMPY_ADDDDD d e d", {{"MOP_fnma", "", {}}}},
        {"OP_FNEGMPY_SUBDDD", "tn r size=8 float", "", "r = OP_FNEGMPY_SUBDDD d e d", {{"MOP_fnms", "", {}}}},
        {"OP_FMPY_ADDSSS", "tn r float", "", "r = OP_FMPY_ADDSSS s t s", {{"MOP_fmas", "", {}}}},
        {"OP_FMPY_SUBSSS", "tn r float", "", "r = OP_FMPY_SUBSSS s t s", {{"MOP_fmss", "", {}}}},
        {"OP_FNEGMPY_ADDSSS", "tn r float", "", "r = OP_FNEGMPY_ADDSSS s t s", {{"MOP_fnmas", "", {}}}},
        {"OP_FNEGMPY_SUBSSS", "tn r float", "", "r = OP_FNEGMPY_SUBSSS s t s", {{"MOP_fnmss", "", {}}}},
        {"OP_FNEG_ABSDD", "tn r size=8 float", "", "r = OP_FNEG_ABSDD d", {{"MOP_fnabs", "", {}}}},
        {"OP_FNEG_ABSSS", "tn r float", "", "r = OP_FNEG_ABSSS s", {{"MOP_fnabs", "", {}}}},
        {"OP_FNEGATEDD", "tn r size=8 float", "", "r = OP_FNEGATEDD d", {{"MOP_fneg", "", {}}}},
        {"OP_FNEGATESS", "tn r float", "", "r = OP_FNEGATESS s", {{"MOP_fneg", "", {}}}},
        {"OP_FSTOD: fmr", "tn r size=8 float", "", "r = OP_FSTOD s", {{"MOP_fmr", "", {}}}},
        {"OP_FDTOS: frsp", "tn r float", "", "r = OP_FDTOS d", {{"MOP_frsp", "", {}}}},
    };
}

// Loads and stores: each family with a literal displacement, an index register and an address
// (the low half of the address in the displacement).
std::vector<Row> memory() {
    // One family of loads or stores that differ only in operand size, kind of register and
    // opcodes. The loop below turns each entry into one row per operand shape it supports.
    struct Family {
        // A null value marks a load; otherwise it names the operand to be stored. The result is
        // the declaration of the temporary written, and it also goes into the description to tell
        // apart families sharing an operator, such as the integer and float forms of OP_LOAD. The
        // last three are the opcodes wanted for a displacement, an index register and an address.
        // A null addr drops both the address row and the row with the address register alone, as
        // in the update forms.
        const char *op, *result, *value, *disp, *index, *addr;
    };
    // Despite its name the array holds stores as well. An operator can appear twice when the
    // register kind changes the opcode: OP_STORE of b wants MOP_st, but of s it wants MOP_stfs.
    // The entries without an address opcode are the update forms, which give two rows each, where
    // the others give four.
    const Family loads[] = {
        {"OP_LOAD", "tn r", nullptr, "MOP_l", "MOP_lx", "MOP_l"},
        {"OP_LOAD", "tn r float", nullptr, "MOP_lfs", "MOP_lfsx", "MOP_lfs"},
        {"OP_LOADUBYTE", "tn r size=1", nullptr, "MOP_lbz", "MOP_lbzx", "MOP_lbz"},
        {"OP_LOADHALF", "tn r size=2", nullptr, "MOP_lha", "MOP_lhax", "MOP_lha"},
        {"OP_LOADUHALF", "tn r size=2", nullptr, "MOP_lhz", "MOP_lhzx", "MOP_lhz"},
        {"OP_LOADDOUBLE", "tn r size=8 float", nullptr, "MOP_lfd", "MOP_lfdx", "MOP_lfd"},
        {"OP_LOADSDOUBLE", "tn r size=8 float", nullptr, "MOP_lfs", "MOP_lfsx", "MOP_lfs"},
        {"OP_LOAD_UPDATE", "tn r", nullptr, "MOP_lu", "MOP_lux", nullptr},
        {"OP_LOAD_UPDATE", "tn r float", nullptr, "MOP_lfsu", "MOP_lfsux", nullptr},
        {"OP_LOADUBYTE_UPDATE", "tn r size=1", nullptr, "MOP_lbzu", "MOP_lbzux", nullptr},
        {"OP_LOADHALF_UPDATE", "tn r size=2", nullptr, "MOP_lhau", "MOP_lhaux", nullptr},
        {"OP_LOADUHALF_UPDATE", "tn r size=2", nullptr, "MOP_lhzu", "MOP_lhzux", nullptr},
        {"OP_LOADDOUBLE_UPDATE", "tn r size=8 float", nullptr, "MOP_lfdu", "MOP_lfdux", nullptr},
        {"OP_LOADSDOUBLE_UPDATE", "tn r size=8 float", nullptr, "MOP_lfsu", "MOP_lfsux", nullptr},
        {"OP_STORE", "tn m", "b", "MOP_st", "MOP_stx", "MOP_st"},
        {"OP_STORE", "tn m", "s", "MOP_stfs", "MOP_stfsx", "MOP_stfs"},
        {"OP_STOREBYTE", "tn m", "c", "MOP_stb", "MOP_stbx", "MOP_stb"},
        {"OP_STOREUBYTE", "tn m", "c", "MOP_stb", "MOP_stbx", "MOP_stb"},
        {"OP_STOREHALF", "tn m", "h", "MOP_sth", "MOP_sthx", "MOP_sth"},
        {"OP_STOREUHALF", "tn m", "h", "MOP_sth", "MOP_sthx", "MOP_sth"},
        {"OP_STOREDOUBLE", "tn m", "d", "MOP_stfd", "MOP_stfdx", "MOP_stfd"},
        {"OP_STORESDOUBLE", "tn m", "d", "MOP_stfs", "MOP_stfsx", "MOP_stfs"},
        {"OP_STORE_UPDATE", "tn m", "b", "MOP_stu", "MOP_stux", nullptr},
        {"OP_STORE_UPDATE", "tn m", "s", "MOP_stfsu", "MOP_stfsux", nullptr},
        {"OP_STOREBYTE_UPDATE", "tn m", "c", "MOP_stbu", "MOP_stbux", nullptr},
        {"OP_STOREUBYTE_UPDATE", "tn m", "c", "MOP_stbu", "MOP_stbux", nullptr},
        {"OP_STOREHALF_UPDATE", "tn m", "h", "MOP_sthu", "MOP_sthux", nullptr},
        {"OP_STOREUHALF_UPDATE", "tn m", "h", "MOP_sthu", "MOP_sthux", nullptr},
        {"OP_STOREDOUBLE_UPDATE", "tn m", "d", "MOP_stfdu", "MOP_stfdux", nullptr},
        {"OP_STORESDOUBLE_UPDATE", "tn m", "d", "MOP_stfsu", "MOP_stfsux", nullptr},
    };
    // A deque keeps its elements in place when more are added at the end, so pointers taken with
    // c_str() stay valid while the loop goes on. A vector would move the strings when it grows. It
    // is static because the rows outlive this call.
    static std::deque<std::string> texts;  // the rows point into these
    std::vector<Row> rows;
    for (const Family &f : loads) {
        // Whether the family stores is read from the value operand alone, and the instruction
        // text, the mark on the address and the description all follow from it.
        bool store = f.value != nullptr;
        // Everything in the IR text up to the addressing operand. For a store the value comes
        // before the base register, as in "m = OP_STORE b a k8"; a load reads "r = OP_LOAD a k8".
        std::string head = store ? std::string("m = ") + f.op + " " + f.value + " a " : std::string("r = ") + f.op + " a ";
        // The position of the displacement among the source operands. A load has the base at 0 and
        // the displacement at 1; a store has the value in front of both, which moves the
        // displacement to 2.
        const char *addr_mark = store ? "L2" : "L1";
        // One way of addressing memory, combined with every family in turn: the end of the
        // description, the operand text appended to the instruction, and the opcode, marks and
        // values wanted. It is declared inside the loop because its opcodes come from the current
        // family.
        struct Shape {
            const char *what, *operand, *op, *marks;
            std::vector<int32_t> values;
        };
        // The address register alone (the IR builder's form for a pointer's target) takes the
        // displacement 0.
        const Shape shapes[] = {{"at displacement 8", "k8", f.disp, "", {8}},
                                {"with an index register", "i", f.index, "", {}},
                                {"at an address", "ga", f.addr, addr_mark, {}},
                                {"by its address register alone", "", f.addr ? f.disp : nullptr, "", {0}}};
        for (const Shape &s : shapes) {
            // A null opcode means the family has no such form, so no row is made. The test must
            // come before the strings are built, as the opcode is not replaced by a default
            // anywhere below.
            if (!s.op) continue;
            texts.push_back(std::string(f.op) + " (" + f.result + (store ? std::string(", value ") + f.value : "") + ") " +
                            s.what);
            // The pointer is taken from the stored string, not from the temporary that built it.
            // The later push_back for the instruction text does not disturb it.
            const char *what = texts.back().c_str();
            texts.push_back(head + s.operand);
            const char *ins = texts.back().c_str();
            // Each family row wants exactly one machine instruction. For OP_STORE of b at an
            // address this gives the text "m = OP_STORE b a ga" and wants MOP_st with the low half
            // marked on operand 2 and no literal values.
            rows.push_back({what, f.result, "", ins, {{s.op, s.marks, s.values}}});
        }
    }
    // Written out by hand because it needs two instructions, which a family cannot express.
    // PowerPC has no byte load that extends the sign, so the byte arrives zero-extended from lbzu
    // and extsb then fills the upper bits.
    rows.push_back({"OP_LOADBYTE_UPDATE: lbzu then extsb", "tn r size=1", "", "r = OP_LOADBYTE_UPDATE a k8",
                    {{"MOP_lbzu", "", {8}}, {"MOP_extsb", "", {}}}});
    return rows;
}

// Block endings: each condition with its false target next (the "holds" branch to block 3) and
// with both targets away (block 3 true, block 4 false: the two-target form).
std::vector<Row> endings() {
    // One conditional ending: the number of the condition, the two operands compared, and the
    // machine code wanted for it. The loop below makes two rows from each entry, so an entry
    // describes only what both rows share.
    struct Cond {
        int cond;
        const char *a, *b, *cmp, *what;
        // The literal in the compare, as in {0} for cmpi against zero. It stays empty when both
        // operands are registers.
        std::vector<int32_t> cmp_values;
        // The first two fields of the conditional branch. A bo of 12 branches when the chosen
        // condition bit is set and 4 when it is clear; bi picks the bit, 0 for less, 1 for greater
        // and 2 for equal. Greater-or-equal is therefore 4 with 0, "not less".
        int32_t bo, bi;
        // Used by the 8-byte conditions, which first reduce the pair to one word that can be
        // compared with 0. It is empty for the others.
        std::vector<Want> before;  // instructions of the compare before the branch
    };
    const std::vector<Want> none;
    // For a pair, == and != need only the or of both halves, and >= and < only the high word,
    // which holds the sign. For > and <= the low word must count as nonzero without looking
    // negative, so it is shifted right by 1 and its lost bit 0 is put back by or. With a high word
    // of 0 and a low word of 0x80000000 the result is 0x40000000, greater than 0; a plain or of
    // the halves would give a negative word.
    const Cond conds[] = {
        {1, "a", "b", "MOP_cmp", "MAC_BREQ", {}, 12, 2, none},
        {2, "a", "b", "MOP_cmp", "MAC_BRNE", {}, 4, 2, none},
        {3, "a", "b", "MOP_cmp", "MAC_BRGT", {}, 12, 1, none},
        {4, "a", "b", "MOP_cmp", "MAC_BRLT", {}, 12, 0, none},
        {5, "a", "b", "MOP_cmp", "MAC_BRGE", {}, 4, 0, none},
        {6, "a", "b", "MOP_cmp", "MAC_BRLE", {}, 4, 1, none},
        {7, "a", "b", "MOP_cmpl", "MAC_BRUGT", {}, 12, 1, none},
        {8, "a", "b", "MOP_cmpl", "MAC_BRULT", {}, 12, 0, none},
        {9, "a", "b", "MOP_cmpl", "MAC_BRUGE", {}, 4, 0, none},
        {10, "a", "b", "MOP_cmpl", "MAC_BRULE", {}, 4, 1, none},
        {1, "a", "k0", "MOP_cmpi", "GEN_BREQ0", {0}, 12, 2, none},
        {2, "a", "k0", "MOP_cmpi", "GEN_BRNE0", {0}, 4, 2, none},
        {3, "a", "k0", "MOP_cmpi", "GEN_BRGT0", {0}, 12, 1, none},
        {4, "a", "k0", "MOP_cmpi", "GEN_BRLT0", {0}, 12, 0, none},
        {5, "a", "k0", "MOP_cmpi", "GEN_BRGE0", {0}, 4, 0, none},
        {6, "a", "k0", "MOP_cmpi", "GEN_BRLE0", {0}, 4, 1, none},
        {1, "x", "k0", "MOP_cmpi", "GEN_BREQ0 of a pair: MAC_BR64EQ0", {0}, 12, 2, {{"MOP_or", "H0 L1", {}}}},
        {2, "x", "k0", "MOP_cmpi", "GEN_BRNE0 of a pair: MAC_BR64NE0", {0}, 4, 2, {{"MOP_or", "H0 L1", {}}}},
        {3, "x", "k0", "MOP_cmpi", "GEN_BRGT0 of a pair: MAC_BR64GT0", {0}, 12, 1,
         {{"MOP_andil", "L0", {1}}, {"MOP_sri", "L0", {1}}, {"MOP_or", "", {}}, {"MOP_or", "H0", {}}}},
        {5, "x", "k0", "MOP_cmpi", "GEN_BRGE0 of a pair: MAC_BR64GE0", {0}, 4, 0, {{"MOP_oril", "H0", {0}}}},
        {4, "x", "k0", "MOP_cmpi", "GEN_BRLT0 of a pair: MAC_BR64LT0", {0}, 12, 0, {{"MOP_oril", "H0", {0}}}},
        {6, "x", "k0", "MOP_cmpi", "GEN_BRLE0 of a pair: MAC_BR64LE0", {0}, 4, 1,
         {{"MOP_andil", "L0", {1}}, {"MOP_sri", "L0", {1}}, {"MOP_or", "", {}}, {"MOP_or", "H0", {}}}},
        {29, "d", "e", "MOP_fcmpu", "MAC_BRFEQDD", {}, 12, 2, none},
        {30, "d", "e", "MOP_fcmpu", "MAC_BRFNEDD", {}, 4, 2, none},
        {31, "d", "e", "MOP_fcmpu", "MAC_BRFGTDD", {}, 12, 1, none},
        {32, "d", "e", "MOP_fcmpu", "MAC_BRFLTDD", {}, 12, 0, none},
        {33, "d", "e", "MOP_fcmpu", "MAC_BRFGEDD", {}, 4, 0, none},
        {34, "d", "e", "MOP_fcmpu", "MAC_BRFLEDD", {}, 4, 1, none},
        {11, "s", "t", "MOP_fcmpu", "ss== (MAC_BRFEQDD)", {}, 12, 2, none},
        {12, "s", "t", "MOP_fcmpu", "ss!= (MAC_BRFNEDD)", {}, 4, 2, none},
        {13, "s", "t", "MOP_fcmpu", "ss> (MAC_BRFGTDD)", {}, 12, 1, none},
        {14, "s", "t", "MOP_fcmpu", "ss< (MAC_BRFLTDD)", {}, 12, 0, none},
        {15, "s", "t", "MOP_fcmpu", "ss>= (MAC_BRFGEDD)", {}, 4, 0, none},
        {16, "s", "t", "MOP_fcmpu", "ss<= (MAC_BRFLEDD)", {}, 4, 1, none},
    };
    static std::deque<std::string> texts;
    std::vector<Row> rows;
    // Stores a string for as long as the program runs and returns a pointer that a row can hold.
    // It needs no capture because the deque is static.
    auto keep = [](std::string s) {
        texts.push_back(std::move(s));
        return texts.back().c_str();
    };
    for (const Cond &c : conds) {
        // The first pass has block 2, the next one, as its false target, so control can fall
        // through and one conditional branch is enough. The second sends false to block 4, which
        // is not next, and so wants an unconditional branch at the end.
        for (bool two : {false, true}) {
            // The wanted list is put together in execution order: preparation, compare, branch if
            // the condition holds, then the branch for the other case. For a pair greater than 0
            // with both targets away that is andil, sri, or, or, cmpi 0, bc 12 1 and b.
            std::vector<Want> w = c.before;
            w.push_back({c.cmp, "", c.cmp_values});
            w.push_back({"MOP_bc", "", {c.bo, c.bi}});
            if (two) w.push_back({"MOP_b", "", {}});
            const char *what = keep(std::string("LOGIF ") + std::to_string(c.cond) + " " + c.a + " " + c.b + ": " + c.what +
                                    (two ? ", both targets away" : ", false target next"));
            // The ending in the notation of the row's block field: the target when the condition
            // holds, the target when it does not, then the condition number and its two operands.
            // The instruction text of these rows is empty, so the wanted compare comes from the
            // ending itself.
            const char *block = keep(std::string(two ? "logif=B3..B4" : "logif=B3..B2") + " cond=" + std::to_string(c.cond) +
                                     " a=" + c.a + " b=" + c.b);
            rows.push_back({what, "", block, "", w});
        }
    }
    // Conditions on a condition field set in the block.
    const int32_t cc_bo[6] = {12, 4, 12, 12, 4, 4}, cc_bi[6] = {2, 2, 1, 0, 0, 1};
    // Conditions 38 to 43 run in the order ==, !=, >, <, >=, <=, and k indexes both arrays above
    // in that order. For k = 4 the condition is 42 and the branch wants bo 4 and bi 0, which is
    // "not less".
    for (int k = 0; k < 6; k++)
        for (bool two : {false, true}) {
            // The compare here belongs to the OP_ICMP in the row's own instruction text, which
            // sets the condition field. The ending adds only branches, as its condition is already
            // computed.
            std::vector<Want> w = {{"MOP_cmp", "", {}}, {"MOP_bc", "", {cc_bo[k], cc_bi[k]}}};
            if (two) w.push_back({"MOP_b", "", {}});
            const char *what = keep("LOGIF " + std::to_string(38 + k) + " on a condition field: MAC_BR" +
                                    (two ? "DCC" : "CC") + (two ? ", both targets away" : ", false target next"));
            const char *block = keep(std::string(two ? "logif=B3..B4" : "logif=B3..B2") + " cond=" +
                                     std::to_string(38 + k) + " a=cc b=k0");
            rows.push_back({what, "tn cc", block, "cc = OP_ICMP a b", w});
        }
    // A bo of 16 makes the branch itself decrement the count register and jump while it is not
    // zero, ignoring the condition bits. That is why no compare is wanted, although the condition
    // is written against k0.
    rows.push_back({"LOGIF 37 on the count register: MAC_DECBCTRNE0", "", "logif=B3..B2 cond=37 a=ctr b=k0", "",
                    {{"MOP_bc", "", {16, 0}}}});
    rows.push_back({"LOGIF 37 on the count register, both targets away: MAC_DECBDCTRNE0", "",
                    "logif=B3..B4 cond=37 a=ctr b=k0", "", {{"MOP_bc", "", {16, 0}}, {"MOP_b", "", {}}}});
    rows.push_back({"GOTO a block away: GEN_BRUNC b", "", "goto=B3", "", {{"MOP_b", "", {}}}});
    // On PowerPC an indirect jump goes through the count or link register, so a target held in a
    // general register must first be moved with mtctr. A bo of 20 branches always. The two rows
    // that follow already have their target in such a register and want no move.
    rows.push_back({"VARGOTO on a register: MAC_BR_REG mtctr, bcctr", "", "vargoto=a targets=B3,B4", "",
                    {{"MOP_mtctr", "", {}}, {"MOP_bctr", "", {20, 0}}}});
    rows.push_back({"VARGOTO on the count register: MAC_BRUNC_CTR", "", "vargoto=ctr targets=B3,B4", "",
                    {{"MOP_bctr", "", {20, 0}}}});
    rows.push_back({"VARGOTO on the link register: MAC_BRUNC_LINK", "", "vargoto=ra targets=B3,B4", "",
                    {{"MOP_blr", "", {20, 0}}}});
    return rows;
}

}  // namespace

// Returns all parts joined into one table, built on the first call and reused by later ones.
// Callers get a reference to the static vector, so it stays valid after the call.
const std::vector<Row> &Generic_Rows_Table() {
    static std::vector<Row> all;
    // Because the table is not empty once filled, the part functions are not run again, and their
    // static text deques are not extended a second time.
    if (all.empty()) {
        // The order of this list is the order of the rows in the table. A further part must be a
        // function with the same signature, without arguments and returning a vector of rows, for
        // the list to have a single element type.
        for (auto part : {arithmetic, compares, logic, memory, endings}) {
            std::vector<Row> rows = part();
            // Copies the rows out of the local vector. The texts built by the memory and ending
            // parts are not lost with it, since they live in the static deques.
            all.insert(all.end(), rows.begin(), rows.end());
        }
    }
    return all;
}

}  // namespace expand_rows
