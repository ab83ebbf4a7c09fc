// Copy removal by renaming, during the forward walk. A copy T := S goes in one of two ways:
// Case 1 lets T's later uses read S, which is safe while S keeps its value; Case 2 makes S's
// definer write T directly, which is how a value reaches a fixed register (an argument, a
// result) without a move, and is safe while nothing between the definer and the copy needs
// T's register. Every refusal says why in the renaming trace. A pair copy (two instructions of
// an 8-byte value) is handled from its first instruction, its mate going with it.
#include <cstdio>

#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"

namespace block_opt_copies {

bool literal_zero(const TN *tn) {
    return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE) && tn->TN_litvalue == 0;
}

void trace(const char *text) {
    if (Block_Opt.trace_rename) fputs(text, Trace_File);
}

// A refusal: its trace line, and the copy stays.
CGINS *refuse(const char *why) {
    if (Block_Opt.trace_rename) fprintf(Trace_File, "<cgr> ... not renamed -- %s\n", why);
    return nullptr;
}

bool is_op(const CGINS *c, int32_t opcode) { return c && c->CGINS_ins->INS_opcode == opcode; }

bool is_load(const CGINS *c) {
    const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
    return row && (row->OPDT_props & OPP_LOAD);
}

TN *match_of(const TN *tn) {
    return (tn->TN_flags & TN_HAS_XTN) && tn->TN_xtn ? tn->TN_xtn->XTN_match : nullptr;
}

// A two-address instruction that reads tn in an operand other than the one it overwrites.
bool reads_untied(const CGINS *c, const TN *tn) {
    const INS *ins = c->CGINS_ins;
    int32_t tied = Block_Opt_Tied_Operand(c);
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (k != tied && ins->INS_opnd[k] == tn) return true;
    return false;
}

// Reads tn, or a TN that now stands renamed to it.
bool reads_or_renamed(const CGINS *c, const TN *tn) {
    const INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        const TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        if (t == tn || Rename_Map_Get(t->TN_number) == tn) return true;
    }
    return false;
}

// The copy (and its mate) go; its dependences pass to its neighbours.
void remove_copy(CGINS *c, CGINS *mate) {
    if (mate) Remove_CGINS(Block_Opt.bb, mate, 1);
    Remove_CGINS(Block_Opt.bb, c, 1);
}

void trace_renamed(const TN *from, const TN *to, const char *how) {
    if (Block_Opt.trace_rename)
        fprintf(Trace_File, "<cgr> ... renamed TN%d to TN%d %s.\n", int(from->TN_number), int(to->TN_number), how);
}

// The register operand k had when c ran: the one it is bound to, else, when no instruction
// before c in the block defines it, its register on entry.
int32_t opnd_reg_at(const CGINS *c, int32_t k) {
    const TN *t = c->CGINS_ins->INS_opnd[k];
    if (!t || TN_Is_Literal(t)) return 0;
    if (int32_t reg = Block_Opt_Bound_Reg(t)) return reg;
    const CGINS *d = Copy_Map_Get(t->TN_number);
    if (d && d->CGINS_num < c->CGINS_num) return 0;
    for (const CGINS *p = c->CGINS_prev; p; p = p->CGINS_prev)
        if (Block_Opt_Result(p) == t) return 0;
    return GRB_Reg_On_Entry(t, Block_Opt.bb);
}

struct COPY {
    CGINS *c;
    CGINS *mate;   // second instruction of a pair copy, or null
    CGINS *after;  // the instruction after the copy (and its mate)
    TN *t;         // target
    TN *s;         // source
    bool c_final;  // the copy is T's last definition in the block
};

// An address update after `from` that moves tn (its base operand or its result): the update
// form before it moved the register of the name it reads, so that name must stay the one the
// later readers see.
bool moved_later(const CGINS *from, const TN *tn) {
    for (const CGINS *x = from; x; x = x->CGINS_next) {
        const INS *ins = x->CGINS_ins;
        if (ins->INS_opcode != OP_ADDR_UPDATE) continue;
        if (ins->INS_TN == tn || (ins->INS_nopnds > 0 && ins->INS_opnd[0] == tn)) return true;
    }
    return false;
}

