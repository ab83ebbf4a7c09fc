// DEV STAND-IN (not committed)
#include "core/irb_addr.h"
#include "core/bb.h"
#include "core/const_nodes.h"
#include "core/diag.h"
#include "core/expr_tree.h"
#include "core/ins.h"
#include "core/md_unit_setup.h"
#include "core/opcode_codes.h"
#include "core/symtab.h"
#include "core/tcon.h"
#include "core/tn.h"
#include "core/tree_types.h"
#include "core/type_codes.h"
#include "core/frame_slots.h"
#include "core/opcodes.h"
#include "core/irb_expr.h"

// Turns leaf trees into appended loads, literal loads and stores, with variables kept in stack
// slots addressed from Sp_TN. Irb_Tree_To_TN picks the path for a read; loads and stores both call
// place first, so they agree on a symbol's offset. This counter hands out the slots in steps of 8,
// the first at 1000 and the next at 1008, and nothing here resets it.
static int32_t next_slot = 1000;
// A symbol that already has an offset and a base other than Bour_Sym keeps both, so later accesses
// find the same slot.
static void place(ST *s) { if (!s->ST_base || s->ST_base == &Bour_Sym || s->ST_ofst == ST_OFST_UNASSIGNED) { s->ST_base = Stack_Sym; s->ST_ofst = next_slot; next_slot += 8; } }
// A TO_TN node already carries its TN, so target is ignored there and callers must go on with the
// result.
TN *Irb_Tree_To_TN(ND *t, TN *target, int32_t) {
    if (t->ND_op == TO_TN) return static_cast<TN *>(t->ND_val);
    if (Is_Const_Node(t, nullptr)) return Irb_Const_To_TN(t, target);
    return Irb_Mem_Access(t, target);
}
TN *Irb_Mem_Access(ND *t, TN *target) {
    if (t->ND_op != TK_ID) VX_INTERNAL_ERROR("dev: mem %s", Op_Name(t->ND_op));
    ST *s = static_cast<ST *>(t->ND_val);
    place(s);
    TY *ty = Tree_Type(t);
    // Narrow types are read as a full word: sizes 1 and 2 become 4, while 8 selects OP_LOADDOUBLE
    // below.
    int32_t sz = ty->TY_size < 4 ? 4 : ty->TY_size;
    TN *r = target ? target : Gen_TN(sz, Is_Float_Type(ty));
    r->TN_flags |= TN_LOAD;
    INS *ins = Make_INS(t, sz == 8 ? OP_LOADDOUBLE : OP_LOAD, r, sz, 1, 0, 2, Sp_TN, Gen_Literal_TN(s->ST_ofst, 4, 0));
    r->TN_def = ins;
    Append_INS(ins, 0);
    return r;
}
TN *Irb_Const_To_TN(ND *t, TN *target) {
    TCON c; Is_Const_Node(t, &c);
    int32_t v = Targ_To_Host(c);
    // Sharing Zero_TN saves an instruction, but a caller's target must still be written, so zero
    // then takes OP_ILDLIT.
    if (v == 0 && !target && Zero_TN) return Zero_TN;
    TN *r = target ? target : Gen_TN(4, 0);
    INS *ins = Make_INS(t, OP_ILDLIT, r, 4, 1, 0, 1, Gen_Literal_TN(v, 4, 0));
    r->TN_def = ins;
    Append_INS(ins, 0);
    return r;
}
TN *Irb_Store_To_Mem(ND *source, ND *target, TN *value, TN *) {
    if (!value) value = Irb_Expr(source);
    ST *s = static_cast<ST *>(target->ND_val);
    place(s);
    // The dummy TN only gives the store a result operand; the stored value itself is returned for
    // further use.
    TN *d = Gen_TN(4, 0); d->TN_flags |= TN_DUMMY | TN_STORE;
    INS *ins = Make_INS(source, OP_STORE, d, 4, 1, 0, 3, value, Sp_TN, Gen_Literal_TN(s->ST_ofst, 4, 0));
    d->TN_def = ins;
    Append_INS(ins, 0);
    return value;
}


TN *Irb_Addr_To_TN(ND *, TN *, TN **, TN **) { VX_INTERNAL_ERROR("Irb_Addr_To_TN: not built yet"); }
TN *Irb_Label_Address(ND *, TN *) { VX_INTERNAL_ERROR("Irb_Label_Address: not built yet"); }
TN *Irb_Load_Address(ND *, TN *, TN *) { VX_INTERNAL_ERROR("Irb_Load_Address: not built yet"); }
TN *Irb_Load_High_Half(TN *, TN **) { VX_INTERNAL_ERROR("Irb_Load_High_Half: not built yet"); }
INS *Irb_Add_Lit_Address(int32_t, ND *, TN *) { VX_INTERNAL_ERROR("Irb_Add_Lit_Address: not built yet"); }
int32_t Irb_Is_Reg_Var(const ND *) { return 0; }
TN *Irb_Reg_Var_TN(const ND *) { return nullptr; }
TN *Irb_Var_Home_TN(ND *) { VX_INTERNAL_ERROR("Irb_Var_Home_TN: not built yet"); }
// The value comes back in a new TN loaded from the temporary; v itself is not returned.
TN *Irb_Copy_To_Var_Home(TN *v, TY *ty) {
    ND *temp = Aux_Spill_Temp(ty);
    Irb_Store_To_Mem(temp, temp, v, nullptr);
    return Irb_Mem_Access(temp, nullptr);
}
int32_t Narrowing_Extension_Op(int32_t t) { return t == BETYPE_I1 ? OP_SEXT14 : t == BETYPE_I2 ? OP_SEXT24 : t == BETYPE_U1 ? OP_ZEXT14 : t == BETYPE_U2 ? OP_ZEXT24 : 0; }
