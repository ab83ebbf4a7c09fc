// Address descriptions of trees: the symbol part, the base part and the constant offset that an
// address expression reduces to, as memory accesses and the folder's address rule use them.
// Constant parts of member offsets, array indexes and pointer sums go into the offset; what is
// left of an index or pointer expression is added to the base part.
#include "core/irb/irb_addr.h"

#include "core/run/configure.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/ir/data_placement.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcode_codes.h"
#include "core/ir/symtab.h"
#include "core/md/targ_symbols.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"

// A memory reference is reduced to a constant offset plus optional symbol and base parts.
// Gen_Base_Addr recurses through members, elements and substrings to the innermost object and adds
// their offsets on the way back. Leaves end in symbol_addr and dereferences in deref_addr, which
// returns to Gen_Base_Addr for the address of a variable. Irb_Addr_Is_Constant walks the same
// shapes without building a description, so a change to one walk usually needs the same change in
// the other. The only state kept between calls here is the pair of shared base leaves and their
// scope depth.
bool Irb_Int_Const(const ND *n, int32_t *value) {
    TCON c;
    int32_t type = Is_Const_Node(n, &c);
    if (!type || type == BETYPE_R4 || type == BETYPE_R8 || type == BETYPE_R16) return false;
    if (type == BETYPE_I8 || type == BETYPE_U8) {
        int64_t v = int64_t(Tcon_Int64(c));
        // A 64-bit constant passes only if it survives the cut to 32 bits: -1 does, but 2147483648
        // would come back as -2147483648 and is refused.
        if (v != int64_t(int32_t(v))) return false;
    }
    *value = Tcon_Int32(c);
    return true;
}

