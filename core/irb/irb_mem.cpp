// Memory accesses of the IR builder: the base and displacement (or index) operands of a load or
// store, the opcodes by the accessed type, and the loads and stores themselves. An address that the
// 16-bit displacement cannot reach gets a high half (OP_LOADHI) and a sign-extended low half.
#include <cstdio>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/ir/data_placement.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_slots.h"
#include "core/unit/ins.h"
#include "core/irb/irb_addr.h"
#include "core/irb/irb_expr.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/md/targ_imm.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"

namespace {

// Irb_Store_To_Mem tests this bit together with the SC_FORMAL class and the FORM_REG form; only
// when all three hold is a store turned into a register copy instead of a memory write.
constexpr uint32_t STF_OWN_SLOT = 1u << 13;
constexpr uint16_t XTNF_MATCHED = 1u << 1;
constexpr int32_t POWER_FAMILY = 1;

TN *lit(int32_t value) { return Gen_Literal_TN(value, 4, 0); }

// Configuration inverts trace kind 6 bits 1 and 0x10 (Configure), so such a bit is clear exactly
// when the user gave it: the store trace and scaled indexes are asked for by giving the bit.
bool kind6_given(uint32_t bit) { return !Trace_On(6, int32_t(bit)); }

// The symbol is noted as named before its text is built, because the operand made here is a string
// literal and carries no link to the ST. Code that builds such text on its own, as
// position_independent does, has to make the same call.
TN *sym_text(int32_t offset, ND *sym_part) {
    Irb_Note_Sym_Named(static_cast<ST *>(sym_part->ND_val));
    return Gen_String_Literal_TN(sPrint_Sym_Ofst(offset, sym_part), 0);
}

// The scaled-index form of a base part: x * constant or x << constant.
bool scaled_index(ND *tree, ND **index, int32_t *scale) {
    // Only the right operand is tested for the constant, so 4 * x is not taken as a scaled index
    // while x * 4 is. On false the outputs are not to be read.
    if (ND_Kid_Count(tree) != 2) return false;
    TCON c;
    int32_t type = Is_Const_Node(ND_Kid(tree, 1), &c);
    // A zero type means the node is no constant. Floating constants are refused too, since the
    // scale is read as a 32-bit integer.
    if (!type || type == BETYPE_R4 || type == BETYPE_R8 || type == BETYPE_R16) return false;
    int32_t k = Tcon_Int32(c);
    // A factor of zero or less is refused; a scale of 0 in IRB_MEM_OPERANDS means there is no
    // scaled index. For shifts the limit of 30 keeps 1 << k a positive int32_t: x << 3 gives scale
    // 8.
    if (tree->ND_op == OP_IMPY && k > 0) {
        *scale = k;
    } else if (tree->ND_op == OP_LSHL && k >= 0 && k <= 30) {
        *scale = 1 << k;
    } else {
        return false;
    }
    *index = ND_Kid(tree, 0);
    return true;
}

// Base plus an offset outside the displacement range: the offset's high half is added to the base
// and its low half stays as the displacement.
void add_large_offset(IRB_MEM_OPERANDS &m, ND *tree, TN *base, int32_t offset) {
    if (Irb_Model_Has(OP_LOADHI)) {
        TN *low = nullptr;
        TN *hi = Irb_Load_High_Half(lit(offset), &low);
        m.base = Irb_Append_TN(tree, OP_UADD, nullptr, 4, base, hi);
        // When the low 16 bits are zero the high half is already the whole offset, as with
        // 0x20000, so no second operand is kept and access_operands later supplies a displacement
        // of 0.
        m.second = (offset & 0xFFFF) ? low : nullptr;
    } else {
        m.base = Irb_Append_TN(tree, OP_UADD, nullptr, 4, base, Irb_Load_Address(tree, lit(offset), nullptr));
        m.second = nullptr;
    }
}

// A symbol's address text split into a high half and its low part, or loaded whole.
void split_symbol(IRB_MEM_OPERANDS &m, ND *tree, TN *text) {
    if (Irb_Model_Has(OP_LOADHI)) {
        m.base = Irb_Load_High_Half(text, &m.second);
    } else {
        // Only the second operand is set here. access_operands moves a lone register to the base,
        // so callers must accept a result without a base.
        m.second = Irb_Load_Address(tree, text, nullptr);
    }
}

// With Trace_26_10 on, the bare symbol is loaded and the offset kept apart as a literal, so
// accesses to different members of one symbol use the same address text. Frame_Len_Sym and a zero
// offset always take the combined text at the end.
void symbol_only(IRB_MEM_OPERANDS &m, ND *tree, const IRB_ADDR &a) {
    const ST *s = static_cast<const ST *>(a.sym_part->ND_val);
    if (Trace_26_10 && s != Frame_Len_Sym && a.offset != 0) {
        if (Irb_Disp_Fits(a.offset)) {
            m.base = Irb_Load_Address(tree, sym_text(0, a.sym_part), nullptr);
            m.second = lit(a.offset);
            return;
        }
        if (Irb_Model_Has(OP_LOADHI) && Trace_On(TK_SWITCH, 67)) {
            // Adding 32768 before masking rounds to the nearest multiple of 65536, so that the
            // remainder fits a signed 16-bit displacement. For offset 0x18000 the high part is
            // 0x20000 and the remainder -32768; for 0x17FFF they are 0x10000 and 32767. The
            // arithmetic is unsigned to avoid signed overflow.
            int32_t high = int32_t((uint32_t(a.offset) + 32768u) & 0xFFFF0000u);
            m.base = Irb_Load_Address(tree, sym_text(high, a.sym_part), nullptr);
            m.second = lit(int32_t(uint32_t(a.offset) - uint32_t(high)));
            return;
        }
    }
    split_symbol(m, tree, sym_text(a.offset, a.sym_part));
}

void small_data(IRB_MEM_OPERANDS &m, ND *tree, const IRB_ADDR &a) {
    TN *base = Irb_Value(a.base_part);
    int32_t offset = a.offset;
    // An offset out of displacement range is added to the base register and then cleared, so the
    // operand text below names the symbol without an offset.
    if (!Irb_Disp_Fits(offset)) {
        base = Irb_Append_TN(tree, OP_UADD, nullptr, 4, base, Irb_Load_Address(tree, lit(offset), nullptr));
        offset = 0;
    }
    if (!Sdata_Format || !Sdata_Offset_Format) VX_INTERNAL_ERROR("small-data reference without a small-data operand form");
    char text[600];
    if (offset == 0)
        snprintf(text, sizeof text, Sdata_Format, a.small_data_name);
    else
        snprintf(text, sizeof text, Sdata_Offset_Format, a.small_data_name, int(offset));
    m.base = base;
    m.second = Gen_String_Literal_TN(text, 0);
}

void position_independent(IRB_MEM_OPERANDS &m, ND *tree, const IRB_ADDR &a) {
    ST *s = static_cast<ST *>(a.sym_part->ND_val);
    Irb_Note_Sym_Named(s);
    bool bare = Object_Format == OFORM_WINNT || Object_Format == OFORM_QXV || Object_Format == OFORM_EABI ||
                Object_Format == OFORM_XML;
    char name[600], text[640];
    snprintf(name, sizeof name, bare ? "%s" : ".%s", s->ST_name ? s->ST_name : "");
    // The offset of a member or element of the symbol stays part of the operand.
    if (a.offset > 0)
        snprintf(text, sizeof text, "((%s)+%d)", name, int(a.offset));
    else if (a.offset < 0)
        snprintf(text, sizeof text, "((%s)-%u)", name, unsigned(0u - uint32_t(a.offset)));
    else
        snprintf(text, sizeof text, "%s", name);
    TN *disp = Gen_String_Literal_TN(text, 0);
    // For these two formats the text is not used directly as a displacement: it is loaded into a
    // register first, which makes the access base plus index.
    if (Object_Format == OFORM_QXV || Object_Format == OFORM_EABI) disp = Irb_Load_Address(a.sym_part, disp, nullptr);
    m.base = Irb_Value(a.base_part);
    m.second = disp;
}

void base_only(IRB_MEM_OPERANDS &m, ND *tree, const IRB_ADDR &a) {
    ND *b = a.base_part;
    bool sum = (b->ND_op == OP_IADD || b->ND_op == OP_UADD) && ND_Kid_Count(b) == 2;
    // A sum can be split into base and index registers only when no offset is left over, because
    // an access has just two address operands. With an offset the whole sum is evaluated into one
    // register and the offset takes the second place.
    if (a.offset == 0 && sum) {
        ND *index = nullptr;
        int32_t scale = 0;
        if (kind6_given(0x10) && b->ND_op == OP_IADD) {
            // Either operand of the sum may be the scaled one; kid 0 is tried first and the other
            // kid becomes the base. In a + (i << 2), kid 1 matches, giving base a, index i and
            // scale 4.
            for (int32_t k = 0; k < 2; k++) {
                if (!scaled_index(ND_Kid(b, k), &index, &scale)) continue;
                m.base = Irb_Value(ND_Kid(b, 1 - k));
                m.second = Irb_Value(index);
                m.scale = scale;
                return;
            }
        }
        m.base = Irb_Value(ND_Kid(b, 0));
        m.second = Irb_Value(ND_Kid(b, 1));
        return;
    }
    TN *value = Irb_Value(b);
    if (a.offset == 0) {
        // A lone register is left as the second operand with no base; access_operands turns it
        // into a base with displacement 0.
        m.second = value;
        return;
    }
    if (Irb_Disp_Fits(a.offset)) {
        m.base = value;
        m.second = lit(a.offset);
        return;
    }
    add_large_offset(m, tree, value, a.offset);
}

// The base part already occupies the base register, so the symbol's address must come whole in a
// second register; there is no room for a separate high and low half. With Trace_26_10 on, an
// offset that fits an OP_UADD immediate is passed to Irb_Add_Lit_Address instead of being printed
// into the symbol text.
void symbol_and_base(IRB_MEM_OPERANDS &m, ND *tree, const IRB_ADDR &a) {
    const ST *s = static_cast<const ST *>(a.sym_part->ND_val);
    m.base = Irb_Value(a.base_part);
    if (Trace_26_10 && s != Frame_Len_Sym && a.offset != 0 && Targ_Imm_Fits(a.offset, OP_UADD)) {
        m.second = Irb_Add_Lit_Address(a.offset, a.sym_part, nullptr)->INS_TN;
        return;
    }
    m.second = Irb_Load_Address(tree, sym_text(a.offset, a.sym_part), nullptr);
}

void print_def_tree(const char *what, const TN *tn) {
    if (!tn) return;
    fprintf(Trace_File, "  %s: ", what);
    if (tn->TN_def && tn->TN_def->INS_AST)
        fPrint_Tree_Nl(Trace_File, tn->TN_def->INS_AST);
    else
        fputs("(none)\n", Trace_File);
}

bool is_single_literal(const IRB_MEM_OPERANDS &m) { return !m.base && m.second && TN_Is_Literal(m.second); }


// The operands of one access: (single) or (base, second), with an absolute address given the zero
// register as base and a scaled index either kept for the scaled opcode or multiplied out.
int32_t access_operands(ND *tree, IRB_MEM_OPERANDS m, int32_t size, int32_t plain_op, int32_t scaled_op,
                        TN **opnds, int32_t *op) {
    *op = plain_op;
    // The scaled opcode is kept only if the scale equals the access size and the model has that
    // opcode. A 4-byte load with scale 4 keeps it; with scale 8 the index is multiplied by 8 and
    // the plain opcode is used.
    if (m.scale) {
        if (m.scale != size || !scaled_op || !Irb_Model_Has(scaled_op))
            m.second = Irb_Scale_Index(tree, m.second, m.scale);
        else
            *op = scaled_op;
    }
    // This must come before the next step, which would otherwise move the literal into the base
    // operand, where a register is needed. Absolute address 100 becomes the zero register plus
    // 100.
    if (is_single_literal(m)) m.base = Irb_Value(Make_Zero_Const_Node(BETYPE_U4));
    // The machine forms take a base register and a displacement: a register alone gets 0.
    if (!m.base) m.base = m.second, m.second = nullptr;
    if (!m.base) VX_INTERNAL_ERROR("memory access without an address operand");
    opnds[0] = m.base;
    opnds[1] = m.second ? m.second : lit(0);
    return 2;
}

// Both access routines call this before they ask for opcodes or an address, so a symbol still
// based on Bour_Sym has been given storage by the time its address is taken apart.
void alloc_if_placeholder(ND *tree) {
    if (tree->ND_op != TK_ID || !tree->ND_val) return;
    ST *s = static_cast<ST *>(tree->ND_val);
    if (s->ST_base == &Bour_Sym) Alloc_Var_Storage(s);
}

// The returned pointer is the caller's buffer, so the text lives only as long as that buffer;
// longer strings are cut to n - 1 characters.
const char *lit_text(const TN *tn, char *buf, size_t n) {
    if (tn->TN_flags & TN_HAS_VALUE)
        snprintf(buf, n, "%d", int(tn->TN_litvalue));
    else
        snprintf(buf, n, "%s", tn->TN_litstring ? tn->TN_litstring : "");
    return buf;
}

}  // namespace

