// Expressions into instructions: the operator table, the general path of one- and two-kid
// operators with their immediate operand, the reinterpretations of the TO_TAS family and the
// debug scopes. Leaves and memory operands go to the address helpers (core/irb/irb_addr.h); the
// comparisons and selections are built by core/irb/irb_cond.cpp.
#include "core/irb/irb_expr.h"

#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/ir/frame_slots.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/irb/irb_addr.h"
#include "core/irb/irb_expr_parts.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/md/targ_imm.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_similar.h"

// Walks an expression tree recursively, appends its instructions to the current block and returns
// the TN that holds the value. Irb_Expr sends a leaf to Irb_Tree_To_TN; a node with kids has its
// kid count checked, may be rewritten for and/or and bit tests, and then goes through the switch
// in operator_form. Operators without a form of their own end in general_path, which builds the
// kids and emits through Irb_Emit. The reinterpretations build their operand first and then read
// TN_def to choose between keeping the value, copying it and issuing its load again. Because
// instructions are appended as they are made, the order of the recursive calls is the order of the
// code.
int32_t Irb_Debug_Scopes = 0;

namespace {

int32_t kids(const ND *tree) { return ND_Kid_Count(tree); }
ND *kid(const ND *tree, int32_t i) { return ND_Kid(tree, i); }

// The size of the tree's type, at least a word.
int32_t result_size(const ND *tree) {
    const TY *type = Tree_Type(tree);
    // A tree without a type counts as a word. A 2-byte type gives 4 and an 8-byte type stays 8.
    int32_t size = type ? type->TY_size : 4;
    return size < 4 ? 4 : size;
}

// The literal TN of an integer constant kid of a bit-field or rotate operator.
TN *constant_literal(const ND *tree, int32_t i) {
    TCON c;
    int32_t value = 0;
    // The order of the two tests matters: c is filled by Is_Const_Node and read by
    // Targ_Is_Full_Number. The message counts operands from 1, the index from 0.
    if (!Is_Const_Node(kid(tree, i), &c) || !Targ_Is_Full_Number(c, &value))
        VX_INTERNAL_ERROR("operand %d of %s is not an integer constant", int(i + 1), Op_Name(tree->ND_op));
    return Gen_Literal_TN(value, 4, 0);
}

// The immediate operand of the general path: a whole 32-bit-or-narrower integer constant that the
// operator takes as its immediate, as a 4-byte literal; null otherwise.
TN *immediate_of(const ND *tree, int32_t op) {
    TCON c;
    int32_t value = 0;
    // Is_Const_Node answers with the BETYPE of the constant, so this one test turns away 8-byte
    // and floating constants as well as trees that are no constant.
    if (!Irb_Is_Narrow_Int_Type(Is_Const_Node(tree, &c))) return nullptr;
    // Whether a value fits depends on the operator, so op must be the one that is finally emitted,
    // not necessarily the tree's own.
    if (!Targ_Is_Full_Number(c, &value) || !Targ_Imm_Fits(value, op)) return nullptr;
    return Gen_Literal_TN(value, 4, 0);
}

// The second kid is built first when it is the heavier one: it has kids while the first is a
// leaf, or it holds a call or assignment while the first does not.
bool kid1_first(const ND *k0, const ND *k1) {
    if (Irb_Assignment_Order()) return false;
    // For x - (a * b) the product is built before x is read. The operands still reach the
    // instruction in written order.
    if (kids(k1) > 0 && kids(k0) == 0) return true;
    auto heavy = [](const ND *t) {
        int32_t op = t->ND_op;
        return op == TO_LET || op == TO_COMMA || op == TO_INLINE_CALL || op == TO_CALL || op == TO_PAREN;
    };
    // Only the top operator of each kid is looked at: a call below an addition does not make the
    // kid heavy. When both are heavy, the first kid keeps its place.
    return !heavy(k0) && heavy(k1);
}

// A division whose divisor is a literal or a non-zero constant needs no zero guard.
bool divisor_known(const ND *divisor, const TN *value) {
    if (TN_Is_Literal(value)) return true;
    TCON c;
    // The tree is asked as well because a constant that did not fit as an immediate arrives here
    // in a register TN, where its value no longer shows.
    return Is_Const_Node(divisor, &c) && !Targ_Is_Zero(c);
}

// The caller may pass another operator than the tree's, as for OP_NOT built as OP_BNOT; the result
// size still comes from the tree. Only the last kid can become an immediate, so a constant in the
// first of two kids is built as an ordinary value.
TN *general_path(ND *tree, int32_t op) {
    int32_t n = kids(tree);
    if (n > 2) VX_INTERNAL_ERROR("Irb_Expr: no translation for %s with %d operands", Op_Name(op), int(n));
    // The third slot is for the literal 0 that a guarded division gets after its two kids. A null
    // check under hooksrc gets the same extra literal in its second slot.
    TN *opnds[3];
    int32_t count = n;
    TN *imm = immediate_of(kid(tree, n - 1), op);
    if (n == 1) {
        opnds[0] = imm ? imm : Irb_Expr(kid(tree, 0));
        if (op == OP_NULLCHK && Ctrl_Int(CTRL_hooksrc) > 0) opnds[count++] = Gen_Literal_TN(0, 4, 0);
    } else if (imm) {
        opnds[0] = Irb_Expr(kid(tree, 0));
        opnds[1] = imm;
    } else {
        Irb_Expr_Pair(kid(tree, 0), kid(tree, 1), kid1_first(kid(tree, 0), kid(tree, 1)), &opnds[0], &opnds[1]);
    }
    // This test has to follow the building of the operands, since divisor_known looks at the
    // divisor's TN as well as at its tree.
    if (n == 2 && Ctrl_Int(CTRL_divgrd) && Is_Div_Op(op) && !divisor_known(kid(tree, 1), opnds[1]))
        opnds[count++] = Gen_Literal_TN(0, 4, 0);
    return Irb_Emit(tree, op, result_size(tree), count, opnds);
}

// One instruction of the operator on the values (or literals) that the caller gathered.
TN *fixed_form(ND *tree, int32_t size, int32_t values, int32_t literals) {
    TN *opnds[4];
    for (int32_t i = 0; i < values; i++) opnds[i] = Irb_Expr(kid(tree, i));
    for (int32_t i = values; i < values + literals; i++) opnds[i] = constant_literal(tree, i);
    return Irb_Emit(tree, tree->ND_op, size, values + literals, opnds);
}

bool extension_holds(int32_t op, const TN *value, const ND *operand) {
    const INS *def = value->TN_def;
    if (def) {
        int32_t d = def->INS_opcode;
        // Extending a value a second time in the same way changes nothing.
        if (d == op) return true;
        // The load must match in width and in sign. A byte 0xFF loaded by OP_LOADUBYTE is 255,
        // while OP_SEXT14 has to give -1, so that pair is not listed and the extension is emitted.
        switch (op) {
        case OP_SEXT14: if (d == OP_LOADBYTE || d == OP_LOADBYTE_SCALED) return true; break;
        case OP_SEXT24: if (d == OP_LOADHALF || d == OP_LOADHALF_SCALED) return true; break;
        case OP_ZEXT14: if (d == OP_LOADUBYTE || d == OP_LOADUBYTE_SCALED) return true; break;
        case OP_ZEXT24: if (d == OP_LOADUHALF || d == OP_LOADUHALF_SCALED) return true; break;
        default: break;
        }
    }
    // The TN must be the variable's own register home. A copy of it does not pass this comparison
    // and is extended again.
    return Irb_Is_Reg_Var(operand) && Irb_Reg_Var_TN(operand) == value;
}

TN *extension(ND *tree) { return Irb_Extended(tree, tree->ND_op, Irb_Expr(kid(tree, 0)), kid(tree, 0)); }

// Operators that take the value of a TO_CALL operand through a temporary first.
bool element_op(int32_t op) {
    switch (op) {
    case TO_ARRAYELT: case TO_SUBSTR: case TO_BYTE1: case TO_BYTE2: case TO_BYTE4: case TO_BYTE4F:
    case TO_BYTE8: case TO_BYTE8F: case TO_JAVA_ARRAYELT: case TO_MOS:
        return true;
    default:
        return false;
    }
}

TN *element(ND *tree) {
    int32_t op = tree->ND_op;
    if (op == TO_MOS) {
        // Parentheses are looked through, so a wrapped call stops here too, and a TO_MOS over a
        // call does not get as far as the temporary below.
        const ND *s = kid(tree, 0);
        while (s->ND_op == TO_PAREN && kids(s) > 0) s = kid(s, 0);
        if (s->ND_op == TO_CALL || s->ND_op == TO_INLINE_CALL)
            VX_INTERNAL_ERROR("make_addressable_by_... should have handled CALLs");
    }
    ND *first = kid(tree, 0);
    // Only a TO_CALL directly in first place needs the detour; other objects go straight to the
    // address helpers.
    if (first->ND_op != TO_CALL) return Irb_Tree_To_TN(tree, nullptr, 0);
    // The call's value is held in a temporary that the element operator then addresses: flagged
    // address-taken, its assignment is a store to the memory that the element reads.
    ND *temp = Aux_Spill_Temp(Tree_Type(first));
    // Irb_Is_Reg_Var refuses a symbol with this flag, which keeps the temporary out of a register
    // TN.
    static_cast<ST *>(temp->ND_val)->ST_flags |= STF_ADDR_TAKEN;
    ND *let = Make_Folded_Node2(TO_LET, temp, first);
    int32_t n = kids(tree);
    ND *rest[8];
    if (n > 8) VX_INTERNAL_ERROR("Irb_Expr: %s with %d operands", Op_Name(op), int(n));
    rest[0] = temp;
    for (int32_t i = 1; i < n; i++) rest[i] = kid(tree, i);
    ND *again = Irb_Folded_Node(op, n, rest);
    // An element i of f() becomes (temp = f(), element i of temp). The comma issues the assignment
    // before the element is read, and the rebuilt element has temp in first place, so it does not
    // come back to this path.
    return Irb_Expr(Make_Folded_Node2(TO_COMMA, let, again));
}

// An address or reference operand: commas around the object are resolved first.
TN *address(ND *tree) {
    ND *operand = kid(tree, 0);
    if (operand->ND_op != TO_COMMA) return Irb_Tree_To_TN(tree, nullptr, 0);
    // For the address of (a, (b, x)) the first round issues a and moves on to (b, x), the second
    // issues b and leaves x. The effects come out in written order, ahead of the address.
    while (operand->ND_op == TO_COMMA && kids(operand) > 0) {
        for (int32_t i = 0; i + 1 < kids(operand); i++) Irb_Side_Effects(kid(operand, i));
        operand = kid(operand, kids(operand) - 1);
    }
    // A new node is needed because the tree itself still has the comma as its kid.
    return Irb_Tree_To_TN(Make_Folded_Node1(tree->ND_op, operand), nullptr, 0);
}

TN *comma(ND *tree) {
    int32_t n = kids(tree);
    for (int32_t i = 0; i + 1 < n; i++) Irb_Side_Effects(kid(tree, i));
    // Irb_Check_Kids guarantees at least one kid, so the index cannot be -1.
    return Irb_Expr(kid(tree, n - 1));
}

bool fused_single(int32_t op) {
    return op == OP_FMPY_ADDSSS || op == OP_FMPY_SUBSSS || op == OP_FNEGMPY_ADDSSS || op == OP_FNEGMPY_SUBSSS;
}

bool fused(int32_t op) {
    return fused_single(op) || op == OP_FMPY_ADDDDD || op == OP_FMPY_SUBDDD || op == OP_FNEGMPY_ADDDDD ||
           op == OP_FNEGMPY_SUBDDD;
}

// OP_SCOPE(body, begin line, end line) between a scope-begin and a scope-end instruction.
TN *scope(ND *tree) {
    // Without the flag, or without both line kids, the scope leaves no trace and only its body is
    // built.
    if (!Irb_Debug_Scopes || kids(tree) < 3) return Irb_Expr(kid(tree, 0));
    TCON c;
    // A line kid that is not a constant leaves its number at 0.
    int32_t begin = 0, end = 0;
    if (Is_Const_Node(kid(tree, 1), &c)) Targ_Is_Full_Number(c, &begin);
    if (Is_Const_Node(kid(tree, 2), &c)) Targ_Is_Full_Number(c, &end);
    TN *dummy = Gen_TN(4, 0);
    dummy->TN_flags |= TN_DUMMY;
    INS *open = Make_INS(tree, OP_SCOPE, dummy, 4, 1, 0, 1, Gen_Literal_TN(begin, 4, 0));
    dummy->TN_def = open;
    Current_BB->BB_flag |= BBF_SCOPE;
    Append_INS(open, begin);
    TN *value = Irb_Expr(kid(tree, 0));
    TN *dummy2 = Gen_TN(4, 0);
    dummy2->TN_flags |= TN_DUMMY;
    INS *close = Make_INS(tree, OP_SCOPE, dummy2, 4, 1, 0, 1, Gen_Literal_TN(int32_t(0u - uint32_t(end)), 4, 0));
    dummy2->TN_def = close;
    Append_INS(close, end);
    return value;
}

TN *operator_form(ND *tree) {
    int32_t op = tree->ND_op;
    switch (op) {
    case TO_COMMA: return comma(tree);
    case TO_TAS_I8: case TO_TAS_L8: case TO_VAL: case TO_PAREN: case TO_TEMP_DECL: case TO_TAS_L16:
    case TO_TAS_I16:
        // These operators add no instruction; the kid's TN is the result as it stands.
        return Irb_Expr(kid(tree, 0));
    case TO_TAS_INT: case TO_TAS_I2: case TO_TAS_LOG: case TO_TAS_L1: case TO_TAS_L2: case TO_TAS_CHAR1:
    case TO_TAS_I1: case TO_TAS_REAL:
        // TO_TAS_REAL alone asks for a reload even when the operand sits in a non-float TN, where
        // the other operators accept the value unchanged.
        return Irb_Reinterpret(tree, kid(tree, 0), op == TO_TAS_REAL);
    // The operand of TO_TAS is kid 1, and kid 0 is not built.
    case TO_TAS: return Irb_Reinterpret(tree, kid(tree, kids(tree) > 1 ? 1 : 0), 0);
    case TO_TAS_R8: return Irb_Reinterpret_R8(tree);
    case TO_REF: case TO_ADDR: return address(tree);
    case TO_DEREF: return Irb_Tree_To_TN(tree, nullptr, 0);
    case TO_LET: return Irb_Let_Stmt(tree);
    case TO_SELECT: return Irb_Select_Value(tree);
    case TO_CFAND: case TO_CFOR: return Irb_Short_Circuit_Value(tree);
    // The logical operators share the bitwise instructions. Passing the bitwise code also has the
    // immediate checked against the instruction that is really emitted.
    case OP_NOT: return general_path(tree, OP_BNOT);
    case OP_LXOR: return general_path(tree, OP_BXOR);
    case OP_LXORN: return general_path(tree, OP_BXORN);
    case OP_SEXT14: case OP_SEXT24: case OP_ZEXT14: case OP_ZEXT24: return extension(tree);
    case OP_FSTOD:
        if (Processor_Family == 1) return Irb_Expr(kid(tree, 0));  // singles are held as doubles
        return general_path(tree, op);
    case OP_FDTOS:
        if (Processor_Family == 1 && Ctrl_Int(CTRL_hsflt)) return Irb_Expr(kid(tree, 0));
        return general_path(tree, op);
    case OP_RLINM: return fixed_form(tree, 4, 1, 3);
    case OP_CLR: case OP_EXTS: case OP_EXTU: case OP_SET: case OP_MAK: case OP_SPLIT:
        return fixed_form(tree, 4, 1, 2);
    case OP_MERGE: return fixed_form(tree, 8, 2, 1);
    case OP_RANGECHK: {
        TN *opnds[3];
        opnds[0] = Irb_Expr(kid(tree, 0));
        // Only a BETYPE_I4 constant is put in as a literal, and without the Targ_Imm_Fits test of
        // the general path. Constants of other types are built as values.
        bool literal = Is_Const_Node(kid(tree, 1), nullptr) == BETYPE_I4;
        opnds[1] = literal ? constant_literal(tree, 1) : Irb_Expr(kid(tree, 1));
        opnds[2] = Irb_Expr(kid(tree, 2));
        return Irb_Emit(tree, op, 4, 3, opnds);
    }
    case OP_SCOPE: return scope(tree);
    default: break;
    }
    if (element_op(op)) return element(tree);
    // This and the next test rely on the numbering of the operator codes: a comparison added
    // outside these ranges would fall through to general_path.
    if (op >= OP_ILT && op <= OP_UGE) return Irb_Compare_Value(tree);
    if (op >= OP_FLTSS && op <= OP_FNEDD) return Irb_Float_Compare_Value(tree);
    // The result is 4 bytes only for a single-precision form on a model that has an OP_FADDSSS
    // row; on other models even the single forms give 8.
    if (fused(op)) return fixed_form(tree, fused_single(op) && Opdt_Valid_Row(OP_FADDSSS) ? 4 : 8, 3, 0);
    return general_path(tree, op);
}

// The load that defines a loaded TN issued again under another type; null when the value is
// kept as it is (its load is not the block's last instruction).
TN *reload(ND *tree, TN *loaded, bool came_through_operand, int32_t size, bool keep_opcode, bool floating) {
    INS *load = loaded->TN_def;
    if (!load) VX_INTERNAL_ERROR("this TAS expected only on loads: %s", "(no instruction)");
    INSCH *last = Current_BB ? Current_BB->BB_lastINSCH : nullptr;
    // The old load is replaced, which is possible only while nothing has been appended after it.
    // Otherwise null tells the caller to keep the value.
    if (!came_through_operand && (!last || last->INSCH_ins != load)) return nullptr;
    int32_t n = load->INS_nopnds;
    if (n < 1 || n > 3) VX_INTERNAL_ERROR("Too many operands of load instructions");
    // A load reached through another instruction's operand has to stay, since that instruction
    // still reads its result.
    if (!came_through_operand) Delete_Current_INSCH(last);
    int32_t opcode = load->INS_opcode;
    // A 4-byte result must not come from an 8-byte load, so the double loads turn into word loads.
    // Irb_Reinterpret_R8 asks for 8 bytes and keeps the opcode.
    if (!keep_opcode && opcode == OP_LOADDOUBLE) opcode = OP_LOAD;
    if (!keep_opcode && opcode == OP_LOADDOUBLE_SCALED) opcode = OP_LOAD_SCALED;
    TN *result = Gen_TN(size, floating);
    // The new load takes over the address operands and the symbol of the old one, so it reads the
    // same memory and differs in result size and register kind.
    INS *ins = Make_INS_Array(tree, opcode, result, size, 1, 0, n, load->INS_opnd);
    ins->INS_st = load->INS_st;
    result->TN_def = ins;
    result->TN_flags |= TN_LOAD;
    if (!(result->TN_flags & TN_HAS_XTN)) Gen_XTN(result, result)->XTN_flags |= XTN_SELF_MATCH;
    Append_INS(ins, 0);
    return result;
}

// The fewest kids each operator's translation reads.
int32_t fewest_kids(int32_t op) {
    // One range serves the integer and the floating comparisons together, so all their codes have
    // to lie between OP_ILT and OP_FNEDD.
    if ((op >= OP_ILT && op <= OP_FNEDD) || op == OP_BIT0 || op == OP_BIT1) return 2;
    if (fused(op)) return 3;
    switch (op) {
    case TO_TAS: case TO_LET: case TO_CFAND: case TO_CFOR: return 2;
    case TO_SELECT: case OP_CLR: case OP_EXTS: case OP_EXTU: case OP_SET: case OP_MAK: case OP_SPLIT:
    case OP_MERGE: case OP_RANGECHK:
        return 3;
    case OP_RLINM: return 4;
    case TO_COMMA: case TO_PAREN: case TO_TEMP_DECL: case TO_CFNOT: case TO_TAS_INT: case TO_TAS_LOG: return 1;
    default: return 0;  // a leaf is a value; operators of one kid or more read what they have
    }
}

}  // namespace

