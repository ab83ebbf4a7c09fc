// SPE inlining on hand-made, hand-bound machine-instruction lists: which calls become SPE
// sequences and exactly what text they give, the argument moves, the double loads with their
// free-register choice, the folded result moves and stores, the compares feeding a branch, the
// little-endian renumbering, and the growth of the op-sequence array.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/expand/spe_inline.h"
#include "codegen/expand/spe_inline_seq.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/md/opcode_codes.h"
#include "core/run/outputs.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/regalloc/util_fixture.h"

namespace {

// Both cmpi, as its result, and bc, as its condition operand, are bound to this row, so a compare
// and the branch after it agree on the condition field.
constexpr int16_t C0 = 30;

// The register-table row of general register n.
int16_t R(int32_t n) {
    // The rows do not follow the register numbers. The argument registers r3 to r10 are rows 1 to
    // 8, r11 and r12 are 26 and 27, and the registers from r31 downward count up from 35, so r31
    // is 35, r30 is 36 and r14 is 52. No general register yields 0, which leaves 0 free to mean
    // "no register" in the lists given to make.
    if (n == 0) return 84;
    if (n >= 3 && n <= 10) return int16_t(n - 2);
    if (n == 11 || n == 12) return int16_t(n + 15);
    if (n == 13) return 87;
    return int16_t(35 + (31 - n));
}

// Every call makes a new TN, so a definition and its use never share one in these lists. What ties
// the instructions together is the register rows alone.
TN *reg() { return Gen_TN(4, 0); }
TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
TN *sym(const char *text) { return Gen_String_Literal_TN(text, 0); }

// The first entry of regs is the result's row and the rest belong to the operands in order, so
// operand i takes regs[i + 1]. An instruction without a result must still pass a leading 0, or its
// operand rows shift by one.
CGINS *make(int32_t opcode, std::vector<TN *> opnds, std::vector<int16_t> regs, uint32_t flags = 0) {
    // Gen_CGINS is given four operand slots whatever the count, so the unused ones have to be
    // null.
    TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i];
    CGINS *c = Gen_CGINS(opcode, nullptr, nullptr, 4, 0, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
    c->CGINS_res_reg = regs.empty() ? 0 : regs[0];
    for (size_t i = 1; i < regs.size() && i <= 4; i++) c->CGINS_opnd_reg[i - 1] = regs[i];
    c->CGINS_flags = flags;
    return c;
}

CGINS *bl(const char *name) { return make(MOP_bl, {sym(name)}, {0, 0}, CGF_CALL); }
// A register move is an or with the literal 0. A nonzero literal, which the next helper can give,
// makes it an ordinary instruction that the argument folding must refuse.
CGINS *mov(int32_t t, int32_t s) { return make(MOP_oril, {reg(), num(0)}, {R(t), R(s), 0}); }
CGINS *ori(int32_t t, int32_t s, int32_t v) { return make(MOP_oril, {reg(), num(v)}, {R(t), R(s), 0}); }
CGINS *lwz(int32_t t, int32_t d, int32_t b) { return make(MOP_l, {reg(), num(d)}, {R(t), R(b), 0}); }
// A store has no result, hence the leading 0. The stored value comes before the base, so the base
// is operand 1 here but operand 0 in a load.
CGINS *stw(int32_t v, int32_t d, int32_t b) { return make(MOP_st, {reg(), reg(), num(d)}, {0, R(v), R(b), 0}); }
CGINS *cmpi(int32_t r, int32_t v) { return make(MOP_cmpi, {reg(), num(v)}, {C0, R(r), 0}); }
// With bo 12 the branch is taken when the condition bit is set, with 4 when it is clear. Bit 2 of
// the field is "equal".
CGINS *bc(int32_t bo, int32_t bi, const char *label) {
    return make(MOP_bc, {reg(), num(bo), num(bi), sym(label)}, {0, C0, 0, 0, 0});
}
CGINS *initcall() { return make(OP_NOOP_INITCALL, {}, {}); }
// The 1 is the index of the symbol among the operands. It marks that operand as the high half of
// the address, printed as ha(x), and the next helper marks the low half, lo(x), in the same way.
CGINS *addis(int32_t t, int32_t s, const char *x) { return make(MOP_addis, {reg(), sym(x)}, {R(t), R(s), 0}, CGF_High(1)); }
CGINS *addic(int32_t t, int32_t s, const char *x) { return make(MOP_ai, {reg(), sym(x)}, {R(t), R(s), 0}, CGF_Low(1)); }

// Links the instructions both ways, since folding has to look past the call as well as at what
// precedes it. The outer links of the first and last instruction stay as make left them, and an
// empty list gives null.
CGINS *chain(std::vector<CGINS *> list) {
    for (size_t i = 0; i + 1 < list.size(); i++) {
        list[i]->CGINS_next = list[i + 1];
        list[i + 1]->CGINS_prev = list[i];
    }
    return list.empty() ? nullptr : list[0];
}

// Each test runs against global state: the output file, the controls, the counters and the
// op-sequence array. The saved_ members are initialised when the fixture is constructed, before
// SetUp changes anything, so TearDown can put back the values found then.
struct spe_inline : ::testing::Test {
    utiltest::UtilUnit u;
    FILE *saved_out = Asm_Out_File;
    FILE *tmp = tmpfile();
    int32_t saved_kspe = Kspe_Flag, saved_hard = Hard_Float, saved_big = Tcon_Settings.big_endian;
    void SetUp() override {
        Asm_Out_File = tmp;
        Init_Controls();
        Emit_Counts_Reset();
        SPE_Inline_Reset();
        Kspe_Flag = 2;
        Hard_Float = 0;
        // The expected texts assume the big-endian register pairing, with the high word of a
        // double in the lower-numbered register. The little-endian test switches this off for
        // itself.
        Tcon_Settings.big_endian = 1;
    }
    void TearDown() override {
        Asm_Out_File = saved_out;
        fclose(tmp);
        // Run again here because some tests set fltedge or farcall, which would otherwise carry
        // over into the next test.
        Init_Controls();
        Emit_Counts_Reset();
        SPE_Inline_Reset();
        Kspe_Flag = saved_kspe;
        Hard_Float = saved_hard;
        Tcon_Settings.big_endian = saved_big;
    }
    // Returns what was written since the last call and empties the file, so that cases sharing one
    // fixture do not see each other's text. The flush must precede the read. The rewind matters as
    // much as the truncation: a stream still positioned at the old end would leave a gap of zero
    // bytes before the next text.
    std::string written() {
        fflush(tmp);
        std::string s = irtest::read_back(tmp);
        rewind(tmp);
        if (ftruncate(fileno(tmp), 0) != 0) ADD_FAILURE() << "ftruncate";
        return s;
    }
    // Inline_SPE_Try at the list's head; the consumed count and the text written.
    std::pair<int32_t, std::string> run(CGINS *first, BB *bb = nullptr) {
        int32_t k = Inline_SPE_Try(first, bb);
        // Zero means the instruction stays as it is. Entries left over from an abandoned attempt
        // would be printed in front of the next sequence, so a refusal must leave the array empty.
        if (k == 0) {
            EXPECT_EQ(Op_Seq_Count, 0) << "a refused attempt leaves entries behind";
            return {0, ""};
        }
        // A successful attempt only fills the array; the text reaches the file here. Instructions
        // beyond the consumed count are not printed, so the text covers just the replaced part of
        // the list.
        Emit_Op_Seq();
        return {k, written()};
    }
};

struct Case {
    const char *what;
    int32_t level;
    // A builder rather than a finished list, so a case's instructions are made when its turn
    // comes, after its level has been set.
    std::function<CGINS *()> build;
    int32_t consumed;   // 0: left alone
    // Not owned: a case that passes c_str() needs its string to live until check_cases returns.
    const char *text;
};

// Kspe_Flag keeps the level of the last case afterwards, so a test that goes on after this call
// should set its own.
void check_cases(spe_inline &f, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Kspe_Flag = c.level;
        auto [k, text] = f.run(c.build());
        EXPECT_EQ(k, c.consumed);
        EXPECT_EQ(text, c.consumed ? c.text : "");
    }
}

}  // namespace