// Afterwards the TN has an XTN with a match and the matched flag. A match set earlier is kept, so
// an XTN shared by several TNs goes on naming the first one.
void Irb_Give_XTN(TN *tn) {
    if (tn->TN_flags & TN_HAS_XTN) {
        if (!tn->TN_xtn->XTN_match) tn->TN_xtn->XTN_match = tn;
    } else {
        Gen_XTN(tn, tn);
    }
    tn->TN_xtn->XTN_flags |= XTNF_MATCHED;
}

TN *Irb_Scale_Index(ND *tree, TN *index, int32_t scale) {
    // A scale too wide for the multiply's immediate field is first loaded into a register.
    TN *factor = Targ_Imm_Fits(scale, OP_IMPY) ? lit(scale) : Irb_Append_TN(tree, OP_ILDLIT, nullptr, 4, lit(scale));
    return Irb_Append_TN(tree, OP_IMPY, nullptr, 4, index, factor);
}

// The result is not yet in machine form: the base may be empty, the second operand may be a lone
// literal or register, and a scale may be pending. access_operands settles these cases, so its
// callers pass the result through it before building an instruction.
IRB_MEM_OPERANDS Irb_Mem_Addr(ND *tree, int32_t) {
    IRB_ADDR a = Irb_Addr_Info(tree);
    IRB_MEM_OPERANDS m{};
    if (a.small_data_name) {
        small_data(m, tree, a);
    } else if (a.sym_part && ND_Pic(a.sym_part) && a.base_part) {
        position_independent(m, tree, a);
    } else if (!a.sym_part && !a.base_part) {
        m.second = lit(a.offset);
        // An absolute address within displacement range stays a single literal. Otherwise it goes
        // into a register, and the low half is dropped when it is zero, as for 0x12340000.
        if (!Irb_Disp_Fits(a.offset)) {
            if (Irb_Model_Has(OP_LOADHI)) {
                TN *low = nullptr;
                m.base = Irb_Load_High_Half(m.second, &low);
                m.second = (a.offset & 0xFFFF) ? low : nullptr;
            } else {
                m.second = Irb_Load_Address(tree, m.second, nullptr);
            }
        }
    } else if (a.sym_part && !a.base_part) {
        symbol_only(m, tree, a);
    } else if (!a.sym_part) {
        base_only(m, tree, a);
    } else {
        symbol_and_base(m, tree, a);
    }
    // Registers that take part in an address are marked, whichever helper produced them; literals
    // in the second place are left unmarked.
    if (m.base) m.base->TN_flags |= TN_ADDR;
    if (m.second && !TN_Is_Literal(m.second)) m.second->TN_flags |= TN_ADDR;
    // This bit is tested directly, unlike bits 1 and 0x10 of the same kind, which go through
    // kind6_given.
    if (Trace_On(6, 0x200)) {
        print_def_tree("base", m.base);
        print_def_tree("second", m.second);
    }
    return m;
}