void Irb_Check_Kids(const ND *tree) {
    int32_t need = fewest_kids(tree->ND_op);
    if (kids(tree) < need)
        VX_INTERNAL_ERROR("%s with %d operands where %d are needed", Op_Name(tree->ND_op), int(kids(tree)), int(need));
}

int32_t Irb_Assignment_Order() { return IR_Language == 6 || IR_Language == 7; }

int32_t Irb_Is_Narrow_Int_Type(int32_t betype) {
    return betype == BETYPE_I1 || betype == BETYPE_I2 || betype == BETYPE_I4 || betype == BETYPE_U1 ||
           betype == BETYPE_U2 || betype == BETYPE_U4;
}

TN *Irb_Extended(ND *tree, int32_t op, TN *value, const ND *operand) {
    if (extension_holds(op, value, operand)) return value;
    TN *opnd[1] = {value};
    return Irb_Emit(tree, op, 4, 1, opnd);
}

TN *Irb_Emit(ND *tree, int32_t op, int32_t size, int32_t n, TN *const *opnds) {
    // No result TN is passed in, because value numbering chooses it; it must be read back from the
    // instruction. Irb_Append does the opposite and brings its own.
    INS *ins = Make_INS_Array(tree, op, nullptr, size, 0, 0, n, opnds);
    Append_INS(ins, 0);
    return ins->INS_TN;
}

