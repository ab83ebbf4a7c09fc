// The PowerPC special expansion's dispatch and state: the table that sends each operator to its
// routine (chains a routine returns go back to the generic expansion), the per-block set-up, the
// ".any.int." tree, the pinning of a float compare's cror to c0/c1, the unit's scheduling check
// and the small register queries that scheduling and allocation share.
#include "codegen/expand/ppc_expand.h"

#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand_call.h"
#include "codegen/expand/ppc_expand_util.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"

uint32_t Gpr_Class_Word = D_REG(1), Pair_Class_Word = D_REG(2), Fpr_Class_Word = D_REG(3), Crf_Class_Word = D_REG(8);
int32_t PIC_Regs_Needed = 0;
int32_t Local_Label_Counter = 0;
ND *Any_Int_Tree = nullptr;

BB *PPC_BB = nullptr;
TN *PPC_Value_TNs[4] = {};
CGINS *PPC_Last_Cror = nullptr;
CGINS *PPC_Last_Writer[PPC_REG_TABLE_SIZE] = {};
CGINS *PPC_Last_Reader[PPC_REG_TABLE_SIZE] = {};

namespace {

using Routine = CGINS *(*)(CGINS *);

struct DISPATCH_ROW {
    int32_t opcode;
    Routine routine;
};

CGINS *expand_nothing(CGINS *) { return nullptr; }

const DISPATCH_ROW Dispatch_Table[] = {
    {OP_COPY, Expand_Copy},
    {OP_NCOPY, Expand_Ncopy},
    {OP_ADDR_UPDATE, Expand_Addr_Update},
    {OP_ILDLIT, Expand_Ildlit},
    {OP_SPLIT, Expand_Split},
    {MAC_CLEAR_GPR, Expand_Clear_Gpr},
    {OP_CLR, Expand_Bitfield_Op},
    {OP_EXTS, Expand_Bitfield_Op},
    {OP_EXTU, Expand_Bitfield_Op},
    {OP_RLINM, Expand_Bitfield_Op},
    {OP_SET, Expand_Bitfield_Op},
    {OP_MAK, Expand_Bitfield_Op},
    {MAC_MASK_BIT, Expand_Bitfield_Op},
    {OP_BAND, Expand_Band},
    {MAC_BANDN64, Expand_Long_Op},
    {MAC_BNAND64, Expand_Long_Op},
    {MAC_BOR64, Expand_Long_Op},
    {MAC_BOR64IMM, Expand_Long_Op},
    {MAC_BORN64, Expand_Long_Op},
    {MAC_BNOR64, Expand_Long_Op},
    {MAC_BXOR64, Expand_Long_Op},
    {MAC_BXORN64, Expand_Long_Op},
    {MAC_BOR32, Expand_Bor32},
    {MAC_ADD64, Expand_Long_Op},
    {MAC_SUB64, Expand_Long_Op},
    {MAC_ADD64IMM, Expand_Long_Op},
    {MAC_SUB64IMM, Expand_Long_Op},
    {MAC_MPY64, Expand_Long_Op},
    {MAC_LSHLIMM64, Expand_Long_Op},
    {MAC_LSHRIMM64, Expand_Long_Op},
    {MAC_ASHRIMM64, Expand_Long_Op},
    {OP_PRAGMA, expand_nothing},
    {OP_LOAD, Expand_Load_Store},
    {OP_LOAD_UPDATE, Expand_Load_Store},
    {OP_STORE, Expand_Load_Store},
    {OP_STORE_UPDATE, Expand_Load_Store},
    {OP_LOADDOUBLE, Expand_Load_Store},
    {OP_LOADDOUBLE_UPDATE, Expand_Load_Store},
    {OP_STOREDOUBLE, Expand_Load_Store},
    {OP_STOREDOUBLE_UPDATE, Expand_Load_Store},
    {MAC_BCEQ, Expand_Branch_On_Bit},
    {MAC_BCNE, Expand_Branch_On_Bit},
    {MAC_BCLT, Expand_Branch_On_Bit},
    {MAC_BCLE, Expand_Branch_On_Bit},
    {MAC_BCGT, Expand_Branch_On_Bit},
    {MAC_BCGE, Expand_Branch_On_Bit},
    {MAC_DECBCTRNE0, Expand_Dec_Branch},
    {MAC_GETCRFBIT, Expand_Get_Crf_Bit},
    {MOP_cror_e_ge, Expand_Cror},
    {MOP_cror_e_le, Expand_Cror},
    {MAC_CMP64_TAIL, Expand_Cmp64_Tail},
    {MAC_CMP64_POS_IMM_TAIL, Expand_Cmp64_Tail},
    {MAC_CMP64_NEG_IMM_TAIL, Expand_Cmp64_Tail},
    {OP_FLOATDS, Expand_Float_Op},
    {OP_FLOATDUS, Expand_Float_Op},
    {OP_TRUNCSS, Expand_Float_Op},
    {OP_TRUNCSD, Expand_Float_Op},
    {OP_INTSS, Expand_Float_Op},
    {OP_INTSD, Expand_Float_Op},
    {OP_NINTSS, Expand_Float_Op},
    {OP_NINTSD, Expand_Float_Op},
    {OP_TRUNCUSS, Expand_Float_Op},
    {OP_TRUNCUSD, Expand_Float_Op},
    {OP_FABSSS, Expand_Float_Op},
    {OP_FABSDD, Expand_Float_Op},
    {MAC_FDIVD_GUARDED, Expand_Float_Op},
    {MAC_FDIVS_GUARDED, Expand_Float_Op},
    {OP_CALL, Expand_Call_Op},
    {OP_CALL2, Expand_Call_Op},
    {OP_VCALL, Expand_Call_Op},
    {MAC_REG_CALL, Expand_Call_Op},
    {OP_INITCALL, Expand_Call_Op},
    {OP_PUSHARG, Expand_Call_Op},
    {OP_RANGECHK, Expand_Check_Op},
    {OP_NULLCHK, Expand_Check_Op},
    {OP_ZEROCHK, Expand_Check_Op},
};

Routine find_routine(int32_t opcode) {
    for (const DISPATCH_ROW &row : Dispatch_Table)
        if (row.opcode == opcode) return row.routine;
    return nullptr;
}

// The ".any.int." symbol lives in a block of the unit's memory; when the unit's memory is
// released the tree is forgotten, so that no later unit reads through it.
void forget_any_int(void *) { Any_Int_Tree = nullptr; }

// The register-table row of a single general register by its name.
int32_t gpr_row(const char *name) {
    for (int32_t row = 1; row < CRDT_ROW_COUNT; row++)
        if (CRDT_Rows[row].CRDT_ncomp == 1 && CRDT_Rows[row].CRDT_name && strcmp(CRDT_Rows[row].CRDT_name, name) == 0)
            return row;
    return 0;
}

bool is_parm(const TN *tn) { return tn && (tn->TN_flags & TN_PARM) && tn->TN_reg > 0 && tn->TN_reg < CRDT_ROW_COUNT; }

}  // namespace