// The result holds the plain load and store, their scaled forms, a flag that is 1 just for R4 and
// R8, and the access size in bytes. That size is what access_operands compares with an index
// scale.
IRB_MEM_OPCODES determine_opcodes_and_size(ND *tree) {
    // A position-independent reference is accessed as a 4-byte word whatever the type of the tree,
    // so this test comes before the type is looked at.
    if (ND_Pic(tree)) return {OP_LOAD, OP_STORE, OP_LOAD_SCALED, OP_STORE_SCALED, 0, 4};
    const TY *type = Tree_Type(tree);
    int32_t code = BETYPE_BAD;
    int32_t size = type ? type->TY_size : 0;
    if (type && type->TY_kind == KIND_SCALAR) {
        code = type->TY_btype;
        if (code < BETYPE_I1 || code > BETYPE_R8) VX_INTERNAL_ERROR("Can not handle ty%1d ", int(code));
    } else {
        // Objects that are not scalars are moved as an integer of the same size, so only sizes 1,
        // 2, 4 and 8 are accepted; anything else, including a missing type with size 0, ends in
        // the internal error.
        switch (size) {
        case 1: code = Control_Has_Value("signed", CTRL_char) ? BETYPE_I1 : BETYPE_U1; break;
        case 2: code = BETYPE_I2; break;
        case 4: code = BETYPE_I4; break;
        case 8: code = BETYPE_I8; break;
        default:
            if (Trace_On(TK_WORD4, 4)) {
                fprintf(Trace_File, "object size = %d bytes , for tree: ", int(size));
                fPrint_Tree_Nl(Trace_File, tree);
            }
            VX_INTERNAL_ERROR("bad size %d in determine_opcodes_and_size(%x)", int(size), unsigned(uint16_t(tree->ND_op)));
        }
    }
    bool has_byte = Irb_Model_Has(OP_LOADBYTE), has_half = Irb_Model_Has(OP_LOADHALF);
    switch (code) {
    case BETYPE_I1:
        return {has_byte ? OP_LOADBYTE : OP_LOADUBYTE, OP_STOREBYTE, has_byte ? OP_LOADBYTE_SCALED : OP_LOADUBYTE_SCALED,
                OP_STOREBYTE_SCALED, 0, 1};
    case BETYPE_U1: return {OP_LOADUBYTE, OP_STOREBYTE, OP_LOADUBYTE_SCALED, OP_STOREBYTE_SCALED, 0, 1};
    case BETYPE_I2:
        return {has_half ? OP_LOADHALF : OP_LOADUHALF, OP_STOREHALF, has_half ? OP_LOADHALF_SCALED : OP_LOADUHALF_SCALED,
                OP_STOREHALF_SCALED, 0, 2};
    case BETYPE_U2: return {OP_LOADUHALF, OP_STOREHALF, OP_LOADUHALF_SCALED, OP_STOREHALF_SCALED, 0, 2};
    case BETYPE_R4:
        // On this family an R4 access uses the OP_LOADSDOUBLE and OP_STORESDOUBLE pair with a size
        // of 8 and no scaled forms, so access_operands always multiplies out a scaled index here.
        if (Processor_Family == POWER_FAMILY) return {OP_LOADSDOUBLE, OP_STORESDOUBLE, 0, 0, 1, 8};
        return {OP_LOAD, OP_STORE, OP_LOAD_SCALED, OP_STORE_SCALED, 1, 4};
    case BETYPE_I4: case BETYPE_U4: return {OP_LOAD, OP_STORE, OP_LOAD_SCALED, OP_STORE_SCALED, 0, 4};
    case BETYPE_R8: return {OP_LOADDOUBLE, OP_STOREDOUBLE, OP_LOADDOUBLE_SCALED, OP_STOREDOUBLE_SCALED, 1, 8};
    default: return {OP_LOADDOUBLE, OP_STOREDOUBLE, OP_LOADDOUBLE_SCALED, OP_STOREDOUBLE_SCALED, 0, 8};
    }
}