// A double arrives as two words in r3 and r4, but efdadd wants it whole in one 64-bit register.
// evmergelo 3,3,4 joins the low words of r3 and r4, and evmergelohi 3,4,4 splits the result: for
// 3.0, r4 holds 0x4008000000000000, r3 receives 0x40080000 in its low word, and r4's low word is
// already the 0 the caller expects. Conversions to int or single skip the split because their
// result is one word.
TEST_F(spe_inline, CallsOfTheListedRoutines) {
    check_cases(*this, {
        {"single multiply at level 1", 1, [] { return bl("_f_mul_spe"); }, 1, "\tefsmul\t3,3,4\n"},
        {"single negation", 1, [] { return bl("_f_neg_spe"); }, 1, "\tefsneg\t3,3\n"},
        {"int to single", 2, [] { return bl("_f_itof_spe"); }, 1, "\tefscfsi\t3,3\n"},
        {"single to int", 2, [] { return bl("_f_ftoi_spe"); }, 1, "\tefsctsiz\t3,3\n"},
        {"unsigned to single", 2, [] { return bl("_f_utof_spe"); }, 1, "\tefscfui\t3,3\n"},
        {"single to unsigned is never inlined", 2, [] { return bl("_f_ftou_spe"); }, 0, ""},
        {"double add at level 1 stays a call", 1, [] { return bl("_d_add_spe"); }, 0, ""},
        {"single to double at level 1 stays a call", 1, [] { return bl("_f_ftod_spe"); }, 0, ""},
        {"double add", 2, [] { return bl("_d_add_spe"); }, 1,
         "\tevmergelo\t3,3,4\n\tevmergelo\t5,5,6\n\tefdadd\t4,3,5\n\tevmergelohi\t3,4,4\n"},
        {"double divide", 2, [] { return bl("_d_div_spe"); }, 1,
         "\tevmergelo\t3,3,4\n\tevmergelo\t5,5,6\n\tefddiv\t4,3,5\n\tevmergelohi\t3,4,4\n"},
        {"double negation", 2, [] { return bl("_d_neg_spe"); }, 1,
         "\tevmergelo\t4,3,4\n\tefdneg\t4,4\n\tevmergelohi\t3,4,4\n"},
        {"double to int", 2, [] { return bl("_d_dtoi_spe"); }, 1, "\tevmergelo\t4,3,4\n\tefdctsiz\t3,4\n"},
        {"double to single", 2, [] { return bl("_d_dtof_spe"); }, 1, "\tevmergelo\t4,3,4\n\tefscfd\t3,4\n"},
        {"int to double", 2, [] { return bl("_d_itod_spe"); }, 1, "\tefdcfsi\t4,3\n\tevmergelohi\t3,4,4\n"},
        {"unsigned to double", 2, [] { return bl("_d_utod_spe"); }, 1, "\tefdcfui\t4,3\n\tevmergelohi\t3,4,4\n"},
        {"single to double", 2, [] { return bl("_f_ftod_spe"); }, 1, "\tefdcfs\t4,3\n\tevmergelohi\t3,4,4\n"},
        {"double to unsigned is never inlined", 2, [] { return bl("_d_dtou_spe"); }, 0, ""},
        {"the plain routine", 2, [] { return bl("_f_add"); }, 0, ""},
        {"another routine", 2, [] { return bl("printf"); }, 0, ""},
    });
}