// ---- shared helpers ----------------------------------------------------------------------------

int32_t PPC_BB_Num() {
    if (Expand_BB) return Expand_BB->BB_num;
    return PPC_BB ? PPC_BB->BB_num : 0;
}

TN *PPC_Opnd(const CGINS *cg, int32_t k) {
    const INS *ins = cg->CGINS_ins;
    return k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
}

TN *PPC_Need_Opnd(const CGINS *cg, int32_t k) {
    TN *tn = PPC_Opnd(cg, k);
    if (!tn)
        VX_INTERNAL_ERROR("BB:%d: operand %d of %s is missing", int(PPC_BB_Num()), int(k + 1),
                          Op_Name(cg->CGINS_ins->INS_opcode));
    return tn;
}

ND *PPC_Tree(const CGINS *cg) { return cg->CGINS_ins->INS_AST; }
TN *PPC_Result(const CGINS *cg) { return cg->CGINS_ins->INS_TN; }
TN *PPC_Lit(int32_t value) { return Gen_Literal_TN(value, 4, 0); }
bool PPC_Has_Value(const TN *tn) { return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE); }
bool PPC_Big_Endian() { return Tcon_Settings.big_endian != 0; }

CGINS *PPC_Gen(const CGINS *origin, int32_t opcode, ND *tree, TN *result, int32_t size, int32_t dummy,
               std::initializer_list<TN *> opnds, uint32_t flags) {
    TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t n = 0;
    for (TN *t : opnds)
        if (n < 4) o[n++] = t;
    CGINS *cg = Gen_CGINS(opcode, tree, result, size, dummy, n, o[0], o[1], o[2], o[3]);
    cg->CGINS_insch = origin ? origin->CGINS_insch : nullptr;
    cg->CGINS_flags |= flags;
    return cg;
}