// S's definer at the current point, or null when S comes from before the block.
CGINS *source_definer(const TN *s) {
    CGINS *d = Copy_Map_Get(s->TN_number);
    return d && !is_op(d, OP_NOOP_START) ? d : nullptr;
}

CGINS *case1(const COPY &k) {
    BB *bb = Block_Opt.bb;
    TN *t = k.t, *s = k.s;
    CGINS *d = source_definer(s);
    bool s_dedicated = Block_Opt_Dedicated(s);
    // A fresh TN, or one defined here for the last time, keeps its value to the block's end.
    bool s_stays = d && (s->TN_number >= Block_Opt.first_new_tn || Def_Map_Get(s->TN_number) == d);
    if (!s_dedicated && d && !Is_Final_Live_Out_Def(d) && s_stays) {
        if (moved_later(k.after, t)) return refuse("addr-update-use");
        remove_copy(k.c, k.mate);
        Rename_Map_Set(t->TN_number, s);
        trace_renamed(t, s, "(1)");
        return k.after;
    }
    // S lives in a register: T's uses may read it up to where that register changes.
    int32_t reg = s_dedicated ? Block_Opt_Bound_Reg(s) : GRB_Reg(s, bb);
    int32_t call_reg = Ctrl_Int(CTRL_reg) < 2 ? GRB_Reg_On_Entry(s, bb) : reg;
    bool calls = Block_Opt_Block_Calls();
    CGINS *end = nullptr;
    for (CGINS *x = k.after; x && !end; x = x->CGINS_next) {
        const INS *ins = x->CGINS_ins;
        if (ins->INS_opcode == OP_ADDR_UPDATE && ins->INS_nopnds > 0 && ins->INS_opnd[0] == t)
            return refuse("addr-update-use");
        TN *xr = Block_Opt_Result(x);
        if (xr == s || Block_Opt_Overlaps(reg, Block_Opt_Result_Reg(x))) {
            end = x;
        } else if (xr && Is_Final_Live_Out_Def(x) && Block_Opt_Overlaps(reg, GRB_Reg_On_Exit(xr, bb))) {
            if (Block_Opt_Two_Address(x) && Block_Opt_Reads(x, t)) {
                if (Block_Opt_Commutative(x)) return refuse("2-addr commute redef.");
                if (ins->INS_opnd[Block_Opt_Tied_Operand(x)] != t) return refuse("2-addr redef.");
            }
            end = x;
        } else if (calls && Block_Opt_Is_Call(x) &&
                   (s_dedicated || (!d && Block_Opt_Call_Changes(x, call_reg, 0)))) {
            end = x;
        }
    }
    if (end) {
        CGINS *end_mate = Block_Opt_Pair_Mate(end);
        for (CGINS *y = end->CGINS_next; y; y = y->CGINS_next)
            if (y != end_mate && Block_Opt_Reads(y, t)) return refuse("use after def.");
    }
    remove_copy(k.c, k.mate);
    Rename_Map_Set(t->TN_number, s);
    trace_renamed(t, s, "(1)");
    return k.after;
}

