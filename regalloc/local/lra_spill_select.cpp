// Choosing what to spill when the range the current instruction defines finds no free register.
// Every range holding a register across the new range's start is ranked by its spill class (a
// cost: lower is cheaper to spill, 0x7fff never), and the cheapest is spilled; its register then
// goes to the new range. When no holder can be spilled, a register is picked by the distance of
// its holders' next uses and freed by force.
#include "regalloc/local/lra_local.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/lra_dump.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"

namespace lra_spill_select_impl {

FILE *out() { return Trace_File ? Trace_File : stdout; }

bool valid_reg(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT; }
bool is_busy(int32_t reg) { return valid_reg(reg) && BV_Bit(&LRA_Sets.busy, reg); }
int32_t tn_num(const TN *tn) { return tn ? int32_t(tn->TN_number) : 0; }
int32_t bb_num() { return LRA_Block.bb ? int32_t(LRA_Block.bb->BB_num) : -1; }

void print_reg_name(int32_t reg) {
    if (valid_reg(reg)) fPrint_Reg(out(), reg);
}

uint32_t props(const CGINS *c) {
    const OPDT *row = c && c->CGINS_ins ? Opdt_Row(c->CGINS_ins->INS_opcode) : nullptr;
    return row ? row->OPDT_props : 0;
}
bool is_load(const CGINS *c) { return (props(c) & OPP_LOAD) != 0; }
bool is_store(const CGINS *c) { return (props(c) & OPP_STORE) != 0; }

// The register still belongs to the range: reserved and not yet given back where it ended.
bool holds_reg(const LRA_LR *lr) {
    return (lr->flags & LLR_HAS_REG) && !(lr->flags & LLR_REG_FREED) && valid_reg(lr->reg);
}
bool overlaps(const LRA_LR *a, const LRA_LR *b) {
    return LR_Start(a) < LR_End(b) && LR_Start(b) < LR_End(a);
}

void drop_overlapping(REGSET *set, int32_t reg) {
    if (!valid_reg(reg)) return;
    for (int32_t r = 1; r < CRDT_ROW_COUNT && r < REGSET_BITS; r++)
        if (BV_Bit(set, r) && Regs_Overlap(r, reg)) BV_Clear_Bit(set, r);
}

REGSET *work_set(int32_t k) {
    static REGSET sets[3];
    if (!sets[k].words) REGSET_Init(&sets[k]);
    return &sets[k];
}

// The first instruction after the range's start (its definition); the block's first for a
// range live on entry.
CGINS *first_after_start(const LRA_LR *lr) {
    if (lr->def) return lr->def->CGINS_next;
    return LRA_Block.bb ? LRA_Block.bb->BB_firstCG : nullptr;
}
int32_t cycle_or_exit(const CGINS *c) { return c ? LRA_Cycle(c) : int32_t(LRA_Block.exit_cycle); }

// The registers of the other operands' ranges at one instruction leave the set.
void drop_operand_regs(const CGINS *cg, const LRA_LR *cur, REGSET *set) {
    if (!cg || !cg->CGINS_ins) return;
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || t == cur->tn || TN_Is_Literal(t)) continue;
        LRA_LR *o = LRA_LR_Of_TN_At(cg, t);
        if (o && holds_reg(o)) drop_overlapping(set, o->reg);
    }
}

// A range of more than 4 bytes whose last use defines a range that is bound in part: spilling
// it would separate the halves of that pair.
bool last_use_partially_bound(const LRA_LR *p) {
    if (!p->tn || p->tn->TN_size <= 4 || !p->last_use) return false;
    TN *r = LRA_Result_TN(p->last_use);
    if (!r || !LRA_Real_Result(r)) return false;
    LRA_LR *d = Find_LRA_LR_Of_Def(p->last_use, r);
    return d && (d->flags & LLR_PART_BOUND);
}

[[noreturn]] void lra_stop(const char *text) {
    Err_Src_File = "lra";
    Err_Src_Line = 0;
    Internal_Error("%s", text);
}

