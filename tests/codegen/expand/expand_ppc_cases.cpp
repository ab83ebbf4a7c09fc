// The rows of the special expansion's case table, worked out by hand: literal loads of every
// shape, copies and words of pairs in both byte orders, AND and OR with literals, loads and
// stores by class and as word pairs, branches and condition bits, cror bits and 64-bit compare
// tails. Each row's expected lines name the machine opcodes, their marks and literal values.
#include "tests/codegen/expand/expand_ppc_cases.h"

#include <map>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"

namespace special {

// Each row of the case table pairs a builder for one instruction with the text lines its expansion
// should give. A Scope saves the globals the expansion depends on, its Setup fixes them for the
// row and fills an Env of named TNs, and Run builds the instruction, expands it and returns the
// resulting chain. Describe renders that chain in the notation of the expected lines. Last_Result,
// left behind by ins(), is how the TN to be printed as R gets from the builder to the code that
// calls Describe.
TN *Last_Result = nullptr;

namespace {

// Linear search by exact name. Row 0 is never looked at, so 0 can stand for "no such row".
int32_t row_named(const char *name) {
    // Rows without a name are passed over before the comparison, because a std::string must not be
    // built from a null pointer.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_name && std::string(CRDT_Rows[r].CRDT_name) == name) return r;
    return 0;
}

// The class goes into the TN class table, not the TN itself, so it has to be recorded again after
// that table is freed. Size and class vary independently: class 3 appears here with both 4 and 8
// bytes, and that size is what separates stfs from stfd.
TN *reg(int32_t size, uint32_t rclass, int32_t floating = 0) {
    TN *t = Gen_TN(size, floating);
    set_tn_class(t, D_REG(rclass));
    return t;
}

// Ties a TN to a machine register: TN_PARM marks the binding and TN_reg holds the register's row.
// The name must match a row exactly, since a failed lookup would store row 0.
TN *bound(const char *row_name, uint32_t rclass, int32_t size = 4) {
    TN *t = reg(size, rclass);
    t->TN_flags |= TN_PARM;
    t->TN_reg = int16_t(row_named(row_name));
    return t;
}

// Takes a signed value, so patterns with the top bit set are cast by the rows. When a value needs
// two instructions its halves are printed in decimal: 0x12345678 becomes 4660 (0x1234) and 22136
// (0x5678). The low half is ORed in without sign extension, so the high half needs no correction;
// 32768 gives 0 and 32768.
TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

// Operands keep the order of the list, which is part of each operator's contract: a store passes
// the value first, then the base, then the displacement. Operators without a result pass nullptr.
INS *ins(int32_t opcode, TN *result, std::initializer_list<TN *> opnds) {
    INS *i = Gen_INS(int32_t(opnds.size()));
    i->INS_opcode = int16_t(opcode);
    i->INS_nopnds = int16_t(opnds.size());
    int32_t k = 0;
    for (TN *t : opnds) i->INS_opnd[k++] = t;
    i->INS_TN = result;
    // Overwritten on every call, also with nullptr, so a store or branch row does not inherit the
    // result of the row before it. A builder that made several instructions would leave the result
    // of the last one.
    Last_Result = result;
    return i;
}

// Each call makes a fresh TN, so a result made here is never one of the Env operands and prints as
// R.
TN *R4() { return reg(4, 1); }
// A register pair, printed as RH and RL when its words are written separately. The literals are 4
// bytes wide, so an 8-byte load must make the high word itself: for -5 it shifts the low word
// right by 31 to copy the sign, for 7 it loads 0.
TN *R8() { return reg(8, 2); }

// A doubleword load of R at x + d, with floating registers off.
INS *load_pair(Env &e, TN *d) {
    // Unlike reg(), this records no register class. The rows using it run with hard_float 0 and
    // expect the floating value to arrive as two word loads.
    TN *r = Gen_TN(8, 1);
    // The second word lies 4 bytes on, and both displacements must fit a signed 16-bit field. At
    // 32763 the second is 32767 and fits; at 32764 it would be 32768, so the address is first
    // added into t1 and the words are read at 0 and 4. Without a displacement the one-operand form
    // expects offsets 0 and 4.
    return d ? ins(OP_LOADDOUBLE, r, {e.x, d}) : ins(OP_LOADDOUBLE, r, {e.x});
}

// The operands are made inside lambdas because the table is built once, while TNs belong to a
// single run and exist only after Setup. The optional numbers after the expected lines are
// big_endian, hard_float and direct, in that order. In an expected line, H and L after a name mark
// its high or low half, t1, t2 and so on are temporaries in order of appearance, "_" is an absent
// or dummy TN, and brackets hold the instruction's flags.
const std::vector<Case> *make_cases() {
    auto *v = new std::vector<Case>{
        // Literal loads.
        {"ildlit_5", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(5)}); }, {"MOP_addi R = r0, 5"}},
        {"ildlit_high_half", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(0x12340000)}); }, {"MOP_addis R = r0, 4660"}},
        {"ildlit_two_halves", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(0x12345678)}); },
         {"MOP_addis t1 = r0, 4660", "MOP_oril R = t1, 22136"}},
        {"ildlit_negative_high_half", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(int32_t(0xFFFF0000u))}); },
         {"MOP_addis R = r0, -1"}},
        {"ildlit_sign_bit", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(int32_t(0x87654321u))}); },
         {"MOP_addis t1 = r0, 34661", "MOP_oril R = t1, 17185"}},
        {"ildlit_edges", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(-32768)}); }, {"MOP_addi R = r0, -32768"}},
        {"ildlit_32768", [](Env &) { return ins(OP_ILDLIT, R4(), {lit(32768)}); },
         {"MOP_addis t1 = r0, 0", "MOP_oril R = t1, 32768"}},
        {"ildlit_8_bytes_negative", [](Env &) { return ins(OP_ILDLIT, R8(), {lit(-5)}); },
         {"MOP_addi t1 = r0, -5", "MOP_srai t2 = t1, 31", "MOP_gprcombine R = t2, t1"}},
        {"ildlit_8_bytes_positive", [](Env &) { return ins(OP_ILDLIT, R8(), {lit(7)}); },
         {"MOP_addi t1 = r0, 7", "MOP_addi t2 = r0, 0", "MOP_gprcombine R = t2, t1"}},
        {"ildlit_address", [](Env &e) { return ins(OP_ILDLIT, R4(), {e.sym}); },
         {"MOP_addis t1 = r0, symH", "MOP_addi R = t1, symL"}},
        // Copies.
        {"copy_literal_into_2_bytes", [](Env &) { return ins(OP_COPY, reg(2, 1), {lit(7)}); }, {"MOP_addi R = r0, 7"}},
        {"copy_register", [](Env &e) { return ins(OP_COPY, R4(), {e.x}); }, {"MOP_oril R = x, 0 [copy]"}},
        {"copy_pair_big_endian", [](Env &e) { return ins(OP_COPY, R8(), {e.p}); },
         {"MOP_oril RH = pH, 0 [copy pair1]", "MOP_oril RL = pL, 0 [copy pair2]"}},
        {"copy_pair_little_endian", [](Env &e) { return ins(OP_COPY, R8(), {e.p}); },
         {"MOP_oril RL = pL, 0 [copy pair1]", "MOP_oril RH = pH, 0 [copy pair2]"}, 0},
        {"copy_float", [](Env &e) { return ins(OP_COPY, reg(8, 3, 1), {e.f}); }, {"MOP_fmr R = f"}},
        {"copy_into_count_register", [](Env &e) { return ins(OP_COPY, e.ctr, {e.x}); }, {"MOP_mtctr ctr = x"}},
        // An ori would write the general register of the same number.
        {"copy_into_link_register", [](Env &e) { return ins(OP_COPY, bound("l8", 9), {e.x}); }, {"MOP_mtlr R = x"}},
        // One word of a pair.
        {"split_minus_1_word_0", [](Env &) { return ins(OP_SPLIT, R4(), {lit(-1), lit(0)}); }, {"MOP_addi R = r0, -1"}},
        {"split_7_word_0", [](Env &) { return ins(OP_SPLIT, R4(), {lit(7), lit(0)}); }, {"MOP_addi R = r0, 0"}},
        {"split_7_word_1", [](Env &) { return ins(OP_SPLIT, R4(), {lit(7), lit(1)}); }, {"MOP_addi R = r0, 7"}},
        {"split_7_word_0_little_endian", [](Env &) { return ins(OP_SPLIT, R4(), {lit(7), lit(0)}); },
         {"MOP_addi R = r0, 7"}, 0},
        {"split_pair_word_0", [](Env &e) { return ins(OP_SPLIT, R4(), {e.p, lit(0)}); }, {"MOP_oril R = pH, 0"}},
        {"split_pair_word_0_little_endian", [](Env &e) { return ins(OP_SPLIT, R4(), {e.p, lit(0)}); },
         {"MOP_oril R = pL, 0"}, 0},
        {"clear_gpr", [](Env &) { return ins(MAC_CLEAR_GPR, R4(), {}); }, {"MOP_addi R = r0, 0"}},
        {"ncopy", [](Env &e) { return ins(OP_NCOPY, R4(), {e.x}); }, {"MOP_noop_or _ ="}},
        {"addr_update", [](Env &e) { return ins(OP_ADDR_UPDATE, R4(), {e.x}); }, {"OP_ADDR_UPDATE R = x"}},
        {"pragma", [](Env &e) { return ins(OP_PRAGMA, nullptr, {e.x}); }, {}},
        // 32-bit logic with literals.
        {"band_registers", [](Env &e) { return ins(OP_BAND, R4(), {e.x, e.y}); }, {"MOP_and R = x, y"}},
        {"band_0xff", [](Env &e) { return ins(OP_BAND, R4(), {e.x, lit(0xFF)}); }, {"MOP_andil R = x, 255"}},
        {"band_0xff0000", [](Env &e) { return ins(OP_BAND, R4(), {e.x, lit(0xFF0000)}); }, {"MOP_andiu R = x, 255"}},
        {"band_0x12345", [](Env &e) { return ins(OP_BAND, R4(), {e.x, lit(0x12345)}); },
         {"MOP_addis t1 = r0, 1", "MOP_oril t2 = t1, 9029", "MOP_and R = x, t2"}},
        {"bor32", [](Env &e) { return ins(MAC_BOR32, R4(), {e.x, lit(0x12345678)}); },
         {"MOP_oriu t1 = x, 4660", "MOP_oril R = t1, 22136"}},
        {"bor32_address", [](Env &e) { return ins(MAC_BOR32, R4(), {e.x, e.sym}); },
         {"MOP_addis t1 = r0, symH", "MOP_addi t2 = t1, symL", "MOP_or R = x, t2"}},
        // Loads and stores by class.
        {"load_word", [](Env &e) { return ins(OP_LOAD, R4(), {e.x, lit(8)}); }, {"MOP_l R = x, 8"}},
        {"load_into_float_register", [](Env &e) { return ins(OP_LOAD, reg(4, 3, 1), {e.x, lit(8)}); },
         {"MOP_lfs R = x, 8"}},
        {"store_word", [](Env &e) { return ins(OP_STORE, nullptr, {e.y, e.x, lit(8)}); }, {"MOP_st _ = y, x, 8"}},
        {"store_float", [](Env &e) { return ins(OP_STORE, nullptr, {e.fs, e.x, lit(8)}); }, {"MOP_stfs _ = fs, x, 8"}},
        {"load_update_word", [](Env &e) { return ins(OP_LOAD_UPDATE, R4(), {e.x, lit(8)}); }, {"MOP_lu R = x, 8"}},
        {"store_update_float", [](Env &e) { return ins(OP_STORE_UPDATE, nullptr, {e.fs, e.x, lit(8)}); },
         {"MOP_stfsu _ = fs, x, 8"}},
        {"loaddouble_float", [](Env &e) { return ins(OP_LOADDOUBLE, reg(8, 3, 1), {e.x, lit(16)}); },
         {"MOP_lfd R = x, 16"}},
        {"storedouble_float", [](Env &e) { return ins(OP_STOREDOUBLE, nullptr, {e.f, e.x, lit(16)}); },
         {"MOP_stfd _ = f, x, 16"}},
        // Doublewords as two words.
        {"word_pair_32763", [](Env &e) { return load_pair(e, lit(32763)); },
         {"MOP_l RH = x, 32763 [pair1]", "MOP_l RL = x, 32767 [pair2]"}, 1, 0},
        {"word_pair_32764", [](Env &e) { return load_pair(e, lit(32764)); },
         {"MOP_ai t1 = x, 32764L", "MOP_l RH = t1, 0 [pair1]", "MOP_l RL = t1, 4 [pair2]"}, 1, 0},
        {"word_pair_40000", [](Env &e) { return load_pair(e, lit(40000)); },
         {"MOP_addis t1 = r0, 0", "MOP_oril t2 = t1, 40000", "MOP_a t3 = x, t2", "MOP_l RH = t3, 0 [pair1]",
          "MOP_l RL = t3, 4 [pair2]"},
         1, 0},
        {"word_pair_minus_40000", [](Env &e) { return load_pair(e, lit(-40000)); },
         {"MOP_addis t1 = r0, 65535", "MOP_oril t2 = t1, 25536", "MOP_a t3 = x, t2", "MOP_l RH = t3, 0 [pair1]",
          "MOP_l RL = t3, 4 [pair2]"},
         1, 0},
        {"word_pair_address", [](Env &e) { return load_pair(e, e.sym); },
         {"MOP_ai t1 = x, symL", "MOP_l RH = t1, 0 [pair1]", "MOP_l RL = t1, 4 [pair2]"}, 1, 0},
        {"word_pair_register_displacement", [](Env &e) { return load_pair(e, e.y); },
         {"MOP_a t1 = x, y", "MOP_l RH = t1, 0 [pair1]", "MOP_l RL = t1, 4 [pair2]"}, 1, 0},
        {"word_pair_no_displacement", [](Env &e) { return load_pair(e, nullptr); },
         {"MOP_l RH = x, 0 [pair1]", "MOP_l RL = x, 4 [pair2]"}, 1, 0},
        {"word_pair_little_endian", [](Env &e) { return load_pair(e, lit(32763)); },
         {"MOP_l RL = x, 32763 [pair1]", "MOP_l RH = x, 32767 [pair2]"}, 0, 0},
        // The update forms leave the first word's address in the base.
        {"word_pair_update", [](Env &e) { return ins(OP_LOADDOUBLE_UPDATE, Gen_TN(8, 1), {e.x, lit(8)}); },
         {"MOP_l RH = x, 8 [pair1]", "MOP_l RL = x, 12 [pair2]", "MOP_ai x = x, 8"}, 1, 0},
        {"word_pair_update_0", [](Env &e) { return ins(OP_LOADDOUBLE_UPDATE, Gen_TN(8, 1), {e.x, lit(0)}); },
         {"MOP_l RH = x, 0 [pair1]", "MOP_l RL = x, 4 [pair2]"}, 1, 0},
        // A register pair moves as two words whatever its operator.
        {"load_of_a_pair", [](Env &e) { return ins(OP_LOAD, R8(), {e.x, lit(8)}); },
         {"MOP_l RH = x, 8 [pair1]", "MOP_l RL = x, 12 [pair2]"}},
        {"store_of_a_pair", [](Env &e) { return ins(OP_STORE, nullptr, {e.p, e.x, lit(8)}); },
         {"MOP_st _ = pH, x, 8", "MOP_st _ = pL, x, 12"}},
        {"store_update_of_a_pair", [](Env &e) { return ins(OP_STORE_UPDATE, nullptr, {e.p, e.x, lit(-8)}); },
         {"MOP_st _ = pH, x, -8", "MOP_st _ = pL, x, -4", "MOP_ai x = x, -8"}},
        {"word_pair_store", [](Env &e) { return ins(OP_STOREDOUBLE, nullptr, {e.p, e.x, lit(8)}); },
         {"MOP_st _ = pH, x, 8", "MOP_st _ = pL, x, 12"}, 1, 0},
        {"word_pair_store_little_endian", [](Env &e) { return ins(OP_STOREDOUBLE, nullptr, {e.p, e.x, lit(8)}); },
         {"MOP_st _ = pL, x, 8", "MOP_st _ = pH, x, 12"}, 0, 0},
        {"word_pair_store_32764", [](Env &e) { return ins(OP_STOREDOUBLE_UPDATE, nullptr, {e.p, e.x, lit(32764)}); },
         {"MOP_ai t1 = x, 32764L", "MOP_st _ = pH, t1, 0", "MOP_st _ = pL, t1, 4", "MOP_oril x = t1, 0 [copy]"}, 1, 0},
        // Branches on condition bits.
        {"bceq", [](Env &e) { return ins(MAC_BCEQ, nullptr, {e.c, e.label}); }, {"MOP_bc _ = c, 12, 2, L..3"}},
        {"bcne", [](Env &e) { return ins(MAC_BCNE, nullptr, {e.c, e.label}); }, {"MOP_bc _ = c, 4, 2, L..3"}},
        {"bclt", [](Env &e) { return ins(MAC_BCLT, nullptr, {e.c, e.label}); }, {"MOP_bc _ = c, 12, 0, L..3"}},
        {"bcle", [](Env &e) { return ins(MAC_BCLE, nullptr, {e.c, e.label}); }, {"MOP_bc _ = c, 4, 1, L..3"}},
        {"bcgt", [](Env &e) { return ins(MAC_BCGT, nullptr, {e.c, e.label}); }, {"MOP_bc _ = c, 12, 1, L..3"}},
        {"bcge", [](Env &e) { return ins(MAC_BCGE, nullptr, {e.c, e.label}); }, {"MOP_bc _ = c, 4, 0, L..3"}},
        {"bcle_on_c6", [](Env &e) { return ins(MAC_BCLE, nullptr, {e.c6, e.label}); }, {"MOP_bc _ = c6, 4, 25, L..3"}},
        {"decbctrne0", [](Env &e) { return ins(MAC_DECBCTRNE0, nullptr, {e.ctr, e.label}); },
         {"MOP_bc _ = ctr, 16, 0, L..3"}},
        {"getcrfbit_eq_field_0", [](Env &e) { return ins(MAC_GETCRFBIT, R4(), {e.c, lit(2)}); },
         {"MOP_mfcr t1 = c", "MOP_rlinm R = t1, 3, 31, 31"}},
        {"getcrfbit_lt_c6", [](Env &e) { return ins(MAC_GETCRFBIT, R4(), {e.c6, lit(0)}); },
         {"MOP_mfcr t1 = c6", "MOP_rlinm R = t1, 25, 31, 31"}},
        {"cror_ge", [](Env &e) { return ins(MOP_cror_e_ge, reg(4, 8), {e.c}); }, {"MOP_cror_e_ge R = c, 2, 1, 2"}, 1, 1, 1},
        {"cror_le_fields", [](Env &e) { return ins(MOP_cror_e_le, e.cr1, {e.c6}); }, {"MOP_cror_e_le c1 = c6, 6, 24, 26"}, 1,
         1, 1},
        // 64-bit compare tails.
        {"cmp64_tail_c3", [](Env &e) { return ins(MAC_CMP64_TAIL, reg(4, 8), {e.p, e.q, e.c3}); },
         {"MOP_bc _ = c3, 5, 14, 1", "MOP_cmpl R = pL, qL", "MOP_label _ = 1"}},
        {"cmp64_pos_imm_tail", [](Env &e) { return ins(MAC_CMP64_POS_IMM_TAIL, reg(4, 8), {e.p, lit(5), e.c}); },
         {"MOP_bc _ = c, 5, 2, 1", "MOP_cmpli R = pL, 5", "MOP_label _ = 1"}},
        {"cmp64_neg_imm_tail", [](Env &e) { return ins(MAC_CMP64_NEG_IMM_TAIL, reg(4, 8), {e.p, e.y, e.c}); },
         {"MOP_bc _ = c, 5, 2, 1", "MOP_cmpl R = pL, y", "MOP_label _ = 1"}},
    };
    return v;
}

}  // namespace

