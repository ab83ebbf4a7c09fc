// The 64-bit logical operations of the special expansion: a register operand is combined word
// by word by one 32-bit instruction made twice (xor with a complement through two nor first);
// a literal that fits an unsigned 16-bit immediate works on the low word alone and passes or
// clears the high word, and any other literal is loaded as a pair first.
#include <cstdint>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_long.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"

namespace {

struct LOGIC_ROW {
    int32_t macro;
    int32_t word_op;  // the 32-bit instruction of each word
};

const LOGIC_ROW Logic_Rows[] = {
    {OP_BAND, MOP_and},      {MAC_BANDN64, MOP_andc}, {MAC_BNAND64, MOP_nand}, {MAC_BOR64, MOP_or},
    {MAC_BOR64IMM, MOP_or},  {MAC_BORN64, MOP_orc},   {MAC_BNOR64, MOP_nor},   {MAC_BXOR64, MOP_xor},
    {MAC_BXORN64, MOP_xor},
};

int32_t word_op_of(int32_t macro) {
    for (const LOGIC_ROW &row : Logic_Rows)
        if (row.macro == macro) return row.word_op;
    return 0;
}

// The literal forms: the low word with andi., ori or xori; the high word cleared by the AND and
// passed on by the others.
void expand_literal(CGINS *m, int32_t op, TN *x, TN *y) {
    ND *tree = Long_Any_Int_Tree();
    TN *low, *high;
    if (op == OP_BAND) {
        low = Long_Word(m, MOP_andil, tree, 4, x, y, CGF_Low(0));
        high = Long_Word(m, MOP_addi, tree, 4, R0_TN, PPC_Lit(0), 0);
    } else {
        low = Long_Word(m, op == MAC_BXOR64 ? MOP_xoril : MOP_oril, tree, 4, x, y, CGF_Low(0));
        high = Long_Word(m, MOP_oril, tree, 4, x, PPC_Lit(0), CGF_High(0));
    }
    Long_Combine(m, tree, PPC_Result(m), high, low);
}

}  // namespace

CGINS *Expand_Long_Logic(CGINS *m) {
    int32_t op = m->CGINS_ins->INS_opcode;
    int32_t word_op = word_op_of(op);
    if (!word_op)
        VX_INTERNAL_ERROR("BB:%d: Unknown opcode to Special_Expand: %s (%d)", int(PPC_BB_Num()), Op_Name(op), int(op));
    TN *x = Long_Operand(m, 0), *y = Long_Operand(m, 1);
    if (TN_Is_Literal(y)) {
        bool has_form = op == OP_BAND || op == MAC_BOR64IMM || op == MAC_BXOR64;
        // Only an unsigned 16-bit value leaves the high word alone and fits the immediate; any
        // other literal (a negative one has a high word of ones) is loaded as a pair.
        if (has_form && PPC_Has_Value(y) && (uint32_t(y->TN_litvalue) & 0xFFFF0000u) == 0) {
            expand_literal(m, op, x, y);
            return nullptr;
        }
        if (PPC_Has_Value(y)) {
            y = Expand_Load_Immediate(y, nullptr, 8, m);
        } else {
            // An address is an unsigned word: its pair has a cleared high word.
            TN *low = Expand_Load_Immediate(y, nullptr, 4, m);
            TN *high = Long_Word(m, MOP_addi, PPC_Tree(m), 4, R0_TN, PPC_Lit(0), 0);
            y = Long_Combine(m, PPC_Tree(m), nullptr, high, low);
        }
    }
    if (op == MAC_BXORN64) {
        // x xor not y: y complemented into a new pair, low word first.
        y = Long_Word_Pair(m, MOP_nor, MOP_nor, PPC_Tree(m), nullptr, y, y);
    }
    Long_Word_Pair(m, word_op, word_op, PPC_Tree(m), PPC_Result(m), x, y);
    return nullptr;
}