// The ranges a victim scan must look at, in the block list's order: those that may hold a
// register (LRA_Block.held, trimmed here) and those of the TNs the first use u reads. The block
// list of a long block holds every range made so far, and going through it for every spill cost
// the whole block each time. Any other range that overlaps cur holds no register and is not read
// by u: the scan would only clear its LLR_CLASS_VALID, which is read (choose_reg_for_lr) only
// for a holder overlapping the current range, right after a scan for that range set it afresh.
// False when u is a call: a call reads every parameter register, which no TN's ranges tell.
bool scan_order(const CGINS *u, std::vector<LRA_LR *> &order) {
    if (u && (!u->CGINS_ins || (u->CGINS_flags & CGF_CALL))) return false;
    auto &held = LRA_Block.held;
    for (size_t i = 0; i < held.size();) {
        LRA_LR *p = held[i];
        if (LRA_Held(p)) {
            order.push_back(p);
            i++;
            continue;
        }
        p->serial &= ~LLR_HELD;
        held[i] = held.back();
        held.pop_back();
    }
    if (u) {
        const INS *ins = u->CGINS_ins;
        for (int32_t j = 0; j < ins->INS_nopnds; j++) {
            const TN *t = ins->INS_opnd[j];
            if (!t || TN_Is_Literal(t)) continue;
            for (LRA_LR *p = LRA_TN_Chain(t); p; p = p->tn_next)
                if (!(p->serial & LLR_HELD)) order.push_back(p);
        }
    }
    std::sort(order.begin(), order.end(), [](const LRA_LR *a, const LRA_LR *b) {
        return (a->serial & ~LLR_HELD) > (b->serial & ~LLR_HELD);
    });
    order.erase(std::unique(order.begin(), order.end()), order.end());
#ifndef NDEBUG
    // Every range of the block that the scan can change is in the order.
    size_t listed = 0;
    for (LRA_LR *p = LRA_Block.lrs; p; p = p->next) {
        bool read = u && CGINS_Uses_TN(p->tn, u);
        bool in = std::binary_search(order.begin(), order.end(), p, [](const LRA_LR *a, const LRA_LR *b) {
            return (a->serial & ~LLR_HELD) > (b->serial & ~LLR_HELD);
        });
        if ((LRA_Held(p) || read) && !in)
            VX_INTERNAL_ERROR("BB:%d: TN%d's range is missing from the victim scan", bb_num(), tn_num(p->tn));
        listed += in;
    }
    if (listed != order.size()) VX_INTERNAL_ERROR("BB:%d: the victim scan names a range not in the block", bb_num());
#endif
    return true;
}

// The register that spilling the victim select_spill_lr chose last gives the new range.
int32_t Victim_Yield = -1;

// The pair that spilling p frees for cur when p holds one word of a candidate pair whose other
// word nothing holds; -1 when none.
int32_t pair_freed_by(const LRA_LR *p, REGSET *k) {
    if (p->reg >= REGSET_BITS || CRDT_Rows[p->reg].CRDT_ncomp > 1 || p->tn->TN_size > 4 ||
        (p->flags & LLR_PART_BOUND))
        return -1;
    for (int32_t q = BV_Find_Next(k, 1); q > 0 && q < REGSET_BITS; q = BV_Find_Next(k, q + 1)) {
        const CRDT &row = CRDT_Rows[q];
        if (row.CRDT_ncomp < 2 || !Regs_Overlap(q, p->reg) || Reg_Overlaps_Set(q)) continue;
        bool rest_free = true;
        for (int32_t c = 0; c < row.CRDT_ncomp && c < 4; c++) {
            int32_t h = row.CRDT_comp[c];
            if (h != p->reg && (!valid_reg(h) || is_busy(h))) rest_free = false;
        }
        if (rest_free) return q;
    }
    return -1;
}

