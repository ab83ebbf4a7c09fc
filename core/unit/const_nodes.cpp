// Constant leaves, their values and comparisons, and the symbols naming read-only constants.
#include "core/unit/const_nodes.h"

#include <cstdio>
#include <cstring>

#include "codegen/output/xml_elements.h"
#include "core/ir/aux_types.h"
#include "core/md/branch_cond.h"
#include "core/run/configure.h"
#include "core/unit/expr_tree.h"
#include "core/md/opcodes.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"

// Builds constant leaves and reads them back. A host value is first turned into a TCON, whose
// bytes Find_Literal_Sym interns as a symbol; the leaf then carries that symbol and an operator
// picked by type code. Reading goes the other way, from operator to type code through the same
// table and from the symbol's name slot back to a TCON. Nst_Counter, the only changing state here,
// numbers the names given to read-only data.
int32_t Nst_Counter = 0;

namespace {

const int16_t Const_Ops[12] = {
    0, TK_I1_CONST, TK_I2_CONST, TK_INT_CONST, TK_I8_CONST, TK_L1_CONST, TK_L2_CONST,
    TK_LOG_CONST, TK_U8_CONST, TK_REAL_CONST, TK_DOUBLE_CONST, TK_QUAD_CONST,
};

int32_t type_of_const_op(int32_t op) {
    for (int32_t t = 1; t <= 11; ++t)
        if (Const_Ops[t] == op) return t;
    return 0;
}

}  // namespace

int32_t Const_Op_Of_Type(int32_t betype) { return betype >= 1 && betype <= 11 ? Const_Ops[betype] : 0; }

// The type code is part of the interned bytes, so two leaves share a symbol only when type and
// value bytes all agree.
ND *Make_Const_Node(TCON c) {
    int32_t op = Const_Op_Of_Type(c.type);
    if (!op) return nullptr;
    // Find_Literal_Sym keeps its own copy of the bytes when it makes a new symbol.
    ST *s = Find_Literal_Sym(reinterpret_cast<const uint8_t *>(&c), int32_t(sizeof c), Be_Type_Tbl[c.type]);
    ND leaf{};
    leaf.ND_op = int16_t(op);
    leaf.ND_val = s;
    return Copy_Node(&leaf);
}

ND *Make_Int_Const_Node(int32_t value, int32_t betype) {
    TCON c;
    Host_To_Targ(&c, betype, value);
    return Make_Const_Node(c);
}

ND *Make_Int64_Const_Node(uint32_t low, uint32_t high, int32_t betype) {
    TCON c;
    Host64_To_Targ(&c, betype, low, high);
    return Make_Const_Node(c);
}

ND *Make_Zero_Const_Node(int32_t betype) {
    if (betype == BETYPE_R16) return Make_Const_Node(Tcon_R16_Zero);
    TCON c;
    Targ_Conv(&c, betype, Tcon_I4_Zero);
    return Make_Const_Node(c);
}

int32_t Is_Const_Node(const ND *n, TCON *out) {
    while (n->ND_op == TO_TAS) n = ND_Kid(n, 1);
    int32_t type = type_of_const_op(n->ND_op);
    if (!type) return 0;
    if (out) {
        const ST *s = static_cast<const ST *>(n->ND_val);
        memcpy(out, s->ST_name, sizeof *out);
    }
    return type;
}

// The operator is not tested, so n must lead to a constant leaf; Is_Const_Node is the form for a
// node of unknown kind.
void Const_Node_Tcon(TCON *out, const ND *n) {
    while (n->ND_op == TO_TAS) n = ND_Kid(n, 1);
    const ST *s = static_cast<const ST *>(n->ND_val);
    memcpy(out, s->ST_name, sizeof *out);
}

// The condition becomes an opcode that Targ_Op evaluates on the target constants; both nodes must
// be constant leaves.
int32_t Const_Compare(const ND *a, int32_t cond, const ND *b) {
    TCON ca, cb, r;
    Const_Node_Tcon(&ca, a);
    Const_Node_Tcon(&cb, b);
    Targ_Op(&r, Cond_Opcode(cond), ca, cb, nullptr);
    return Targ_To_Host(r) != 0 ? 1 : 0;
}

ST *Make_Nst_Symbol(ST *constant) {
    ST *s = Aux_New_ST();
    s->ST_type = Be_Type_Tbl[BETYPE_I1];
    char name[32];
    if (Object_Format == OFORM_XML) {
        // The xml description names the data by the constant's element id, given once.
        if (!constant->ST_id_num) constant->ST_id_num = Next_Elm_Id();
        // 0x40 is '@': element id 12 gives "@12", and a repeated call for that constant gives the
        // same name.
        snprintf(name, sizeof name, "%c%d", 0x40, int(constant->ST_id_num));
        s->ST_id_num = constant->ST_id_num;
    } else {
        snprintf(name, sizeof name, "Nst.%d", int(Nst_Counter));
        // Advances per call, not per constant, so naming one constant twice uses two numbers.
        ++Nst_Counter;
    }
    s->ST_name = save_str(name);
    s->ST_base = s;
    s->ST_ofst = 0;
    // Bits 4 to 6 hold the storage class and are cleared first, so that the old class does not mix
    // with the new.
    s->ST_flags = (s->ST_flags & ~0x70u) | (uint32_t(SC_STATIC) << 4);
    return s;
}

void Const_Nodes_Reset() { Nst_Counter = 0; }
