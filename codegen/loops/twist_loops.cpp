// The loop-rotation pass: which tails close a loop that may be rotated, and the rotation itself.
// A tail b ends in a bdnz back to the head h; h does nothing but branch out of the loop to X on a
// condition field set before the loop. The chain h, B0 .. Bk-1 (= b) becomes
//   h (b bm), bt (h's test, to X), C0 .. Ck-1 (copies of the body), bm (the bdnz, to bt),
//   bx (h's test once more), B0 .. Bk-1
// so that every trip but the last runs the copies and the last one runs the body itself. Every
// test below refuses a loop that this shape would run wrongly or that its copies would break.
#include "codegen/loops/twist_loops.h"

#include <cstdio>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "core/unit/bb.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

int32_t Twist_Block_Number = 0;
int32_t Twist_Trace = 0;

namespace twist_loops_pass {

// The instruction before the block's closing marker: the branch that ends the block.
CGINS *ending_branch(const BB *bb) {
    const CGINS *last = bb->BB_lastCG;
    if (!last || last->CGINS_ins->INS_opcode != OP_NOOP_STOP) return nullptr;
    return last->CGINS_prev;
}

int32_t literal_value(const TN *t, int32_t otherwise) {
    return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) ? t->TN_litvalue : otherwise;
}

int32_t branch_bo(const CGINS *cg) {
    const INS *ins = cg ? cg->CGINS_ins : nullptr;
    if (!ins || ins->INS_opcode != MOP_bc || ins->INS_nopnds < 4) return -1;
    return literal_value(ins->INS_opnd[1], -1);
}

// bdnz: decrement the count register and branch while it is not zero (BO 16, or 17 with the
// prediction bit). BO 18 branches when it is zero and closes no loop.
bool is_bdnz(const CGINS *cg) {
    int32_t bo = branch_bo(cg);
    return bo >= 0 && (bo & ~1) == 16;
}

// h holds its two markers and one conditional branch, nothing else: the rotation keeps only
// these of the head, so any other instruction would be lost.
bool head_only_branches(const BB *h) {
    const CGINS *first = h->BB_firstCG;
    const CGINS *br = ending_branch(h);
    return first && br && first->CGINS_ins->INS_opcode == OP_NOOP_START && br->CGINS_prev == first &&
           branch_bo(br) >= 0;
}

// The loop exit of head h: its false target, or its true target when the false one is next.
BB *head_exit(BB *h) {
    BB *f = BB_branch(h, 1);
    return f == h->BB_next ? BB_branch(h, 0) : f;
}

// The register-table row of the count register: the one bdnz names, else the unit's count TN's.
int32_t count_register(const CGINS *bd) {
    if (bd->CGINS_opnd_reg[0] > 0) return bd->CGINS_opnd_reg[0];
    return Ctr_TN && (Ctr_TN->TN_flags & TN_PARM) ? Ctr_TN->TN_reg : 0;
}

bool touches_count_register(const CGINS *cg, int32_t ctr) {
    switch (cg->CGINS_ins->INS_opcode) {
    case MOP_mtctr:
    case MOP_mfctr:
    case MOP_bcctr:
    case MOP_bcctrl:
    case MOP_bctr:
    case MOP_bctrl:
        return true;
    default:
        break;
    }
    if (ctr <= 0) return false;
    if (cg->CGINS_res_reg == ctr) return true;
    for (int32_t k = 0; k < 4; k++)
        if (cg->CGINS_opnd_reg[k] == ctr) return true;
    return false;
}

// The blocks of a loop body, B0 .. Bk-1, with the label numbers their "L..%d" texts hold.
struct BODY {
    BB *blocks[TWIST_MAX_BODY];
    int64_t labels[TWIST_MAX_BODY];
    int32_t count;
};

bool in_body(const BODY &body, const BB *bb) {
    for (int32_t i = 0; i < body.count; i++)
        if (body.blocks[i] == bb) return true;
    return false;
}