// Built on the first call and never deleted, so references to the rows stay valid until the
// program ends.
const std::vector<Case> &Cases() {
    static const std::vector<Case> *cases = make_cases();
    return *cases;
}

// All saving is done before the two resets and before Setup overwrites anything, so the destructor
// can put back what the surrounding test had. A global newly changed by Setup needs a save here
// and a matching restore there.
Scope::Scope() {
    saved_model = Cur_Model_Mask;
    saved_big = Tcon_Settings.big_endian;
    saved_hard = Hard_Float;
    saved_reg = Ctrl_Int(CTRL_reg);
    saved_label = Local_Label_Counter;
    saved_r0 = R0_TN;
    saved_cr0 = CR0_TN;
    saved_cr1 = CR1_TN;
    saved_ctr = Ctr_TN;
    CGINS_Reset();
    Expand_Reset();
}

// Puts the saved globals back and then clears the expansion state. Describe the chain returned by
// Run before its Scope ends, since the instruction list is reset here.
Scope::~Scope() {
    Cur_Model_Mask = saved_model;
    Tcon_Settings.big_endian = saved_big;
    Hard_Float = saved_hard;
    // Setup does not assign this control itself, but it is saved and restored along with the
    // settings that Setup does assign.
    Set_Control_Value(CTRL_reg, saved_reg);
    Local_Label_Counter = saved_label;
    R0_TN = saved_r0;
    CR0_TN = saved_cr0;
    CR1_TN = saved_cr1;
    Ctr_TN = saved_ctr;
    PPC_Expand_Reset();
    Expand_Reset();
    CGINS_Reset();
}