TN *Irb_Mem_Access(ND *tree, TN *target) {
    Irb_Trace_Tree("Irb_Mem_Access", tree);
    alloc_if_placeholder(tree);
    IRB_MEM_OPCODES ops = determine_opcodes_and_size(tree);
    IRB_MEM_OPERANDS m = Irb_Mem_Addr(tree, ops.load_op);
    TN *opnds[2];
    int32_t op;
    int32_t n = access_operands(tree, m, ops.size, ops.load_op, ops.load_scaled_op, opnds, &op);
    ND *source = tree;
    TCON c;
    // The single load yields an 8-byte value here, so for an R4 constant the instruction is
    // attached to the tree promoted to R8. The address was already taken from the original tree.
    if (ops.load_op == OP_LOADSDOUBLE && Is_Const_Node(tree, &c) == BETYPE_R4)
        source = Promote_Type(tree, Be_Type_Tbl[BETYPE_R8]);
    const TY *type = Tree_Type(tree);
    bool sign_byte = ops.size == 1 && type && type->TY_kind == KIND_SCALAR && type->TY_btype < BETYPE_ROW_COUNT &&
                     BEType_Rows[type->TY_btype].is_signed;
    // A signed byte is always extended after the load, so that a target never holds the byte
    // zero-extended (the model may only have the unsigned byte load).
    // Loads are never value-numbered (Irb_Append): a load of the same location in another block,
    // or after a store that the builder did not make, would give a stale value.
    TN *loaded = Irb_Append(source, op, sign_byte ? nullptr : target, ops.size < 4 ? 4 : ops.size, n, opnds)->INS_TN;
    // For a signed byte these marks go on the raw loaded TN, not on the extended one that is
    // returned.
    loaded->TN_flags |= TN_LOAD;
    if (Irb_Loads_Get_XTNs) Irb_Give_XTN(loaded);
    if (!sign_byte) return loaded;
    // The caller's target is written only by this extension: byte 0xFF, which an unsigned load
    // leaves as 255, becomes -1.
    return Irb_Append_TN(tree, OP_SEXT14, target, 4, loaded);
}