// The chained call enters through a move instead of the call itself, so that path is shown to
// respect Hard_Float too. These attempts bypass run, so the empty array is checked by hand at the
// end.
TEST_F(spe_inline, NoInliningAtLevelZeroOrWithFloatingPointRegisters) {
    Kspe_Flag = 0;
    EXPECT_EQ(Inline_SPE_Try(bl("_f_add_spe"), nullptr), 0);
    EXPECT_EQ(Float_Runtime_Index("_f_add_spe"), 0);
    Kspe_Flag = 2;
    Hard_Float = 1;
    EXPECT_EQ(Inline_SPE_Try(bl("_f_add_spe"), nullptr), 0);
    EXPECT_EQ(Inline_SPE_Try(chain({mov(3, 9), bl("_d_add_spe")}), nullptr), 0);
    EXPECT_EQ(Op_Seq_Count, 0);
}

// Zero means the call is not replaced by itself. The _f_ and _d_ routines are numbered separately,
// so both adds are 1. Compares give 0 at both levels because they are folded only together with
// the cmpi and branch that follow them.
TEST_F(spe_inline, FloatRuntimeIndexByLevel) {
    struct Row {
        const char *name;
        int32_t level1, level2;
    };
    const Row rows[] = {
        {"_f_add_spe", 1, 1}, {"_f_utof_spe", 8, 8}, {"_f_ftou_spe", 0, 0}, {"_d_add_spe", 0, 1},
        {"_f_ftod_spe", 0, 8}, {"_d_dtof_spe", 0, 10}, {"_d_dtou_spe", 0, 0}, {"_f_feq_spe", 0, 0},
        {"_d_flt_spe", 0, 0}, {"_f_add", 0, 0}, {"", 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Kspe_Flag = 1;
        EXPECT_EQ(Float_Runtime_Index(r.name), r.level1);
        Kspe_Flag = 2;
        EXPECT_EQ(Float_Runtime_Index(r.name), r.level2);
    }
    EXPECT_EQ(Float_Runtime_Index(nullptr), 0);
    // Far calls go through the count register: none is inlined.
    Set_Control_Value(CTRL_farcall, 1);
    // The loop above left Kspe_Flag at 2, where both names gave 1, so the zeros here come from the
    // far-call control and not from the level.
    EXPECT_EQ(Float_Runtime_Index("_f_add_spe"), 0);
    EXPECT_EQ(Float_Runtime_Index("_d_add_spe"), 0);
}

TEST_F(spe_inline, ComparesFeedingABranch) {
    // The routine returns nonzero for true and cmpi tests that against 0, so "equal" means the
    // comparison was false: bo 4 branches when it holds, bo 12 when it does not. The trailing ori
    // lies outside the pattern, and a count of 3 shows it was not taken.
    auto shape = [](const char *name, int32_t bo, int32_t bi = 2, int32_t against = 0) {
        return [=] { return chain({bl(name), cmpi(3, against), bc(bo, bi, "L..7"), ori(9, 9, 1)}); };
    };
    // The SPE test leaves its outcome in bit 1 of the field, set for true, so the branch moves
    // from bit 2 to bit 1 and its sense flips. "Less" with bo 4 becomes bc 0xc,0x1. A negated test
    // flips it once more: "greater or equal" with bo 12 branches when the operands are less, which
    // is efststlt with 0xc again.
    check_cases(*this, {
        {"less, branch when true", 1, shape("_f_flt_spe", 4), 3, "\tefststlt\t0,3,4\n\tbc\t0xc,0x1,L..7\n"},
        {"less, branch when false", 1, shape("_f_flt_spe", 12), 3, "\tefststlt\t0,3,4\n\tbc\t0x4,0x1,L..7\n"},
        {"not equal is the negated test", 1, shape("_f_fne_spe", 4), 3, "\tefststeq\t0,3,4\n\tbc\t0x4,0x1,L..7\n"},
        {"equal", 1, shape("_f_feq_spe", 12), 3, "\tefststeq\t0,3,4\n\tbc\t0x4,0x1,L..7\n"},
        {"greater or equal is not less", 1, shape("_f_fge_spe", 12), 3, "\tefststlt\t0,3,4\n\tbc\t0xc,0x1,L..7\n"},
        {"double greater", 2, shape("_d_fgt_spe", 4), 3,
         "\tevmergelo\t3,3,4\n\tevmergelo\t5,5,6\n\tefdtstgt\t0,3,5\n\tbc\t0xc,0x1,L..7\n"},
        {"double compare at level 1", 1, shape("_d_fgt_spe", 4), 0, ""},
        {"tested against 1", 2, shape("_f_flt_spe", 4, 2, 1), 0, ""},
        {"a branch on another bit", 2, shape("_f_flt_spe", 4, 6), 0, ""},
        {"a branch that is not plain true or false", 2, shape("_f_flt_spe", 20), 0, ""},
        {"no compare after the call", 2, [] { return chain({bl("_f_flt_spe"), bc(4, 2, "L..7")}); }, 0, ""},
    });
}

// A NaN operand makes "not less" true where the routine says false: only at fltedge 2 and above,
// where NaN is not looked after anyway, is the negated test used.
TEST_F(spe_inline, OrderedComparesWaitForFltedge) {
    auto build = [](const char *name) { return chain({bl(name), cmpi(3, 0), bc(4, 2, "L..1")}); };
    Set_Control_Value(CTRL_fltedge, 1);
    for (const char *name : {"_f_fge_spe", "_f_fle_spe", "_d_fge_spe", "_d_fle_spe"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(build(name)).first, 0);
    }
    // Under IEEE rules "not equal" is exactly the opposite of "equal", NaN included, so these two
    // need not wait for the higher fltedge.
    EXPECT_EQ(run(build("_f_feq_spe")).first, 3);
    EXPECT_EQ(run(build("_d_fne_spe")).first, 3);
    Set_Control_Value(CTRL_fltedge, 2);
    // "Less or equal" is tested as "not greater": efdtstgt, then a branch with bo 4, taken when
    // the bit is clear.
    EXPECT_EQ(run(build("_d_fle_spe")), std::make_pair(3, std::string("\tevmergelo\t3,3,4\n\tevmergelo\t5,5,6\n"
                                                                         "\tefdtstgt\t0,3,5\n\tbc\t0x4,0x1,L..1\n")));
}

// The moves disappear and the operation reads their sources directly. The count covers all that
// was replaced, no-ops included: with mov 4,9, a no-op, mov 3,10 and the call, four instructions
// become efsdiv 3,10,9. Since the moves no longer run, every register still holds its value from
// before them, so a chain such as r5 from r9 and r3 from r5 must be resolved to r9.
TEST_F(spe_inline, ArgumentMoves) {
    check_cases(*this, {
        {"four moves", 2, [] { return chain({mov(3, 7), mov(4, 8), mov(5, 9), mov(6, 10), bl("_d_sub_spe")}); }, 5,
         "\tevmergelo\t3,7,8\n\tevmergelo\t5,9,10\n\tefdsub\t4,3,5\n\tevmergelohi\t3,4,4\n"},
        {"a no-op between moves", 1, [] { return chain({mov(4, 9), initcall(), mov(3, 10), bl("_f_div_spe")}); }, 4,
         "\tefsdiv\t3,10,9\n"},
        {"a move from an earlier target reads its source", 1,
         [] { return chain({mov(5, 9), mov(3, 5), bl("_f_add_spe")}); }, 3, "\tefsadd\t3,9,4\n"},
        {"an operand read before a later move replaces it", 1,
         [] { return chain({mov(4, 3), mov(3, 8), bl("_f_sub_spe")}); }, 3, "\tefssub\t3,8,3\n"},
        {"a swap", 1, [] { return chain({mov(3, 4), mov(4, 3), bl("_f_sub_spe")}); }, 0, ""},
        {"five moves", 2, [] { return chain({mov(3, 7), mov(4, 8), mov(5, 9), mov(6, 10), mov(3, 7), bl("_d_add_spe")}); },
         0, ""},
        {"a move to r7", 1, [] { return chain({mov(7, 3), bl("_f_add_spe")}); }, 0, ""},
        {"a move of a value that is not zero-ored", 1, [] { return chain({ori(3, 9, 1), bl("_f_add_spe")}); }, 0, ""},
        {"moves to a call that stays", 1, [] { return chain({mov(3, 9), bl("_f_ftou_spe")}); }, 0, ""},
        {"moves not followed by a call", 1, [] { return chain({mov(3, 9), lwz(4, 0, 9)}); }, 0, ""},
        // The first merge writes r3, which the second pair reads: the second merge goes first.
        {"the second pair read from r3", 2,
         [] { return chain({mov(5, 3), mov(6, 4), mov(3, 7), mov(4, 8), bl("_d_add_spe")}); }, 5,
         "\tevmergelo\t5,3,4\n\tevmergelo\t3,7,8\n\tefdadd\t4,3,5\n\tevmergelohi\t3,4,4\n"},
        {"a swap of pairs", 2,
         [] { return chain({mov(5, 3), mov(6, 4), mov(3, 5), mov(4, 6), bl("_d_add_spe")}); }, 0, ""},
        // r4 takes r5 before r5 takes r3: each merge would overwrite what the other reads.
        {"each pair reads the other merge's target", 2,
         [] { return chain({mov(4, 5), mov(5, 3), bl("_d_add_spe")}); }, 0, ""},
        {"a compare after moves", 1,
         [] { return chain({mov(3, 30), mov(4, 31), bl("_f_fgt_spe"), cmpi(3, 0), bc(12, 2, "L..2")}); }, 5,
         "\tefststgt\t0,30,31\n\tbc\t0x4,0x1,L..2\n"},
    });
}

// Two word loads can become one evldd only if they read the two halves of one doubleword: same
// base, offsets 4 apart, and a first offset that is a multiple of 8 no larger than 248, the most
// the instruction encodes. So 248 with 252 passes and 256 with 260 does not. The loaded register
// already holds the whole double, so the merge for that operand goes as well.
TEST_F(spe_inline, DoubleLoads) {
    check_cases(*this, {
        // Both pairs loaded: each evldd goes to the highest register the sequence leaves free.
        {"both operands loaded, pairs below r10", 2,
         [] { return chain({lwz(3, 0, 9), lwz(4, 4, 9), lwz(5, 8, 9), lwz(6, 12, 9), bl("_d_add_spe")}); }, 5,
         "\tevldd\t7,0x0(9)\n\tevldd\t8,0x8(9)\n\tefdadd\t4,7,8\n\tevmergelohi\t3,4,4\n"},
        {"a loaded operand of a negation", 2,
         [] { return chain({lwz(3, 16, 31), lwz(4, 20, 31), initcall(), bl("_d_neg_spe")}); }, 4,
         "\tevldd\t8,0x10(31)\n\tefdneg\t4,8\n\tevmergelohi\t3,4,4\n"},
        // From r10 up the pair keeps its halves and only the merge back into r10 goes.
        {"a pair from r9", 2,
         [] { return chain({lwz(9, 16, 31), lwz(10, 20, 31), mov(3, 9), mov(4, 10), bl("_d_neg_spe")}); }, 5,
         "\tevldd\t10,0x10(31)\n\tevmergelohi\t9,10,10\n\tefdneg\t4,10\n\tevmergelohi\t3,4,4\n"},
        {"a pair from r9 read by a merge into r3", 2,
         [] { return chain({lwz(9, 16, 31), lwz(10, 20, 31), mov(3, 9), mov(4, 10), bl("_d_add_spe")}); }, 0, ""},
        {"address of the other operand between", 2,
         [] { return chain({lwz(3, 0, 9), lwz(4, 4, 9), addis(11, 0, "y"), addic(11, 11, "y"), bl("_d_neg_spe")}); }, 5,
         "\tevldd\t8,0x0(9)\n\taddis\t11,0,ha(y)\n\taddic\t11,11,lo(y)\n\tefdneg\t4,8\n\tevmergelohi\t3,4,4\n"},
        {"differing bases", 2, [] { return chain({lwz(3, 0, 9), lwz(4, 4, 10), bl("_d_neg_spe")}); }, 0, ""},
        {"words not 4 apart", 2, [] { return chain({lwz(3, 0, 9), lwz(4, 8, 9), bl("_d_neg_spe")}); }, 0, ""},
        {"displacement 4", 2, [] { return chain({lwz(3, 4, 9), lwz(4, 8, 9), bl("_d_neg_spe")}); }, 0, ""},
        {"displacement 256", 2, [] { return chain({lwz(3, 256, 9), lwz(4, 260, 9), bl("_d_neg_spe")}); }, 0, ""},
        {"displacement 248", 2, [] { return chain({lwz(3, 248, 9), lwz(4, 252, 9), bl("_d_neg_spe")}); }, 3,
         "\tevldd\t8,0xf8(9)\n\tefdneg\t4,8\n\tevmergelohi\t3,4,4\n"},
        {"an even first register", 2, [] { return chain({lwz(4, 0, 9), lwz(5, 4, 9), bl("_d_neg_spe")}); }, 0, ""},
        {"the first load replaces the base", 2, [] { return chain({lwz(3, 0, 3), lwz(4, 4, 3), bl("_d_neg_spe")}); }, 0,
         ""},
        {"at level 1", 1, [] { return chain({lwz(3, 0, 9), lwz(4, 4, 9), bl("_f_add_spe")}); }, 0, ""},
        {"a call that stays", 2, [] { return chain({lwz(3, 0, 9), lwz(4, 4, 9), bl("_d_dtou_spe")}); }, 0, ""},
        {"single operands loaded", 2, [] { return chain({lwz(3, 0, 9), lwz(4, 4, 9), bl("_f_add_spe")}); }, 0, ""},
    });
}

// After the operation the result is whole in one register, so storing both halves takes a single
// evstdd, and copies to a new pair can be avoided by computing straight into the second target.
// The split is dropped when nothing reads the high word any more. No block is passed here, and the
// end of the list then counts as having no further reader.
TEST_F(spe_inline, FoldedResult) {
    const char *add = "\tevmergelo\t3,3,4\n\tevmergelo\t5,5,6\n";
    std::string stored = std::string(add) + "\tefdmul\t4,3,5\n\tevstdd\t4,0x8(31)\n";
    // The address instructions lie between the call and the stores, inside the replaced range, so
    // they must be written out again, ahead of the store that uses r9.
    std::string moved_stored = std::string(add) + "\tefdadd\t30,3,5\n\taddis\t9,0,ha(g)\n\taddic\t9,9,lo(g)\n"
                                                  "\tevstdd\t30,0x0(9)\n";
    std::string moved_kept = std::string(add) + "\tefdadd\t30,3,5\n\tevmergelohi\t29,30,30\n"
                                                "\taddis\t9,0,ha(g)\n\taddic\t9,9,lo(g)\n\tevstdd\t30,0x0(9)\n";
    std::string moved = std::string(add) + "\tefdadd\t30,3,5\n\tevmergelohi\t29,30,30\n";
    // What a refused fold leaves: the call alone is consumed and the result returns to r3 and r4,
    // where the untouched instructions after it expect it.
    std::string unfolded = std::string(add) + "\tefdadd\t4,3,5\n\tevmergelohi\t3,4,4\n";
    check_cases(*this, {
        {"stores of the pair", 2, [] { return chain({bl("_d_mul_spe"), stw(3, 8, 31), stw(4, 12, 31)}); }, 3,
         stored.c_str()},
        {"moves, plain instructions and stores", 2, [] {
             return chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4), addis(9, 0, "g"), addic(9, 9, "g"), stw(29, 0, 9),
                           stw(30, 4, 9)});
         }, 7, moved_stored.c_str()},
        {"the high word still read", 2, [] {
             // The last move reads r29 after the stores, so the split into r29 has to stay
             // although the store no longer needs it. That move is not part of the count of 7.
             return chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4), addis(9, 0, "g"), addic(9, 9, "g"), stw(29, 0, 9),
                           stw(30, 4, 9), mov(3, 29)});
         }, 7, moved_kept.c_str()},
        {"moves without stores", 2, [] {
             // The store writes r5, not a half of the pair, so the fold ends after the two copies
             // and the addis is left in the list.
             return chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4), addis(9, 0, "g"), stw(5, 0, 9)});
         }, 3, moved.c_str()},
        {"stores 4 off a multiple of 8", 2,
         [] { return chain({bl("_d_add_spe"), stw(3, 4, 31), stw(4, 8, 31)}); }, 1, unfolded.c_str()},
        {"stores beyond 248", 2,
         [] { return chain({bl("_d_add_spe"), stw(3, 256, 31), stw(4, 260, 31)}); }, 1, unfolded.c_str()},
        {"stores of the halves the other way round", 2,
         [] { return chain({bl("_d_add_spe"), stw(4, 8, 31), stw(3, 12, 31)}); }, 1, unfolded.c_str()},
        {"a plain load replacing a stored half", 2,
         [] { return chain({bl("_d_add_spe"), lwz(4, 0, 31), stw(3, 8, 31), stw(4, 12, 31)}); }, 1, unfolded.c_str()},
        // The second copy would read the first one's result.
        {"a copy into r4 and r5", 2, [] { return chain({bl("_d_add_spe"), mov(4, 3), mov(5, 4)}); }, 1,
         unfolded.c_str()},
        {"r3 read after the copies", 2, [] { return chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4), mov(9, 3)}); }, 1,
         unfolded.c_str()},
    });
}

