// The local live range's records and the queries over them: the record pool, the lookups by
// TN and instruction, the operand counting helpers, calls and lock windows by cycle, the
// renumbering of a block's cycles, and the opcode questions the other steps ask (plain or not,
// lock flags, whether two instructions may be exchanged).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "regalloc/local/lra_local.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/regset.h"

// Keeps the records of local live ranges and answers questions about them, their instructions and
// their cycles. New_LRA_LR takes a zeroed record from the pool and links it into the block's list
// and its TN's chain; the finders walk those lists, and Free_LRA_LR undoes both links. A range
// stores pointers to cycle words, not numbers, so LRA_Renumber_Cycles moves its ends just by
// rewriting the instructions. The constant here is the word a new range points to until an
// instruction supplies one. The shared state lies in LRA_Block, LRA_Unit and LRA_Order, and cycle
// queries need an up-to-date numbering.
const uint32_t LRA_Live_In_Word = 0;
// Eight below INT32_MAX. A block holds at most this many instructions, so the last cycle, the exit
// cycle and the call vector's size of exit cycle plus one still fit an int32_t.
int64_t LRA_Cycle_Limit = 2147483639;

namespace lra_lr_impl {

constexpr uint32_t ST_ASM_CALLEE = 1u << 5;  // ST_moreflags: called directly from a file with asm statements

// The module named by the allocator's fatal stops.
[[noreturn]] void util_fatal(const char *text) {
    Err_Src_File = "lra_util";
    Err_Src_Line = 0;
    Fatal_Error("%s", text);
}

// The symbol a call instruction names directly: its tree is the symbol's TK_ID, or a TO_CALL
// whose callee is one.
const ST *direct_callee(const CGINS *cg) {
    const ND *t = cg->CGINS_ins ? cg->CGINS_ins->INS_AST : nullptr;
    if (t && t->ND_op == TO_CALL && ND_Kid_Count(t) > 0) t = ND_Kid(t, 0);
    return t && t->ND_op == TK_ID ? static_cast<const ST *>(t->ND_val) : nullptr;
}

bool asm_callee(const CGINS *cg) {
    const ST *s = File_Has_Asm_Stmts ? direct_callee(cg) : nullptr;
    return s && (s->ST_moreflags & ST_ASM_CALLEE);
}

// A block of records for the pool. The first block of a unit with many TNs is larger, since
// such a unit tends to have long blocks.
void grow_pool() {
    int32_t count = (LRA_Unit.pool_blocks.empty() && Current_TN > 1000) ? 200 : 50;
    // The test subtracts instead of adding, so the total of records cannot overflow before it is
    // compared.
    if (LRA_Unit.records > INT32_MAX - count) util_fatal("Program too big: ran out of temporary names");
    if (LRA_Trace(0x40))
        fprintf(Trace_File, "<lra> allocating block of %d LRs (%d bytes)\n", count, count * 40 + 4);
    auto *block = static_cast<LRA_LR *>(LRA_Malloc(sizeof(LRA_LR) * size_t(count)));
    memset(static_cast<void *>(block), 0, sizeof(LRA_LR) * size_t(count));
    LRA_Unit.pool_blocks.push_back(block);
    LRA_Unit.records += count;
    // Pushed from the last record down, so the free list hands out block[0] first and then the
    // rest in address order.
    for (int32_t i = count - 1; i >= 0; i--) {
        block[i].next = LRA_Unit.free_list;
        LRA_Unit.free_list = &block[i];
    }
}

const OPDT *row_of(const CGINS *cg) { return cg && cg->CGINS_ins ? Opdt_Row(cg->CGINS_ins->INS_opcode) : nullptr; }

bool is_lock(const CGINS *cg) { return (cg->CGINS_flags & CGF_COND_HOLDER) || LRA_Lock_Flags(cg); }

bool is_call(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    return (cg->CGINS_flags & CGF_CALL) || (row && (row->OPDT_props & OPP_CALL));
}

bool is_update(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    return row && (row->OPDT_flags & OPF_UPDATE);
}

bool accesses_memory(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    return row && (row->OPDT_props & (OPP_LOAD | OPP_STORE));
}

// The base operand of an update form: operand 0 of a load, operand 1 of a store.
int32_t update_base(const CGINS *cg) {
    const OPDT *row = row_of(cg);
    return row && (row->OPDT_props & OPP_LOAD) ? 0 : 1;
}

// What one instruction reads and writes, as TNs and register rows. An instruction with more
// than the record holds is taken to touch everything.
struct Access {
    static constexpr int32_t MAX = 12;
    const TN *tns[MAX];
    int16_t regs[MAX];
    int32_t n = 0;
    bool all = false;
    void add(const TN *tn, int16_t reg) {
        if ((!tn || TN_Is_Literal(tn)) && reg <= 0) return;
        if (tn && TN_Is_Literal(tn)) tn = nullptr;
        // A parameter TN stands for one register, so its own row is filled in. Without it, meet
        // would miss a write of that register made under another TN.
        if (tn && reg <= 0 && (tn->TN_flags & TN_PARM)) reg = tn->TN_reg;
        if (n == MAX) {
            all = true;
            return;
        }
        tns[n] = tn;
        regs[n] = reg;
        n++;
    }
};

Access reads_of(const CGINS *cg) {
    Access a;
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) a.add(ins->INS_opnd[k], cg->CGINS_opnd_reg[k]);
    for (int32_t k = 4; k < ins->INS_nopnds; k++) a.add(ins->INS_opnd[k], 0);
    return a;
}