// One pass over the ranges overlapping cur with the candidate set k; the victim, or null (with
// *moved set when a use was moved up instead).
LRA_LR *scan_victims(LRA_LR *cur, REGSET *k, bool *moved) {
    CGINS *f = LRA_LR_Start_Or_Mate(cur);
    CGINS *u = f ? Find_Next_TN_Use(cur->tn, 0, f->CGINS_next, nullptr, nullptr) : nullptr;
    CGINS *first = first_after_start(cur);
    int32_t f_cycle = f ? LRA_Cycle(f) : LR_Start(cur);
    LRA_LR *victim = nullptr, *half = nullptr;
    int32_t best = LLR_NO_SPILL, half_best = LLR_NO_SPILL, half_pair = -1;
    std::vector<LRA_LR *> order;
    bool ordered = scan_order(u, order);
    size_t at = 0;
    for (LRA_LR *p = ordered ? (order.empty() ? nullptr : order[0]) : LRA_Block.lrs; p;
         p = ordered ? (++at < order.size() ? order[at] : nullptr) : p->next) {
        if (p == cur || !overlaps(p, cur)) continue;
        p->flags &= uint16_t(~LLR_CLASS_VALID);
        if (u && CGINS_Uses_TN(p->tn, u)) {
            p->spill_class = LLR_NO_SPILL;
            if (holds_reg(p)) drop_overlapping(k, p->reg);
            if (LRA_Trace(0x8 | 0x80)) {
                fprintf(out(), "<lra special> skip first use conflict (TN%d and TN%d)\n", tn_num(cur->tn), tn_num(p->tn));
                fprintf(out(), "First use instruction is:\n");
                Print_CGINS_With_Regs(u, LRA_Trace(0x100));
            }
            continue;
        }
        if (LR_End(p) <= f_cycle || !holds_reg(p) || LR_Start(p) == LR_Start(cur)) continue;
        if (p->reg >= REGSET_BITS || !BV_Bit(k, p->reg)) {
            int32_t pair = pair_freed_by(p, k);
            if (pair < 0) continue;
            int16_t cls = lr_spill_class(p, cur, first);
            if (cls < half_best) {
                half_best = cls;
                half = p;
                half_pair = pair;
            }
            continue;
        }
        if (LRA_Trace(0x400) && Can_Move_Use_Up(p, cur)) {
            LRA_Sets.special_reg = p->reg;
            Move_Use_Up(p, cur);
            *moved = true;
            return nullptr;
        }
        int16_t cls = lr_spill_class(p, cur, first);
        p->spill_class = cls;
        p->flags |= LLR_CLASS_VALID;
        if (LRA_Trace(0x8)) {
            fprintf(out(), "SPC:%-4d ", int(cls));
            print_lr_range(p);
        }
        if (cls == LLR_NO_SPILL) continue;
        if (last_use_partially_bound(p)) {
            p->spill_class = LLR_NO_SPILL;
            if (LRA_Trace(0x8 | 0x80))
                fprintf(out(), "<lra special> spill-cand TN%d is partially free\n", tn_num(p->tn));
            continue;
        }
        if (cls < best) {
            best = cls;
            victim = p;
            if (cls == 0) break;
        }
    }
    Victim_Yield = victim ? victim->reg : -1;
    // A pair holder live out of the block must be back in its register at the exit: its reload
    // there can take the pair back from the new range, which then spills it again, and so on.
    // A one-word holder of half a pair whose other half is free costs less then.
    if (victim && (victim->flags & LLR_LIVE_OUT) && half && half_best < best) {
        if (LRA_Trace(0x8)) {
            fprintf(out(), "SPC:%-4d (half of a pair) ", int(half_best));
            print_lr_range(half);
        }
        half->spill_class = half_best;
        half->flags |= LLR_CLASS_VALID;
        victim = half;
        Victim_Yield = half_pair;
    }
    return victim;
}

// Every spill of the block, the ordinary ones and those that free a register picked specially,
// draws on the block's budget: spills that keep making each other would never end.
void charge_spill(LRA_LR *cur) {
    if (--LRA_Block.spill_budget >= 0) return;
    char text[160];
    snprintf(text, sizeof text, "BB:%d: spilling finds no register for TN%d: the block's fixed registers conflict",
             int(LRA_Block.bb->BB_num), tn_num(cur->tn));
    lra_stop(text);
}

}  // namespace lra_spill_select_impl

