// Calls in the PowerPC special expansion: the branch-and-link of a call (direct for a callee that
// assembler statements may reach, else the generic call), the PIC base saved around callees that
// may change it, the value a call returns taken from its result register, and the call through
// a register by object format (the ._ptrgl glue, a function descriptor, or the count register).
#include "codegen/expand/ppc_expand_call.h"

#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_reload.h"

int32_t Unit_Makes_Calls = 0;
ND *TOC_Save_Temp = nullptr;
int32_t Divide_Guard_On = 0;
int32_t Calls_Through_Descriptors = 0;
int32_t Ptrgl_Declared = 0;

// Defined with the argument side (ppc_expand_call_args.cpp).
CGINS *Expand_Initcall(CGINS *m);
CGINS *Expand_Pusharg(CGINS *m);

namespace {

// ST_moreflags bits the front end sets on call targets.
constexpr uint32_t ST_KEEPS_PIC_BASE = 1u << 4;  // the callee may change the PIC base register
constexpr uint32_t ST_ASM_CALLEE = 1u << 5;      // called directly from a file with asm statements

// The symbol a TO_CALL tree calls by name, or null.
const ST *callee_symbol(const ND *tree) {
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return nullptr;
    const ND *callee = ND_Kid(tree, 0);
    return callee->ND_op == TK_ID ? static_cast<const ST *>(callee->ND_val) : nullptr;
}

bool callee_has(const ND *tree, uint32_t bit) {
    const ST *s = callee_symbol(tree);
    return s && (s->ST_moreflags & bit);
}

TN *needed(TN *tn, const char *what) {
    if (!tn) VX_INTERNAL_ERROR("BB:%d: call expansion needs %s, which the unit does not have", int(PPC_BB_Num()), what);
    return tn;
}

// The reload of the PIC base from TOC_Save_Temp; every instruction of it is appended in order.
void reload_pic_base(const CGINS *origin) {
    TN *pic = needed(PIC_Base_TN, "the PIC base register");
    for (CGINS *r = Gen_TN_Reload(Get_TOC_Save_Temp(), pic); r;) {
        CGINS *next = r->CGINS_next;
        r->CGINS_next = r->CGINS_prev = nullptr;
        if (!r->CGINS_insch && origin) r->CGINS_insch = origin->CGINS_insch;
        PPC_Append(r);
        r = next;
    }
}

// The call mark goes on the first call of what was made; its result carries the call's flags
// and the extension (alias and interprocedural data) of the result the call had.
void mark_call(CGINS *first, const TN *old_result) {
    for (CGINS *cg = first; cg; cg = cg->CGINS_next) {
        const OPDT *row = Opdt_Row(cg->CGINS_ins->INS_opcode);
        if (!row || !(row->OPDT_props & OPP_CALL)) continue;
        cg->CGINS_flags |= CGF_CALL;
        TN *r = cg->CGINS_ins->INS_TN;
        if (!r || TN_Is_Literal(r)) return;
        r->TN_flags |= TN_CALL;
        // A result without an extension gets an empty one: the flag must never name no record.
        if (old_result && (old_result->TN_flags & TN_HAS_XTN) && old_result->TN_xtn) {
            r->TN_xtn = old_result->TN_xtn;
            r->TN_flags |= TN_HAS_XTN;
        } else {
            Gen_XTN(r, nullptr);
        }
        return;
    }
}

// The value a call returns: copied from the result TN of its kind (index 0 the value, 1 the
// second value of a two-register result).
CGINS *expand_call_value(CGINS *c, int32_t index) {
    TN *old = PPC_Result(c);
    ND *tree = PPC_Tree(c);
    if (index == 0) Expand_Call_CGINS(c);
    // A call through a pointer names no routine whose type could say so: its value is floating
    // when the TN receiving it is.
    int32_t floating;
    if (tree && callee_symbol(tree))
        floating = Hard_Float && Is_Float_Tree(tree);
    else
        floating = Hard_Float && old && (old->TN_flags & TN_FLOAT) ? 1 : 0;
    TN *r = Result_Reg_TN2(old, floating, index);
    if (!r) {
        if (index == 1) VX_INTERNAL_ERROR("no second result register for OP_CALL2 in BB:%d", int(PPC_BB_Num()));
        VX_INTERNAL_ERROR("BB:%d: no result register for %s", int(PPC_BB_Num()), Op_Name(c->CGINS_ins->INS_opcode));
    }
    set_tn_class(r, TN_Reg_Class_Word(r));
    INS *now = Copy_INS(c->CGINS_ins);
    now->INS_TN = r;
    c->CGINS_ins = now;
    if (!old || (old->TN_flags & TN_DUMMY) || TN_Is_Literal(old) || old == r) return nullptr;
    return PPC_Gen(c, OP_COPY, tree, old, old->TN_size, 0, {r});
}

// MAC_REG_CALL through a function descriptor: its entry into the count register, its TOC into
// the PIC base (and under gnu its environment into Ep_TN), then the PIC base back.
void descriptor_call(CGINS *m, TN *t) {
    ND *tree = PPC_Tree(m);
    CGINS *entry = PPC_Gen(m, MOP_l, tree, nullptr, 4, 0, {t, PPC_Lit(0)});
    PPC_Append(entry, Gpr_Class_Word);
    TN *pic = needed(PIC_Base_TN, "the PIC base register");
    PPC_Append(PPC_Gen(m, MOP_l, tree, pic, 4, 0, {t, PPC_Lit(4)}), Gpr_Class_Word);
    if (Object_Format == OFORM_GNU)
        PPC_Append(PPC_Gen(m, MOP_l, tree, needed(Ep_TN, "the environment register"), 4, 0, {t, PPC_Lit(8)}),
                   Gpr_Class_Word);
    TN *ctr = needed(Ctr_TN, "the count register");
    PPC_Append(PPC_Gen(m, MOP_mtctr, tree, ctr, 4, 0, {entry->CGINS_ins->INS_TN}));
    PPC_Append(PPC_Gen(m, MOP_bctrl, tree, nullptr, 0, 1, {ctr, PPC_Lit(20), PPC_Lit(30)}, CGF_CALL));
    reload_pic_base(m);
}

CGINS *expand_reg_call(CGINS *m) {
    TN *t = PPC_Need_Opnd(m, 0);
    ND *tree = PPC_Tree(m);
    int32_t form = Object_Format;
    if (form == OFORM_AIX) {
        if (!Ptrgl_Declared && Asm_Out_File) {
            fprintf(Asm_Out_File, "\t%s\t%s\n", ".extern", "._ptrgl");
            Ptrgl_Declared = 1;
        }
        TN *ep = needed(Ep_TN, "the environment register");
        PPC_Append(PPC_Gen(m, MOP_oril, tree, ep, 4, 0, {t, PPC_Lit(0)}, CGF_COPY), Gpr_Class_Word);
        PPC_Append(PPC_Gen(m, MOP_bl, tree, nullptr, 0, 1, {Gen_String_Literal_TN("._ptrgl", 0)}, CGF_CALL));
        return nullptr;
    }
    bool descriptors = form == OFORM_WINNT || form == OFORM_GNU ||
                       ((form == OFORM_QXV || form == OFORM_XML) && Calls_Through_Descriptors);
    if (descriptors) {
        descriptor_call(m, t);
        return nullptr;
    }
    TN *ctr = needed(Ctr_TN, "the count register");
    PPC_Append(PPC_Gen(m, MOP_mtctr, tree, ctr, 4, 0, {t}));
    PPC_Append(PPC_Gen(m, MOP_bctrl, tree, nullptr, 0, 1, {ctr, PPC_Lit(20), PPC_Lit(30)}, CGF_CALL));
    return nullptr;
}

}  // namespace