bool label_in_body(const BODY &body, const TN *label) {
    int64_t number = 0;
    if (!Twist_Label_Number(label, &number)) return false;
    for (int32_t i = 0; i < body.count; i++)
        if (body.labels[i] == number) return true;
    return false;
}

// Whether block from may transfer control to a block that wanted() accepts: by its exits, by a
// branch instruction's label (wanted_label), or as a variable goto without listed destinations,
// which may reach every labelled block.
template <typename WANTED, typename WANTED_LABEL>
bool block_reaches(const BB *from, WANTED wanted, WANTED_LABEL wanted_label) {
    BB *f = const_cast<BB *>(from);
    switch (from->BB_ending_type) {
    case BB_GOTO:
    case BB_DOHEAD:
    case BB_DOTAIL:
        if (wanted(BB_goto(f))) return true;
        break;
    case BB_LOGIF:
        if (wanted(BB_branch(f, 0)) || wanted(BB_branch(f, 1))) return true;
        break;
    case BB_VARGOTO: {
        intptr_t n = BB_vargoto_cnt(f);
        BB **list = BB_vargoto_branches(f);
        if (n <= 0 || !list) {
            if (wanted_label(nullptr)) return true;
        } else {
            for (intptr_t i = 0; i < n; i++)
                if (wanted(list[i])) return true;
        }
        break;
    }
    default:
        break;
    }
    for (const CGINS *cg = from->BB_firstCG; cg; cg = cg->CGINS_next) {
        const INS *ins = cg->CGINS_ins;
        if (ins->INS_opcode == MOP_b && ins->INS_nopnds >= 1 && wanted_label(ins->INS_opnd[0])) return true;
        if (ins->INS_opcode == MOP_bc && ins->INS_nopnds >= 4 && wanted_label(ins->INS_opnd[3])) return true;
    }
    return false;
}

// The rotation of h .. b runs as the loop did: see the file's opening lines for the shape.
bool rotation_is_sound(BB *h, BB *b, CGINS *bd) {
    if (!head_only_branches(h)) return false;
    CGINS *hb = ending_branch(h);
    // A head branch that decrements the count would run twice per trip.
    if (!(branch_bo(hb) & 4)) return false;
    BB *x = head_exit(h);
    if (!x || x == h || Twist_Branch_Block(hb) != x) return false;

    BODY body;
    body.count = 0;
    for (BB *bb = h->BB_next;; bb = bb->BB_next) {
        // Bodies beyond the working lists are left alone.
        if (body.count == TWIST_MAX_BODY) return false;
        body.blocks[body.count] = bb;
        body.labels[body.count] = int64_t(bb->BB_num) + int64_t(Label_Base);
        body.count++;
        if (bb == b) break;
    }

    int32_t ctr = count_register(bd);
    int64_t head_label = int64_t(h->BB_num) + int64_t(Label_Base);
    for (BB *bb = h; bb != b->BB_next; bb = bb->BB_next) {
        // The copies would enter the routine twice.
        if (bb->BB_flag & BBF_ENTRY) return false;
        for (const CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next) {
            // A local label in the body would be defined twice.
            if (cg->CGINS_ins->INS_opcode == MOP_label) return false;
            // The rotation decrements before the trip it counts: nothing else may see the count.
            if (cg != bd && touches_count_register(cg, ctr)) return false;
        }
        // Only the tail's bdnz may go back to the head: from anywhere else in the body a copy
        // would reach the head, which now starts with the decrement.
        if (bb != h && bb != b &&
            block_reaches(
                bb, [h](const BB *to) { return to == h; },
                [head_label, h](const TN *label) {
                    int64_t n = 0;
                    return label ? Twist_Label_Number(label, &n) && n == head_label : h->BB_label != nullptr;
                }))
            return false;
    }
    // The body blocks themselves run only the last trip: entering one from outside would run
    // the rest of the body without the bdnz.
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb == h || in_body(body, bb)) continue;
        if (block_reaches(
                bb, [&body](const BB *to) { return in_body(body, to); },
                [&body](const TN *label) {
                    if (label) return label_in_body(body, label);
                    for (int32_t i = 0; i < body.count; i++)
                        if (body.blocks[i]->BB_label) return true;
                    return false;
                }))
            return false;
    }
    return true;
}

