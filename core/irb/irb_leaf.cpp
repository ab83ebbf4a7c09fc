// Leaves of the IR builder: the TN of a variable, constant, label or address, register variables
// and their copy TNs, and address loads split into a high half and a low part. A numeric low
// part is the low 16 bits sign-extended, so that it pairs with the rounded high half of OP_LOADHI.
#include <cstdio>
#include <string>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/ir/data_placement.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/irb/irb_addr.h"
#include "core/irb/irb_expr.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/md/targ_imm.h"
#include "core/md/targ_int64_const.h"
#include "core/md/targ_symbols.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"

// Gives the TN for a tree that is a leaf, an address or a memory operand. Irb_Tree_To_TN tests the
// shape of the tree in a fixed order and passes it to the constant, label, address or
// register-variable helper, with Irb_Mem_Access as the last resort. Symbol addresses travel as
// literal texts that Irb_Load_Address turns into one instruction, or into two where the model has
// OP_LOADHI. A register variable has one TN, kept in its symbol's STV_copy_TN and made on first
// use, so that reads and assignments meet there. A caller may name a target TN; without one, a
// helper is free to return a TN that already exists.
int32_t Irb_Loads_Get_XTNs = 0;

namespace {

constexpr uint32_t STF_OWN_SLOT = 1u << 13;       // ST_flags: parameter with a slot (form 2: a register)
constexpr uint32_t STM_NOT_REG = (1u << 4) | (1u << 8);  // ST_moreflags bits that keep a variable in memory
// SEGF_FIXED_TN means that the segment's base is ready in base_tn, SEGF_LOADED that it has to be
// read from memory. The fixed TN wins when both are set.
constexpr uint32_t SEGF_FIXED_TN = 0x1, SEGF_LOADED = 0x2;
constexpr int32_t SEG_FORMALS = 3;
constexpr int32_t LANG_FORTRAN = 1;

bool is_leaf(const ND *tree) { return ND_Kid_Count(tree) == 0; }

// The cast is unchecked, so the caller must know that ND_val is a symbol and test for null where
// it can be missing.
ST *leaf_sym(const ND *tree) { return static_cast<ST *>(tree->ND_val); }

bool is_register_parm(const ST *s) {
    return ST_Class(s) == CLASS_VAR && ST_Sclass(s) == SC_FORMAL && (s->ST_flags & STF_OWN_SLOT) &&
           ST_Form(s) == FORM_REG;
}

TN *register_parm_tn(const ST *s) {
    // For a register parameter ST_ofst is the number of a TN and not a frame offset. It is checked
    // against the table's bounds before it is used as an index.
    if (s->ST_ofst < 2 || s->ST_ofst >= Current_TN || !TN_Table[s->ST_ofst])
        VX_INTERNAL_ERROR("register parameter %s names TN%d, which the unit does not have",
                          s->ST_name ? s->ST_name : "(unnamed)", int(s->ST_ofst));
    return TN_Table[s->ST_ofst];
}

TN *string_lit(const char *text) { return Gen_String_Literal_TN(text, 0); }

// The address text of a symbol leaf plus an offset; the symbol counts as named.
TN *sym_text_lit(int32_t offset, ND *leaf) {
    Irb_Note_Sym_Named(leaf_sym(leaf));
    return string_lit(sPrint_Sym_Ofst(offset, leaf));
}

bool names_frame_segment(const ST *s) {
    // Segments count from 1, and 9 to 11 are passed over exactly as in frame_segment_tn. The two
    // must agree, because Irb_Assign_Home_TN uses this test to foresee what a read of the same
    // leaf will do.
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++)
        if (!(n >= 9 && n <= 11) && Frame_Segs[n].base_sym == s) return true;
    return false;
}

TN *frame_segment_tn(const ND *leaf) {
    const ST *s = leaf_sym(leaf);
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++) {
        if ((n >= 9 && n <= 11) || Frame_Segs[n].base_sym != s) continue;
        const FRAME_SEG &seg = Frame_Segs[n];
        if ((seg.flags & SEGF_FIXED_TN) && seg.base_tn) return seg.base_tn;
        // The cast drops const only to satisfy the parameter type of Irb_Mem_Access.
        if (seg.flags & SEGF_LOADED) return Irb_Mem_Access(const_cast<ND *>(leaf), nullptr);
        if (!Rp_TN) VX_INTERNAL_ERROR("frame segment %d has no base TN", int(n));
        return Rp_TN;
    }
    // These two symbols must belong to a segment. If they went on with null, Irb_Is_Reg_Var would
    // accept them as register variables and they would get a copy TN of their own.
    if (s == Stack_Sym || s == Frame_Sym)
        VX_INTERNAL_ERROR("%s addresses no frame segment in this unit", s->ST_name ? s->ST_name : "(unnamed)");
    return nullptr;
}