namespace {

// ST_flags bit 13: a parameter that has a slot of its own (in form 2, a register parameter).
constexpr uint32_t STF_OWN_SLOT = 1u << 13;
constexpr uint32_t SEGF_DEFERRED = 0x40;  // the segment's addresses also name its deferred symbol
constexpr int32_t SEG_FORMALS = 3;

bool is_byte_op(int32_t op) {
    switch (op) {
    case TO_BYTE1: case TO_BYTE2: case TO_BYTE4: case TO_BYTE4F: case TO_BYTE8: case TO_BYTE8F: return true;
    default: return false;
    }
}


// Stricter than Irb_Int_Const: an addend of any type but BETYPE_I4 stays in the pointer
// expression. deref_addr and Irb_Addr_Is_Constant both use this test, so they split the same sums.
bool i4_const(const ND *n, int32_t *value) {
    TCON c;
    if (Is_Const_Node(n, &c) != BETYPE_I4) return false;
    *value = Tcon_Int32(c);
    return true;
}

// The first part becomes the base as it is; later ones are added to it.
void add_base(IRB_ADDR &a, ND *part) {
    a.base_part = a.base_part ? Make_Folded_Node2(OP_IADD, a.base_part, part) : part;
}

// Target offsets wrap like the target's 32-bit addresses.
int32_t add_offset(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// This never returns, so callers may end a path with it without giving a result. The operator is
// cut to 16 bits so that a negative one does not print sign-extended.
[[noreturn]] void bad_tree(const ND *tree) {
    if (Trace_On(TK_WORD4, 4)) {
        fputs("BAD TREE TO Gen_Base_Addr: ", Trace_File);
        fPrint_Tree_Nl(Trace_File, tree);
    }
    VX_INTERNAL_ERROR("BAD TREE 0x%x to Gen_Base_Addr", unsigned(uint16_t(tree->ND_op)));
}

// An index expression: its constant part goes into the offset, the rest into the base part.
void add_index(IRB_ADDR &a, ND *index) {
    int32_t k;
    if (Irb_Int_Const(index, &k)) {
        a.offset = add_offset(a.offset, k);
        return;
    }
    int32_t op = index->ND_op;
    if ((op == OP_IADD || op == OP_UADD) && ND_Kid_Count(index) == 2) {
        // The folder is expected to leave no constant on the left of a sum, so one found here is
        // an internal error.
        if (Irb_Int_Const(ND_Kid(index, 0), &k)) VX_INTERNAL_ERROR("should have folded this case");
        // For i + 3 the offset grows by 3 and only i joins the base part.
        if (Irb_Int_Const(ND_Kid(index, 1), &k)) {
            a.offset = add_offset(a.offset, k);
            add_base(a, ND_Kid(index, 0));
            return;
        }
    }
    if ((op == OP_ISUB || op == OP_USUB) && ND_Kid_Count(index) == 2 && Irb_Int_Const(ND_Kid(index, 1), &k)) {
        // Negating as unsigned keeps the smallest 32-bit value from overflowing; it maps to
        // itself.
        a.offset = add_offset(a.offset, int32_t(0u - uint32_t(k)));
        add_base(a, ND_Kid(index, 0));
        return;
    }
    add_base(a, index);
}

// The byte index of an array element: each index times its dimension's stride, plus the zero
// offset of the array type.
void add_array_index(IRB_ADDR &a, ND *elt) {
    int32_t n = ND_Kid_Count(elt);
    // These operators carry a ready byte index, so neither a stride nor a zero offset applies.
    // With one operand nothing is added.
    if (is_byte_op(elt->ND_op)) {
        if (n > 1) add_index(a, ND_Kid(elt, 1));
        return;
    }
    TY *type = Tree_Type(ND_Kid(elt, 0));
    if (!type || type->TY_kind != KIND_ARRAY) VX_INTERNAL_ERROR("array element of a tree that is no array");
    int32_t dims = int32_t(TY_AR_ndims(type));
    // Operand 0 is the array, so n - 1 operands are indexes. Fewer indexes than dimensions are
    // accepted and the dimensions left out add nothing; more would read strides past the last
    // dimension.
    if (n - 1 > dims) VX_INTERNAL_ERROR("array element with %d indexes of an array of %d dimensions", int(n - 1), int(dims));
    ND *sum = nullptr;
    // With strides 4 and 40, the indexes 2 and 3 give 2 * 4 + 3 * 40 = 128; a zero offset of -44
    // then makes it 84.
    for (int32_t d = 0; d < n - 1; d++) {
        ND *stride = TY_AR_bound(type, d, 2);
        if (!stride) VX_INTERNAL_ERROR("array dimension %d without a stride", int(d + 1));
        ND *term = Make_Folded_Node2(OP_IMPY, ND_Kid(elt, 1 + d), stride);
        sum = sum ? Make_Folded_Node2(OP_IADD, sum, term) : term;
    }
    int32_t zero_offset;
    // A constant zero offset goes directly into the offset; any other joins the sum, so that
    // add_index can still split a constant off the whole.
    if (ND *z = TY_AR_zofst(type)) {
        if (Irb_Int_Const(z, &zero_offset))
            a.offset = add_offset(a.offset, zero_offset);
        else
            sum = sum ? Make_Folded_Node2(OP_IADD, sum, z) : z;
    }
    if (sum) add_index(a, sum);
}

IRB_ADDR deref_addr(ND *pointer);

bool is_section_sym(const ST *s) {
    return s && (s == Rdata_Sym || s == Data_Sym || s == String_Sym || s == Const_Sym || s == Literal_Sym ||
                 s == Near_Data_Sym || s == Near_Data2_Sym);
}

// The shared base leaves of an Irb_Shared_Base_Leaves scope (a unit has two frame bases at most).
int32_t Shared_Leaves_Depth = 0;
ND *Shared_Leaves[2] = {};

// A leaf naming the base symbol b of a frame or stack slot.
ND *base_leaf(ST *b) {
    if (!Shared_Leaves_Depth) return Make_Id_Node(b);
    for (ND *&leaf : Shared_Leaves) {
        // A slot is passed over when it holds another symbol's leaf, or when its leaf has been
        // altered since it was made. An empty slot is filled, and if neither slot serves, the
        // caller gets a fresh, unshared leaf.
        if (leaf && (leaf->ND_op != TK_ID || leaf->ND_val != b || leaf->ND_header != 0 || leaf->ND_extra != 0)) continue;
        if (!leaf) leaf = Make_Id_Node(b);
        return leaf;
    }
    return Make_Id_Node(b);
}

// The tests run from the most special placement to the plain named symbol, and the first that
// applies decides, so their order matters.
IRB_ADDR symbol_addr(ND *tree) {
    IRB_ADDR a{};
    ST *s = static_cast<ST *>(tree->ND_val);
    if (!s) bad_tree(tree);
    // This must come before ST_base is read below, because a constant that has no base yet is
    // handed over for placement here.
    if (tree->ND_op == TK_QUAD_CONST || (tree->ND_op != TK_ID && ST_Class(s) == CLASS_CONST && !s->ST_base))
        if (!s->ST_base) Gen_Read_Only_Constant(s);
    // A function is its own base, and a formal is based on Formal_Sym whatever its ST_base says.
    ST *b = ST_Class(s) == CLASS_FUNC ? s : (ST_Sclass(s) == SC_FORMAL ? Formal_Sym : s->ST_base);
    // An unassigned offset counts as 0 here; the frame case below tests the field again and
    // refuses it.
    int32_t offset = s->ST_ofst == ST_OFST_UNASSIGNED ? 0 : s->ST_ofst;
    if (ST_Class(s) == CLASS_VAR && ST_Form(s) == FORM_CFORM && s->ST_cform) {
        a.base_part = Make_Id_Node(s->ST_cform);
        return a;
    }
    if (ND_Pic(tree)) {
        a.base_part = ST_Class(s) == CLASS_FUNC ? PIC_Base_Text_Tree : PIC_Base_Tree;
        if (!a.base_part) VX_INTERNAL_ERROR("position-independent reference without a base register tree");
        // The reference tree itself is the symbol part, and the symbol's own offset is not added
        // to the description.
        a.sym_part = tree;
        return a;
    }
    if (s->ST_moreflags & STM_NEAR) {
        ST *near = (s->ST_moreflags & STM_NEAR2) ? Near_Data2_Sym : Near_Data_Sym;
        if (!near) bad_tree(tree);
        a.base_part = Make_Id_Node(near);
        // The base register is the section's; the offset from it is that of the object's own
        // label when the object has one.
        a.small_data_name = Is_Own_Data_Label(b) ? b->ST_name : near->ST_name;
        a.offset = offset;
        Irb_Note_Sym_Named(near);
        return a;
    }
    if (b && (b == Stack_Sym || b == Frame_Sym)) {
        if (s->ST_ofst == ST_OFST_UNASSIGNED)
            VX_INTERNAL_ERROR("%s has no frame offset yet", s->ST_name ? s->ST_name : "(unnamed)");
        a.base_part = base_leaf(b);
        a.offset = offset;
        return a;
    }
    if (b && b == Formal_Sym) {
        // Without a slot of its own, the formal is described by the address of the whole tree,
        // with offset 0.
        if (!(s->ST_flags & STF_OWN_SLOT)) {
            a.base_part = Make_Node1(TO_ADDR, tree);
            return a;
        }
        if (ST_Form(s) != FORM_REG) {
            const FRAME_SEG &seg = Frame_Segs[SEG_FORMALS];
            if (!seg.base_sym) bad_tree(tree);
            a.base_part = Make_Id_Node(seg.base_sym);
            a.offset = offset;
            if ((seg.flags & SEGF_DEFERRED) && seg.deferred_sym) a.sym_part = Make_Id_Node(seg.deferred_sym);
            return a;
        }
        // A formal held in a register has no memory address to describe.
        bad_tree(tree);
    }
    int32_t sclass = ST_Sclass(s);
    bool addressed_by_name = ST_Class(s) == CLASS_FUNC || ST_Class(s) == CLASS_CONST || sclass >= SC_COMMON ||
                             sclass == SC_SAVED || s == Frame_Len_Sym || b == s || Is_Nst_Symbol(s) ||
                             is_section_sym(s);
    if (!addressed_by_name) bad_tree(tree);
    a.offset = offset;
    // The offset counts from the base symbol, so the base is named whenever there is one.
    a.sym_part = Make_Id_Node(b ? b : s);
    if ((PIC_Flag || PID_Flag) && Sym_Is_Base_Relative(s)) {
        a.sym_part->ND_header |= 1u;
        // The symbol moves into the base part as an address node, and sym_part is then cleared so
        // that the symbol is not counted twice.
        a.base_part = Make_Node1(TO_ADDR, a.sym_part);
        a.base_part->ND_header |= 1u;
        a.sym_part = nullptr;
    }
    return a;
}

// The address that a pointer expression points at: a constant addend goes into the offset; the
// address of a variable gives the variable's description; a constant pointer is an absolute address.
IRB_ADDR deref_addr(ND *p) {
    // Wrappers are stripped down to their last operand, however deeply nested, so that the addend
    // test sees the sum beneath them.
    for (;;) {
        if (p->ND_op == TO_TAS && ND_Kid_Count(p) == 2) {
            p = ND_Kid(p, 1);
            continue;
        }
        if ((p->ND_op == TO_TAS_INT || p->ND_op == TO_TAS_LOG) && ND_Kid_Count(p) >= 1) {
            p = ND_Kid(p, ND_Kid_Count(p) - 1);
            continue;
        }
        break;
    }
    IRB_ADDR a{};
    int32_t k;
    // Only one addend is split off: for (p + 4) + 8 the offset is 8 and p + 4 stays as the base.
    if ((p->ND_op == OP_IADD || p->ND_op == OP_UADD) && ND_Kid_Count(p) == 2) {
        if (i4_const(ND_Kid(p, 0), &k)) {
            a.offset = k;
            p = ND_Kid(p, 1);
        } else if (i4_const(ND_Kid(p, 1), &k)) {
            a.offset = k;
            p = ND_Kid(p, 0);
        }
    } else if ((p->ND_op == OP_ISUB || p->ND_op == OP_USUB) && ND_Kid_Count(p) == 2 && i4_const(ND_Kid(p, 1), &k)) {
        a.offset = int32_t(0u - uint32_t(k));
        p = ND_Kid(p, 0);
    }
    // For *(&x + 4) the result is the description of x with 4 more in its offset. When the control
    // is nonzero or the trace switch is on, the address node stays whole as the base part.
    if (p->ND_op == TO_ADDR && ND_Kid_Count(p) == 1 && ND_Kid(p, 0)->ND_op == TK_ID && Ctrl_Int(CTRL_farcall) == 0 &&
        !Trace_On(TK_SWITCH, 97)) {
        IRB_ADDR v = Gen_Base_Addr(ND_Kid(p, 0));
        v.offset = add_offset(v.offset, a.offset);
        return v;
    }
    // Both parts stay null for an absolute address: pointer 1000 with addend 4 gives just the
    // offset 1004.
    if (Irb_Int_Const(p, &k)) {
        a.offset = add_offset(a.offset, k);
        return a;
    }
    a.base_part = p;
    return a;
}

}  // namespace

// Scopes may nest, since only their depth is counted.
Irb_Shared_Base_Leaves::Irb_Shared_Base_Leaves() { Shared_Leaves_Depth++; }

// The leaves are dropped when the outermost scope ends, so a later scope cannot pick up leaves
// from an earlier one.
Irb_Shared_Base_Leaves::~Irb_Shared_Base_Leaves() {
    if (--Shared_Leaves_Depth == 0)
        for (ND *&leaf : Shared_Leaves) leaf = nullptr;
}

IRB_ADDR Gen_Base_Addr(ND *tree) {
    int32_t op = tree->ND_op;
    if (op == TO_MOS && ND_Kid_Count(tree) == 2 && ND_Kid(tree, 1)->ND_op == TO_FLD && ND_Kid(tree, 1)->ND_val) {
        IRB_ADDR a = Gen_Base_Addr(ND_Kid(tree, 0));
        const FLD *fld = static_cast<const FLD *>(ND_Kid(tree, 1)->ND_val);
        int32_t offset = fld->FLD_ofst;
        // An aligned bit-field is addressed by its own first byte. At position 8 with width 8 in a
        // 4-byte container, that is byte 8 / 8 = 1 on a little-endian target and 4 - 16 / 8 = 2 on
        // a big-endian one. Without a field type the container is taken as 4 bytes.
        if (FLD_Kind(fld) == FLD_BITFIELD && Is_Aligned_Bitfield(fld)) {
            int32_t pos = FLD_Bitpos(fld), width = FLD_Width(fld);
            int32_t container = fld->FLD_type ? fld->FLD_type->TY_size : 4;
            offset += Tcon_Settings.big_endian ? container - (pos + width) / 8 : pos / 8;
        }
        a.offset = add_offset(a.offset, offset);
        return a;
    }
    if ((op == TO_ARRAYELT || is_byte_op(op)) && ND_Kid_Count(tree) >= 1) {
        IRB_ADDR a = Gen_Base_Addr(ND_Kid(tree, 0));
        add_array_index(a, tree);
        return a;
    }
    if (op == TO_SUBSTR && ND_Kid_Count(tree) >= 2) {
        IRB_ADDR a = Gen_Base_Addr(ND_Kid(tree, 0));
        // Substring positions count from 1, so a start of 3 gives offset 2. Operands after the
        // start do not affect the address.
        a.offset = add_offset(a.offset, -1);
        add_index(a, ND_Kid(tree, 1));
        return a;
    }
    if (op == TO_DEREF && ND_Kid_Count(tree) == 1) return deref_addr(ND_Kid(tree, 0));
    if (op == TO_TAS && ND_Kid_Count(tree) == 2) return Gen_Base_Addr(ND_Kid(tree, 1));
    // The first operand is treated as a pointer, just as under TO_DEREF.
    if (op == TO_RAD_STRUCT && ND_Kid_Count(tree) >= 1) return deref_addr(ND_Kid(tree, 0));
    if (op == TK_LABEL) VX_INTERNAL_ERROR("should not be taking address of label");
    if (ND_Kid_Count(tree) == 0 && (op == TK_ID || Is_Const_Node(tree, nullptr))) return symbol_addr(tree);
    bad_tree(tree);
}

// The recursion goes through Gen_Base_Addr, so a trace shows the outermost tree once and not each
// step.
IRB_ADDR Irb_Addr_Info(ND *tree) {
    Irb_Trace_Tree("Irb_Addr_Info", tree);
    return Gen_Base_Addr(tree);
}

void Irb_Trace_Tree(const char *who, const ND *tree) {
    if (!Trace_On(6, 0x200)) return;
    fprintf(Trace_File, "%s: ", who);
    fPrint_Tree_Nl(Trace_File, tree);
}

void Irb_Note_Sym_Named(ST *sym) {
    if (sym) sym->ST_moreflags |= STM_NAMED_BY_CODE;
}

// The walk goes down to the innermost object and succeeds only at a dereference of a constant
// pointer. Malformed arrays, such as one lacking a stride, give 0 here, where Gen_Base_Addr raises
// an internal error.
int32_t Irb_Addr_Is_Constant(const ND *tree) {
    int32_t k;
    for (;;) {
        int32_t op = tree->ND_op, n = ND_Kid_Count(tree);
        if (op == TO_MOS && n == 2 && ND_Kid(tree, 1)->ND_op == TO_FLD && ND_Kid(tree, 1)->ND_val) {
            tree = ND_Kid(tree, 0);
        } else if ((op == TO_ARRAYELT || is_byte_op(op) || op == TO_SUBSTR) && n >= 1) {
            // For a substring only the start is tested, as nothing after it enters the address.
            for (int32_t i = 1; i < n && (op != TO_SUBSTR || i < 2); i++)
                if (!Irb_Int_Const(ND_Kid(tree, i), &k)) return 0;
            if (op == TO_ARRAYELT) {
                TY *type = Tree_Type(ND_Kid(tree, 0));
                if (!type || type->TY_kind != KIND_ARRAY || n - 1 > int32_t(TY_AR_ndims(type))) return 0;
                // Constant indexes are not enough: each stride used, and the zero offset if
                // present, must be constant too.
                for (int32_t d = 0; d < n - 1; d++)
                    if (!TY_AR_bound(type, d, 2) || !Irb_Int_Const(TY_AR_bound(type, d, 2), &k)) return 0;
                if (TY_AR_zofst(type) && !Irb_Int_Const(TY_AR_zofst(type), &k)) return 0;
            }
            tree = ND_Kid(tree, 0);
        } else if (op == TO_TAS && n == 2) {
            tree = ND_Kid(tree, 1);
        } else if (op == TO_DEREF && n == 1) {
            const ND *p = ND_Kid(tree, 0);
            // This strips the same wrappers as deref_addr and then takes off at most one addend,
            // as it does.
            while ((p->ND_op == TO_TAS && ND_Kid_Count(p) == 2) ||
                   ((p->ND_op == TO_TAS_INT || p->ND_op == TO_TAS_LOG) && ND_Kid_Count(p) >= 1))
                p = ND_Kid(p, ND_Kid_Count(p) - 1);
            bool sum = (p->ND_op == OP_IADD || p->ND_op == OP_UADD) && ND_Kid_Count(p) == 2;
            bool difference = (p->ND_op == OP_ISUB || p->ND_op == OP_USUB) && ND_Kid_Count(p) == 2;
            if (sum && i4_const(ND_Kid(p, 0), &k))
                p = ND_Kid(p, 1);
            else if ((sum || difference) && i4_const(ND_Kid(p, 1), &k))
                p = ND_Kid(p, 0);
            // The address of a variable gives 0 even with a constant addend, because its
            // description still names a symbol or a base.
            return Irb_Int_Const(p, &k) ? 1 : 0;
        } else {
            // A plain variable ends here, since its address is more than an offset.
            return 0;
        }
    }
}