// The head of the loop that tail b closes when it may be rotated, else null; n is b's successor.
BB *rotatable_head(BB *b, BB *n) {
    CGINS *bd = ending_branch(b);
    if (!is_bdnz(bd) || b->BB_ending_type != BB_LOGIF) return nullptr;
    BB *h = BB_branch(b, 0) == n ? BB_branch(b, 1) : BB_branch(b, 0);
    if (!h || h->BB_ending_type != BB_LOGIF || h == b || !Loop_Body_Small(h, b)) return nullptr;
    if (Twist_Branch_Block(bd) != h) return nullptr;
    return rotation_is_sound(h, b, bd) ? h : nullptr;
}

void dump_blocks(const char *when) {
    FILE *f = Trace_File;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        fprintf(f, "===== BB%1d %s twist_loop  ===== ", int(bb->BB_num), when);
        auto num = [](const BB *t) { return t ? int(t->BB_num) : 0; };
        switch (bb->BB_ending_type) {
        case BB_LOGIF:
            fprintf(f, "BB%1d BB%1d", num(BB_branch(bb, 0)), num(BB_branch(bb, 1)));
            break;
        case BB_GOTO:
        case BB_DOHEAD:
        case BB_DOTAIL:
            fprintf(f, "BB%1d", num(BB_goto(bb)));
            break;
        default:
            break;
        }
        fputc('\n', f);
        for (CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next) Print_CGINS_With_Regs(cg, 0);
    }
}

// Ends bb with a GOTO to target, clearing the exit words of its former ending.
void end_with_goto(BB *bb, BB *target) {
    for (BB_EXIT &e : bb->BB_exit) e.word = 0;
    bb->BB_ending_type = BB_GOTO;
    BB_goto(bb) = target;
}

}  // namespace twist_loops_pass

int32_t Loop_Body_Small(BB *h, BB *b) {
    int32_t insns = 0;
    for (BB *bb = h; bb; bb = bb->BB_next) {
        if (bb == b) return insns < 20 ? 1 : 0;
        if (bb->BB_label) return 0;
        switch (bb->BB_ending_type) {
        case BB_GOTO:
        case BB_LOGIF:
        case BB_RETURN:
        case BB_DOHEAD:
        case BB_DOTAIL:
            break;
        default:
            return 0;
        }
        for (const CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next)
            if (!(cg->CGINS_flags & CGF_BOUNDARY)) insns++;
    }
    return 0;
}