// OP_UADD of a symbol leaf and an integer constant.
bool sym_plus_const(const ND *tree, ND **sym, int32_t *value) {
    // The symbol must come first: x + 8 matches, 8 + x does not. Floating constants are refused
    // because the offset is taken as a 32-bit integer.
    if (tree->ND_op != OP_UADD || ND_Kid_Count(tree) != 2) return false;
    ND *a = ND_Kid(tree, 0), *b = ND_Kid(tree, 1);
    TCON c;
    int32_t type = Is_Const_Node(b, &c);
    if (a->ND_op != TK_ID || !a->ND_val || !type || type == BETYPE_R4 || type == BETYPE_R8 || type == BETYPE_R16)
        return false;
    *sym = a;
    *value = Tcon_Int32(c);
    return true;
}

TN *copy_into(ND *tree, TN *value, TN *target) {
    // Without a target the value itself is the answer, and copying a TN onto itself is avoided;
    // neither case appends anything.
    if (!target || value == target) return value;
    Irb_Append(tree, OP_COPY, target, target->TN_size, 1, &value);
    return target;
}

}  // namespace

int32_t Irb_Model_Has(int32_t opcode) { return Opdt_Valid_Row(opcode) ? 1 : 0; }

// A model without OP_LOADADDR adds base and displacement with OP_UADD. Callers compare the result
// with OP_LOADADDR before they set TN_ADDR.
int32_t Irb_Load_Addr_Op() { return Irb_Model_Has(OP_LOADADDR) ? OP_LOADADDR : OP_UADD; }

INS *Irb_Append(ND *tree, int32_t opcode, TN *target, int32_t size, int32_t nopnds, TN *const *opnds) {
    // Always a new instruction with its own result: register allocation inserts the builder's
    // code at many points, and a value-numbered result made at one point would be used at
    // another where it is not computed.
    TN *result = target ? target : Gen_TN(size, Op_Has_Float_Result(opcode, tree));
    INS *ins = Make_INS_Array(tree, opcode, result, size, 1, 0, nopnds, opnds);
    // Only a fresh TN records its definition here. A target given by the caller can be written in
    // several places, so its TN_def is left alone.
    if (!target) result->TN_def = ins;
    Append_INS(ins, 0);
    return ins;
}

TN *Irb_Append_TN(ND *tree, int32_t opcode, TN *target, int32_t size, TN *a, TN *b, TN *c) {
    TN *opnds[3] = {a, b, c};
    // The operand count comes from the trailing nulls, so c must not be given without b.
    int32_t n = c ? 3 : b ? 2 : 1;
    return Irb_Append(tree, opcode, target, size, n, opnds)->INS_TN;
}

TN *Irb_Value(ND *tree) { return is_leaf(tree) ? Irb_Tree_To_TN(tree, nullptr, 0) : Irb_Expr(tree); }

int32_t Narrowing_Extension_Op(int32_t betype) {
    switch (betype) {
    case BETYPE_I1: return OP_SEXT14;
    case BETYPE_I2: return OP_SEXT24;
    case BETYPE_U1: return OP_ZEXT14;
    case BETYPE_U2: return OP_ZEXT24;
    default: return 0;
    }
}

TN *Irb_Load_High_Half(TN *operand, TN **low_part) {
    // The tree recorded with the instruction has to show what is loaded: a number as an unsigned
    // constant, a symbol text as a TN node.
    ND *kid = (operand->TN_flags & TN_HAS_VALUE) ? Make_Int_Const_Node(operand->TN_litvalue, BETYPE_U4)
                                                  : Make_TN_Node(operand);
    TN *hi = Irb_Append_TN(Make_Folded_Node1(OP_LOADHI, kid), OP_LOADHI, nullptr, 4, operand);
    hi->TN_flags |= TN_INVARIANT | TN_ADDR;
    // For 0x12348000 the low part is -0x8000 and the rounded high half 0x1235, and 0x12350000 -
    // 0x8000 gives the address back. A symbol text cannot be split here, so the same TN serves as
    // operand of both instructions.
    if (low_part)
        *low_part = (operand->TN_flags & TN_HAS_VALUE) ? Gen_Literal_TN(Irb_Low_Half(operand->TN_litvalue), 4, 0)
                                                        : operand;
    return hi;
}