// Returns the stored value, not the instruction's result. If value is null it is computed from
// source; match, if given, is the TN to be tied to the location's contents.
TN *Irb_Store_To_Mem(ND *source, ND *target, TN *value, TN *match) {
    if (kind6_given(1)) {
        char buf[600];
        if (!value)
            fputs("NULL) ", Trace_File);
        else if (TN_Is_Literal(value))
            fprintf(Trace_File, "%s(TN1)) ", lit_text(value, buf, sizeof buf));
        else
            fprintf(Trace_File, "TN%1d) ", int(value->TN_number));
        fPrint_Tree_Nl(Trace_File, target);
    }
    Irb_Trace_Tree("Irb_Store_To_Mem", target);
    alloc_if_placeholder(target);
    auto value_of_source = [&]() -> TN * {
        // For an assignment the value is its right-hand side; any other source tree is itself the
        // value.
        ND *v = source && source->ND_op == TO_LET && ND_Kid_Count(source) == 2 ? ND_Kid(source, 1) : source;
        if (!v) VX_INTERNAL_ERROR("store without a value");
        return Irb_Value(v);
    };
    if (target->ND_op == TK_ID && target->ND_val) {
        const ST *s = static_cast<const ST *>(target->ND_val);
        // Such a formal lives in a register, so no address is formed. The copy takes the value and
        // the parameter's TN both as operands and gets a dummy result; match is not used on this
        // path.
        if (ST_Sclass(s) == SC_FORMAL && (s->ST_flags & STF_OWN_SLOT) && ST_Form(s) == FORM_REG) {
            if (!value) value = value_of_source();
            TN *parm = Irb_Tree_To_TN(target, nullptr, 1);
            TN *dummy = Gen_TN(parm->TN_size, 0);
            dummy->TN_flags |= TN_DUMMY;
            TN *opnds[2] = {value, parm};
            INS *copy = Irb_Append(source, OP_REGCOPY, dummy, parm->TN_size, 2, opnds);
            dummy->TN_def = copy;
            return value;
        }
    }
    IRB_MEM_OPCODES ops = determine_opcodes_and_size(target);
    IRB_MEM_OPERANDS m = Irb_Mem_Addr(target, ops.store_op);
    // The address operands are built before the value, so code for the target's address precedes
    // code for the source when the value was not passed in.
    if (!value) value = value_of_source();
    TN *addr[2];
    int32_t op;
    int32_t n = access_operands(target, m, ops.size, ops.store_op, ops.store_scaled_op, addr, &op);
    TN *opnds[3] = {value, addr[0], n > 1 ? addr[1] : nullptr};
    int32_t size = ops.size < 4 ? 4 : ops.size;
    // A store yields no value, yet it gets a result TN of at least 4 bytes, marked as dummy and
    // store, which links back to the instruction and can carry an XTN.
    TN *dummy = Gen_TN(size, 0);
    dummy->TN_flags |= TN_DUMMY | TN_STORE;
    INS *store = Irb_Append(source, op, dummy, size, n + 1, opnds);
    dummy->TN_def = store;
    if (match && !(dummy->TN_flags & TN_HAS_XTN) && !TN_Is_Literal(match)) {
        // The location now holds the value: a load of it finds the match TN by value numbering.
        int32_t load_op = op == ops.store_scaled_op ? ops.load_scaled_op : ops.load_op;
        INS *load = Make_INS_Array(target, load_op, match, size, 1, 0, n, addr);
        Enter_INS_Table(load);
        match->TN_flags |= TN_LOAD;
        Irb_Give_XTN(match);
        // The store's dummy shares the match's XTN, which is certain to exist only after
        // Irb_Give_XTN has run.
        dummy->TN_xtn = match->TN_xtn;
        dummy->TN_flags |= TN_HAS_XTN;
    }
    return value;
}

// The match is the one already recorded in the value's XTN, or else the value itself. A parameter
// TN without a recorded match gets none, so no load is entered for its location. The value must
// not be null.
TN *Irb_Store_TN(ND *source, ND *target, TN *value) {
    TN *match = nullptr;
    if ((value->TN_flags & TN_HAS_XTN) && value->TN_xtn->XTN_match)
        match = value->TN_xtn->XTN_match;
    else if (!(value->TN_flags & TN_PARM))
        match = value;
    return Irb_Store_To_Mem(source, target, value, match);
}

// The value is forced through memory: stored to a fresh spill temporary and loaded back, so the
// result is a new TN. The null match keeps the store from tying the old TN to the temporary.
TN *Irb_Copy_To_Var_Home(TN *value, TY *type) {
    ND *temp = Aux_Spill_Temp_Alloc(type, type);
    Irb_Store_To_Mem(temp, temp, value, nullptr);
    return Irb_Mem_Access(temp, nullptr);
}
