// The operator tables and the deviation comparison of the PowerPC reference (see op_tables.h).
#include "tests/support/ppc_oracle/op_tables.h"

#include <fstream>
#include <sstream>

#include "core/md/opcode_codes.h"
#include "core/ir/type_codes.h"

namespace ppc_oracle {

// Signed and unsigned add, subtract and multiply share one uncast expression because the low bits
// of the result are the same for both; division, ordering and right shift differ, so their signed
// rows cast with (S). OP_LAND and OP_LOR are bitwise while TO_CFAND and TO_CFOR test for nonzero:
// with A = 1 and B = 2, "A & B" is 0 but "A != 0 && B != 0" is 1. OP_DOZ is B - A held at zero, so
// A = 3, B = 5 gives 2 and A = 5, B = 3 gives 0. Unary rows must not mention B.
const INT_OP Int_Ops[] = {
    {OP_IADD, "A + B", ZERO_W, 0, K_PLAIN},
    {OP_UADD, "A + B", ZERO_W, 0, K_PLAIN},
    {OP_ISUB, "A - B", ZERO_W, 0, K_PLAIN},
    {OP_USUB, "A - B", ZERO_W, 0, K_PLAIN},
    {OP_IMPY, "A * B", ZERO_W, 0, K_PLAIN},
    {OP_UMPY, "A * B", ZERO_W, 0, K_PLAIN},
    {OP_IDIV, "(S)A / (S)B", SIGN_W, 0, K_DIV},
    {OP_IMOD, "(S)A % (S)B", SIGN_W, 0, K_DIV},
    {OP_UDIV, "A / B", ZERO_W, 0, K_DIV},
    {OP_UMOD, "A % B", ZERO_W, 0, K_DIV},
    {OP_INEGATE, "0 - A", SIGN_W, 1, K_PLAIN},
    {OP_IABS, "(S)A >= 0 ? A : 0 - A", SIGN_W, 1, K_PLAIN},
    {OP_INEGABS, "(S)A <= 0 ? A : 0 - A", SIGN_W, 1, K_PLAIN},
    {OP_DOZ, "(S)A > (S)B ? 0 : B - A", SIGN_W, 0, K_PLAIN},
    {OP_ILT, "(S)A < (S)B", SIGN_W, 0, K_PLAIN},
    {OP_IGT, "(S)A > (S)B", SIGN_W, 0, K_PLAIN},
    {OP_ILE, "(S)A <= (S)B", SIGN_W, 0, K_PLAIN},
    {OP_IGE, "(S)A >= (S)B", SIGN_W, 0, K_PLAIN},
    {OP_IEQ, "A == B", SIGN_W, 0, K_PLAIN},
    {OP_INE, "A != B", SIGN_W, 0, K_PLAIN},
    {OP_ULT, "A < B", ZERO_W, 0, K_PLAIN},
    {OP_UGT, "A > B", ZERO_W, 0, K_PLAIN},
    {OP_ULE, "A <= B", ZERO_W, 0, K_PLAIN},
    {OP_UGE, "A >= B", ZERO_W, 0, K_PLAIN},
    {OP_BAND, "A & B", SIGN_W, 0, K_PLAIN},
    {OP_LAND, "A & B", SIGN_W, 0, K_PLAIN},
    {OP_BOR, "A | B", SIGN_W, 0, K_PLAIN},
    {OP_LOR, "A | B", SIGN_W, 0, K_PLAIN},
    {OP_BXOR, "A ^ B", SIGN_W, 0, K_PLAIN},
    {OP_BNOT, "~A", SIGN_W, 1, K_PLAIN},
    {OP_BNAND, "~(A & B)", SIGN_W, 0, K_PLAIN},
    {OP_BNOR, "~(A | B)", SIGN_W, 0, K_PLAIN},
    {OP_BANDN, "A & ~B", SIGN_W, 0, K_PLAIN},
    {OP_BORN, "A | ~B", SIGN_W, 0, K_PLAIN},
    {OP_BXORN, "A ^ ~B", SIGN_W, 0, K_PLAIN},
    {OP_NOT, "A == 0", SIGN_W, 1, K_PLAIN},
    {TO_CFNOT, "A == 0", SIGN_W, 1, K_PLAIN},
    {TO_CFAND, "A != 0 && B != 0", SIGN_W, 0, K_PLAIN},
    {TO_CFOR, "A != 0 || B != 0", SIGN_W, 0, K_PLAIN},
    {OP_LANDN, "A != 0 && B == 0", SIGN_W, 0, K_PLAIN},
    {OP_LORN, "A != 0 || B == 0", SIGN_W, 0, K_PLAIN},
    {OP_LXOR, "(A != 0) != (B != 0)", SIGN_W, 0, K_PLAIN},
    {OP_LXORN, "(A != 0) != (B == 0)", SIGN_W, 0, K_PLAIN},
    {OP_LSHL, "A << B", ZERO_W, 0, K_SHIFT},
    {OP_ASHL, "A << B", SIGN_W, 0, K_SHIFT},
    {OP_LSHR, "A >> B", ZERO_W, 0, K_SHIFT},
    {OP_ASHR, "(S)A >> B", SIGN_W, 0, K_SHIFT},
    {OP_BIT0, "((A >> B) & 1) == 0", SIGN_W, 0, K_SHIFT},
    {OP_BIT1, "(A >> B) & 1", SIGN_W, 0, K_SHIFT},
};
// The count has to be taken here, where the array's size is known; the header declares the array
// without a bound.
const size_t Int_Op_Count = sizeof Int_Ops / sizeof Int_Ops[0];

// An operator may have several rows that differ in operand type, as OP_FLOATSS and TO_TAS_I8 do,
// and the order decides which one Find_Unary_Op returns. TO_TAS_L8 on a BETYPE_I4 operand goes
// through uint32_t so that -1 becomes 0x00000000FFFFFFFF and not 64 one bits. The rounding rows
// use C's round, which takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
const UNARY_OP Unary_Ops[] = {
    {OP_SEXT12, BETYPE_I4, "(int8_t)a", 0, 0},
    {OP_SEXT14, BETYPE_I4, "(int8_t)a", 0, 0},
    {OP_SEXT24, BETYPE_I4, "(int16_t)a", 0, 0},
    {OP_ZEXT12, BETYPE_I4, "(uint8_t)a", 0, 0},
    {OP_ZEXT14, BETYPE_I4, "(uint8_t)a", 0, 0},
    {OP_ZEXT24, BETYPE_I4, "(uint16_t)a", 0, 0},
    {OP_SEXT18, BETYPE_I4, "(int8_t)a", 0, 0},
    {OP_SEXT28, BETYPE_I4, "(int16_t)a", 0, 0},
    {OP_SEXT48, BETYPE_I4, "(int32_t)a", 0, 0},
    {OP_ZEXT18, BETYPE_I4, "(uint8_t)a", 0, 0},
    {OP_ZEXT28, BETYPE_I4, "(uint16_t)a", 0, 0},
    {OP_ZEXT48, BETYPE_I4, "(uint32_t)a", 0, 0},
    {TO_TAS_I1, BETYPE_I4, "(int8_t)a", 0, 0},
    {TO_TAS_I2, BETYPE_I4, "(int16_t)a", 0, 0},
    {TO_TAS_L1, BETYPE_I4, "(uint8_t)a", 0, 0},
    {TO_TAS_L2, BETYPE_I4, "(uint16_t)a", 0, 0},
    {TO_TAS_INT, BETYPE_U4, "(int32_t)a", 0, 0},
    {TO_TAS_LOG, BETYPE_I4, "(uint32_t)a", 0, 0},
    {TO_TAS_I8, BETYPE_I4, "(int64_t)a", 0, 0},
    {TO_TAS_I8, BETYPE_U8, "(int64_t)a", 0, 0},
    {TO_TAS_L8, BETYPE_I4, "(uint64_t)(uint32_t)a", 0, 0},
    {TO_TAS_L8, BETYPE_I8, "(uint64_t)a", 0, 0},
    {OP_FNEGATESS, BETYPE_R4, "-a", 0, 0},
    {OP_FNEGATEDD, BETYPE_R8, "-a", 0, 0},
    {OP_FABSSS, BETYPE_R4, "fabsf(a)", 0, 0},
    {OP_FABSDD, BETYPE_R8, "fabs(a)", 0, 0},
    {OP_FNEG_ABSSS, BETYPE_R4, "-fabsf(a)", 0, 0},
    {OP_FNEG_ABSDD, BETYPE_R8, "-fabs(a)", 0, 0},
    {OP_FSQRTSS, BETYPE_R4, "sqrtf(a)", 0, 0},
    {OP_FSQRTDD, BETYPE_R8, "sqrt(a)", 0, 0},
    {OP_FSQRTSD, BETYPE_R8, "(float)sqrt(a)", 0, 0},
    {OP_FSQRTDS, BETYPE_R4, "sqrt((double)a)", 0, 0},
    {OP_FSTOD, BETYPE_R4, "(double)a", 0, 0},
    {OP_FDTOS, BETYPE_R8, "(float)a", 0, 0},
    {OP_FLOATSS, BETYPE_I4, "(float)a", 0, 0},
    {OP_FLOATSS, BETYPE_I1, "(float)a", 0, 0},
    {OP_FLOATDS, BETYPE_I4, "(double)a", 0, 0},
    {OP_FLOATSUS, BETYPE_U4, "(float)a", 0, 0},
    {OP_FLOATSUS, BETYPE_U2, "(float)a", 0, 0},
    {OP_FLOATDUS, BETYPE_U4, "(double)a", 0, 0},
    {OP_FLOATSD, BETYPE_I8, "(float)a", 0, 0},
    {OP_FLOATDD, BETYPE_I8, "(double)a", 0, 0},
    {OP_FLOATSUD, BETYPE_U8, "(float)a", 0, 0},
    {OP_FLOATDUD, BETYPE_U8, "(double)a", 0, 0},
    {OP_TRUNCSS, BETYPE_R4, "(int32_t)a", BETYPE_I4, 0},
    {OP_TRUNCSD, BETYPE_R8, "(int64_t)a", BETYPE_I8, 0},
    {OP_TRUNCDS, BETYPE_R4, "(int64_t)a", BETYPE_I8, 0},
    {OP_TRUNCDD, BETYPE_R8, "(int64_t)a", BETYPE_I8, 0},
    {OP_TRUNCUDS, BETYPE_R4, "(uint64_t)a", BETYPE_U8, 0},
    {OP_TRUNCUDD, BETYPE_R8, "(uint64_t)a", BETYPE_U8, 0},
    {OP_TRUNCUSS, BETYPE_R4, "(uint32_t)a", BETYPE_U4, 0},
    {OP_TRUNCUSD, BETYPE_R8, "(uint32_t)a", BETYPE_U4, 0},
    {OP_NINTSS, BETYPE_R4, "(int64_t)round(a)", BETYPE_I8, 1},
    {OP_NINTSD, BETYPE_R8, "(int64_t)round(a)", BETYPE_I8, 1},
    {OP_NINTUSS, BETYPE_R4, "(uint32_t)round(a)", BETYPE_U4, 1},
    {OP_NINTUSD, BETYPE_R8, "(uint32_t)round(a)", BETYPE_U4, 1},
};
const size_t Unary_Op_Count = sizeof Unary_Ops / sizeof Unary_Ops[0];

// The type is that of both operands, not of the result: comparisons yield an integer, and
// OP_FMPYDSS takes two floats to a double. Its casts come before the multiplication so that the
// product is not rounded to float first. The last field is 1 on the division and remainder rows,
// where b is a divisor.
const BINARY_FLOAT_OP Binary_Float_Ops[] = {
    {OP_FADDSSS, BETYPE_R4, "a + b", 0},         {OP_FADDDDD, BETYPE_R8, "a + b", 0},
    {OP_FSUBSSS, BETYPE_R4, "a - b", 0},         {OP_FSUBDDD, BETYPE_R8, "a - b", 0},
    {OP_FMPYSSS, BETYPE_R4, "a * b", 0},         {OP_FMPYDDD, BETYPE_R8, "a * b", 0},
    {OP_FMPYDSS, BETYPE_R4, "(double)a * (double)b", 0},
    {OP_FDIVSSS, BETYPE_R4, "a / b", 1},         {OP_FDIVDDD, BETYPE_R8, "a / b", 1},
    {OP_FREMSSS, BETYPE_R4, "fmodf(a, b)", 1},   {OP_FREMDDD, BETYPE_R8, "fmod(a, b)", 1},
    {OP_FLTSS, BETYPE_R4, "a < b", 0},           {OP_FLTDD, BETYPE_R8, "a < b", 0},
    {OP_FGTSS, BETYPE_R4, "a > b", 0},           {OP_FGTDD, BETYPE_R8, "a > b", 0},
    {OP_FLESS, BETYPE_R4, "a <= b", 0},          {OP_FLEDD, BETYPE_R8, "a <= b", 0},
    {OP_FGESS, BETYPE_R4, "a >= b", 0},          {OP_FGEDD, BETYPE_R8, "a >= b", 0},
    {OP_FEQSS, BETYPE_R4, "a == b", 0},          {OP_FEQDD, BETYPE_R8, "a == b", 0},
    {OP_FNESS, BETYPE_R4, "a != b", 0},          {OP_FNEDD, BETYPE_R8, "a != b", 0},
};
const size_t Binary_Float_Op_Count = sizeof Binary_Float_Ops / sizeof Binary_Float_Ops[0];

// The three table functions return a pointer and a count over static arrays, so the result can be
// copied freely and stays valid while the program runs.
TABLE<INT_OP> Int_Op_Table() { return {Int_Ops, Int_Op_Count}; }
TABLE<UNARY_OP> Unary_Op_Table() { return {Unary_Ops, Unary_Op_Count}; }
TABLE<BINARY_FLOAT_OP> Binary_Float_Op_Table() { return {Binary_Float_Ops, Binary_Float_Op_Count}; }

// Linear search by operator code; callers must be ready for null when the operator has no row.
const INT_OP *Find_Int_Op(int32_t op) {
    for (size_t i = 0; i < Int_Op_Count; i++)
        if (Int_Ops[i].op == op) return &Int_Ops[i];
    return nullptr;
}

// For OP_FLOATSS this gives the BETYPE_I4 row; to reach the BETYPE_I1 row, walk Unary_Op_Table
// instead.
const UNARY_OP *Find_Unary_Op(int32_t op) {
    for (size_t i = 0; i < Unary_Op_Count; i++)
        if (Unary_Ops[i].op == op) return &Unary_Ops[i];
    return nullptr;
}

// The search resumes after the inserted text, so replacing "A" with "(A)" ends instead of
// expanding its own output. Matching is by substring, not by identifier: replacing "a" in
// "fabs(a)" also changes the a in fabs. `from` must not be empty, since an empty string matches at
// every position.
std::string Replace_All(std::string s, const std::string &from, const std::string &to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

// Makes two values of the same type comparable as plain 64-bit numbers. For a one-byte type 0x1F0
// is first cut to 0xF0, then stays 0xF0 if unsigned or becomes 0xFFFFFFFFFFFFFFF0 if signed.
uint64_t Canon_C(uint64_t bits, CTYPE t) {
    int size = C_Type_Size(t);
    // Eight-byte types must leave here, because the mask below would shift by 64, which C++ leaves
    // undefined. Floats leave with all their bits as given, including the upper half for a
    // four-byte float.
    if (C_Type_Float(t) || size == 8) return bits;
    uint64_t mask = (uint64_t(1) << (8 * size)) - 1;
    bits &= mask;
    if (C_Type_Signed(t) && (bits >> (8 * size - 1)) & 1) bits |= ~mask;
    return bits;
}

// A NaN has every exponent bit set and a nonzero fraction; the sign does not matter. 0x7FC00000 is
// one, while infinity, 0x7F800000, has a zero fraction and is not. Integer types give false.
bool Is_Nan_Bits(uint64_t bits, CTYPE t) {
    if (t == C_F32) return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFFu);
    if (t == C_F64) return (bits & 0x7FF0000000000000u) == 0x7FF0000000000000u && (bits & 0xFFFFFFFFFFFFFu);
    return false;
}

// Reads the file afresh on each call. The name ends at the first tab and the rest of the line is
// the reason; lines without a tab are skipped, and a repeated name keeps its last reason. A file
// that cannot be opened gives an empty map, which makes Compare_With_Deviations count every
// difference as a failure.
std::map<std::string, std::string> Deviation_Rules() {
    std::map<std::string, std::string> rules;
    std::ifstream in(std::string(VX_PPC_ORACLE_DIR) + "/deviations.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab != std::string::npos) rules[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return rules;
}

// Sorts each check into equal, excused or failed, so the equal ones number rows - deviations -
// failures.
COMPARED Compare_With_Deviations(const std::vector<CHECK> &checks) {
    auto rules = Deviation_Rules();
    COMPARED c;
    c.rows = checks.size();
    for (const CHECK &k : checks) {
        // Equal values pass before any rule is looked at, so a row marked undefined adds to the
        // deviations only when the two sides really differ.
        if (k.ours == k.theirs) continue;
        std::string rule = k.undefined;
        // The NaN rule is tried only when the check names no rule of its own. A check whose named
        // rule is not listed therefore fails even if both values are NaN.
        if (rule.empty() && Is_Nan_Bits(k.ours, k.type) && Is_Nan_Bits(k.theirs, k.type)) rule = "nan_bits";
        // A rule excuses a difference only while it is listed in deviations.tsv; taking its row
        // out turns those differences into failures.
        if (!rule.empty() && rules.count(rule)) {
            c.deviations++;
            c.by_rule[rule]++;
            continue;
        }
        // The count goes on past the limit and only the text stops: 41 differences give failures =
        // 41 with 40 messages.
        if (++c.failures <= 40) {
            std::ostringstream m;
            m << k.label << ": folded 0x" << std::hex << k.ours << ", PowerPC 0x" << k.theirs;
            c.messages.push_back(m.str());
        }
    }
    return c;
}

}  // namespace ppc_oracle