Access writes_of(const CGINS *cg) {
    Access a;
    const INS *ins = cg->CGINS_ins;
    const TN *r = ins->INS_TN;
    if (r && !TN_Is_Literal(r) && !(r->TN_flags & TN_DUMMY)) a.add(r, cg->CGINS_res_reg);
    else if (cg->CGINS_res_reg > 0) a.add(nullptr, cg->CGINS_res_reg);
    if (is_update(cg)) {
        int32_t k = update_base(cg);
        if (k < ins->INS_nopnds) a.add(ins->INS_opnd[k], k < 4 ? cg->CGINS_opnd_reg[k] : 0);
    }
    return a;
}

bool meet(const Access &x, const Access &y) {
    // An overfull record meets any other record that has an entry, but not an empty one, which
    // touches nothing.
    if ((x.all && y.n) || (y.all && x.n)) return true;
    for (int32_t i = 0; i < x.n; i++)
        for (int32_t j = 0; j < y.n; j++) {
            if (x.tns[i] && x.tns[i] == y.tns[j]) return true;
            if (x.regs[i] > 0 && y.regs[j] > 0 && Regs_Overlap(x.regs[i], y.regs[j])) return true;
        }
    return false;
}

// After a move in a block numbered before it (LRA_Block.moved_*): the stretch between the move's
// two places renumbered. The instruction after the stretch (or the block's end) must come out
// with the number it kept, else the block is left to the full renumbering (false).
bool renumber_moved_span(BB *bb) {
    CGINS *from = LRA_Block.moved_from;
    const CGINS *to = LRA_Block.moved_to;
    // Cleared before the attempt, so a failed one is not repeated and the full numbering takes
    // over.
    LRA_Block.moved_at = LRA_NOT_NUMBERED;
    // If the instruction before the stretch has cycle 4 and the stretch holds three, they get 5, 6
    // and 7, n ends at 8, and the instruction after must already hold 8. A null moved_from starts
    // at the block's first instruction with 0.
    int64_t n = from ? int64_t(from->CGINS_seq) + 1 : 0;
    CGINS *first = from ? from->CGINS_next : bb->BB_firstCG;
    CGINS *c = first;
    for (; c && c != to; c = c->CGINS_next) {
        // A call would also need call_cycles rebuilt, which the full path does. Numbers already
        // rewritten here do no harm, since that path writes them all again.
        if (c->CGINS_flags & CGF_CALL) return false;
        c->CGINS_seq = uint32_t(n++);
    }
    if (c != to || n != (to ? int64_t(to->CGINS_seq) : int64_t(LRA_Block.exit_cycle))) return false;
    // The order array follows, so that it stays the list's where it was.
    std::vector<CGINS *> &at = LRA_Order.at;
    if (LRA_Order.bb == bb)
        for (c = first; c != to; c = c->CGINS_next)
            if (c->CGINS_seq < at.size()) at[c->CGINS_seq] = c;
    LRA_Block.numbered_at = CGINS_List_Changes;
    return true;
}