// The copies are left alone when r3 and r4 carry the routine's result out of a return block.
TEST_F(spe_inline, ResultRegistersLiveOutOfAReturnBlock) {
    BB bb{};
    bb.BB_num = 1;
    bb.BB_ending_type = BB_RETURN;
    // An 8-byte result takes both r3 and r4, so dropping the values there would lose it: only the
    // call is consumed.
    BB_return_tn(&bb) = Gen_TN(8, 0);
    auto [k, text] = run(chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4)}), &bb);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(text, "\tevmergelo\t3,3,4\n\tevmergelo\t5,5,6\n\tefdadd\t4,3,5\n\tevmergelohi\t3,4,4\n");
    // A 4-byte result in r3 written after the copies: r4 is free.
    BB_return_tn(&bb) = Gen_TN(4, 0);
    // The ori gives r3 a new value before the block ends, so neither register still needs the sum
    // and both copies fold.
    EXPECT_EQ(run(chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4), ori(3, 0, 0)}), &bb).first, 3);
    // Without that write r3 would leave the block holding the sum's high word, so the copies stay.
    EXPECT_EQ(run(chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4)}), &bb).first, 1);
    // The unit's last block may be the single return point.
    bb.BB_ending_type = BB_GOTO;
    EXPECT_EQ(run(chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4)}), &bb).first, 1);
    // Any non-null successor will do: it shows that this is not the unit's last block. The block
    // points to itself merely to avoid building a second one.
    bb.BB_next = &bb;
    EXPECT_EQ(run(chain({bl("_d_add_spe"), mov(29, 3), mov(30, 4)}), &bb).first, 3);
}