CGINS *PPC_Append(CGINS *cg, uint32_t class_word) {
    TN *res = cg->CGINS_ins->INS_TN;
    if (res && !(res->TN_flags & TN_DUMMY) && !TN_Is_Literal(res)) {
        if (!class_word) {
            const OPDT *row = Opdt_Row(cg->CGINS_ins->INS_opcode);
            if (row && Desc_Kind(row->OPDT_res) != DESC_NONE) class_word = row->OPDT_res;
        }
        if (class_word) set_tn_class(res, class_word);
    }
    Add_To_CGINS_List(cg);
    return cg;
}

void PPC_No_Expansion_Yet(const CGINS *m) {
    VX_INTERNAL_ERROR("BB:%d: no expansion yet for %s", int(PPC_BB_Num()), Op_Name(m->CGINS_ins->INS_opcode));
}

// ---- the dispatch ----------------------------------------------------------------------------

void Special_Expand(CGINS *macro) {
    int32_t op = macro->CGINS_ins->INS_opcode;
    Routine routine = find_routine(op);
    if (!routine)
        VX_INTERNAL_ERROR("BB:%d: Unknown opcode to Special_Expand: %s (%d)", int(PPC_BB_Num()), Op_Name(op), int(op));
    CGINS *chain = routine(macro);
    // Each made instruction goes back on its own: re-expansion links it into the block's list.
    while (chain) {
        CGINS *next = chain->CGINS_next;
        chain->CGINS_next = nullptr;
        if (next) next->CGINS_prev = nullptr;
        Reexpand_CGINS(chain);
        chain = next;
    }
}

// A load or store is replaced by the accesses made for it, a branch on a condition bit by its bc,
// a copy by its move, a literal load by its immediate forms: none of these routines keeps the
// record it expands, and no TN names the record's instruction as its definition (a macro's
// components are made without one, the copy of a block's instruction leaves it to the original).
bool Special_Expand_Replaces(int32_t opcode) {
    Routine routine = find_routine(opcode);
    return routine == Expand_Load_Store || routine == Expand_Branch_On_Bit || routine == Expand_Copy ||
           routine == Expand_Ildlit;
}

uint32_t TN_Reg_Class_Word(const TN *tn) {
    if ((tn->TN_flags & TN_FLOAT) && Hard_Float) return Fpr_Class_Word;
    if (tn->TN_size == 8) return Pair_Class_Word;
    return Gpr_Class_Word;
}

void CGP_BB_Setup(BB *bb, int32_t) {
    PPC_BB = bb;
    for (TN *&t : PPC_Value_TNs) t = nullptr;
    PPC_Last_Cror = nullptr;
    for (int32_t i = 0; i < PPC_REG_TABLE_SIZE; i++) PPC_Last_Writer[i] = PPC_Last_Reader[i] = nullptr;
    Gpr_Class_Word = D_REG(1);
    Pair_Class_Word = D_REG(2);
    Fpr_Class_Word = D_REG(3);
    Crf_Class_Word = D_REG(8);
    if (PIC_Regs_Needed) {
        Mark_Reg_Used(gpr_row("r11"));
        Mark_Reg_Used(gpr_row("r12"));
    }
}

void Make_Any_Int_Sym() {
    ST *s = static_cast<ST *>(calloc(1, sizeof(ST)));
    pu_mark(s, forget_any_int);
    s->ST_name = save_str(".any.int.");
    s->ST_type = Be_Type_Tbl[BETYPE_I4];
    s->ST_moreflags = CLASS_VAR;
    Any_Int_Tree = Make_Id_Node(s);
}

