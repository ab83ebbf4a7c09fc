// Block endings: the label TNs of blocks, the fall-through test and the branches that a
// block's ending becomes. Every branch whose target is reached by falling through is left
// out; a conditional branch is laid out so that its one conditional part goes backward.
#include "codegen/expand/expand_ending.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace {

constexpr int32_t COND_UNCOND = 56;
constexpr int32_t COND_NEVER = 58;
constexpr int32_t COND_LAST = 58;

// The block the normalising of Same_Target_BB ends at: past the blocks that get no ending, then
// along empty forward GOTO blocks (a backward one could be a loop, so it is never followed).
BB *normalise_target(BB *b) {
    while (b && (b->BB_flag & BBF_NO_ENDING)) b = b->BB_next;
    while (b && !b->BB_firstINSCH && !(b->BB_flag & BBF_ENTRY) && b->BB_ending_type == BB_GOTO &&
           BB_goto(b) && BB_goto(b)->BB_num > b->BB_num)
        b = BB_goto(b);
    return b;
}

bool falls_through(BB *bb, BB *target) { return Same_Target_BB(bb->BB_next, target) != 0; }

void trace_made(const char *what, CGINS *cg) {
    if (!Expand_Trace) return;
    fputs(what, Trace_File);
    Print_CGINS(cg, CGT_TRACE, 0);
}

// An unconditional branch through the operand (a label or the selector of a variable goto).
void expand_branch(TN *through, const char *what) {
    CGINS *cg = Gen_CGINS(GEN_BRUNC, nullptr, nullptr, 0, 1, 1, through);
    trace_made(what, cg);
    Ending_Reexpand(cg);
}

void mark_target(BB *target) { target->BB_flag |= BBF_BRANCH_TARGET; }

void expand_goto(BB *bb, BB *target) {
    if (!target || falls_through(bb, target)) return;
    expand_branch(Block_Label_TN(target), " generate goto branch: ");
    mark_target(target);
}

const char *label_text(const TN *label) { return label ? label->TN_litstring : "NULL"; }

bool literal_zero(const TN *tn) {
    return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE) && tn->TN_litvalue == 0;
}