TN *Irb_Load_Address(ND *tree, TN *operand, TN *target) {
    TN *result;
    int32_t op;
    // A plain number is loaded whole by one OP_ILDLIT, even on a model with OP_LOADHI.
    if (operand->TN_flags & TN_HAS_VALUE) {
        op = OP_ILDLIT;
        result = Irb_Append_TN(tree, op, target, 4, operand);
    } else if (Irb_Model_Has(OP_LOADHI)) {
        TN *low = nullptr;
        // The high half gets a TN of its own, so the target is written only once, by the
        // instruction that completes the address.
        TN *hi = Irb_Load_High_Half(operand, &low);
        op = Irb_Load_Addr_Op();
        result = Irb_Append_TN(tree, op, target, 4, hi, low);
    } else {
        op = Irb_Model_Has(OP_LOADADDR) ? OP_LOADADDR : OP_ILDLIT;
        result = Irb_Append_TN(tree, op, target, 4, operand);
    }
    result->TN_flags |= TN_INVARIANT;
    if (op == OP_LOADADDR) result->TN_flags |= TN_ADDR;
    return result;
}

INS *Irb_Add_Lit_Address(int32_t value, ND *tree, TN *target) {
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val)
        VX_INTERNAL_ERROR("Irb_Add_Lit_Address: the address of a symbol leaf was expected");
    // The address is loaded without its offset and into a fresh TN; the target receives only the
    // finished sum.
    TN *address = Irb_Load_Address(tree, sym_text_lit(0, tree), nullptr);
    TN *opnds[2] = {address, Gen_Literal_TN(value, 4, 0)};
    INS *ins = Irb_Append(tree, OP_UADD, target, 4, 2, opnds);
    ins->INS_TN->TN_flags |= TN_INVARIANT | TN_ADDR;
    return ins;
}

TN *Irb_Label_Address(ND *label, TN *target) {
    const ST *s = leaf_sym(label);
    // A label's ST_name points to an int32_t and not to characters. Number 12 gives the text
    // Lb..12, and a label without symbol or name gives Lb..0.
    int32_t number = s && s->ST_name ? *reinterpret_cast<const int32_t *>(s->ST_name) : 0;
    char text[32];
    snprintf(text, sizeof text, "Lb..%d", int(number));
    TN *lit = string_lit(text);
    if (PIC_Flag && !ND_Pic(label) && (Object_Format == OFORM_QXV || Object_Format == OFORM_EABI)) {
        if (!PIC_Base_Text_TN) VX_INTERNAL_ERROR("position-independent label address without a base register");
        // The header bit is set on a copy so that the label leaf in the caller's tree stays as it
        // was. The copy goes with the offset instruction, the original with the sum.
        ND *pic = Copy_Node(label);
        pic->ND_header |= 1u;
        int32_t op = Irb_Model_Has(OP_LOADADDR) ? OP_LOADADDR : OP_ILDLIT;
        TN *offset = Irb_Append_TN(pic, op, nullptr, 4, lit);
        TN *result = Irb_Append_TN(label, OP_UADD, target, 4, PIC_Base_Text_TN, offset);
        result->TN_flags |= TN_INVARIANT;
        return result;
    }
    return Irb_Load_Address(label, lit, target);
}

