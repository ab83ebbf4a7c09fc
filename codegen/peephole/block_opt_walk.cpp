// The forward walk of block optimisation: numbers the instructions, rewrites operands to the
// names that now stand for them, hands copies to copy removal and loads to redundant-load
// removal, and gives every definition that is not its TN's last one in the block a fresh TN.
// Copy_Map follows the walk: the instruction that defines each TN at the current point.
#include <cstdio>

#include "codegen/peephole/block_opt_internal.h"
#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace block_opt_walk {

constexpr uint32_t LAST_NUMBER = 0x7FFFFFF7u;

// The numbering runs one instruction ahead of the walk.
struct NUMBERING {
    uint32_t next;
    CGINS *ahead;  // the instruction numbered in advance

    void number(CGINS *c) {
        if (!c || c == ahead) return;
        if (next > LAST_NUMBER) VX_FATAL_ERROR("Too many instructions in one block -- cycle count overflow");
        c->CGINS_num = next++;
    }
    void at(CGINS *c) {
        number(c);
        if (c->CGINS_next) {
            number(c->CGINS_next);
            ahead = c->CGINS_next;
        }
    }
};

// The fresh TN of the pair first renamed last, so that its second half takes the same one, and
// the name the value had before the pair, which the second half still reads.
struct PAIR_RENAME {
    CGINS *first;
    TN *old_tn;
    TN *fresh;
    TN *before;
};

// The second half of a pair right after its first half reads the words of the value as they
// were before the pair, not the first half's result: a 64-bit x = x + y writes the low word of
// x before its second half reads the high word of x.
bool reads_before_pair(const CGINS *c, const TN *t, const PAIR_RENAME *pair) {
    return (c->CGINS_flags & CGF_PAIR_SECOND) && pair->first && pair->first == c->CGINS_prev && pair->old_tn == t;
}

void rename_operands(CGINS *c, const PAIR_RENAME *pair) {
    INS *ins = c->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        TN *now = reads_before_pair(c, t, pair) ? pair->before : Rename_Map_Get(t->TN_number);
        if (!now || now == t) continue;
        if (Block_Opt.trace_rename)
            fprintf(Trace_File, "<cgr> Renaming operand tn%d to tn%d in BB:%d\n", int(t->TN_number),
                    int(now->TN_number), int(Block_Opt.bb->BB_num));
        ins->INS_opnd[k] = now;
    }
}

TN *fresh_name(CGINS *c, TN *r, PAIR_RENAME *pair) {
    if ((c->CGINS_flags & CGF_PAIR_SECOND) && pair->first && pair->first == c->CGINS_prev && pair->old_tn == r)
        return pair->fresh;
    TN *fresh = Dup_TN_For_Rename(r);
    // The fresh name takes the register class that expansion gave the old one.
    if (TN_Class_Map.values && r->TN_number >= 0 && r->TN_number < TN_Class_Capacity)
        if (uint32_t desc = get_tn_class(r)) set_tn_class(fresh, desc);
    if (c->CGINS_flags & CGF_PAIR_FIRST) *pair = PAIR_RENAME{c, r, fresh, Rename_Map_Get(r->TN_number)};
    return fresh;
}

bool is_addr_update(const CGINS *c) { return c && c->CGINS_ins->INS_opcode == OP_ADDR_UPDATE; }

void rename_result(CGINS *c, PAIR_RENAME *pair) {
    TN *r = Block_Opt_Result(c);
    if (!r || r->TN_number < First_Regular_TN || (r->TN_flags & TN_PARM)) return;
    int32_t n = r->TN_number;
    if (Live_TN_Of(n) & LIVE_KEEP_NAME) return;
    CGINS *final_def = Def_Map_Get(n);
    if (c == final_def) {
        // The last definition keeps its name; later uses read it.
        Rename_Map_Set(n, nullptr);
        return;
    }
    // An address update must keep the name of the base that its access moves.
    if (is_addr_update(c) || is_addr_update(final_def)) return;
    BB *bb = Block_Opt.bb;
    if ((c->CGINS_flags & CGF_PAIR_FIRST) && final_def && Block_Opt_Pair_Mate(c) == final_def) {
        // The mate reads the value before the pair under its current name; the entry is
        // cleared here, so the mate is told now.
        if (TN *now = Rename_Map_Get(n)) {
            INS *mins = final_def->CGINS_ins;
            for (int32_t k = 0; k < mins->INS_nopnds; k++) {
                if (mins->INS_opnd[k] != r) continue;
                if (Block_Opt.trace_rename)
                    fprintf(Trace_File, "<cgr> Renaming tn%d to tn%d in BB:%d\n", int(n), int(now->TN_number),
                            int(bb->BB_num));
                mins->INS_opnd[k] = now;
            }
        }
        Rename_Map_Set(n, nullptr);
        return;
    }
    TN *fresh = fresh_name(c, r, pair);
    if (Block_Opt.trace_rename)
        fprintf(Trace_File, "<cgr> Renaming result tn%d to tn%d in BB:%d\n", int(n), int(fresh->TN_number),
                int(bb->BB_num));
    c->CGINS_ins->INS_TN = fresh;
    Rename_Map_Set(n, fresh);
}

}  // namespace block_opt_walk

using namespace block_opt_walk;

void CG_Opt_DDG_Pass() {
    BB *bb = Block_Opt.bb;
    NUMBERING numbering{Block_Opt_Number_Start, nullptr};
    PAIR_RENAME pair{nullptr, nullptr, nullptr};
    Block_Opt_Loads_Start();
    for (CGINS *c = bb->BB_firstCG; c;) {
        numbering.at(c);
        if (Block_Opt.trace_rename) {
            fputs("Begin DDG processing w/ instr:\t", Trace_File);
            Print_CGINS(c, CGT_TRACE, 0);
        }
        CGINS *next = c->CGINS_next;
        rename_operands(c, &pair);
        if (c->CGINS_flags & CGF_COPY) {
            CGINS *resume = Remove_Copy_By_Rename(c);
            bool removed = !c->CGINS_prev && !c->CGINS_next && bb->BB_firstCG != c;
            if (resume || removed) {
                c = resume;
                continue;
            }
            next = c->CGINS_next;
        }
        rename_result(c, &pair);
        const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
        if (row && (row->OPDT_props & (OPP_LOAD | OPP_STORE)) && Remove_Redundant_Load(c, row)) {
            c = next;
            continue;
        }
        if (c->CGINS_ins->INS_opcode != OP_NOOP_INITCALL)
            if (TN *r = Block_Opt_Result(c)) Copy_Map_Set(r->TN_number, c);
        c = next;
    }
}