void expand_logif(BB *bb) {
    TN *a = BB_condval1(bb);
    TN *b = BB_condval2(bb);
    BB *t = BB_branch(bb, 0);
    BB *f = BB_branch(bb, 1);
    int32_t cond = int32_t(BB_condition(bb));

    // A target that is missing goes nowhere and gets no branch.
    bool true_falls = t && falls_through(bb, t);
    bool false_falls = f && falls_through(bb, f);
    bool need_false = f && !false_falls;
    // Without an inverse the false branch alone cannot be made, so the true one stays.
    bool need_true = t && (!true_falls || (!Cond_Inverse(cond) && need_false));
    TN *tl = need_true ? Block_Label_TN(t) : nullptr;
    TN *fl = need_false ? Block_Label_TN(f) : nullptr;
    if (Expand_Trace)
        fprintf(Trace_File, "<cgex> Expanding conditional branch: tn%d cond:%d tn%d -> %s, %s\n",
                a ? int(a->TN_number) : 0, int(cond), b ? int(b->TN_number) : 0, label_text(tl),
                label_text(fl));

    // A literal goes second; a condition without a swapped form keeps its operands.
    if (a && TN_Is_Literal(a) && Cond_Swapped(cond)) {
        std::swap(a, b);
        cond = Cond_Swapped(cond);
    }
    // Both branches made and the false one goes backward: the backward one becomes conditional.
    if (need_true && need_false && f->BB_num <= bb->BB_num &&
        (t->BB_num > bb->BB_num || t->BB_num < f->BB_num) && Cond_Inverse(cond)) {
        std::swap(t, f);
        std::swap(tl, fl);
        cond = Cond_Inverse(cond);
    }
    // Against the literal 0 the compare-with-zero form drops the second operand; "uncond" and
    // "never" need no opcode of their own.
    if (literal_zero(b)) {
        int32_t zero_form = Cond_With_Zero(cond);
        if (zero_form && (zero_form == COND_UNCOND || zero_form == COND_NEVER || Branch_Op(zero_form, BR_HOLDS))) {
            cond = zero_form;
            b = nullptr;
        }
    }
    if (cond < 1 || cond > COND_LAST) VX_INTERNAL_ERROR("Bad condition %d", int(cond));
    if (cond == COND_UNCOND || cond == COND_NEVER) {
        BB *target = cond == COND_UNCOND ? (need_true ? t : nullptr) : (need_false ? f : nullptr);
        if (!target) return;
        expand_branch(cond == COND_UNCOND ? tl : fl, " generate if branch: ");
        mark_target(target);
        return;
    }

    int32_t column;
    BB *one = nullptr;  // the target of a one-target branch, with its label
    TN *one_label = nullptr;
    if (need_true && need_false)
        column = BR_TWO_TARGETS;
    else if (need_false)
        column = BR_NOT_HOLDS, one = f, one_label = fl;
    else if (need_true)
        column = BR_HOLDS, one = t, one_label = tl;
    else
        return;
    int32_t op = Branch_Op(cond, column);
    // A condition that the machine cannot branch on must not lose its branch.
    if (!op) VX_INTERNAL_ERROR("Bad condition %d", int(cond));

    // The branches on a condition field or the count register compare nothing: their rows have
    // no place for the second value, which the block still carries (a literal 0).
    const OPDT *row = Opdt_Row(op);
    int32_t room = row ? int32_t((row->OPDT_code >> 16) & 0xFF) - (one ? 1 : 2) : 2;
    if (room < 2) b = nullptr;
    TN *opnds[4] = {a, nullptr, nullptr, nullptr};
    int32_t n = 1;
    if (b) opnds[n++] = b;
    if (one) {
        opnds[n++] = one_label;
    } else {
        opnds[n++] = tl;
        opnds[n++] = fl;
    }
    // The branch macro's own result is the condition its compare writes and its branch reads.
    CGINS *cg = Gen_CGINS(op, nullptr, nullptr, 4, 0, n, opnds[0], opnds[1], opnds[2], opnds[3]);
    if (one) {
        mark_target(one);
        if (one->BB_num <= bb->BB_num) bb->BB_moreflag |= BBMF_BACKWARD_BRANCH;
    } else {
        mark_target(t);
        mark_target(f);
    }
    trace_made(" generate if branch: ", cg);
    Ending_Reexpand(cg);
}

void expand_vargoto(BB *bb) {
    TN *selector = BB_vargoto(bb);
    BB **targets = BB_vargoto_branches(bb);
    intptr_t count = targets ? BB_vargoto_cnt(bb) : 0;
    // A goto through the stack pointer is a plain goto to the first listed target.
    if (selector && selector == Sp_TN) {
        expand_goto(bb, count > 0 ? targets[0] : nullptr);
        return;
    }
    if (!selector) VX_INTERNAL_ERROR("BB:%d: VARGOTO without a selector TN", int(bb->BB_num));
    expand_branch(selector, " generate vargoto branch: ");
    for (intptr_t i = 0; i < count; i++)
        if (targets[i]) mark_target(targets[i]);
}

}  // namespace

CGINS *(*Ending_Reexpand)(CGINS *cg) = Reexpand_CGINS;

TN *Block_Label_TN(BB *bb) {
    int32_t n = bb->BB_num;
    bool cached = BB_Label_TNs && n >= 0 && n < BB_Label_TN_Count;
    if (cached && BB_Label_TNs[n]) return BB_Label_TNs[n];
    char text[32];
    snprintf(text, sizeof text, "L..%" PRId64, int64_t(n) + int64_t(Label_Base));
    TN *label = Gen_String_Literal_TN(text, 0);
    if (cached) BB_Label_TNs[n] = label;
    return label;
}

int32_t Same_Target_BB(BB *a, BB *b) {
    if (!a || !b) return 0;
    BB *na = normalise_target(a);
    return na && na == normalise_target(b) ? 1 : 0;
}

void Expand_BB_Ending() {
    BB *bb = Expand_BB;
    if (!bb || (bb->BB_flag & BBF_NO_ENDING)) return;
    switch (bb->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD:
    case BB_DOTAIL:
        expand_goto(bb, BB_goto(bb));
        break;
    case BB_LOGIF:
        expand_logif(bb);
        break;
    case BB_VARGOTO:
        expand_vargoto(bb);
        break;
    case BB_RETURN:
        Expand_Return_Ending(bb);
        break;
    default:
        break;
    }
}
