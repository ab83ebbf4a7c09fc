// Branch clean-up at the unit's end, after every block is bound and peephole-optimised: an
// unconditional branch to the block that follows anyway (possibly over emptied blocks) goes,
// with the instruction that only computed its condition, and a GOTO to a short RETURN block is
// replaced by a copy of that block.
//
// Block labels are recognised by their text: the prefix before the number in the block-label
// format that expansion and emission write, followed by the decimal label number (the block's
// BB_num plus Label_Base). Any other name is not a block label and its branch stays.
#include <cstdio>
#include <cstring>
#include <string>

#include "regalloc/local/lra_local.h"

#include "codegen/cgins.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/save_restore.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_walk.h"

namespace lra_branches_impl {

constexpr uint32_t BBF_CONTAINS_CALL = 1u << 5;
constexpr int32_t RETURN_COPY_LIMIT = 6;

struct LABEL_FORM {
    bool derived;
    bool dollar;  // "L$" / "L$_"; else the dot form "L." / "L.."
};
LABEL_FORM Label_Form;

void derive_label_form() {
    if (Label_Form.derived) return;
    Label_Form.derived = true;
    const char *p = LRA_Block_Label_Format ? strchr(LRA_Block_Label_Format, 'L') : nullptr;
    if (!p) return;
    p++;
    for (int32_t dots = 0; dots < 2 && *p == '.'; dots++) p++;
    Label_Form.dollar = *p == '$';
}

int32_t opcode(const CGINS *cg) { return cg && cg->CGINS_ins ? cg->CGINS_ins->INS_opcode : -1; }
const OPDT *row_of(const CGINS *cg) { return cg && cg->CGINS_ins ? Opdt_Row(cg->CGINS_ins->INS_opcode) : nullptr; }
bool is_call(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    return cg && ((cg->CGINS_flags & CGF_CALL) || (row && (row->OPDT_props & OPP_CALL)));
}
bool is_branch(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    return row && (row->OPDT_props & OPP_BRANCH);
}

bool trace(const BB *bb) { return Trace_On(20, 0x8000, bb) != 0; }

// The label number a block-label name holds, -1 when the name is no block label: the whole
// name is the prefix and decimal digits that fit 32 bits.
int64_t label_number(const char *name) {
    if (!name) return -1;
    const char *p = name;
    if (*p++ != 'L') return -1;
    if (Label_Form.dollar) {
        if (*p++ != '$') return -1;
        if (*p == '_') p++;
    } else {
        if (*p++ != '.') return -1;
        if (*p == '.') p++;
    }
    if (!*p) return -1;
    int64_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX) return -1;
    }
    return v;
}

// The label the branch names: its last operand that is a literal without a value.
int64_t branch_label(const CGINS *j) {
    const INS *ins = j->CGINS_ins;
    for (int32_t k = ins->INS_nopnds - 1; k >= 0; k--) {
        const TN *t = ins->INS_opnd[k];
        if (t && TN_Is_Literal(t) && !(t->TN_flags & TN_HAS_VALUE)) return label_number(t->TN_litstring);
    }
    return -1;
}

int64_t own_label(const BB *bb) { return int64_t(bb->BB_num) + int64_t(Label_Base); }

// Nothing between the block's start and stop markers.
bool holds_nothing(const BB *bb) {
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        int32_t op = opcode(c);
        if (op == OP_NOOP_START) continue;
        return op == OP_NOOP_STOP;
    }
    return true;
}

// The instructions a copy of the RETURN block would hold: after its first, up to its first
// OP_NOOP_STOP, scope markers aside.
int32_t copied_count(const BB *t) {
    int32_t n = 0;
    for (const CGINS *c = t->BB_firstCG ? t->BB_firstCG->CGINS_next : nullptr; c && opcode(c) != OP_NOOP_STOP;
         c = c->CGINS_next)
        if (opcode(c) != MOP_scope) n++;
    return n;
}

// The instruction before the branch may go with it when it only fed the branch.
bool feeding_ins_dead(BB *bb, CGINS *k) {
    if (!k || LRA_Is_Pair(k) || is_call(k) || is_branch(k) || Update_Base_Reg(k)) return false;
    const OPDT *row = row_of(k);
    if (row && (row->OPDT_props & (OPP_STORE | OPP_MARKER))) return false;
    const TN *r = k->CGINS_ins->INS_TN;
    if (!r || TN_Is_Literal(r) || (r->TN_flags & (TN_DUMMY | TN_LOAD | TN_PARM))) return false;
    if (GRB_Live_On_Exit(r, bb) || Follows_Branch(k)) return false;
    int32_t reg = Real_Result_Reg(k);
    if (!reg) return false;
    LRA_Live_Out_Regs(bb);
    return !Multi_Comp_Reg_Live_Out(k, reg);
}

}  // namespace lra_branches_impl