CGINS *case2(const COPY &k) {
    BB *bb = Block_Opt.bb;
    TN *t = k.t, *s = k.s;
    if (Block_Opt.trace_rename)
        fprintf(Trace_File, "<cgr> ... trying to rename TN%d to TN%d (Case 2).\n", int(s->TN_number), int(t->TN_number));
    if ((s->TN_flags & TN_LOAD) && !(s->TN_flags & TN_RADICAL)) return refuse("source is non-radical load.");
    if ((s->TN_flags & TN_LOAD) && match_of(s) != match_of(t)) return refuse("src is radical w/ diff match load.");
    CGINS *d = source_definer(s);
    if (!d) return refuse("no source definition found.");
    if (is_op(d, OP_ADDR_UPDATE) || moved_later(k.after, s)) return refuse("src is addr-update.");
    if (Block_Opt_Two_Address(d) && reads_untied(d, t)) return refuse("2-addr interf.");
    if (Block_Opt_Dedicated(s) || Is_Final_Live_Out_Def(d)) return refuse("conditions not met.");

    bool t_dedicated = Block_Opt_Dedicated(t);
    int32_t reg = t_dedicated ? Block_Opt_Bound_Reg(t) : GRB_Reg_On_Exit(t, bb);
    bool calls = Block_Opt_Block_Calls();
    if (Block_Opt_Two_Address(d)) {
        bool commutative = Block_Opt_Commutative(d);
        int32_t tied = Block_Opt_Tied_Operand(d);
        for (int32_t j = 0; j < d->CGINS_ins->INS_nopnds; j++)
            if ((commutative || j != tied) && Block_Opt_Overlaps(reg, Block_Opt_Opnd_Reg(d, j)))
                return refuse("2-addr parmreg interf.");
    }
    CGINS *d_mate = Block_Opt_Pair_Mate(d);
    CGINS *last = k.mate ? k.mate : k.c;
    for (CGINS *x = d->CGINS_next; x; x = x->CGINS_next) {
        if (calls && Block_Opt_Is_Call(x) && Block_Opt_Call_Changes(x, reg, t_dedicated))
            return refuse("call uses target.");
        if (Block_Opt_Reads(x, t)) return refuse("use of target.");
        for (int32_t j = 0; j < x->CGINS_ins->INS_nopnds; j++)
            if (Block_Opt_Overlaps(reg, opnd_reg_at(x, j))) return refuse("PARMREG use of target.");
        // The definer would write T here, and this instruction would write it again before the
        // copy's point.
        if (x != k.c && x != k.mate && x != d_mate &&
            (Block_Opt_Result(x) == t || Block_Opt_Overlaps(reg, Block_Opt_Result_Reg(x))))
            return refuse("target written before copy.");
        if (x == last) break;
    }
    if (calls) {
        CGINS *call = nullptr;
        for (CGINS *x = k.after; x; x = x->CGINS_next) {
            if (!call) {
                if (Block_Opt_Is_Call(x) && Block_Opt_Call_Changes(x, reg, t_dedicated)) call = x;
                continue;
            }
            if (reads_or_renamed(x, s)) return refuse("dedicated targ, and src used after call.");
        }
    }
    if (t_dedicated && !Is_Final_Live_Out_Def(d)) {
        // u: the last reader of S after the definer, before S is defined again.
        CGINS *u = nullptr;
        for (CGINS *x = d->CGINS_next; x; x = x->CGINS_next) {
            if (x != d_mate && Block_Opt_Result(x) == s) break;
            if (reads_or_renamed(x, s)) u = x;
        }
        if (u && u != k.c && u != k.mate) {
            for (CGINS *x = k.after; x && x != u->CGINS_next; x = x->CGINS_next) {
                TN *xr = Block_Opt_Result(x);
                bool hits = xr == t || Block_Opt_Overlaps(reg, Block_Opt_Result_Reg(x)) ||
                            (xr && Is_Final_Live_Out_Def(x) && Block_Opt_Overlaps(reg, GRB_Reg_On_Exit(xr, bb)));
                if (!hits) continue;
                if (Block_Opt.trace_rename) {
                    fputs("<cgr> ... not renamed -- dedicated targ interferes with later def.\n", Trace_File);
                    fprintf(Trace_File, "       Later def is:\t%s\n", sPrint_CGINS(x, CGT_TRACE));
                }
                return nullptr;
            }
        }
    }

    // The definer (and its mate) write T from now on.
    if (k.c_final) {
        CGINS *first_mate = (d->CGINS_flags & CGF_PAIR_FIRST) ? d_mate : nullptr;
        Def_Map_Set(t->TN_number, first_mate ? first_mate : d);
    }
    if (is_load(d) && !d->CGINS_mem_tn) d->CGINS_mem_tn = s;
    d->CGINS_ins->INS_TN = t;
    if (d_mate && d_mate->CGINS_ins->INS_TN == s) d_mate->CGINS_ins->INS_TN = t;
    for (CGINS *x = d->CGINS_next; x && x != k.c; x = x->CGINS_next) Replace_Opnd_TN(x, s, t);
    Copy_Succs_To(k.c, d);
    remove_copy(k.c, k.mate);
    Rename_Map_Set(s->TN_number, t);
    Copy_Map_Set(s->TN_number, nullptr);
    Copy_Map_Set(t->TN_number, d);
    Rename_Map_Set(t->TN_number, nullptr);
    trace_renamed(s, t, "(2)");
    return k.after;
}

}  // namespace block_opt_copies