int32_t get_reg_by_spilling(LRA_LR *cur, CGINS *) {
    using namespace lra_spill_select_impl;
    LRA_Sets.special_reg = -1;
    LRA_LR *s = select_spill_lr(cur);
    if (!s) {
        int32_t reg = LRA_Sets.special_reg;
        if (LRA_Trace(0x80)) {
            fprintf(out(), "<lra special> selected specially picked reg %d => ", int(reg));
            print_reg_name(reg);
            fprintf(out(), ", for spilling\n");
        }
        return reg;
    }
    int32_t first = LRA_Sets.candidates.words ? BV_Find_Next(&LRA_Sets.candidates, 1) : -1;
    if (first > 0) {
        if (LRA_Trace(0x80)) {
            fprintf(out(), "<lra special> selected conflicting w/liveout reg %d => ", int(first));
            print_reg_name(first);
            fprintf(out(), ", for spilling\n");
        }
        return first;
    }
    int32_t reg = Victim_Yield;
    // A pair freed by spilling one word of it: the spill must not park the value in the other.
    if (reg != s->reg) LRA_Sets.special_reg = reg;
    charge_spill(cur);
    LRA_spill_driver(cur, s);
    if (reg != s->reg) {
        LRA_Sets.special_reg = -1;
        // Moving the victim's definition can give an operand that ended meanwhile its register
        // back; when that was the other word, the next victim is needed.
        if (is_busy(reg) || Reg_Overlaps_Set(reg)) return get_reg_by_spilling(cur, nullptr);
    }
    if (LRA_Trace(0x8)) {
        fprintf(out(), "selected reg %d => ", int(reg));
        print_reg_name(reg);
        fprintf(out(), ", for spilling\n");
    }
    return reg;
}

LRA_LR *select_spill_lr(LRA_LR *cur) {
    using namespace lra_spill_select_impl;
    Victim_Yield = -1;
    REGSET *k = work_set(0), *unrestricted = work_set(1);
    bool restricted = false;
    if ((cur->flags & LLR_FORCED) && valid_reg(cur->reg)) {
        BV_Clear_All(k);
        if (cur->reg < REGSET_BITS) BV_Set_Bit(k, cur->reg);
    } else {
        BV_Assign(k, &Allocatable_Regs);
        BV_And_With(k, LRA_LR_Class_Regs(cur));
        if (cur->flags & LLR_THRU_CALL) {
            LRA_Regs_Kept_Over_LR(cur, &LRA_Sets.ira_work1);
            BV_And_With(k, &LRA_Sets.ira_work1);
        }
        BV_Set_All(&LRA_Sets.parm_excl);
        LRA_Sets.parm_excl_on = 0;
        Restrict_Regs_By_Live_LRs(cur, 1);
        if (LRA_Sets.parm_excl_on) {
            BV_Assign(unrestricted, k);
            BV_And_With(k, &LRA_Sets.parm_excl);
            restricted = true;
        }
    }
    for (;;) {
        bool moved = false;
        LRA_LR *victim = scan_victims(cur, k, &moved);
        if (moved) return nullptr;
        if (victim) {
            if (LRA_Trace(0x8)) {
                fprintf(out(), "\nselected LR for TN%d as sp_lr:", tn_num(victim->tn));
                Print_LRA_LR(victim);
            }
            return victim;
        }
        if (!restricted) break;
        // The parameter registers were kept out; without a victim they are taken back once.
        restricted = false;
        BV_Assign(k, unrestricted);
    }
    int32_t reg = ((cur->flags & LLR_FORCED) && valid_reg(cur->reg)) ? cur->reg : choose_reg_for_lr(cur, k);
    LRA_Sets.special_reg = reg;
    make_reg_available(cur, reg);
    return nullptr;
}