#ifndef NDEBUG
// The numbers kept or renumbered in part must be the positions a full renumbering gives: checked
// in blocks short enough that the check does not dominate a debug run.
void check_numbering(const BB *bb) {
    if (LRA_Block.exit_cycle > 4000) return;
    int64_t k = 0;
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, k++)
        if (c->CGINS_seq != uint32_t(k))
            VX_INTERNAL_ERROR("BB:%d: the numbering kept left cycle %d at position %d", int(bb->BB_num),
                              int(c->CGINS_seq), int(k));
    if (k != int64_t(LRA_Block.exit_cycle))
        VX_INTERNAL_ERROR("BB:%d: the numbering kept counts %d of %d", int(bb->BB_num), int(LRA_Block.exit_cycle),
                          int(k));
}
#endif

}  // namespace lra_lr_impl

using namespace lra_lr_impl;

// ---- The pool ----

LRA_LR *New_LRA_LR(TN *tn) {
    if (!LRA_Unit.free_list) grow_pool();
    LRA_LR *lr = LRA_Unit.free_list;
    // Read the link before the memset below wipes it; the same field then serves the block's list.
    LRA_Unit.free_list = lr->next;
    memset(static_cast<void *>(lr), 0, sizeof *lr);
    lr->tn = tn;
    // The serial word also carries the LLR_HELD bit. Masking it out of the counter keeps a fresh
    // record from looking as if it were already in the held list.
    lr->serial = ++LRA_Block.serials & ~LLR_HELD;
    lr->reg = -1;
    // Until a definition or use is set, the range reads 0..0. Later these pointers aim at
    // CGINS_seq words, so an instruction that goes away must first be replaced in the ranges
    // pointing into it.
    lr->start = lr->end = &LRA_Live_In_Word;
    lr->next = LRA_Block.lrs;
    // New records go to the front, so next leads to older ranges and prev to newer ones, and the
    // first record made stays at the tail as oldest.
    if (LRA_Block.lrs) LRA_Block.lrs->prev = lr;
    else LRA_Block.oldest = lr;
    LRA_Block.lrs = lr;
    LRA_LR *&head = LRA_TN_Chain(tn);
    lr->tn_next = head;
    head = lr;
    return lr;
}

// The bit in serial records membership, so a range is appended at most once however often this is
// asked, and Free_LRA_LR can skip the search when it is clear.
void LRA_Note_Held(LRA_LR *lr) {
    if ((lr->serial & LLR_HELD) || !LRA_Held(lr)) return;
    lr->serial |= LLR_HELD;
    LRA_Block.held.push_back(lr);
}