TN *Irb_Const_To_TN(ND *leaf, TN *target) {
    if (leaf->ND_op == TK_CHAR_LIT) {
        const ST *s = leaf_sym(leaf);
        int32_t ch = s && s->ST_name ? int32_t(static_cast<unsigned char>(s->ST_name[0])) : 0;
        // The character is read as unsigned and made negative only when char is signed: 233
        // becomes -23, while 65 stays 65.
        if (Control_Has_Value("signed", CTRL_char) && ch > 127) ch -= 256;
        leaf = Make_Int_Const_Node(ch, BETYPE_I4);
    }
    TCON c;
    int32_t type = Is_Const_Node(leaf, &c);
    switch (type) {
    case BETYPE_I1: case BETYPE_I2: case BETYPE_I4: case BETYPE_U1: case BETYPE_U2: case BETYPE_U4: {
        int32_t value = Tcon_Int32(c);
        // The shared zero TN is usable only when the caller named no target; a target has to be
        // written by an instruction, even with 0. The wider and floating zeros below follow the
        // same rule.
        if (value == 0 && !target && Zero_TN) return Zero_TN;
        ND *tree = leaf;
        // The extension node only describes the constant's type in the recorded tree. No extension
        // instruction is appended.
        if (int32_t ext = Narrowing_Extension_Op(type)) tree = Make_Node1(ext, leaf);
        TN *result = Irb_Append_TN(tree, OP_ILDLIT, target, 4, Gen_Literal_TN(value, 4, 0));
        result->TN_flags |= TN_INVARIANT;
        return result;
    }
    case BETYPE_I8: case BETYPE_U8:
        if (Targ_Is_Zero(c) && !target && Zero_I8_TN) return Zero_I8_TN;
        // When this gives null the constant is read from memory below, like a floating one.
        if (TN *tn = Load_Int64_Const(leaf, &c, target)) return tn;
        break;
    case BETYPE_R4:
        if (Targ_Is_Zero(c) && !target && Zero_R4_TN) return Zero_R4_TN;
        break;
    case BETYPE_R8:
        if (Targ_Is_Zero(c) && !target && Zero_R8_TN) return Zero_R8_TN;
        break;
    case BETYPE_R16:
        break;
    default:
        VX_INTERNAL_ERROR("Irb_Const_To_TN: %s is no constant", Op_Name(leaf->ND_op));
    }
    ND *n = leaf;
    while (n->ND_op == TO_TAS) n = ND_Kid(n, 1);
    // The constants that arrive here are read from memory. The loop above has stepped through the
    // TO_TAS nodes to the leaf whose symbol stands for that memory.
    ST *s = leaf_sym(n);
    // A symbol that already has a base has been placed before, so each constant is laid down once
    // however often it is used.
    if (s && !s->ST_base) Gen_Read_Only_Constant(s);
    TN *result = Irb_Mem_Access(n, target);
    result->TN_flags |= TN_INVARIANT;
    return result;
}

int32_t Irb_Is_Reg_Var(const ND *tree) {
    if (!tree || tree->ND_op != TK_ID || !tree->ND_val) return 0;
    const ST *s = leaf_sym(tree);
    // The stack and frame symbols are accepted before the class and type tests.
    if (s == Stack_Sym || s == Frame_Sym) return 1;
    if (ST_Class(s) != CLASS_VAR) return 0;
    const TY *t = s->ST_type;
    if (!t) return 0;
    bool scalar = (t->TY_kind == KIND_SCALAR && t->TY_btype != BETYPE_R16) || t->TY_kind == KIND_POINTER;
    // Memory must stay the only copy of a variable that is volatile or has its address taken,
    // since it can be read or changed there without the symbol being named.
    if (!scalar || (t->TY_qual & TQ_VOLATILE) || (s->ST_flags & STF_ADDR_TAKEN) || (s->ST_moreflags & STM_NOT_REG))
        return 0;
    if (s->ST_base == &Bour_Sym) return 1;
    if (Ctrl_Int(CTRL_reg) > 0 && s->ST_base) {
        // With the reg control on, variables that already have storage in segment 1 qualify as
        // well, and for Fortran also saved ones in segment 2.
        if (s->ST_base == Frame_Segs[1].base_sym) return 1;
        if (IR_Language == LANG_FORTRAN && ST_Sclass(s) == SC_SAVED && s->ST_base == Frame_Segs[2].base_sym) return 1;
    }
    if ((s->ST_flags & STF_OWN_SLOT) && ST_Form(s) == FORM_REG) return 1;
    if ((s->ST_flags >> 28) == 5) return 1;
    return 0;
}

TN *Irb_Reg_Var_TN(const ND *tree) {
    if (!Irb_Is_Reg_Var(tree)) return nullptr;
    TN *tn = leaf_sym(tree)->STV_copy_TN;
    // Only an existing TN that carries TN_RADICAL is returned. Nothing is created here, so asking
    // has no effect on the symbol.
    return tn && (tn->TN_flags & TN_RADICAL) ? tn : nullptr;
}