// The settings come first, then the block and expansion setup, then the TNs, so a builder sees a
// complete Env and the bound registers chosen here are the ones in force.
void Scope::Setup(const Case &c) {
    // Alternatives are filtered by model: with a mask of 0, even an addition of two registers
    // finds no valid mapping.
    Cur_Model_Mask = 0x200;
    // Decides which half of a pair is word 0. Splitting the literal 7 gives 0 for word 0 in
    // big-endian order and 7 in little-endian order, and pair copies and word loads swap their
    // halves likewise.
    Tcon_Settings.big_endian = c.big_endian;
    Hard_Float = c.hard_float;
    // Starting from 0 makes the label numbers predictable: the compare tails expect their local
    // label to be 1.
    Local_Label_Counter = 0;
    block.BB_num = 1;
    CGP_BB_Setup(&block, 1);
    CG_Expand_Setup(&block, 0);
    // In addi and addis a base of register 0 reads as the value zero, which is why literal loads
    // are expected as "MOP_addi R = r0, 5".
    R0_TN = bound("r0", 1);
    R0_TN->TN_flags |= TN_INVARIANT;
    CR0_TN = bound("c0", 8);
    CR1_TN = bound("c1", 8);
    // The count register, in a class of its own. Copies into it need mtctr, and the decrementing
    // branch is expected as bc with 16, which tests the count and no condition bit.
    Ctr_TN = bound("c9", 10);
    env.x = reg(4, 1);
    env.y = reg(4, 1);
    env.p = reg(8, 2);
    env.q = reg(8, 2);
    env.f = reg(8, 3, 1);
    env.fs = reg(4, 3, 1);
    // Not bound to a condition field, so the rows expect the bit numbers of field 0: lt 0, gt 1,
    // eq 2.
    env.c = reg(4, 8);
    // Each condition field has four bits, so the eq bit of field 3 is 3 * 4 + 2 = 14. The compare
    // tail branches on it to skip the low-word compare when the high words differ.
    env.c3 = bound("c3", 8);
    // A high field makes the bit arithmetic visible. Field 6 starts at bit 24, so bcle tests its
    // gt bit, 25, for being clear (4). Reading its lt bit rotates left by 24 + 1 = 25 to bring it
    // to bit 31, where the mask 31, 31 keeps it alone.
    env.c6 = bound("c6", 8);
    // From here the Env shares the globals' pointers instead of making new TNs; Describe names TNs
    // by address, so a register the expansion takes from a global still prints under its Env name.
    env.ctr = Ctr_TN;
    env.r0 = R0_TN;
    env.cr0 = CR0_TN;
    env.cr1 = CR1_TN;
    // Literals made from a string are printed as that string, so the label and the symbol appear
    // by name in the expected lines.
    env.label = Gen_String_Literal_TN("L..3", 0);
    env.sym = Gen_String_Literal_TN("sym", 0);
}