void Free_LRA_LR(LRA_LR *lr) {
    if (!lr) return;
    if (lr->serial & LLR_HELD) {
        auto &held = LRA_Block.held;
        auto it = std::find(held.begin(), held.end(), lr);
        if (it != held.end()) {
            *it = held.back();
            held.pop_back();
        }
    }
    if (lr->flags & LLR_FORCED) {
        auto &forced = LRA_Block.forced;
        for (size_t i = 0; i < forced.size(); i++)
            if (forced[i] == lr) {
                forced.erase(forced.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    if (lr->prev) lr->prev->next = lr->next;
    else if (LRA_Block.lrs == lr) LRA_Block.lrs = lr->next;
    if (lr->next) lr->next->prev = lr->prev;
    if (LRA_Block.oldest == lr) LRA_Block.oldest = lr->prev;
    // The TN chain has no back links, so the walk keeps the address of the link to patch, which
    // also covers removal at the head.
    LRA_LR **link = &LRA_TN_Chain(lr->tn);
    while (*link && *link != lr) link = &(*link)->tn_next;
    if (*link) *link = lr->tn_next;
    // A binding left behind would point at a record that the pool may soon hand to another TN.
    if (LRA_TN_Bound(lr->tn) == lr) LRA_TN_Bound(lr->tn) = nullptr;
    memset(static_cast<void *>(lr), 0, sizeof *lr);
    lr->next = LRA_Unit.free_list;
    LRA_Unit.free_list = lr;
}

// Range pointers handed out earlier are invalid after this, including those in LRA_Block, which is
// not reset here. With pool_blocks empty again, the next grow_pool may choose the larger first
// size.
void LRA_Pool_Release() {
    for (void *block : LRA_Unit.pool_blocks) free(block);
    LRA_Unit.pool_blocks.clear();
    LRA_Unit.free_list = nullptr;
    LRA_Unit.records = 0;
}

// ---- Instruction and opcode questions ----

TN *LRA_Result_TN(const CGINS *cg) {
    TN *r = cg && cg->CGINS_ins ? cg->CGINS_ins->INS_TN : nullptr;
    return r && !TN_Is_Literal(r) ? r : nullptr;
}

int32_t LRA_Real_Result(const TN *tn) { return tn && !TN_Is_Literal(tn) && !(tn->TN_flags & TN_DUMMY); }

int32_t LRA_Is_Pair(const CGINS *cg) { return cg && (cg->CGINS_flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)) != 0; }

int32_t Is_Clobbering_Call(const CGINS *cg) {
    if (!cg || !(cg->CGINS_flags & CGF_CALL)) return 0;
    // A call of an assembly routine in a file with asm statements changes no register the
    // allocator tracks, unless asm routines are allocated as well; a call that stands for an
    // OP_CALL of the IR is always one.
    if (!Asmreg_On && asm_callee(cg) && !CGINS_Call_TN(cg, nullptr)) return 0;
    return 1;
}

int32_t LRA_Opcode_Not_Plain(const CGINS *cg) {
    if (!cg || !cg->CGINS_ins) return 1;
    int32_t op = cg->CGINS_ins->INS_opcode;
    if (is_call(cg) || Dep_Is_Branch(cg)) return 1;
    switch (op) {
    case MOP_trap_call: case MOP_gdiv_trap_call: case MOP_lwarx: case MOP_stwcxcc:
    case OP_NOOP_START: case OP_NOOP_STOP: case OP_NOOP_INITCALL:
        return 1;
    default: break;
    }
    if (cg->CGINS_flags & (CGF_BOUNDARY | CGF_CALL_SEQ)) return 1;
    const OPDT *row = row_of(cg);
    if (row) {
        // Stores are refused here while loads are let through, so a caller that cares about memory
        // reads must test for them itself.
        if (row->OPDT_props & OPP_STORE) return 1;
        if (row->OPDT_flags & (OPF_UPDATE | OPF_GUARDED_DIV)) return 1;
        if (!(row->OPDT_unknown & OPDT_UNKNOWN_DESC) && (row->OPDT_code >> 24) > 1) return 1;
    }
    return cg->CGINS_nres > 1;
}

uint32_t LRA_Lock_Flags(const CGINS *cg) { return cg ? Dep_Lock_Bits(cg) : 0; }

int32_t Ops_Can_Swap(const CGINS *a, const CGINS *b) {
    if (!a || !b || a == b) return 0;
    for (const CGINS *x : {a, b})
        if (is_call(x) || Dep_Is_Branch(x) || is_lock(x) || LRA_Opcode_Not_Plain(x)) return 0;
    Access ra = reads_of(a), wa = writes_of(a), rb = reads_of(b), wb = writes_of(b);
    // Order matters when one instruction reads what the other writes, in either direction, or when
    // both write the same place. If a writes TN5 and b reads it, wa meets rb and the answer is 0;
    // two reads of TN5 do not matter.
    if (meet(wa, rb) || meet(wa, wb) || meet(wb, ra)) return 0;
    const OPDT *pa = row_of(a), *pb = row_of(b);
    if (accesses_memory(a) && accesses_memory(b) && (((pa->OPDT_props | pb->OPDT_props) & OPP_STORE) != 0)) return 0;
    return 1;
}

// ---- Lookups ----

LRA_LR *Find_Open_LRA_LR(const TN *tn) {
    for (LRA_LR *lr = LRA_TN_Chain(tn); lr; lr = lr->tn_next)
        if (lr->flags & LLR_OPEN) return lr;
    return nullptr;
}

LRA_LR *Find_LRA_LR_At(const CGINS *cg, const TN *tn) {
    // The start is excluded and the end included, because an instruction reads before it writes.
    // With ranges 3..7 and 7..12 of one TN, cycle 7 finds the first, whose value is read there;
    // the second answers for cycles 8 to 12.
    int32_t c = LRA_Cycle(cg);
    for (LRA_LR *lr = LRA_TN_Chain(tn); lr; lr = lr->tn_next)
        if (LR_Start(lr) < c && c <= LR_End(lr)) return lr;
    return nullptr;
}

LRA_LR *Find_LRA_LR_Of_Def(const CGINS *cg, const TN *tn) {
    for (LRA_LR *lr = LRA_TN_Chain(tn); lr; lr = lr->tn_next)
        if (lr->def == cg) return lr;
    // The second half of a pair may have no range of its own: the value is then filed under the
    // first half, which Find_Pair_Mate looks for backwards.
    if (LRA_Is_Pair(cg) && !(cg->CGINS_flags & LRA_CG_FIRST_OF_PAIR)) {
        CGINS *mate = Find_Pair_Mate(const_cast<CGINS *>(cg));
        for (LRA_LR *lr = mate ? LRA_TN_Chain(tn) : nullptr; lr; lr = lr->tn_next)
            if (lr->def == mate) return lr;
    }
    return nullptr;
}

LRA_LR *LRA_LR_Of_TN_At(const CGINS *cg, const TN *tn) {
    // A bound range wins even if cg does not define it; the definition is searched when the TN has
    // none bound.
    LRA_LR *bound = LRA_TN_Bound(tn);
    return bound ? bound : Find_LRA_LR_Of_Def(cg, tn);
}

LRA_LR *LRA_LR_Ending_At(const CGINS *cg, LRA_LR *from, const TN *tn) {
    LRA_LR *lr;
    // Passing the last result back as from continues behind it, so a caller can loop over the
    // ranges ending at cg, provided tn stays the same.
    if (tn) lr = from ? from->tn_next : LRA_TN_Chain(tn);
    else lr = from ? from->next : LRA_Block.lrs;
    for (; lr; lr = tn ? lr->tn_next : lr->next)
        if (lr->last_use == cg && !(lr->flags & LLR_LIVE_OUT)) return lr;
    return nullptr;
}

CGINS *Find_Next_TN_Use(const TN *tn, int32_t calls_count, CGINS *from, CGINS *to, int32_t *count) {
    if (count) *count = 0;
    // A null `from` is the stretch after the block's last instruction: callers ask from the
    // successor of an instruction, and after the last one nothing follows.
    if (!from) return nullptr;
    int32_t k = 0;
    bool at_to = false;
    CGINS *use = LRA_Walk(from, [&](CGINS *c) {
        k = Count_TN_Operands(c, tn);
        // The operand test comes before the test for to, so to itself can be the answer. A null to
        // is never met and lets the walk run on to the block's end.
        if (k > 0 || (calls_count && Is_Clobbering_Call(c))) return true;
        at_to = c == to;
        return at_to;
    });
    if (at_to) use = nullptr;
#ifndef NDEBUG
    CGINS *walked = nullptr;
    for (CGINS *c = from; c && !walked; c = c->CGINS_next) {
        if (Count_TN_Operands(c, tn) > 0 || (calls_count && Is_Clobbering_Call(c))) walked = c;
        if (c == to) break;
    }
    if (walked != use)
        VX_INTERNAL_ERROR("BB:%d: the walk over the block's order found another next use of TN%d",
                          LRA_Block.bb ? int(LRA_Block.bb->BB_num) : 0, int(tn->TN_number));
#endif
    if (use && count) *count = k;
    return use;
}

CGINS *Find_Pair_Mate(CGINS *cg) {
    if (!LRA_Is_Pair(cg)) return nullptr;
    TN *r = cg->CGINS_ins->INS_TN;
    bool forward = (cg->CGINS_flags & LRA_CG_FIRST_OF_PAIR) != 0;
    for (CGINS *c = forward ? cg->CGINS_next : cg->CGINS_prev; c; c = forward ? c->CGINS_next : c->CGINS_prev)
        if (c->CGINS_ins->INS_TN == r && LRA_Is_Pair(c)) return c;
    return nullptr;
}

CGINS *LRA_LR_Start_Or_Mate(const LRA_LR *lr) {
    if (!lr || !lr->def) return nullptr;
    if (LRA_Is_Pair(lr->def)) {
        CGINS *mate = Find_Pair_Mate(lr->def);
        if (mate) return mate;
    }
    return lr->def;
}

// Occurrences are counted, so an add of TN5 to itself gives 2, the amount LRA_Drop_Uses takes off
// the range's use count.
int32_t Count_TN_Operands(const CGINS *cg, const TN *tn) {
    int32_t n = 0;
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) n += ins->INS_opnd[k] == tn;
    return n;
}

int32_t TN_Operand_Index(const CGINS *cg, const TN *tn) {
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++)
        if (ins->INS_opnd[k] == tn) return k;
    return -1;
}