TN *Irb_Var_Home_TN(ND *leaf) {
    ST *s = leaf_sym(leaf);
    if (s->STV_copy_TN) return s->STV_copy_TN;
    TN *tn = Make_Var_Copy_TN(s);
    TN *opnds[1] = {tn};
    // This copy of the TN onto itself is not appended to a block. It gives code that looks at
    // TN_def something to find: Irb_Reinterpret_R8, for example, sees an OP_COPY with one operand.
    tn->TN_def = Make_INS_Array(leaf, OP_COPY, tn, tn->TN_size, 1, 0, 1, opnds);
    return tn;
}

TN *Irb_Assign_Home_TN(ND *target) {
    // The leaves that Irb_Tree_To_TN reads from elsewhere before it asks for a register variable.
    if (target->ND_op != TK_ID || !target->ND_val) return nullptr;
    const ST *s = leaf_sym(target);
    if (is_register_parm(s) || s == Frame_Len_Sym || s == Stack_Sym || s == Frame_Sym || names_frame_segment(s))
        return nullptr;
    // Unlike Irb_Reg_Var_TN this makes the home when the variable has none yet, so an assignment
    // can come before the first read.
    return Irb_Is_Reg_Var(target) ? Irb_Var_Home_TN(target) : nullptr;
}

TN *Irb_Addr_To_TN(ND *addr, TN *target, TN **out_base, TN **out_disp) {
    ND *kid = ND_Kid(addr, 0);
    if (kid->ND_op == TK_ID && kid->ND_val) {
        ST *s = leaf_sym(kid);
        if (ST_Sclass(s) == SC_FORMAL && !(s->ST_flags & STF_OWN_SLOT)) {
            TN *result;
            if (ST_Form(s) == FORM_CFORM && s->ST_cform) {
                result = copy_into(addr, Irb_Value(Make_Id_Node(s->ST_cform)), target);
            } else if (ST_Form(s) == FORM_REG) {
                result = copy_into(addr, register_parm_tn(s), target);
            } else {
                const FRAME_SEG &seg = Frame_Segs[SEG_FORMALS];
                if (!seg.base_tn) VX_INTERNAL_ERROR("the formal-argument segment has no base TN");
                // When the segment has a deferred symbol, the displacement is that symbol's text
                // plus ST_ofst; otherwise it is the number itself.
                TN *disp = (seg.flags & 0x40) && seg.deferred_sym
                               ? sym_text_lit(s->ST_ofst, Make_Id_Node(seg.deferred_sym))
                               : Gen_Literal_TN(s->ST_ofst, 4, 0);
                result = Irb_Append_TN(addr, OP_LOAD, target, 4, seg.base_tn, disp);
                result->TN_flags |= TN_LOAD;
                Irb_Give_XTN(result);
            }
            result->TN_flags |= TN_INVARIANT;
            return result;
        }
    }
    if (kid->ND_op == TK_LABEL) return Irb_Label_Address(kid, target);
    int32_t op = Irb_Load_Addr_Op();
    IRB_MEM_OPERANDS m = Irb_Mem_Addr(kid, op);
    TN *base = m.base, *second = m.second;
    // An operand that came back only as the second part moves up to base, so the code below need
    // only ask whether second is present.
    if (!base) base = second, second = nullptr;
    TN *result;
    if (m.scale && second) {
        // An index scaled by 2, 4 or 8 is handled by a single instruction. Any other factor, say
        // 12, is applied to the index first, and the sum is then formed as for an unscaled one.
        if (m.scale == 2 || m.scale == 4 || m.scale == 8) {
            if (out_base) VX_INTERNAL_ERROR("a scaled index has no base and displacement form");
            result = Irb_Append_TN(addr, OP_LOADADDR_SCALED, target, 4, base, second, Gen_Literal_TN(m.scale, 4, 0));
            result->TN_flags |= TN_INVARIANT | TN_ADDR;
            return result;
        }
        second = Irb_Scale_Index(addr, second, m.scale);
    }
    if (out_base) {
        *out_base = base;
        if (out_disp) *out_disp = second;
        return base;
    }
    if (!second) {
        // A lone literal still has to be brought into a register, while a lone register value is
        // the address already and is copied only for a target.
        if (TN_Is_Literal(base)) return Irb_Load_Address(kid, base, target);
        result = copy_into(addr, base, target);
        result->TN_flags |= TN_INVARIANT;
        return result;
    }
    result = Irb_Append_TN(addr, op, target, 4, base, second);
    result->TN_flags |= TN_INVARIANT;
    if (op == OP_LOADADDR) result->TN_flags |= TN_ADDR;
    return result;
}