void Irb_Expr_Pair(ND *a, ND *b, int32_t b_first, TN **va, TN **vb) {
    ND *first = b_first ? b : a;
    ND *second = b_first ? a : b;
    TN *v1 = Irb_Expr(first);
    // The TN may already be live for an outer pair, for instance when it is a variable's home.
    // Clearing the bit afterwards without looking would end that too early.
    uint32_t was_live = v1->TN_flags & TN_LIVE;
    v1->TN_flags |= TN_LIVE;
    TN *v2 = Irb_Expr(second);
    // Only this one bit is put back, so other flags that the second build set on the TN survive.
    v1->TN_flags = (v1->TN_flags & ~TN_LIVE) | was_live;
    *va = b_first ? v2 : v1;
    *vb = b_first ? v1 : v2;
}

ND *Irb_Folded_Node(int32_t op, int32_t n, ND **kids_in) {
    switch (n) {
    case 1: return Make_Folded_Node1(op, kids_in[0]);
    case 2: return Make_Folded_Node2(op, kids_in[0], kids_in[1]);
    case 3: return Make_Folded_Node3(op, kids_in[0], kids_in[1], kids_in[2]);
    case 4: return Make_Folded_Node4(op, kids_in[0], kids_in[1], kids_in[2], kids_in[3]);
    default: return Make_NodeN(op, n, kids_in);
    }
}