int16_t lr_spill_class(LRA_LR *p, LRA_LR *cur, CGINS *first) {
    using namespace lra_spill_select_impl;
    const int32_t exit = int32_t(LRA_Block.exit_cycle);
    const int32_t cur_start = LR_Start(cur), cur_end = LR_End(cur);
    // 1. Freed before anything after the new range's start needs a register.
    if (LR_End(p) <= cycle_or_exit(first)) return LLR_NO_SPILL;

    // 2.
    int32_t next = exit;
    int32_t conflict = 0;
    const bool live_out = (p->flags & LLR_LIVE_OUT) != 0;
    int32_t cls = (live_out && exit < cur_start + 8) ? 31767 : 0;

    // 3.
    bool loaded = false, local = false;
    if (p->def && is_load(p->def)) {
        if (is_store(p->def)) return LLR_NO_SPILL;
        loaded = true;
        const INS *ins = p->def->CGINS_ins;
        local = ins->INS_nopnds > 0 && Frame_Base_TN && ins->INS_opnd[0] == Frame_Base_TN;
    }

    // 4.
    if ((p->flags & LLR_PART_BOUND) && cur->def) collapse_paired_instructions(p, cur->def);
    if ((p->flags & LLR_LIVE_IN) && live_out && p->uses == 0) conflict = 1;

    // 5. The next use of the value after the new range's definition.
    bool used_inside = false;
    if (p->uses == 0 || !p->last_use) {
        // none
    } else if (p->uses == 1) {
        next = LRA_Cycle(p->last_use);
        if (next <= cur_start) next = exit;
    } else if (!cur->def || LRA_Cycle(p->last_use) <= LRA_Cycle(cur->def)) {
        next = exit;
    } else {
        CGINS *u = Find_Next_TN_Use(p->tn, 0, cur->def->CGINS_next, p->last_use, nullptr);
        next = u ? LRA_Cycle(u) : exit;
        if (next <= cur_end) used_inside = true;
    }

    // 6.
    if (next > cur_end) conflict = 1;

    // 7.
    if (loaded) {
        if (used_inside) cls += 16;
        else if (!local) cls += 8;
    } else {
        cls += 24;
    }
    if (!(p->flags & LLR_RECOMPUTE) && (!p->def || !(p->def->CGINS_flags & CGF_SPILL))) cls += 16;
    if (!conflict) cls += (p->flags & LLR_FORCED) ? 16 : 8;

    // 8.
    TN *use_result = (!live_out && p->uses == 1 && p->last_use) ? LRA_Result_TN(p->last_use) : nullptr;
    if (use_result && (use_result->TN_flags & TN_STORE)) {
        cls = std::max(cls - 4, 1);
    } else if (next <= cur_end) {
        if (!live_out) {
            bool excluded = LRA_Sets.liveout_excl_on && LRA_Sets.liveout_excl.words && valid_reg(p->reg) &&
                            p->reg < REGSET_BITS && !BV_Bit(&LRA_Sets.liveout_excl, p->reg);
            if (excluded) {
                cls += 8;
                if (LRA_Trace(0x8))
                    fprintf(out(), "TN%d increase sp_class (%d) because conf-live-out\n", tn_num(p->tn), int(cls));
            }
        } else {
            cls += 16;
        }
    }

    // 9.
    cls += exit - next;
    if (next <= cur_start + 4) cls += 4;
    // The live-out term can carry a long block's class past 16 bits; the cap keeps the costliest
    // victims costly, and 0x7fff still means only "never".
    return int16_t(std::min(cls, int32_t(0x7ffe)));
}

