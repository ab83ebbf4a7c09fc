// Inline sequences of emission on hand-bound instructions: the address-macro line of each of the
// eleven macros and the pairs that must stay two instructions, condition-register bit 6 before
// calls, the 750gx condition-field moves, the guarded-divide sequences and 32-bit constants.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_inline.h"
#include "codegen/output/file_begin_end.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "debuginfo/hooks.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/regalloc/util_fixture.h"

namespace {

// These are register rows, the numbering the instructions store, not machine register numbers. Row
// 1 is written as 3 in the expected text, row 4 as 6 and row 13 as floating register 1.
constexpr int16_t R0 = 84, R3 = 1, R4 = 2, R5 = 3, R6 = 4, SP = 85, F1 = 13, F2 = 14;
// HIGH1 goes with the ha() half on operand 1 of addis. The matching low mark depends on where the
// symbol sits: low(1) for loads, whose operands are base and symbol, and low(2) for stores, which
// have the stored value in front.
constexpr uint32_t HIGH1 = 1u << 17;
inline uint32_t low(int32_t k) { return CGF_Low(k); }

struct emit_inline : ::testing::Test {
    utiltest::UtilUnit u;
    FILE *saved_out = Asm_Out_File;
    FILE *tmp = tmpfile();
    void SetUp() override {
        Asm_Out_File = tmp;
        Init_Controls();
        Configure_Reset();
        Object_Format = OFORM_QXV;
        Emit_Counts_Reset();
        Emit_Inline_Reset();
        Hard_Float = 1;
        // The operands are bound by hand, so R0_Row has to name the same row that the tests give
        // addis as its r0 base.
        R0_Row = R0;
    }
    void TearDown() override {
        // The old stream goes back before fclose, so Asm_Out_File does not point at a closed file.
        Asm_Out_File = saved_out;
        fclose(tmp);
        Init_Controls();
        Configure_Reset();
        Emit_Inline_Reset();
        Emit_Counts_Reset();
        R0_Row = 0;
        Divcheck_Desc = nullptr;
    }
    // What was written since the last call.
    std::string written() {
        // The flush brings buffered text into the file before it is read back. Truncating alone
        // would leave the write position where it was, and the next text would follow a gap of
        // zero bytes, hence the rewind as well.
        fflush(tmp);
        std::string s = irtest::read_back(tmp);
        rewind(tmp);
        if (ftruncate(fileno(tmp), 0) != 0) ADD_FAILURE() << "ftruncate";
        return s;
    }
};

// A fresh TN says nothing about which register is printed; that comes from the rows passed to
// make().
TN *reg() { return Gen_TN(4, 0); }
TN *num(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
TN *sym(const char *text) { return Gen_String_Literal_TN(text, 0); }

// The result is not among opnds: regs[0] is its row and regs[i] belongs to opnds[i - 1]. A store
// has no result, so {0, R3, R6} means value in r3 and base in r6. Pass at most four operands,
// because the count handed to Gen_CGINS is the full size of opnds.
CGINS *make(int32_t opcode, std::vector<TN *> opnds, std::vector<int16_t> regs, uint32_t flags = 0) {
    TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i];
    CGINS *c = Gen_CGINS(opcode, nullptr, nullptr, 4, 0, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
    c->CGINS_res_reg = regs.empty() ? 0 : regs[0];
    for (size_t i = 1; i < regs.size() && i <= 4; i++) c->CGINS_opnd_reg[i - 1] = regs[i];
    c->CGINS_flags = flags;
    return c;
}

// "addis rb,0,ha(x)" followed by the access j (linked, not in a block).
CGINS *pair_of(int16_t rb, CGINS *j, const char *x = "x") {
    // The addis is returned and the access is reached through CGINS_next. The text x is used for
    // the high half only; a caller that wants a matching pair must build j with the same text.
    CGINS *i = make(MOP_addis, {reg(), sym(x)}, {rb, R0}, HIGH1);
    i->CGINS_next = j;
    j->CGINS_prev = i;
    return i;
}

}  // namespace

// An integer load can use its target as the base, so LD_WORD names one general register. A
// floating load or a store needs a separate address register, which the macro line names second:
// "ST_WORD 3,6,x" stores r3 and builds the address in r6.
TEST_F(emit_inline, AddressMacroLineForEachMacro) {
    struct Case {
        const char *line;
        std::function<CGINS *()> build;
    };
    const Case cases[] = {
        {"\tLD_WORD\t3,x\n", [] { return pair_of(R3, make(MOP_l, {reg(), sym("x")}, {R3, R3}, low(1))); }},
        {"\tLD_BYTE\t4,x\n", [] { return pair_of(R4, make(MOP_lbz, {reg(), sym("x")}, {R4, R4}, low(1))); }},
        {"\tLD_HWORD\t5,x\n", [] { return pair_of(R5, make(MOP_lhz, {reg(), sym("x")}, {R5, R5}, low(1))); }},
        {"\tLD_DOUBLE\t1,6,x\n", [] { return pair_of(R6, make(MOP_lfd, {reg(), sym("x")}, {F1, R6}, low(1))); }},
        {"\tLD_SINGLE\t2,6,x\n", [] { return pair_of(R6, make(MOP_lfs, {reg(), sym("x")}, {F2, R6}, low(1))); }},
        {"\tST_WORD\t3,6,x\n",
         [] { return pair_of(R6, make(MOP_st, {reg(), reg(), sym("x")}, {0, R3, R6}, low(2))); }},
        {"\tST_BYTE\t3,6,x\n",
         [] { return pair_of(R6, make(MOP_stb, {reg(), reg(), sym("x")}, {0, R3, R6}, low(2))); }},
        {"\tST_HWORD\t3,6,x\n",
         [] { return pair_of(R6, make(MOP_sth, {reg(), reg(), sym("x")}, {0, R3, R6}, low(2))); }},
        {"\tST_DOUBLE\t1,6,x\n",
         [] { return pair_of(R6, make(MOP_stfd, {reg(), reg(), sym("x")}, {0, F1, R6}, low(2))); }},
        {"\tST_SINGLE\t2,6,x\n",
         [] { return pair_of(R6, make(MOP_stfs, {reg(), reg(), sym("x")}, {0, F2, R6}, low(2))); }},
        {"\tLD_IMM32\t5,0x12348765\n", [] {
             // The halves join as 0x1234 << 16 | 0x8765 = 0x12348765. The second instruction is an
             // or, which does not sign-extend, so the upper half needs no adjustment although
             // 0x8765 has its top bit set.
             CGINS *i = make(MOP_addis, {reg(), num(0x1234)}, {R5, R0});
             CGINS *j = make(MOP_oril, {reg(), num(0x8765)}, {R5, R5});
             i->CGINS_next = j;
             return i;
         }},
        {"\tLD_WORD\t3,((g)+8)\n",
         [] { return pair_of(R3, make(MOP_l, {reg(), sym("((g)+8)")}, {R3, R3}, low(1)), "((g)+8)"); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(Fold_Addr_Macro(k.build()), 1);
        EXPECT_EQ(written(), k.line);
    }
}

TEST_F(emit_inline, PairsThatStayTwoInstructions) {
    struct Case {
        const char *what;
        std::function<CGINS *()> build;
    };
    // The rows mostly take a pair that would fold and spoil one condition, so a failing row points
    // at the check that was lost.
    const Case cases[] = {
        {"addis from a register other than r0",
         [] {
             // With r4 as the base the address is r4 plus the symbol, and the macro line has no
             // place for the extra register.
             CGINS *i = make(MOP_addis, {reg(), sym("x")}, {R3, R4}, HIGH1);
             CGINS *j = make(MOP_l, {reg(), sym("x")}, {R3, R3}, low(1));
             i->CGINS_next = j;
             return i;
         }},
        {"load into another register", [] { return pair_of(R3, make(MOP_l, {reg(), sym("x")}, {R4, R3}, low(1))); }},
        {"load from another base", [] { return pair_of(R3, make(MOP_l, {reg(), sym("x")}, {R3, R4}, low(1))); }},
        {"another symbol", [] { return pair_of(R3, make(MOP_l, {reg(), sym("y")}, {R3, R3}, low(1))); }},
        {"no low-half mark", [] { return pair_of(R3, make(MOP_l, {reg(), sym("x")}, {R3, R3})); }},
        {"store based elsewhere",
         [] { return pair_of(R6, make(MOP_st, {reg(), reg(), sym("x")}, {0, R3, R5}, low(2))); }},
        {"an access without a macro (lha)",
         [] { return pair_of(R3, make(MOP_lha, {reg(), sym("x")}, {R3, R3}, low(1))); }},
        {"LD_IMM32 with a half mark",
         [] {
             // Both operands hold the whole constant here and the marks choose the halves, unlike
             // the foldable LD_IMM32 pair, whose unmarked operands are already 16-bit halves.
             CGINS *i = make(MOP_addis, {reg(), num(0x12345678)}, {R5, R0}, HIGH1);
             CGINS *j = make(MOP_oril, {reg(), num(0x12345678)}, {R5, R5}, low(1));
             i->CGINS_next = j;
             return i;
         }},
        {"addis last in the block", [] { return make(MOP_addis, {reg(), sym("x")}, {R3, R0}, HIGH1); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Fold_Addr_Macro(k.build()), 0);
        // A refused pair must leave no text behind, since its two instructions are still to be
        // written separately.
        EXPECT_EQ(written(), "");
    }
}

TEST_F(emit_inline, ConditionBit6BeforeCalls) {
    ST fn{}, takes_regs{}, d{}, i{};
    fn.ST_name = const_cast<char *>("f");
    fn.ST_moreflags = CLASS_FUNC;
    // The copy has to follow the assignments to fn, so that the two symbols differ in bit 13
    // alone.
    takes_regs = fn;
    takes_regs.ST_moreflags |= 1u << 13;
    d.ST_name = const_cast<char *>("d");
    d.ST_moreflags = CLASS_VAR;
    d.ST_type = Be_Type_Tbl[BETYPE_R8];
    i = d;
    i.ST_type = Be_Type_Tbl[BETYPE_I4];
    // The callee is the first operand and the arguments follow. The double comes after an integer,
    // so the search for a floating argument has to go past the first one.
    ND *with_float = Make_Node3(TO_CALL, Make_Id_Node(&fn), Make_Id_Node(&i), Make_Id_Node(&d));
    ND *ints_only = Make_Node2(TO_CALL, Make_Id_Node(&fn), Make_Id_Node(&i));
    ND *no_args = Make_Node1(TO_CALL, Make_Id_Node(&fn));
    ND *marked = Make_Node2(TO_CALL, Make_Id_Node(&takes_regs), Make_Id_Node(&d));
    auto call = [](ND *tree) {
        CGINS *c = make(MOP_bl, {sym("f")}, {});
        c->CGINS_ins->INS_AST = tree;
        return c;
    };
    struct Case {
        const char *what;
        ND *tree;
        int32_t hard, gx;
        int32_t bytes;
        std::string text;
    };
    // The eqv of r8 with itself gives all ones and the xor variant all zeros; rlwimi then copies
    // just bit 6 into the saved CR image. Both variants are eight instructions, hence 32 bytes.
    const std::string gx_set = "\tstw\t8,-4(1)\n\tstw\t9,-8(1)\n\tmfcr\t8\n\teqv\t9,8,8\n\trlwimi\t8,9,0,6,6\n"
                               "\tmtcr\t8\n\tlwz\t8,-4(1)\n\tlwz\t9,-8(1)\n";
    std::string gx_clear = gx_set;
    gx_clear.replace(gx_clear.find("eqv\t9,8,8"), 9, "xor\t9,8,8");
    // A variable-argument prologue skips its floating saves when bit 6 is clear. Without a call
    // tree the arguments are unknown, so the bit is set: needless saves do no harm, while skipped
    // ones would lose arguments.
    const Case cases[] = {
        {"a floating argument", with_float, 1, 0, 4, "\tcreqv\t6,6,6\n"},
        {"integer arguments", ints_only, 1, 0, 4, "\tcrxor\t6,6,6\n"},
        {"no arguments", no_args, 1, 0, 4, "\tcrxor\t6,6,6\n"},
        {"a call without a call tree", nullptr, 1, 0, 4, "\tcreqv\t6,6,6\n"},
        {"a callee marked as taking no bit", marked, 1, 0, 0, ""},
        {"no floating registers", with_float, 0, 0, 0, ""},
        {"750gx, set", with_float, 1, 1, 32, gx_set},
        {"750gx, clear", ints_only, 1, 1, 32, gx_clear},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Hard_Float = k.hard;
        // Controls are reset for each row, so a 750gx target chosen by one row does not reach the
        // next, whatever their order.
        Init_Controls();
        if (k.gx) Set_Control_Value(CTRL_targ, intptr_t(New_Ctrl_Val("750gx_dd11_8", nullptr)));
        CGINS *c = call(k.tree);
        // A second argument of 1 asks for the size only and writes nothing, while 0 writes the
        // code. Both must return the same count, or size estimates would drift from the real
        // output.
        EXPECT_EQ(Emit_CR6_Bit_Op(c, 1), k.bytes);
        EXPECT_EQ(written(), "");
        EXPECT_EQ(Emit_CR6_Bit_Op(c, 0), k.bytes);
        EXPECT_EQ(written(), k.text);
    }
    EXPECT_EQ(Call_Has_No_Float_Args(with_float), 0);
    EXPECT_EQ(Call_Has_No_Float_Args(ints_only), 1);
}

TEST_F(emit_inline, ConditionFieldMovesOfThe750gx) {
    // CR field f covers bits 4f to 4f+3. Moving field 5 to field 2 takes bits 20-23 to 8-11, a
    // left rotation by 12; the way back is 8 - 20, which is 20 modulo 32.
    CGINS *mcrf = make(MOP_mcrf, {reg(), num(2), num(5)}, {});
    Emit_CR_Field_Move(mcrf);
    EXPECT_EQ(written(), "\tstw\t8,-4(1)\n\tmfcr\t8\n\trlwimi\t8,8,12,8,11\n\tmtcr\t8\n\tlwz\t8,-4(1)\n");
    CGINS *back = make(MOP_mcrf, {reg(), num(5), num(2)}, {});
    Emit_CR_Field_Move(back);
    EXPECT_EQ(written(), "\tstw\t8,-4(1)\n\tmfcr\t8\n\trlwimi\t8,8,20,20,23\n\tmtcr\t8\n\tlwz\t8,-4(1)\n");
    // Bits 4 and 10 are each rotated to position 6 before the or: 4 - 6 gives 30 modulo 32, and 10
    // - 6 gives 4. Two extra scratch registers are needed, so r9 and r10 are saved as well as r8.
    CGINS *cror = make(MOP_cror_e_ge, {reg(), num(6), num(4), num(10)}, {});
    Emit_CR_Field_Move(cror);
    EXPECT_EQ(written(),
              "\tstw\t8,-4(1)\n\tstw\t9,-8(1)\n\tstw\t10,-12(1)\n\tmfcr\t8\n\trlwinm\t9,8,30,6,6\n"
              "\trlwinm\t10,8,4,6,6\n\tor\t9,9,10\n\trlwimi\t8,9,0,6,6\n\tmtcr\t8\n\tlwz\t8,-4(1)\n"
              "\tlwz\t9,-8(1)\n\tlwz\t10,-12(1)\n");
    // Emitted_Insts runs on across the three moves, because written() empties the file but leaves
    // the counter alone.
    EXPECT_EQ(Emitted_Insts, 5 + 5 + 12);
}

// The frame around the hook's call: the back chain, the link-register word the hook may store
// into, then r0, lr, cr, ctr, xer, r3-r12 and f0-f13, each put back after the call.
const char *const Guard_Saves =
    "\tstwu\t1,-192(1)\n\tstw\t0,8(1)\n\tmflr\t0\n\tstw\t0,12(1)\n\tmfcr\t0\n\tstw\t0,16(1)\n"
    "\tmfctr\t0\n\tstw\t0,20(1)\n\tmfxer\t0\n\tstw\t0,24(1)\n"
    "\tstw\t3,28(1)\n\tstw\t4,32(1)\n\tstw\t5,36(1)\n\tstw\t6,40(1)\n\tstw\t7,44(1)\n"
    "\tstw\t8,48(1)\n\tstw\t9,52(1)\n\tstw\t10,56(1)\n\tstw\t11,60(1)\n\tstw\t12,64(1)\n"
    "\tstfd\t0,72(1)\n\tstfd\t1,80(1)\n\tstfd\t2,88(1)\n\tstfd\t3,96(1)\n\tstfd\t4,104(1)\n"
    "\tstfd\t5,112(1)\n\tstfd\t6,120(1)\n\tstfd\t7,128(1)\n\tstfd\t8,136(1)\n\tstfd\t9,144(1)\n"
    "\tstfd\t10,152(1)\n\tstfd\t11,160(1)\n\tstfd\t12,168(1)\n\tstfd\t13,176(1)\n";
// r0 carries lr, cr, ctr and xer back to their registers, so its own value must be reloaded after
// them. The frame is popped last, since every reload is addressed from r1.
const char *const Guard_Restores =
    "\tlwz\t3,28(1)\n\tlwz\t4,32(1)\n\tlwz\t5,36(1)\n\tlwz\t6,40(1)\n\tlwz\t7,44(1)\n"
    "\tlwz\t8,48(1)\n\tlwz\t9,52(1)\n\tlwz\t10,56(1)\n\tlwz\t11,60(1)\n\tlwz\t12,64(1)\n"
    "\tlfd\t0,72(1)\n\tlfd\t1,80(1)\n\tlfd\t2,88(1)\n\tlfd\t3,96(1)\n\tlfd\t4,104(1)\n"
    "\tlfd\t5,112(1)\n\tlfd\t6,120(1)\n\tlfd\t7,128(1)\n\tlfd\t8,136(1)\n\tlfd\t9,144(1)\n"
    "\tlfd\t10,152(1)\n\tlfd\t11,160(1)\n\tlfd\t12,168(1)\n\tlfd\t13,176(1)\n"
    "\tlwz\t0,12(1)\n\tmtlr\t0\n\tlwz\t0,16(1)\n\tmtcrf\t0xff,0\n\tlwz\t0,20(1)\n\tmtctr\t0\n"
    "\tlwz\t0,24(1)\n\tmtxer\t0\n\tlwz\t0,8(1)\n\taddi\t1,1,192\n";

// The text after FROM up to TO.
std::string after_until(const std::string &text, const char *from, const char *to) {
    size_t a = text.find(from);
    if (a == std::string::npos) return "<no " + std::string(from) + ">";
    a += strlen(from);
    // If TO does not occur, the length becomes huge and substr returns everything to the end. A
    // missing FROM gives a visible marker instead, so the comparison fails with a readable
    // message.
    return text.substr(a, text.find(to, a) - a);
}

// The instructions of an emitted text: its lines that are neither labels nor empty.
int32_t instruction_lines(const std::string &text) {
    int32_t n = 0;
    size_t at = 0;
    // A last line without a newline is not counted; the emitted sequences end each line with one.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at && text[end - 1] != ':') n++;
    return n;
}

TEST_F(emit_inline, GuardedDivideSequences) {
    // The divisor in r5 is compared with zero and the branch goes past the hook call when it is
    // not equal. The divide itself is not part of this text.
    CGINS *divw = make(MOP_divs_guarded, {reg(), reg(), num(0)}, {R3, R4, R5});
    Emit_Guarded_Div(divw);
    std::string text = written();
    EXPECT_EQ(text, std::string("\tcmpi\t0,0x0,5,0x0\n\tbc\t0x5,0x2,L.G.1\n") + Guard_Saves +
                        "\taddis\t3,0,ha(__qxv_user_divcheck_hook)\n"
                        "\tlwz\t3,lo(__qxv_user_divcheck_hook)(3)\n\tmtctr\t3\n\tbcctrl\t0x14,0x1e\n" +
                        Guard_Restores + "L.G.1:\n");
    // The offset estimate counts what the guard writes.
    EXPECT_EQ(Guarded_Div_Bytes(divw), 4 * instruction_lines(text));
    ASSERT_NE(Divcheck_Desc, nullptr);
    EXPECT_STREQ(Divcheck_Desc->name, "__qxv_user_divcheck_hook");

    // On AIX the hook pointer is found through the TOC in r2 and called by ._ptrgl, which takes
    // the function descriptor in r11. The cror after the bl is a no-op that the linker can replace
    // with a TOC reload.
    Object_Format = OFORM_AIX;
    CGINS *fdiv = make(MOP_fdivd_guarded, {reg(), reg(), reg(), num(0)}, {F1, F1, F2, 13});
    Emit_Guarded_Div(fdiv);
    EXPECT_EQ(written(), std::string("\tfcmpu\t0,2,1\n\tbc\t0x5,0x2,L.G.2\n") + Guard_Saves +
                             "\tlwz\t11,T.__qxv_user_divcheck_hook(2)\n"
                             "\tlwz\t11,0x0(11)\n\tbl\t._ptrgl\n\tcror\t15,15,15\n" +
                             Guard_Restores + "L.G.2:\n");

    // The trap call is the hook call alone, in its frame; without floating registers the frame
    // keeps the general and special registers only.
    Object_Format = OFORM_QXV;
    Hard_Float = 0;
    CGINS *trap = make(MOP_gdiv_trap_call, {num(0)}, {});
    Emit_Guarded_Div(trap);
    text = written();
    // The general saves end at byte 68 and the floating ones at 184; the frames of 80 and 192 are
    // the next multiples of 16.
    EXPECT_EQ(text.substr(0, text.find("\tstw\t0,8(1)")), "\tstwu\t1,-80(1)\n");
    // The searched text matches both stfd and lfd, so one check covers saves and restores.
    EXPECT_EQ(text.find("fd\t"), std::string::npos) << text;
    EXPECT_EQ(after_until(text, "\tstw\t12,64(1)\n", "\tlwz\t3,28(1)\n"),
              "\taddis\t3,0,ha(__qxv_user_divcheck_hook)\n\tlwz\t3,lo(__qxv_user_divcheck_hook)(3)\n"
              "\tmtctr\t3\n\tbcctrl\t0x14,0x1e\n");
    EXPECT_EQ(text.substr(text.rfind("\taddi")), "\taddi\t1,1,80\n");
    EXPECT_EQ(Guarded_Div_Bytes(trap), 4 * instruction_lines(text));
    // The trap call has no test to branch around and uses no label, so the count stays at the two
    // divides.
    EXPECT_EQ(Guard_Label_Count, 2);
}

TEST_F(emit_inline, ThirtyTwoBitConstants) {
    // The lower half is added with ori, which zero-extends, so the upper half is the plain top 16
    // bits. A zero lower half needs no second instruction, as 0x70000 shows, and -2 splits into
    // 0xffff and 0xfffe.
    Emit_Load_Const32(0x12345678, "5");
    EXPECT_EQ(written(), "\taddis\t5,0,0x1234\n\tori\t5,5,0x5678\n");
    Emit_Load_Const32(0x70000, "4");
    EXPECT_EQ(written(), "\taddis\t4,0,0x7\n");
    Emit_Load_Const32(-2, "3");
    EXPECT_EQ(written(), "\taddis\t3,0,0xffff\n\tori\t3,3,0xfffe\n");
    EXPECT_EQ(Emitted_Insts, 5);
}

// Block emission folds the pair into the macro line unless -nKmac asks for the two instructions.
TEST_F(emit_inline, MacroLineOrTwoInstructionsInABlock) {
    Install_Null_Hooks();
    for (int32_t no_kmac : {0, 1}) {
        SCOPED_TRACE(no_kmac ? "-nKmac" : "default");
        No_Kmac_Flag = no_kmac;
        BB *bb = Alloc_BB();
        bb->BB_num = 1;
        CGINS *i = pair_of(R6, make(MOP_st, {reg(), reg(), sym("x")}, {0, R3, R6}, low(2)));
        // The access is fetched before the addis is inserted, because insertion links the addis
        // into the block's own list.
        CGINS *j = i->CGINS_next;
        Insert_CGINS(bb, i, nullptr, 0);
        Insert_CGINS(bb, j, nullptr, 0);
        // The trailing addi shows that emission resumes after both halves of a folded pair,
        // neither repeating the store nor dropping what follows.
        Insert_CGINS(bb, make(MOP_addi, {reg(), num(1)}, {R3, R3}), nullptr, 0);
        Emit_Block_Insns(bb);
        EXPECT_EQ(written(), no_kmac ? "\taddis\t6,0,ha(x)\n\tstw\t3,lo(x)(6)\n\taddi\t3,3,0x1\n"
                                     : "\tST_WORD\t3,6,x\n\taddi\t3,3,0x1\n");
    }
    // TearDown does not restore this flag, so the test clears it for those that run later.
    No_Kmac_Flag = 0;
}