TN *Irb_Tree_To_TN(ND *tree, TN *target, int32_t flag) {
    Irb_Trace_Tree("Irb_Tree_To_TN", tree);
    TN *result = nullptr;
    int32_t op = tree->ND_op;
    ND *sym = nullptr;
    int32_t value = 0;
    if (op == TO_ADDR && ND_Kid_Count(tree) == 1) {
        ND *kid = ND_Kid(tree, 0);
        if (kid->ND_op == TK_ID && kid->ND_val) {
            ST *s = leaf_sym(kid);
            int32_t sc = ST_Sclass(s);
            // A variable still based on Bour_Sym has to be given storage before its address can be
            // formed.
            if ((sc == SC_LOCAL || (sc == SC_SAVED && IR_Language == LANG_FORTRAN)) && s->ST_base == &Bour_Sym)
                Alloc_Var_Storage(s);
        }
        result = Irb_Addr_To_TN(tree, target, nullptr, nullptr);
    } else if (op == TO_TN) {
        result = static_cast<TN *>(tree->ND_val);
        // A ready TN is handed back and not copied, so a different target is an error.
        if (target && target != result) VX_INTERNAL_ERROR("have to copy TO_TN");
    } else if ((is_leaf(tree) && Is_Const_Node(tree, nullptr)) || op == TK_CHAR_LIT ||
               (op == TO_TAS && Is_Const_Node(tree, nullptr))) {
        // A TO_TAS over a constant has kids and therefore needs its own test above. Other constant
        // trees with kids do not come this way.
        result = Irb_Const_To_TN(tree, target);
    } else if (op == TK_ID && tree->ND_val && is_register_parm(leaf_sym(tree))) {
        result = copy_into(tree, register_parm_tn(leaf_sym(tree)), target);
    } else if (op == TK_ID && tree->ND_val && leaf_sym(tree) == Frame_Len_Sym) {
        TN *lit = string_lit(Frame_Len_Sym->ST_name);
        Irb_Note_Sym_Named(Frame_Len_Sym);
        result = Irb_Load_Address(tree, lit, target);
    } else if (op == TK_LABEL) {
        result = Irb_Label_Address(tree, target);
    } else if (op == TK_ID && tree->ND_val && (result = frame_segment_tn(tree)) != nullptr) {
        result = copy_into(tree, result, target);
    } else if (!target && !flag && Irb_Is_Reg_Var(tree)) {
        // With a target or a non-zero flag this branch is passed over, and the variable is read
        // through Irb_Mem_Access instead.
        result = Irb_Var_Home_TN(tree);
    } else if (sym_plus_const(tree, &sym, &value)) {
        ST *s = leaf_sym(sym);
        // The sum x + 8 is built either as the address of x followed by an addition of 8, or as
        // one address whose text includes the offset. The first needs an offset that fits OP_UADD
        // as an immediate, and it is not used for the frame length symbol.
        if (Trace_26_10 && s != Frame_Len_Sym && Targ_Imm_Fits(value, OP_UADD)) {
            INS *ins = Irb_Add_Lit_Address(value, sym, target);
            result = ins->INS_TN;
        } else {
            result = Irb_Load_Address(tree, sym_text_lit(value, sym), target);
        }
    } else {
        result = Irb_Mem_Access(tree, target);
    }
    Irb_Trace_Tree("Irb_Tree_To_TN done", tree);
    return result;
}

TN *Irb_Expr_Into_TN(ND *tree, TN *target) {
    TN *result = Irb_Tree_To_TN(tree, target, 0);
    // Where the value came back in another TN, a copy makes sure that the target holds it.
    if (target && result != target) copy_into(tree, result, target);
    TN *t = target ? target : result;
    // A value that was loaded, stored, passed or returned gets an XTN, unless it is invariant or a
    // literal.
    if (!(t->TN_flags & TN_INVARIANT) && (t->TN_flags & (TN_LOAD | TN_STORE | TN_ARG | TN_CALL)) && !TN_Is_Literal(t))
        Irb_Give_XTN(t);
    return t;
}