int32_t Count_Partial_Operands(const CGINS *cg) {
    int32_t n = 0;
    const INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) {
        const TN *t = ins->INS_opnd[k];
        if (t && !TN_Is_Literal(t) && (cg->CGINS_flags & (CGF_High(k) | CGF_Low(k)))) n++;
    }
    return n;
}

int32_t CGINS_Uses_TN(const TN *tn, const CGINS *cg) {
    if (!tn || !cg || !cg->CGINS_ins) return 0;
    if (TN_Operand_Index(cg, tn) >= 0) return 1;
    // A call reads the parameter registers, except a direct call of an assembly routine.
    if ((cg->CGINS_flags & CGF_CALL) && !asm_callee(cg) && Is_Parm_Reg_TN2(tn)) return 1;
    return 0;
}

int32_t LRA_Implicit_Call_Use(const CGINS *cg, const TN *tn) {
    return cg && (cg->CGINS_flags & CGF_CALL) && Count_TN_Operands(cg, tn) == 0 && CGINS_Uses_TN(tn, cg);
}

// ---- Calls and locks by cycle ----

int32_t Lives_Through_Call(const LRA_LR *lr) {
    BV *calls = &LRA_Block.call_cycles;
    if (!calls->words || calls->nbits <= 0) return 0;
    int32_t start = LR_Start(lr), end = LR_End(lr);
    // Both ends are exclusive. For a range 4..9 a call at 6 counts, but one at 9, the last use,
    // does not; 4..5 has no cycle in between.
    if (start + 1 >= end) return 0;
    int32_t c = BV_Find_Next(calls, start + 1);
    return c >= 0 && c < end;
}