int32_t choose_reg_for_lr(LRA_LR *cur, REGSET *cands) {
    using namespace lra_spill_select_impl;
    CGINS *f = first_after_start(cur);
    if (LRA_Trace(0x80)) {
        fprintf(out(), "<lra special> simple spill will not provide needed register\n");
        Print_LRA_LR(cur);
        Print_REGSET(cands, "registers from which we will choose");
        fprintf(out(), "First CGINS after start of LR:\n");
        if (f) Print_CGINS_With_Regs(f, LRA_Trace(0x100));
    }
    REGSET *k = work_set(2);
    BV_Assign(k, cands);

    // 1. What the next use and F read must stay where it is.
    CGINS *u = f ? Find_Next_TN_Use(cur->tn, 0, f, nullptr, nullptr) : nullptr;
    drop_operand_regs(u, cur, k);
    if (f && f != cur->def) drop_operand_regs(f, cur, k);

    // 2. An unaligned load reads its address in parts after writing part of its result.
    CGINS *def = cur->def;
    if (def && def->CGINS_ins && is_load(def) &&
        ((def->CGINS_flags & CGF_UNALIGNED) || (cur->tn->TN_flags & TN_UNALIGNED))) {
        const INS *ins = def->CGINS_ins;
        TN *a0 = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr;
        if (a0 && !TN_Is_Literal(a0)) {
            if (LRA_Trace(0x80)) fprintf(out(), "<lra special> careful re. smash addr reg in unaligned load\n");
            for (int32_t i = 0; i < ins->INS_nopnds && i < 2; i++) {
                TN *a = ins->INS_opnd[i];
                if (!a || TN_Is_Literal(a)) continue;
                LRA_LR *o = LRA_LR_Of_TN_At(def, a);
                if (o && valid_reg(o->reg)) drop_overlapping(k, o->reg);
            }
        }
    }

    // 3. The register whose holders are needed again last.
    const int32_t f_cycle = cycle_or_exit(f);
    int32_t chosen = -1, chosen_d = -1;
    for (int32_t r = BV_Find_Next(k, 1); r > 0 && r < REGSET_BITS; r = BV_Find_Next(k, r + 1)) {
        if (Reg_Overlaps_Set(r)) continue;
        int32_t d = int32_t(LRA_Block.last_cycle) + 1;
        for (LRA_LR *o = LRA_Block.lrs; o; o = o->next) {
            if (o == cur || !holds_reg(o) || !Regs_Overlap(o->reg, r) || !overlaps(o, cur)) continue;
            if (LR_End(o) <= f_cycle || ((o->flags & LLR_CLASS_VALID) && o->spill_class == LLR_NO_SPILL)) {
                d = 0;
                break;
            }
            CGINS *n = f ? Find_Next_TN_Use(o->tn, 0, f->CGINS_next, nullptr, nullptr) : nullptr;
            if (n) d = std::min(d, LRA_Cycle(n));
        }
        if (d > LR_Start(cur) && d > chosen_d) {
            chosen = r;
            chosen_d = d;
        }
    }

    // 4.
    if (chosen <= 0) {
        char text[96];
        snprintf(text, sizeof text, "choose_reg_for_lr: unable to find a register (BB:%d)", bb_num());
        lra_stop(text);
    }
    if (LRA_Trace(0x80)) {
        fprintf(out(), "<lra special> specially chose register %d => ", int(chosen));
        print_reg_name(chosen);
        fprintf(out(), "\n");
    }
    return chosen;
}

void make_reg_available(LRA_LR *cur, int32_t reg) {
    using namespace lra_spill_select_impl;
    if (reg < 1) lra_stop("internal compiler error: no register selected");
    if (LRA_Trace(0x80)) {
        fprintf(out(), "<lra special> must specially free register for the LR, reg %d => ", int(reg));
        print_reg_name(reg);
        fprintf(out(), "\n");
        Print_LRA_LR(cur);
    }
    if (!is_busy(reg)) return;
    int32_t wanted = valid_reg(reg) ? std::max<int32_t>(1, CRDT_Rows[reg].CRDT_ncomp) : 1;
    std::vector<LRA_LR *> holders;
    for (LRA_LR *o = LRA_Block.lrs; o && int32_t(holders.size()) < wanted; o = o->next)
        if (o != cur && holds_reg(o) && Regs_Overlap(o->reg, reg) && overlaps(o, cur)) holders.push_back(o);
    std::vector<int32_t> reserved;
    CGINS *first = first_after_start(cur);
    for (LRA_LR *o : holders) {
        int32_t held = o->reg;
        if (LRA_Trace(0x80)) {
            fprintf(out(), "<lra special> force freeing of register %d => ", int(held));
            print_reg_name(held);
            fprintf(out(), "\n");
            Print_LRA_LR(o);
        }
        o->spill_class = lr_spill_class(o, cur, first);
        o->flags |= LLR_CLASS_VALID;
        if (LRA_Trace(0x80)) {
            fprintf(out(), "LRA_spill_driver for SPECIAL free:");
            Print_LRA_LR(o);
            fprintf(out(), "spill-class is %d\n", int(o->spill_class));
        }
        charge_spill(cur);
        LRA_spill_driver(cur, o);
        // Until every holder is gone, a freed register must not be taken again by the spills.
        if (valid_reg(held) && !is_busy(held)) {
            temp_reserve_register(held);
            reserved.push_back(held);
        }
    }
    for (int32_t r : reserved) temp_release_register(r);
    if (holders.empty()) {
        if (LRA_Trace(0x80)) fprintf(out(), "make_reg_available: needed reg normally not used by LRA\n");
        LRA_Free_Register(reg, tn_num(cur->tn));
    }
    if (is_busy(reg) && Trace_On(TK_WORD4, 4) && LRA_Block.bb) Print_LRA_BB(LRA_Block.bb, "at error condition during LRA");
}