TN *Irb_General_Path(ND *tree, int32_t op) { return general_path(tree, op); }

ND *Irb_Low_Word_Tree(ND *operand) {
    // In memory the low word of an 8-byte value is at byte 4 on a big-endian target and at byte 0
    // on a little-endian one.
    ND *offset = Make_Int_Const_Node(Tcon_Settings.big_endian ? 4 : 0, BETYPE_I4);
    return Make_Folded_Node3(OP_SPLIT, operand, offset, Make_Int_Const_Node(4, BETYPE_I4));
}

TN *Irb_Reinterpret(ND *tree, ND *operand, int32_t always_reload) {
    TY *r = Tree_Type(tree);
    TY *s = Tree_Type(operand);
    bool r_float = r && Is_Float_Type(r);
    // A 4-byte view of an 8-byte operand is its low word, not a conversion of its value. If that
    // word sits in the wrong kind of register, it is copied to a home of the result's type.
    if (r && s && r->TY_size < s->TY_size && s->TY_size == 8) {
        TN *low = Irb_Expr(Irb_Low_Word_Tree(operand));
        if (((low->TN_flags & TN_FLOAT) != 0) == r_float) return low;
        return Irb_Copy_To_Var_Home(low, r);
    }
    TN *v = Irb_Expr(operand);
    if (!(v->TN_flags & TN_FLOAT) && !always_reload) return v;
    TN *loaded = v;
    bool through_operand = false;
    if (!(v->TN_flags & TN_LOAD)) {
        INS *def = v->TN_def;
        int32_t opcode = def ? def->INS_opcode : 0;
        // A copied or split value has no load that could be issued again, so it is copied to a
        // home of the result's type.
        if (opcode == OP_REGCOPY || opcode == OP_SPLIT) {
            TN *home = Irb_Copy_To_Var_Home(v, r);
            int32_t ext = r && r->TY_kind == KIND_SCALAR ? Narrowing_Extension_Op(r->TY_btype) : 0;
            // A narrow result must be extended: BETYPE_I2 needs OP_SEXT24. That is skipped when
            // the home was itself made by this extension.
            if (!ext || (home->TN_def && home->TN_def->INS_opcode == ext)) return home;
            TN *opnd[1] = {home};
            return Irb_Emit(tree, ext, 4, 1, opnd);
        }
        if (!def || def->INS_nopnds < 1 || !def->INS_opnd[0] || !(def->INS_opnd[0]->TN_flags & TN_LOAD))
            VX_INTERNAL_ERROR("this TAS expected only on loads: %s", def ? Op_Name(opcode) : "(no instruction)");
        // The value is computed from a loaded one. Its load is issued again, so the result holds
        // the bits in memory and not what the instruction made of them.
        loaded = def->INS_opnd[0];
        through_operand = true;
    }
    TN *again = reload(tree, loaded, through_operand, 4, false, r_float);
    return again ? again : v;
}