int32_t In_Locked_Window(int32_t cycle) {
    int32_t n = LRA_Block.lock_count;
    if (n <= 0) return 0;
    // Past the recorded slots the windows are unknown: every cycle counts as locked.
    if (n > LRA_LOCK_SLOTS) return 1;
    // The window ends are worked out once and kept as instructions, not numbers, so the comparison
    // below follows a later renumbering.
    if (!LRA_Block.lock_ends_known) {
        Settle_Edge_Bridges();
        for (int32_t i = 0; i < n; i++) {
            CGINS *lock = LRA_Block.locks[i];
            // A lock with no lock edge going out ends at itself, which makes a window of one
            // cycle.
            CGINS *end = lock;
            for (DEPLST *d = lock ? lock->CGINS_succs : nullptr; d; d = d->DEPLST_next_succ)
                if (d->DEPLST_kind == DEP_LOCK1 || d->DEPLST_kind == DEP_LOCK2) {
                    end = d->DEPLST_to;
                    break;
                }
            LRA_Block.lock_ends[i] = end;
        }
        LRA_Block.lock_ends_known = 1;
    }
    for (int32_t i = 0; i < n; i++) {
        const CGINS *lock = LRA_Block.locks[i], *end = LRA_Block.lock_ends[i];
        if (lock && end && LRA_Cycle(lock) <= cycle && cycle <= LRA_Cycle(end)) return 1;
    }
    return 0;
}