using namespace block_opt_copies;

TN *Copy_Source_TN(CGINS *copy) {
    const INS *ins = copy->CGINS_ins;
    if (ins->INS_nopnds < 1) return nullptr;
    TN *s = ins->INS_opnd[0];
    if (ins->INS_nopnds > 1) {
        TN *second = ins->INS_opnd[1];
        if (literal_zero(s)) return second;
        if (s && (s == Zero_TN || s == Zero_I8_TN) && !literal_zero(second)) return second;
    }
    return s;
}

CGINS *Remove_Copy_By_Rename(CGINS *c) {
    BB *bb = Block_Opt.bb;
    if (!Block_Opt.copy_removal) return nullptr;
    if ((c->CGINS_flags & CGF_PAIR_SECOND) && c->CGINS_prev && (c->CGINS_prev->CGINS_flags & CGF_PAIR_FIRST))
        return nullptr;
    COPY k{};
    k.c = c;
    k.t = Block_Opt_Result(c);
    k.s = Copy_Source_TN(c);
    if (!k.t || !k.s) return nullptr;
    k.mate = (c->CGINS_flags & CGF_PAIR_FIRST) ? Block_Opt_Pair_Mate(c) : nullptr;
    k.after = (k.mate ? k.mate : c)->CGINS_next;
    if (Block_Opt.trace_rename) {
        fprintf(Trace_File, "<cgr> - - Checking copy for removal\t%d: %s\n", int(c->CGINS_num), sPrint_CGINS(c, CGT_TRACE));
        if (k.mate)
            fprintf(Trace_File, "<cgr>\t\t\t\t%d: %s\n", int(k.mate->CGINS_num), sPrint_CGINS(k.mate, CGT_TRACE));
        fprintf(Trace_File, "<cgr> ... trying to rename TN%d to TN%d.\n", int(k.t->TN_number), int(k.s->TN_number));
    }
    if (TN_Is_Literal(k.s)) return refuse("literal source.");
    if (TN_Rclass(k.s) != TN_Rclass(k.t)) return nullptr;
    CGINS *final_def = Def_Map_Get(k.t->TN_number);
    k.c_final = final_def && (final_def == c || final_def == k.mate);
    if (k.s == k.t) {
        bool in = Find_GRB_On_Entry(k.t, bb) != nullptr, out = Block_Opt_Live_On_Exit(k.t);
        bool go = Block_Opt_Block_Calls() ? !in && !out : !in || out;
        if (!go) return refuse("livein/liveout same TN.");
        remove_copy(c, k.mate);
        if (k.c_final) Def_Map_Set(k.t->TN_number, nullptr);
        trace_renamed(k.t, k.t, "(same TN)");
        return k.after;
    }
    if (!Block_Opt_Dedicated(k.t) && !(k.c_final && Block_Opt_Live_On_Exit(k.t))) return case1(k);
    return case2(k);
}