using namespace lra_branches_impl;

const char *LRA_Block_Label_Format = "L..%d";

void LRA_Label_Form_Reset() { Label_Form = LABEL_FORM{}; }

int32_t Return_Copy_Slack() {
    if (Single_Return_Mode()) return 3;
    if (Save_Restore_Calls == 0) return 0;
    for (uint8_t b : Save_Restore_Vector)
        if (b) return 3;
    return 2;
}

void Delete_Branches_To_Next() {
    derive_label_form();
    int32_t slack = Return_Copy_Slack();
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if ((bb->BB_flag & BBF_NO_ENDING) || bb->BB_ending_type == BB_RETURN || bb->BB_ending_type == BB_VARGOTO)
            continue;
        if (Has_Label_Or_Trap(bb)) continue;
        if (slack < 3 && Is_Short_Return_Target(bb)) {
            Duplicate_Return_Block(bb);
            continue;
        }
        CGINS *last = bb->BB_lastCG;
        CGINS *j = last ? last->CGINS_prev : nullptr;
        if (!j || is_call(j) || !is_branch(j)) continue;
        int64_t label = branch_label(j);
        if (label < 0 || label <= own_label(bb) || !Falls_Through_To(bb, label)) continue;
        FILE *f = Trace_File;
        if (trace(bb)) {
            fputs("DELETE BRANCH:\t", f);
            Print_CGINS_With_Regs(j, 0);
        }
        CGINS *k = j->CGINS_prev;
        Remove_CGINS(bb, j, 0);
        if (feeding_ins_dead(bb, k)) {
            if (trace(bb)) {
                fputs("DELETE 'COMPARE':\t", f);
                Print_CGINS_With_Regs(k, 0);
            }
            Remove_CGINS(bb, k, 0);
        }
    }
}

int32_t Falls_Through_To(BB *bb, int64_t label) {
    for (BB *n = bb ? bb->BB_next : nullptr; n; n = n->BB_next) {
        if (own_label(n) == label) return 1;
        if ((n->BB_flag & BBF_ENTRY) || n->BB_ending_type == BB_RETURN || !holds_nothing(n)) return 0;
    }
    return 0;
}

int32_t Has_Label_Or_Trap(BB *bb) {
    for (const CGINS *c = bb ? bb->BB_firstCG : nullptr; c; c = c->CGINS_next)
        if (opcode(c) == MOP_label || opcode(c) == MOP_trap_call) return 1;
    return 0;
}

int32_t Is_Short_Return_Target(BB *bb) {
    if (!bb || bb->BB_ending_type != BB_GOTO) return 0;
    BB *t = BB_goto(bb);
    if (!t || t == bb || t->BB_ending_type != BB_RETURN || Has_Label_Or_Trap(t)) return 0;
    return copied_count(t) <= RETURN_COPY_LIMIT - Return_Copy_Slack() ? 1 : 0;
}

void Duplicate_Return_Block(BB *bb) {
    BB *t = bb ? BB_goto(bb) : nullptr;
    CGINS *last = bb ? bb->BB_lastCG : nullptr;
    if (!t || !last) return;
    // The GOTO's branch: the nearest branch before the block's last instruction, with no call
    // in between (a call's return would come back to a block that no longer branches).
    CGINS *br = last->CGINS_prev;
    while (br && !is_call(br) && !is_branch(br)) br = br->CGINS_prev;
    if (!br || is_call(br)) return;
    Remove_CGINS(bb, br, 0);
    for (const CGINS *c = t->BB_firstCG ? t->BB_firstCG->CGINS_next : nullptr; c && opcode(c) != OP_NOOP_STOP;
         c = c->CGINS_next) {
        if (opcode(c) == MOP_scope) continue;
        CGINS *copy = Dup_CGINS(c);
        copy->CGINS_preds = copy->CGINS_succs = nullptr;
        copy->CGINS_npreds = 0;
        Insert_CGINS(bb, copy, last, 1);
        if (Is_Clobbering_Call(copy)) bb->BB_flag |= BBF_CONTAINS_CALL;
    }
    BB_goto(bb) = nullptr;
    bb->BB_ending_type = BB_RETURN;
    for (int32_t i = 1; i <= 3; i++) bb->BB_exit[i] = t->BB_exit[i];
    Merge_GRB_Exits(bb, t);
    LRA_Live_Out_Regs_Reset();
}

int32_t Follows_Branch(const CGINS *cg) { return cg && is_branch(cg->CGINS_prev) ? 1 : 0; }