void LRA_Renumber_Cycles() {
    BB *bb = LRA_Block.bb;
    if (!bb) return;
    if (LRA_Numbering_Current() || (LRA_Block.moved_at == CGINS_List_Changes && renumber_moved_span(bb))) {
#ifndef NDEBUG
        check_numbering(bb);
#endif
        return;
    }
    int64_t n = 0;
    bool calls = LRA_Block.has_call != 0;
    LRA_Order_Start(bb);
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, n++) {
        if (n >= LRA_Cycle_Limit) util_fatal("Too many instructions in one block -- cycle count overflow");
        c->CGINS_seq = uint32_t(n);
        if (c->CGINS_flags & CGF_CALL) calls = true;
        LRA_Order.at.push_back(c);
    }
    // Five instructions get 0 to 4, so last_cycle is 4, exit_cycle 5 and the call vector below 6
    // bits. An empty block gives 0 for both cycles.
    LRA_Block.last_cycle = n ? uint32_t(n - 1) : 0;
    LRA_Block.exit_cycle = uint32_t(n);
    // With calls the numbering is not marked as kept, because call_cycles and the LLR_THRU_CALL
    // flags depend on the ranges as well as the list; the next request redoes them.
    LRA_Block.numbered_at = calls ? LRA_NOT_NUMBERED : CGINS_List_Changes;
    if (!calls) return;
    BV *bv = &LRA_Block.call_cycles;
    int32_t bits = int32_t(n) + 1;
    if (!bv->words || bv->nbits < 0) BV_Init(bv, bits, 0);
    else BV_Resize(bv, bits, 0);
    BV_Clear_All(bv);
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
        if (Is_Clobbering_Call(c)) BV_Set_Bit(bv, LRA_Cycle(c));
    // This must follow the setting of the bits. The flag is also cleared, since a shortened range
    // may no longer span a call.
    for (LRA_LR *lr = LRA_Block.lrs; lr; lr = lr->next) {
        if (Lives_Through_Call(lr)) lr->flags |= LLR_THRU_CALL;
        else lr->flags &= uint16_t(~LLR_THRU_CALL);
    }
}

bool LRA_Numbering_Current() {
    // numbered_at holds the list's change count from the time of numbering, so a change that
    // advances the count ends the validity. A block with calls always answers false.
    return LRA_Block.bb && !LRA_Block.has_call && LRA_Block.numbered_at == CGINS_List_Changes;
}