CGINS *Run(const Case &c, Scope &s) {
    s.Setup(c);
    INS *i = c.build(s.env);
    INSCH *cell = gen_insch(i, 1, 0);
    // The direct rows already carry a machine opcode (the cror forms), so they are wrapped as they
    // are and given straight to the special expansion, not to the general one.
    if (c.direct)
        Special_Expand(Gen_CGINS_From_Insch(cell));
    else
        Expand_CGINS(cell);
    return Expand_Head;
}

// Names are looked up by TN address. A null result is allowed, and the optional map lets a caller
// name further TNs of its own.
std::vector<std::string> Describe(CGINS *first, const Env &e, const TN *result,
                                  const std::map<const TN *, std::string> *more) {
    std::map<const TN *, std::string> names = {
        {e.x, "x"},   {e.y, "y"},     {e.p, "p"},     {e.q, "q"},     {e.f, "f"},     {e.fs, "fs"}, {e.c, "c"},
        {e.c3, "c3"}, {e.c6, "c6"},   {e.ctr, "ctr"}, {e.r0, "r0"},   {e.cr0, "c0"},  {e.cr1, "c1"},
    };
    // Inserting leaves existing keys alone, so for a TN in both maps the Env name wins.
    if (more) names.insert(more->begin(), more->end());
    // A result that is also an Env TN keeps that name: the copy into the count register prints
    // "ctr", not "R".
    if (result && !names.count(result)) names[result] = "R";
    int32_t fresh = 0;
    // The order of the tests matters. Literals and dummies are dealt with before the map, so they
    // never use up a temporary's number.
    auto name = [&](const TN *t) -> std::string {
        if (!t) return "_";
        if (TN_Is_Literal(t)) {
            if (t->TN_flags & TN_HAS_VALUE) return std::to_string(t->TN_litvalue);
            return t->TN_litstring ? t->TN_litstring : "";
        }
        if (t->TN_flags & TN_DUMMY) return "_";
        auto it = names.find(t);
        if (it != names.end()) return it->second;
        // Storing the new name makes later uses print the same one: the t1 written by addis is
        // again t1 when oril reads it.
        return names[t] = "t" + std::to_string(++fresh);
    };
    std::vector<std::string> out;
    for (CGINS *cg = first; cg; cg = cg->CGINS_next) {
        const INS *i = cg->CGINS_ins;
        uint32_t fl = cg->CGINS_flags;
        // The result is named before the operands, so temporaries are numbered in the order in
        // which the chain first mentions them.
        std::string s = std::string(Op_Name(i->INS_opcode)) + " " + name(i->INS_TN);
        if (fl & CGF_RES_HIGH) s += "H";
        if (fl & CGF_RES_LOW) s += "L";
        s += " =";
        for (int32_t k = 0; k < i->INS_nopnds; k++) {
            s += (k ? ", " : " ") + name(i->INS_opnd[k]);
            // Half marks are looked up for operands 0 to 3 only; later operands print bare. The
            // mark follows the name or value directly, as in "symH" or "32764L".
            if (k < 4 && (fl & CGF_High(k))) s += "H";
            if (k < 4 && (fl & CGF_Low(k))) s += "L";
        }
        // Marks are added in this fixed order, which the expected lines must follow: "copy pair1",
        // never "pair1 copy".
        std::string marks;
        if (fl & CGF_COPY) marks += " copy";
        if (fl & CGF_PAIR_FIRST) marks += " pair1";
        if (fl & CGF_PAIR_SECOND) marks += " pair2";
        if (fl & CGF_CALL) marks += " call";
        if (fl & CGF_ARG_STORE) marks += " arg";
        if (fl & CGF_CALL_SEQ) marks += " seq";
        // Each mark brings a leading space, so the first one is cut off; an instruction without
        // marks gets no brackets at all.
        if (!marks.empty()) s += " [" + marks.substr(1) + "]";
        out.push_back(s);
    }
    return out;
}

}  // namespace special
