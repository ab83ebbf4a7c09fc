// Profiling calls of a unit: every entry block calls ".mcount" with the address of its own
// counter slot in ".prof.ctrs", the file's array of counter words, which the trailer defines
// (Emit_File_End). The call goes at the start of the block, or, when register
// allocation asks for it, behind the stores that put the incoming register parameters into
// their homes, so that those registers still hold the arguments when they are stored.
#include "codegen/emit/profile_calls.h"

#include "codegen/cgins_text.h"
#include "codegen/output/file_begin_end.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/ir/symtab.h"
#include "core/md/targ_imm.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/reg_tn.h"

namespace {

ST *make_symbol(const char *name, int32_t cls, int32_t sclass) {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    *s = ST{};
    s->ST_name = const_cast<char *>(name);
    s->ST_moreflags = uint32_t(cls);
    s->ST_flags = uint32_t(sclass) << 4;
    s->ST_type = Be_Type_Tbl[BETYPE_I4];
    return s;
}

bool is_frame_base(const TN *tn) { return tn && (tn == Sp_TN || (FP_tn && tn == FP_tn)); }

// The symbol a store's TO_LET tree writes, or null.
const ST *let_target(const INS *ins) {
    const ND *t = ins->INS_AST;
    if (!t || t->ND_op != TO_LET || ND_Kid_Count(t) < 1) return nullptr;
    const ND *lhs = ND_Kid(t, 0);
    return lhs->ND_op == TK_ID ? static_cast<const ST *>(lhs->ND_val) : nullptr;
}

bool is_parameter_home(const ST *s) {
    if (!s) return false;
    if (ST_Sclass(s) == SC_FORMAL) return true;
    // FORTRAN keeps the incoming values of its dummy arguments in locals named ".<name>".
    return IR_Language == 1 && ST_Class(s) == CLASS_VAR && s->ST_name && s->ST_name[0] == '.';
}

// A store of a register parameter through sp or r31 into a parameter's home.
bool is_parameter_store(const INS *ins, const INSCH *prev) {
    if (ins->INS_nopnds < 2 || !is_parameter_home(let_target(ins)) || !is_frame_base(ins->INS_opnd[1])) return false;
    const TN *value = ins->INS_opnd[0];
    if (value && (value->TN_flags & TN_PARM)) return true;
    // A value the front end put together from two halves: OP_LOADHI, then OP_BOR into the value.
    const INS *bor = prev ? prev->INSCH_ins : nullptr;
    const INS *hi = prev && prev->INSCH_prev ? prev->INSCH_prev->INSCH_ins : nullptr;
    return bor && hi && bor->INS_opcode == OP_BOR && bor->INS_TN == value && hi->INS_opcode == OP_LOADHI;
}

}  // namespace

INSCH *Profile_Insert_Point(BB *entry) {
    if (!entry || !Profile_After_Parm_Stores) return nullptr;
    INSCH *after = nullptr;
    for (INSCH *c = entry->BB_firstINSCH; c; c = c->INSCH_next) {
        int32_t op = c->INSCH_ins->INS_opcode;
        if (op == OP_LOADHI || op == OP_BOR) continue;
        if (!is_parameter_store(c->INSCH_ins, c->INSCH_prev)) break;
        after = c;
    }
    return after;
}

void Insert_Profile_Calls() {
    ST *mcount = make_symbol(".mcount", CLASS_FUNC, SC_EXTERN);
    make_symbol(".prof.ctrs", CLASS_VAR, SC_STATIC);
    // With TOC addressing the counters' address is loaded from the TOC, also in a unit that
    // names no TN of it; otherwise it is made as the dialect makes any other static address.
    TN *toc = nullptr;
    if (TOC_Flag) toc = PIC_Base_TN ? PIC_Base_TN : Near_Data2_TN ? Near_Data2_TN : New_Reg_TN(find_reg_named("rtoc"));
    TN *parm = First_Parm_Reg_TN();
    if (!parm) VX_INTERNAL_ERROR("profiling calls need the first parameter register's TN");
    TN *counters = Gen_String_Literal_TN(".prof.ctrs", 0);
    TN *callee = Gen_String_Literal_TN(".mcount", 0);
    XTN *shared = nullptr;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (!(bb->BB_flag & BBF_ENTRY)) continue;
        bb->BB_flag |= 1u << 5;
        int32_t n = Profile_Counter_Size;
        TN *t1 = Gen_TN(4, 0);
        INS *made[6];
        int32_t count = 0;
        if (toc) {
            t1->TN_flags |= TN_LOAD;
            if (!shared) shared = Gen_XTN(t1, nullptr);
            t1->TN_xtn = shared;
            t1->TN_flags |= TN_HAS_XTN;
            made[count++] = Make_INS(nullptr, OP_LOAD, t1, 4, 1, 0, 2, toc, counters);
        } else {
            made[count++] = Make_INS(nullptr, OP_COPY, t1, 4, 1, 0, 1, counters);
        }
        TN *t2 = t1;
        if (n != 0) {
            TN *offset = Gen_Literal_TN(n, 4, 0);
            if (!Targ_Imm_Fits(n, OP_IADD)) {
                TN *big = Gen_TN(4, 0);
                made[count++] = Make_INS(nullptr, OP_ILDLIT, big, 4, 1, 0, 1, offset);
                offset = big;
            }
            t2 = Gen_TN(4, 0);
            made[count++] = Make_INS(nullptr, OP_IADD, t2, 4, 1, 0, 2, t1, offset);
        }
        TN *init = Gen_TN(4, 0);
        init->TN_flags |= TN_DUMMY;
        made[count++] = Make_INS(nullptr, OP_INITCALL, init, 4, 1, 0, 0);
        TN *pushed = Gen_TN(4, 0);
        pushed->TN_flags |= TN_DUMMY;
        int32_t where = parm->TN_number;
        made[count++] = Make_INS(nullptr, OP_PUSHARG, pushed, 4, 1, 0, 3, t2, Gen_Literal_TN(where, 4, 0),
                                 Gen_Literal_TN(-where, 4, 0));
        TN *done = Gen_TN(4, 0);
        done->TN_flags |= TN_DUMMY;
        ND *tree = Make_Node2(TO_CALL, Make_Id_Node(mcount), Make_Node1(TO_VAL, Make_TN_Node(t2)));
        made[count++] = Make_INS(tree, OP_VCALL, done, 4, 1, 0, 1, callee);
        INSCH *at = Profile_Insert_Point(bb);
        for (int32_t i = 0; i < count; i++) at = Insert_INS(bb, made[i], at, at ? 0 : 1);
        Profile_Counter_Size = n + 4;
    }
}