TN *Irb_Reinterpret_R8(ND *tree) {
    ND *operand = kid(tree, 0);
    TN *v = Irb_Expr(operand);
    // With KQ set, BETYPE_R4 is the type that counts as double here.
    TY *dbl = Be_Type_Tbl[Ctrl_Int(CTRL_KQ) ? BETYPE_R4 : BETYPE_R8];
    TY *s = Tree_Type(operand);
    if (s && dbl && Similar_Types(s, dbl, 7)) return v;
    INS *def = v->TN_def;
    int32_t opcode = def ? def->INS_opcode : 0;
    if (opcode == OP_COPY || opcode == OP_REGCOPY) {
        // A plain copy is repeated into an 8-byte floating TN. With two operands the second is the
        // one copied to a home.
        if (def->INS_nopnds == 1) {
            TN *result = Gen_TN(8, 1);
            INS *ins = Make_INS(tree, opcode, result, 8, 1, 0, 1, v);
            result->TN_def = ins;
            Append_INS(ins, 0);
            return result;
        }
        if (def->INS_nopnds == 2) return Irb_Copy_To_Var_Home(def->INS_opnd[1], Tree_Type(tree));
        VX_INTERNAL_ERROR("Too many operands of copy instruction");
    }
    if (!(v->TN_flags & TN_LOAD))
        VX_INTERNAL_ERROR("this TAS expected only on loads: %s", def ? Op_Name(opcode) : "(no instruction)");
    TN *again = reload(tree, v, false, 8, true, true);
    return again ? again : v;
}