GRB *Find_Exit_Binding(const BB *bb, int32_t reg) {
    if (!bb || reg <= 0) return nullptr;
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if ((g->GRB_flags & GRB_LIVE_OUT) && g->GRB_reg > 0 && Regs_Overlap(g->GRB_reg, reg)) return g;
    return nullptr;
}

void Pin_Cror_Fields(BB *bb) {
    CGINS *c = PPC_Last_Cror;
    if (!c || !CR0_TN || !CR1_TN) return;
    INS *ci = c->CGINS_ins;
    TN *f = ci->INS_TN;
    if (!f || (f->TN_flags & TN_PARM) || ci->INS_nopnds < 4 || ci->INS_opnd[0] == CR1_TN) return;
    if (Ctrl_Int(CTRL_reg) <= 0 || Find_Exit_Binding(bb, CR1_TN->TN_reg)) return;
    CGINS *bc = c->CGINS_next, *cmp = c->CGINS_prev;
    if (!bc || bc->CGINS_ins->INS_opcode != MOP_bc || bc->CGINS_ins->INS_nopnds < 3 || bc->CGINS_ins->INS_opnd[0] != f)
        return;
    if (!cmp || cmp->CGINS_ins->INS_opcode != MOP_fcmpu) return;
    TN *cr = cmp->CGINS_ins->INS_TN;
    if (!cr || (cr->TN_flags & TN_PARM) || cr != ci->INS_opnd[0]) return;
    if (!PPC_Has_Value(ci->INS_opnd[1])) return;
    // The compare writes c0 and the cror c1: the bits computed for field 0 stay right, and the
    // target bit moves one field up.
    TN *bit = PPC_Lit(ci->INS_opnd[1]->TN_litvalue + 4);
    cmp->CGINS_ins->INS_TN = CR0_TN;
    ci->INS_opnd[0] = CR0_TN;
    ci->INS_TN = CR1_TN;
    ci->INS_opnd[1] = bit;
    bc->CGINS_ins->INS_opnd[0] = CR1_TN;
    bc->CGINS_ins->INS_opnd[2] = bit;
}

void Check_Long_Add_Sched(BB *first) {
    for (BB *bb = first; bb; bb = bb->BB_next)
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            const INS *ins = cell->INSCH_ins;
            int32_t op = ins->INS_opcode;
            bool add = op == OP_IADD || op == OP_UADD || op == OP_ISUB || op == OP_USUB;
            if (add && ins->INS_TN && ins->INS_TN->TN_size == 8) {
                Set_Control_Value(CTRL_sched, 0);
                return;
            }
            if (cell == bb->BB_lastINSCH) break;
        }
}

bool Is_Compare_Opcode(int32_t op) {
    return op == MOP_cmp || op == MOP_cmpi || op == MOP_cmpl || op == MOP_cmpli || op == MOP_fcmpo || op == MOP_fcmpu;
}

int32_t CR_Field_Of_Row(int32_t row) {
    // Class 8 holds the condition fields; the whole condition register and the count register
    // are of other classes.
    constexpr uint32_t cr_field_class = 1u << (8 - 1);
    if (row <= 0 || row >= CRDT_ROW_COUNT) return -1;
    const CRDT &r = CRDT_Rows[row];
    if (!(r.CRDT_classes & cr_field_class) || r.CRDT_hw < 0 || r.CRDT_hw > 7) return -1;
    return r.CRDT_hw;
}

int32_t Compare_Result_Reg_Word(const CGINS *cg) {
    return Is_Compare_Opcode(cg->CGINS_ins->INS_opcode) ? CR_Field_Of_TN(cg->CGINS_ins->INS_TN) : 0;
}

int32_t CGINS_Opnd0_Hw_Reg(const CGINS *cg) {
    return cg->CGINS_ins->INS_nopnds > 0 ? CR_Field_Of_TN(cg->CGINS_ins->INS_opnd[0]) : 0;
}

int32_t CR_Field_Of_TN(const TN *tn) { return is_parm(tn) ? CRDT_Rows[tn->TN_reg].CRDT_hw : 0; }

void PPC_Expand_Reset() {
    CGP_BB_Setup(nullptr, 0);
    PPC_BB = nullptr;
    PIC_Regs_Needed = 0;
    Local_Label_Counter = 0;
    Any_Int_Tree = nullptr;
    Call_Expand_Reset();
}