void twist_loop(BB *h, BB *b) {
    using namespace twist_loops_pass;
    if (Twist_Trace)
        fprintf(Trace_File, "===== twist_loop BB%1d .. BB%1d ===== %1d\n", int(h->BB_id), int(b->BB_id),
                int(Label_Base));
    BB *x = head_exit(h);
    // What h tests, for the two blocks that repeat its test.
    BB *h_true = BB_branch(h, 0), *h_false = BB_branch(h, 1);
    TN *cond1 = BB_condval1(h), *cond2 = BB_condval2(h);
    intptr_t cond = BB_condition(h);

    BB *bt = Twist_New_Block();
    CGINS *hb = ending_branch(h), *bd = ending_branch(b);
    Remove_CGINS(b, bd, 0);
    Remove_CGINS(h, hb, 0);
    CGINS *s = h->BB_firstCG, *e = h->BB_lastCG;

    // The body's copies C0 .. Ck-1, then bm, the head's copy; bx follows in the same lists.
    BB *old_list[TWIST_LIST_ROOM], *new_list[TWIST_LIST_ROOM];
    BB *b0 = h->BB_next;
    int32_t k = Copy_Blocks(b0, b, old_list, new_list, TWIST_MAX_BODY);
    Copy_Blocks(h, h, old_list + k, new_list + k, 1);
    BB *bm = new_list[k];
    BB *bx = Twist_New_Block();
    new_list[k + 1] = bx;
    if (Twist_Trace)
        fprintf(Trace_File, "bt=BB%1d  bm=%1d bx=%1d\n", int(bt->BB_num), int(bm->BB_num), int(bx->BB_num));
    auto copy_of = [&](BB *bb) {
        for (int32_t i = 0; i < k; i++)
            if (old_list[i] == bb) return new_list[i];
        return bb;
    };

    // The chain h, bt, C0 .. Ck-1, bm, bx, B0 .. Bk-1; b keeps its successor.
    h->BB_next = bt;
    bt->BB_next = new_list[0];
    for (int32_t i = 0; i + 1 < k; i++) new_list[i]->BB_next = new_list[i + 1];
    new_list[k - 1]->BB_next = bm;
    bm->BB_next = bx;
    bx->BB_next = b0;

    // h jumps to the latch.
    h->BB_firstCG = h->BB_lastCG = nullptr;
    Insert_CGINS(h, Twist_Loose_Copy(s), nullptr, 0);
    Insert_CGINS(h, Gen_CGINS(MOP_b, nullptr, nullptr, 4, 1, 1, Block_Label_TN(bm)), nullptr, 0);
    Insert_CGINS(h, Twist_Loose_Copy(e), nullptr, 0);
    end_with_goto(h, bm);

    // bt: the head's test, leaving for X (or X's copy) and falling into the copies.
    Insert_CGINS(bt, Twist_Loose_Copy(s), nullptr, 0);
    CGINS *test = Twist_Loose_Copy(hb);
    test->CGINS_ins->INS_opnd[3] = Block_Label_TN(copy_of(x));
    Insert_CGINS(bt, test, nullptr, 0);
    Insert_CGINS(bt, Twist_Loose_Copy(e), nullptr, 0);
    Twist_Bind_Live_Out(h, bt);
    bt->BB_ending_type = BB_LOGIF;
    BB_branch(bt, 0) = copy_of(h_true);
    BB_branch(bt, 1) = copy_of(h_false);
    BB_condval1(bt) = cond1;
    BB_condval2(bt) = cond2;
    BB_condition(bt) = cond;

    bt->BB_flag |= BBF_BRANCH_TARGET;
    bm->BB_flag |= BBF_BRANCH_TARGET;
    bx->BB_flag |= BBF_BRANCH_TARGET;

    // bm: the bdnz, back to bt while the count lasts, else into bx.
    Twist_Rebind_All(h, bm);
    bd->CGINS_ins->INS_opnd[3] = Block_Label_TN(bt);
    Insert_CGINS(bm, bd, bm->BB_lastCG, 1);
    end_with_goto(bm, bx);

    // bx: the head's own test before the last trip through the body itself.
    Insert_CGINS(bx, s, nullptr, 0);
    Insert_CGINS(bx, hb, nullptr, 0);
    Insert_CGINS(bx, e, nullptr, 0);
    Twist_Bind_Live_Out(h, bx);
    bx->BB_ending_type = BB_LOGIF;
    BB_branch(bx, 0) = h_true;
    BB_branch(bx, 1) = h_false;
    BB_condval1(bx) = cond1;
    BB_condval2(bx) = cond2;
    BB_condition(bx) = cond;
}

void Twist_Loops() {
    using namespace twist_loops_pass;
    Twist_Trace = Trace_On(16, 4) || (Src_Range_Selected && Source_Point_Selected("peephole", 914, 1));
    if (Twist_Trace) dump_blocks("before");
    int64_t top = -1;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_num > top) top = bb->BB_num;
    // A unit that already holds the highest number gets no new block (numbering one stops the run).
    Twist_Block_Number = First_BB ? int32_t(top + 1 > INT32_MAX ? INT32_MAX : top + 1) : 0;
    bool changed = false;
    for (BB *b = First_BB; b;) {
        BB *n = b->BB_next;
        if (BB *h = rotatable_head(b, n)) {
            twist_loop(h, b);
            changed = true;
        }
        b = n;
    }
    if (changed && Twist_Trace) dump_blocks("after");
}

void Twist_Loops_Reset() {
    Twist_Block_Number = 0;
    Twist_Trace = 0;
}