ND *Get_TOC_Save_Temp() {
    if (!TOC_Save_Temp) {
        TN *pic = needed(PIC_Base_TN, "the PIC base register");
        TOC_Save_Temp = New_Spill_Temp_Node(Reg_Widest_BEType(pic->TN_reg));
    }
    return TOC_Save_Temp;
}

void Expand_Call_CGINS(CGINS *c) {
    ND *tree = PPC_Tree(c);
    TN *old = PPC_Result(c);
    bool keeps_pic = callee_has(tree, ST_KEEPS_PIC_BASE);
    bool asm_callee = callee_has(tree, ST_ASM_CALLEE);
    if (keeps_pic) {
        TN *sp = needed(Sp_TN, "the stack pointer");
        PPC_Append(PPC_Gen(c, MOP_l, tree, needed(PIC_Base_TN, "the PIC base register"), 4, 0, {sp, PPC_Lit(0)}),
                   Gpr_Class_Word);
    }
    if (!File_Has_Asm_Stmts || !asm_callee) Unit_Makes_Calls = 1;
    CGINS *first;
    if (File_Has_Asm_Stmts && asm_callee && c->CGINS_ins->INS_nopnds > 1) {
        CGINS *bl = Gen_CGINS_Copy(c->CGINS_ins);
        bl->CGINS_ins->INS_opcode = MOP_bl;
        TN *dummy = Gen_TN(4, 0);
        dummy->TN_flags |= TN_DUMMY;
        dummy->TN_def = bl->CGINS_ins;
        bl->CGINS_ins->INS_TN = dummy;
        bl->CGINS_insch = c->CGINS_insch;
        first = PPC_Append(bl);
    } else {
        first = Reexpand_CGINS(PPC_Gen(c, GEN_ICALL, tree, nullptr, 4, 1, {PPC_Need_Opnd(c, 0)}));
    }
    mark_call(first, old);
    if (keeps_pic) reload_pic_base(c);
}

CGINS *Expand_Call_Op(CGINS *m) {
    switch (m->CGINS_ins->INS_opcode) {
        case OP_CALL: return expand_call_value(m, 0);
        case OP_CALL2: return expand_call_value(m, 1);
        case OP_VCALL: Expand_Call_CGINS(m); return nullptr;
        case MAC_REG_CALL: return expand_reg_call(m);
        case OP_INITCALL: return Expand_Initcall(m);
        case OP_PUSHARG: return Expand_Pusharg(m);
        default: PPC_No_Expansion_Yet(m);
    }
}

void Call_Unit_Reset() {
    Unit_Makes_Calls = 0;
    TOC_Save_Temp = nullptr;
}

void Call_Expand_Reset() {
    Call_Unit_Reset();
    Divide_Guard_On = 0;
    Calls_Through_Descriptors = 0;
    Ptrgl_Declared = 0;
}