TN *Irb_Expr(ND *tree) {
    if (Trace_On(6, 0x100)) Print_Tree_Nl(tree);
    if (kids(tree) == 0) return Irb_Tree_To_TN(tree, nullptr, 0);
    Irb_Check_Kids(tree);
    int32_t op = tree->ND_op;
    if ((op == OP_BAND || op == OP_BOR) && !Irb_Assignment_Order()) {
        Choose_And_Or_Form(tree, 1);
        // The call can change the node's operator in place, and the tests below must see the new
        // one.
        op = tree->ND_op;
    }
    if (op == OP_BIT1 || op == OP_BIT0) {
        // A bit test becomes an unsigned extract of width 1 at the position in kid 1. OP_BIT0
        // flips the result with an exclusive or of 1, so a clear bit gives 1.
        ND *extract = Make_Folded_Node3(OP_EXTU, kid(tree, 0), Make_Int_Const_Node(1, BETYPE_I4), kid(tree, 1));
        if (op == OP_BIT1) return Irb_Expr(extract);
        return Irb_Expr(Make_Folded_Node2(OP_BXOR, extract, Make_Int_Const_Node(1, BETYPE_I4)));
    }
    return operator_form(tree);
}

TN *Irb_Expr_Imm(ND *tree) {
    TCON c;
    int32_t value = 0;
    // The fit is judged for OP_IADD, whatever instruction will take the literal, so a caller needs
    // one whose immediate range is at least as wide.
    if (Irb_Is_Narrow_Int_Type(Is_Const_Node(tree, &c)) && Targ_Is_Full_Number(c, &value) &&
        Targ_Imm_Fits(value, OP_IADD))
        return Gen_Literal_TN(value, 4, 0);
    return Irb_Expr(tree);
}

void Irb_Expr_Reset() { Irb_Debug_Scopes = 0; }