// The low word of a double is now in r3 and the high word in r4, so the merge takes its sources in
// the other order, evmergelo 3,4,3, and the result is computed in r3 with its high word split off
// into r4. Once both halves are stored and no longer read, no split is needed and the result stays
// in r4, as in big-endian mode.
TEST_F(spe_inline, LittleEndianRenumbering) {
    Tcon_Settings.big_endian = 0;
    struct Le {
        const char *what;
        std::function<CGINS *()> build;
        const char *text;
    };
    const Le cases[] = {
        {"double add", [] { return bl("_d_add_spe"); },
         "\tevmergelo\t3,4,3\n\tevmergelo\t5,6,5\n\tefdadd\t3,3,5\n\tevmergelohi\t4,3,3\n"},
        {"double negation", [] { return bl("_d_neg_spe"); }, "\tevmergelo\t3,4,3\n\tefdneg\t3,3\n\tevmergelohi\t4,3,3\n"},
        {"double to int", [] { return bl("_d_dtoi_spe"); }, "\tevmergelo\t3,4,3\n\tefdctsiz\t3,3\n"},
        {"int to double", [] { return bl("_d_itod_spe"); }, "\tefdcfsi\t3,3\n\tevmergelohi\t4,3,3\n"},
        {"stored result", [] { return chain({bl("_d_mul_spe"), stw(3, 8, 31), stw(4, 12, 31)}); },
         "\tevmergelo\t3,4,3\n\tevmergelo\t5,6,5\n\tefdmul\t4,3,5\n\tevstdd\t4,0x8(31)\n"},
        {"stored result still read", [] { return chain({bl("_d_mul_spe"), stw(3, 8, 31), stw(4, 12, 31), mov(9, 3)}); },
         "\tevmergelo\t3,4,3\n\tevmergelo\t5,6,5\n\tefdmul\t3,3,5\n\tevmergelohi\t4,3,3\n\tevstdd\t3,0x8(31)\n"},
        {"single multiply", [] { return bl("_f_mul_spe"); }, "\tefsmul\t3,3,4\n"},
        {"loaded operand", [] { return chain({lwz(3, 16, 31), lwz(4, 20, 31), bl("_d_neg_spe")}); },
         "\tevldd\t8,0x10(31)\n\tefdneg\t3,8\n\tevmergelohi\t4,3,3\n"},
    };
    for (const Le &c : cases) {
        SCOPED_TRACE(c.what);
        // The count is not compared, but a refusal would still fail, since it gives an empty text
        // and every expected text has something in it.
        EXPECT_EQ(run(c.build()).second, c.text);
    }
}