void LRA_Renumber_Cycles_After(CGINS *anchor, const CGINS *inserted) {
    BB *bb = LRA_Block.bb;
    if (!bb || !anchor || LRA_Block.has_call) return LRA_Renumber_Cycles();
    // An anchor out of the list (its links cleared by Remove_CGINS) leads nowhere in the block.
    if (anchor != bb->BB_firstCG && !(anchor->CGINS_prev && anchor->CGINS_prev->CGINS_next == anchor))
        return LRA_Renumber_Cycles();
    // Everything before the anchor keeps its number, so the anchor's own must still equal its
    // position; it gets the same number again.
    int64_t n = anchor->CGINS_seq;
    bool met = false, calls = false;
    LRA_Walk(anchor, [&](CGINS *c) {
        if (n >= LRA_Cycle_Limit) util_fatal("Too many instructions in one block -- cycle count overflow");
        c->CGINS_seq = uint32_t(n++);
        if (c->CGINS_flags & CGF_CALL) calls = true;
        if (c == inserted) met = true;
        return false;
    });
    // Not meeting inserted means it lies before the anchor, where numbers have shifted too, or is
    // not in the block; the full numbering then settles it.
    if (calls || !met) return LRA_Renumber_Cycles();
    LRA_Block.last_cycle = n ? uint32_t(n - 1) : 0;
    LRA_Block.exit_cycle = uint32_t(n);
    LRA_Block.numbered_at = CGINS_List_Changes;
#ifndef NDEBUG
    int64_t k = 0;
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, k++)
        if (c->CGINS_seq != uint32_t(k))
            VX_INTERNAL_ERROR("BB:%d: renumbering from cycle %d left cycle %d at position %d", int(bb->BB_num),
                              int(anchor->CGINS_seq), int(c->CGINS_seq), int(k));
    if (k != n)
        VX_INTERNAL_ERROR("BB:%d: renumbering from an anchor counted %d of %d", int(bb->BB_num), int(n), int(k));
#endif
}

// A live-out range keeps its end whatever its last read. Otherwise the end moves to last, or
// collapses onto the start when last is null, and the range becomes momentary.
void LRA_End_Range_At(LRA_LR *lr, CGINS *last) {
    lr->last_use = last;
    if (!(lr->flags & LLR_LIVE_OUT)) lr->end = last ? &last->CGINS_seq : lr->start;
    if (!last && !(lr->flags & LLR_LIVE_OUT))
        lr->flags |= LLR_MOMENTARY;
    else
        lr->flags &= uint16_t(~LLR_MOMENTARY);
}

// Call this while x is still linked and numbered: the test for covering ranges reads its cycle,
// and the search for an earlier reader follows CGINS_prev.
void LRA_Drop_Uses(CGINS *x, bool trace) {
    INS *ins = x->CGINS_ins;
    bool traced = false;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || TN_Is_Literal(t)) continue;
        bool seen = false;
        for (int32_t j = 0; j < k; j++) seen = seen || ins->INS_opnd[j] == t;
        if (seen) continue;
        int32_t n = Count_TN_Operands(x, t);
        for (LRA_LR *o = LRA_TN_Chain(t); o; o = o->tn_next) {
            // The range x itself defines is left out of the cycle test, so an instruction that
            // reads and redefines a TN takes its uses off the old value's range.
            bool inside = o->last_use == x || (o->def != x && LR_Start(o) < LRA_Cycle(x) && LRA_Cycle(x) <= LR_End(o));
            if (!inside) continue;
            bool show = trace && LRA_Trace(0x80);
            if (show && !traced) {
                fputs("Update LRs:\n", Trace_File);
                traced = true;
            }
            // Clamped because uses is unsigned: 1 minus 2 would otherwise wrap to 65535.
            o->uses = uint16_t(o->uses > n ? o->uses - n : 0);
            if (o->last_use == x) {
                // Looks for the reader before x, stopping at the definition, whose own operands
                // belong to an earlier value. Reaching it, or the block's start for a live-in
                // range, leaves p null and so no last use.
                CGINS *p = x->CGINS_prev;
                for (; p && p != o->def; p = p->CGINS_prev)
                    if (Count_TN_Operands(p, t)) break;
                if (p == o->def) p = nullptr;
                LRA_End_Range_At(o, p);
            }
            if (!o->uses && !(o->flags & LLR_LIVE_OUT)) {
                LRA_End_Range_At(o, nullptr);
                if (show) fputs("CHANGE TO MOMENTARY\n", Trace_File);
            }
            if (show) Print_LRA_LR(o);
            break;
        }
    }
}