TEST_F(spe_inline, SequenceWritesEveryFormatAndCounts) {
    // The arguments after the opcode are three registers, a symbol or label, a displacement and
    // the branch's bo. The tested bit is not passed: the writer supplies the 0x1 itself.
    Op_Seq_Add(SPE_BC, 0, 0, 0, "L..3", 0, 12);
    Op_Seq_Add(SPE_ADDIS, 9, 0, 0, "x");
    Op_Seq_Add(SPE_ADDIC, 9, 9, 0, "x");
    // A displacement is written in decimal for lwz, sign included, but in hexadecimal for evldd
    // and evstdd, where 248 appears as 0xf8.
    Op_Seq_Add(SPE_LWZ, 5, 31, 0, nullptr, -8);
    Op_Seq_Add(SPE_ORI, 5, 6, 0);
    Op_Seq_Add(SPE_EVLDD, 6, 1, 0, nullptr, 248);
    // A store defines no register, so the first slot is 0, with the value in the second and the
    // base in the third.
    Op_Seq_Add(SPE_EVSTDD, 0, 6, 1, nullptr, 16);
    Op_Seq_Add(SPE_EFDTSTEQ, 0, 3, 5);
    Emitted_Insts = 0;
    Emit_Op_Seq();
    EXPECT_EQ(written(), "\tbc\t0xc,0x1,L..3\n\taddis\t9,0,ha(x)\n\taddic\t9,9,lo(x)\n\tlwz\t5,-8(31)\n"
                         "\tori\t5,6,0\n\tevldd\t6,0xf8(1)\n\tevstdd\t6,0x10(1)\n\tefdtsteq\t0,3,5\n");
    EXPECT_EQ(Emitted_Insts, 8);
    // Writing the sequence also empties it, so the next one starts from the first entry.
    EXPECT_EQ(Op_Seq_Count, 0);
    // The eabi dialect writes address halves as GNU as reads them.
    int32_t saved = Object_Format;
    Object_Format = OFORM_EABI;
    Op_Seq_Add(SPE_ADDIS, 9, 0, 0, "x");
    Op_Seq_Add(SPE_ADDIC, 9, 9, 0, "x");
    Emit_Op_Seq();
    // Restored by hand because TearDown does not cover Object_Format.
    Object_Format = saved;
    EXPECT_EQ(written(), "\taddis\t9,0,x@ha\n\taddic\t9,9,x@l\n");
}

TEST_F(spe_inline, SequenceGrowsBeyondAHundredEntries) {
    // The remainders keep the register numbers within 0 to 31 and give neighbouring entries
    // different operands, so an entry lost or misplaced while the array grows would show.
    for (int32_t k = 0; k < 250; k++) Op_Seq_Add(SPE_EFSADD, k % 32, (k + 1) % 32, (k + 2) % 32);
    EXPECT_EQ(Op_Seq_Count, 250);
    // Room for 250 entries in steps of a hundred is 300; doubling from 100 would have given 400.
    EXPECT_EQ(Op_Seq_Capacity, 300);
    for (int32_t k = 0; k < 250; k++) ASSERT_EQ(Op_Seq[k].r1, k % 32) << k;
    // Deleting closes the gap: the entry for k = 1 moves to the front, the text begins with efsadd
    // 1,2,3, and 249 lines remain to be written and counted.
    Op_Seq_Delete(0);
    EXPECT_EQ(Op_Seq[0].r1, 1);
    Emitted_Insts = 0;
    Emit_Op_Seq();
    std::string text = written();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 249);
    EXPECT_EQ(text.substr(0, 18), "\tefsadd\t1,2,3\n\tefs");
    EXPECT_EQ(Emitted_Insts, 249);
}
