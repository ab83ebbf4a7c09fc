// Local optimisation by value numbering: the whole-unit entry, the block walk and the numbering
// of one instruction. Because the instruction builder gives one expression one result TN, the
// same value is the same result TN computed again while none of its operands changed: each TN
// keeps the time (value number) at which it last got its value, and an instruction whose
// operands are all older than its result computes nothing new.
#include "optimizer/local/loc_opt.h"

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/global_opt.h"
#include "optimizer/local/ins_compare.h"
#include "optimizer/local/loc_opt_state.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_copies.h"

// Becomes 1 when a whole-unit pass got 1 back from every block it visited. From then on
// tracking_wanted answers false and Loc_Opt_PU no longer creates the forwarded vector, until
// Loc_Opt_Reset_All clears this again.
int32_t Loc_Opt_Tracking_Done = 0;
LOC_OPT_STATE Loc{};

namespace {

// Either bit alone makes Loc_Opt_PU pass over the block, and a block passed over has no say in
// whether tracking counts as done.
constexpr uint32_t BBF_NO_LOC_OPT = (1u << 26) | (1u << 27);
// Set on a block, this keeps earlier stores to a location that is stored again, and also keeps
// repeated stores to a volatile TN that TN_EXCVOL would otherwise let go.
constexpr uint32_t BBMF_KEEP_STORES = 1u << 5;
constexpr int32_t TRACK_LIMIT = 250;

// True only while Loc_Opt_PU runs its block loop, so a call of Loc_Opt_BB from elsewhere does not
// merge zones.
bool zone_merging = false;

FILE *out() { return loc_out(); }

int32_t tn_num(const TN *t) { return t ? int32_t(t->TN_number) : 0; }

// The operands' numbers as the traces print them.
void print_opnd_vns(const INS *ins) {
    for (int32_t i = 0; i < ins->INS_nopnds; i++) fprintf(out(), " %d", int(loc_known_vn(ins->INS_opnd[i])));
}

// Counts list cells, including those that hold no instruction.
int32_t count_ins(const BB *bb) {
    int32_t n = 0;
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) n++;
    return n;
}

TN *result_of(const INSCH *c) { return c && c->INSCH_ins ? c->INSCH_ins->INS_TN : nullptr; }

// Blocks too small to hold a redundancy: one instruction or none; two unless both define the
// same TN or a store is followed by a load of its location; three when neither of the first two
// is a store and the three results differ.
bool trivial(const BB *bb, int32_t n) {
    if (n <= 1) return true;
    // With n at least 2, c2 exists here, and the n == 3 case may likewise step on to a third cell.
    const INSCH *c1 = bb->BB_firstINSCH, *c2 = c1->INSCH_next;
    TN *t1 = result_of(c1), *t2 = result_of(c2);
    if (n == 2) {
        // Two cells without a result TN also compare equal, so such a pair still goes through the
        // numbering.
        if (t1 == t2) return false;
        if (loc_is_store(t1) && t2 && loc_match(t1) == t2 && (t2->TN_flags & TN_LOAD)) return false;
        return true;
    }
    if (n == 3) {
        TN *t3 = result_of(c2->INSCH_next);
        return !loc_is_store(t1) && !loc_is_store(t2) && t1 != t2 && t2 != t3 && t1 != t3;
    }
    return false;
}

// A value a call may change: what its MOD vector names, and the values of registers, which
// every call may overwrite. A call alias analysis has not described may change any load.
void call_kills(TN *call) {
    BV *mod = TN_Alias_Vector(call);
    // The MOD vector is used only when XTN_VDNE is set as well. With either one missing, the walk
    // below asks Call_Mods_TN about each numbered load instead.
    bool described = call && (call->TN_flags & TN_HAS_XTN) && call->TN_xtn && (call->TN_xtn->XTN_flags & XTN_VDNE);
    if (mod && described) {
        loc_kill_members(mod, -1);
        if (Loc.tr_kill)
            for (int32_t i : Loc.hits) fprintf(out(), "CALL TN%d kills TN%d\n", tn_num(call), int(i));
    }
    BV_Start(&Loc.vn.touched);
    for (int32_t i; (i = BV_Next(&Loc.vn.touched)) >= 0;) {
        // A value of 0 means the TN has no number, so there is nothing to take away. The bounds
        // keep the index within TN_Table.
        if (i < 2 || i > TN_Table_Capacity || Loc.vn.values[i] == 0) continue;
        TN *t = TN_Table[i];
        if (!t) continue;
        // This test does not depend on the call's description, so a TN_PARM value loses its number
        // even when the MOD vector has already been applied.
        bool reg = (t->TN_flags & TN_PARM) != 0;
        bool mem = (!mod || !described) && (t->TN_flags & TN_LOAD) && Call_Mods_TN(call, t);
        if (!reg && !mem) continue;
        loc_kill(i);
        if (Loc.tr_kill && mem) fprintf(out(), "CALL TN%d kills TN%d\n", tn_num(call), int(i));
    }
}

// What a store changes: with an alias vector every member, else only its match TN; a store
// alias analysis has not described changes whatever it may touch.
void store_kills(const INS *ins, TN *t) {
    TN *v = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr;
    BV *alias = TN_Alias_Vector(t);
    bool described = (t->TN_flags & TN_HAS_XTN) && t->TN_xtn && (t->TN_xtn->XTN_flags & XTN_VDNE);
    TN *match = loc_match(t);
    if (alias) {
        // When this holds, the TN of the stored value is handed on as the one member to spare, so
        // the store does not cost it its number. Otherwise -1 is passed in its place.
        bool keep_own = Loc.alias_high && Loc_Opt_Store_Of_Own_Load(ins);
        if (Loc.tr_kill) fprintf(out(), "Alias bitvector for STORE $TN%d\nTNs that are killed: ", tn_num(t));
        loc_kill_members(alias, keep_own && v ? int32_t(v->TN_number) : -1);
        if (Loc.tr_kill) {
            for (int32_t i : Loc.hits) fprintf(out(), " TN%d", int(i));
            fputc('\n', out());
        }
    } else if (match && match != v) {
        if (Loc.tr_kill) fprintf(out(), "STORE $TN%d only kills matching LOAD TN%d\n", tn_num(t), tn_num(match));
        loc_kill(match->TN_number);
    }
    // The match is killed even if the alias vector does not list it, because the location it is
    // loaded from has just been overwritten.
    if (alias && match && match != v) loc_kill(match->TN_number);
    // For an undescribed store the steps above are not enough, so the walk below tests each
    // numbered load against it, leaving out only the stored value's own TN.
    if (described) return;
    BV_Start(&Loc.vn.touched);
    for (int32_t i; (i = BV_Next(&Loc.vn.touched)) >= 0;) {
        if (i < 2 || i > TN_Table_Capacity || Loc.vn.values[i] == 0) continue;
        TN *l = TN_Table[i];
        if (l && l != v && (l->TN_flags & TN_LOAD) && may_alias_load(t, l)) loc_kill(i);
    }
}

// Whether a store or call between the previous definition of t in the block and cell may
// touch the match TN; true also when there is no previous definition.
bool store_touched_since_def(INSCH *cell, TN *t, TN *match) {
    for (INSCH *c = cell->INSCH_prev; c; c = c->INSCH_prev) {
        INS *ins = c->INSCH_ins;
        if (!ins) continue;
        // This comes before the store test, so the previous store to t ends the search instead of
        // counting as something that touched the location.
        if (ins->INS_TN == t) return false;
        TN *r = ins->INS_TN;
        if (loc_is_call(ins)) {
            // A call without a result TN cannot be asked what it modifies, so it counts as
            // touching the match.
            if (!r || Call_Mods_TN(r, match)) return true;
        } else if (loc_is_store(r)) {
            if (may_alias_load(r, match)) return true;
        }
    }
    return true;
}

// TN_EXCVOL lifts the volatile treatment here. Stores do not use this test; number_store has its
// own rule, which also looks at the block.
bool volatile_tn(const TN *t) { return (t->TN_flags & TN_VOLATILE) && !(t->TN_flags & TN_EXCVOL); }

// Markers of the front end that stand for a place, not a value.
bool marker(int32_t opcode) {
    switch (opcode) {
    case OP_SCOPE: case OP_PRAGMA: case OP_PLACEHOLDER: case OP_NOOP_START: case OP_NOOP_STOP: case OP_RETURN:
        return true;
    default:
        return false;
    }
}

// Tells Loc_Opt_BB what became of the cell: left in place, removed as a duplicate, or a load
// turned into a copy. The count of deletions, the stale marks and the forwarded bits all depend on
// it.
enum class Step { kept, deleted, replaced };

// Loc_Opt_Dup_Def has the last word. If it declines, the instruction stays and this path gives its
// TN no new number, since the value is the same as before.
Step check(BB *bb, INSCH *cell) { return Loc_Opt_Dup_Def(bb, cell) ? Step::deleted : Step::kept; }

Step number_store(BB *bb, INSCH *cell, INS *ins, TN *t) {
    int32_t sum = 0, m = 0;
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        int32_t v = loc_opnd_vn(ins->INS_opnd[i]);
        sum += v;
        if (v > m) m = v;
    }
    int32_t first = ins->INS_nopnds > 0 ? loc_known_vn(ins->INS_opnd[0]) : 0;
    // The sum and first operand number left by the previous store to t are saved before the two
    // loc_set calls overwrite them.
    Loc.before_sum = loc_get(&Loc.opsum, t);
    Loc.before_first = loc_get(&Loc.firstop, t);
    loc_set(&Loc.opsum, t, sum);
    loc_set(&Loc.firstop, t, first);
    TN *match = loc_match(t);
    // Both shortcuts below, dropping this store and deleting the previous one, require the
    // instruction to equal the definition recorded for t.
    bool own_def = Same_INS(ins, t->TN_def) != 0;
    bool second = false;
    if (match && own_def) {
        // The bit must be read before it is set: it is on only if an earlier store in this block
        // already wrote the same location. loc_cover comes before the set because the match's
        // number may lie beyond the vector's end.
        second = loc_in(&Loc.stored, match);
        loc_cover(match->TN_number);
        BV_Set_Bit(&Loc.stored, match->TN_number);
    }
    // A plain store may go, and a volatile one only if it carries TN_EXCVOL and the block does not
    // ask to keep its stores.
    bool may_drop = !(t->TN_flags & TN_VOLATILE) || ((t->TN_flags & TN_EXCVOL) && !(bb->BB_moreflag & BBMF_KEEP_STORES));
    // The store repeats an earlier one if t is newer than its operands and nothing in between may
    // have touched the location. With operands numbered 2 and 3 and t at 4, a second such store
    // qualifies; once the stored value is recomputed and numbered 5, 4 > 5 fails and the store
    // stays.
    if (may_drop && loc_vn(t) > m && own_def && match && !store_touched_since_def(cell, t, match)) return check(bb, cell);
    store_kills(ins, t);
    if (second && !Loc.keep_prev) Loc_Opt_Delete_Prev_Store(bb, cell);
    loc_fresh(t);
    if (Loc.tr_decide) fprintf(out(), "Loc_Opt: instr defining store tn%d not redundant\n", tn_num(t));
    return Step::kept;
}

// Compares t's number with the newest operand's. For t = a + b with a at 2, b at 3 and t at 4, a
// repeat finds 4 > 3 and goes to check. If a has since been redefined and has 5, the test fails
// and t gets a new number. A t without a number reads as 0 and can never pass.
Step number_general(BB *bb, INSCH *cell, INS *ins, TN *t) {
    int32_t m = 0;
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        int32_t v = loc_opnd_vn(ins->INS_opnd[i]);
        if (v > m) m = v;
    }
    if (volatile_tn(t)) {
        loc_fresh(t);
        if (Loc.tr_decide) fprintf(out(), "Loc_Opt: instr defining volatile tn%d never redundant\n", tn_num(t));
        return Step::kept;
    }
    int32_t old = loc_known_vn(t);
    // Matching numbers do not suffice for a stale t, nor for OP_INITCALL, OP_PUSHARG and the
    // markers, which are kept whatever the numbers say.
    if (old > m && !loc_stale(t) && ins->INS_opcode != OP_INITCALL && ins->INS_opcode != OP_PUSHARG && !marker(ins->INS_opcode))
        return check(bb, cell);
    Step step = Step::kept;
    // The load has to stay as a definition, but a store earlier in the block wrote its location.
    // If the stored value can still be found, a copy of it takes the place of the memory read.
    if (Loc.tracking && (t->TN_flags & TN_LOAD) && loc_in(&Loc.stored, t)) {
        if (TN *v = Loc_Opt_Find_Stored_Value(cell)) {
            Loc_Opt_Make_Copy(cell, v);
            step = Step::replaced;
            if (loc_trace_delete()) fprintf(out(), "Loc_Opt: REPLACE LOAD of tn%d with copy of tn%d\n", tn_num(t), tn_num(v));
        }
    }
    int32_t now = loc_fresh(t);
    if (Loc.tr_decide) {
        fprintf(out(), "Loc_Opt: general instr defining tn%d not redundant (vnum = %d->%d", tn_num(t), int(old), int(now));
        print_opnd_vns(ins);
        fputs(")\n", out());
    }
    return step;
}

// Step 3: the numbering of the instruction in cell.
Step number(BB *bb, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    if (!ins) return Step::kept;
    int32_t op = ins->INS_opcode;
    TN *t = ins->INS_TN;
    if (op == OP_LINENO) {
        INSCH *p = cell->INSCH_prev;
        // Of two adjacent line markers the later one is the candidate for removal. Any other cell
        // between them keeps both.
        if (p && p->INSCH_ins && p->INSCH_ins->INS_opcode == OP_LINENO) return check(bb, cell);
        return Step::kept;
    }
    if (!t || TN_Is_Literal(t)) {
        // Nothing is defined: only a call changes what the block knows.
        for (int32_t i = 0; i < ins->INS_nopnds; i++) loc_opnd_vn(ins->INS_opnd[i]);
        return Step::kept;
    }
    // Number 1 on an invariant TN comes from the live-in setup in Loc_Opt_BB, so the value is
    // already in place when the block starts and defining it again adds nothing.
    if ((t->TN_flags & TN_INVARIANT) && loc_vn(t) == 1) return check(bb, cell);
    if (op == OP_COPY && ins->INS_nopnds >= 1) {
        TN *s = ins->INS_opnd[0];
        if (s == t) return check(bb, cell);
        loc_opnd_vn(s);
        loc_fresh(t);
        if (Loc.tr_decide) fprintf(out(), "Loc_Opt: instr defining copy tn%d never redundant\n", tn_num(t));
        return Step::kept;
    }
    if (op == OP_REGCOPY && ins->INS_nopnds >= 2) {
        TN *s = ins->INS_opnd[0], *d = ins->INS_opnd[1];
        if (s != d) loc_opnd_vn(s);
        // A register copy is a repeat only if the numbers rise from s to d to t. With s at 3, d at
        // 4 and t at 5 a second copy is redundant; if d was rewritten and has 6, or s was
        // recomputed and has 7, one of the comparisons holds and the copy stays. A copy of a
        // register to itself is always kept here.
        if (loc_vn(d) <= loc_vn(s) || loc_vn(t) <= loc_vn(d)) {
            // The order matters: d must be numbered before t, or the next identical copy would
            // fail the test above.
            loc_fresh(d);
            loc_fresh(t);
            if (Loc.tr_decide) fprintf(out(), "Loc_Opt: instr defining regcopy tn%d not redundant\n", tn_num(t));
            return Step::kept;
        }
        return check(bb, cell);
    }
    if ((t->TN_flags & TN_LOAD) && volatile_tn(t)) {
        loc_fresh(t);
        if (Loc.tr_decide) fprintf(out(), "Loc_Opt: instr defining volatile read tn%d never redundant\n", tn_num(t));
        return Step::kept;
    }
    if (loc_is_call_op(op)) {
        // The calls are made for their side effect, giving arguments without a number one; the
        // results are not needed.
        for (int32_t i = 0; i < ins->INS_nopnds; i++) loc_opnd_vn(ins->INS_opnd[i]);
        loc_fresh(t);
        call_kills(t);
        if (Loc.tr_decide) fprintf(out(), "Loc_Opt: call instr defining tn%d never redundant\n", tn_num(t));
        return Step::kept;
    }
    // Without operands the newest operand number would be 0, and any number t already had would
    // make the instruction look redundant, so it must not reach number_general.
    if (ins->INS_nopnds == 0) {
        loc_fresh(t);
        if (Loc.tr_decide) fprintf(out(), "Loc_Opt: 0-operand instr defining tn%d never redundant\n", tn_num(t));
        return Step::kept;
    }
    if (loc_is_store(t)) return number_store(bb, cell, ins, t);
    return number_general(bb, cell, ins, t);
}

bool tracking_wanted(const BB *bb, int32_t n) {
    if (Loc_Opt_Tracking_Done || !Loc.forwarded || bb->BB_grb || Trace_On(9, 0x10)) return false;
    // Trace bit 0x40 overrides only this line. The conditions above, such as a block with a GRB
    // list, still rule tracking out.
    if (!(Trace_On(9, 0x40) || Ctrl_Int(CTRL_mopt) < 2 || Reg_Copies_Converted)) return false;
    return n <= TRACK_LIMIT;
}

}  // namespace

// --- Shared queries --------------------------------------------------------------------------

FILE *loc_out() { return Trace_File ? Trace_File : stdout; }

bool loc_defines(const INS *ins, const TN *t) {
    if (!ins) return false;
    if (ins->INS_TN == t) return true;
    return ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 && ins->INS_opnd[1] == t;
}

// Keeps the per-TN arrays and vectors at one common size, so the size of the number array can
// stand for all of them. Growth reaches at least Current_TN: for n = 100 the new size is 101 when
// Current_TN is 90, but 120 when it is 120.
void loc_cover(int32_t n) {
    if (n < 0 || uint32_t(n) < Loc.vn.size) return;
    uint32_t size = uint32_t(n) + 1 > uint32_t(Current_TN) ? uint32_t(n) + 1 : uint32_t(Current_TN);
    SA_Grow(&Loc.vn, size);
    SA_Grow(&Loc.opsum, size);
    SA_Grow(&Loc.firstop, size);
    BV_Resize(&Loc.stored, int32_t(size), 0);
    BV_Resize(&Loc.stale, int32_t(size), 0);
    loc_whole_cover(size);
}

TN *loc_match(const TN *t) {
    if (!t || !(t->TN_flags & TN_HAS_XTN) || !t->TN_xtn) return nullptr;
    return t->TN_xtn->XTN_match;
}

bool loc_is_store(const TN *t) { return t && !TN_Is_Literal(t) && (t->TN_flags & TN_STORE); }

bool loc_is_call_op(int32_t opcode) { return opcode == OP_CALL || opcode == OP_CALL2 || opcode == OP_VCALL; }

// Wider than loc_is_call_op: an instruction with another opcode also counts when its result TN is
// flagged TN_CALL. number goes by the opcode alone.
bool loc_is_call(const INS *ins) {
    return ins && (loc_is_call_op(ins->INS_opcode) || (ins->INS_TN && !TN_Is_Literal(ins->INS_TN) && (ins->INS_TN->TN_flags & TN_CALL)));
}

// Narrower than the table in loc_store_of_load, which also maps the byte and halfword loads.
bool loc_is_load_op(int32_t opcode) {
    return opcode == OP_LOAD || opcode == OP_LOADDOUBLE || opcode == OP_LOADSDOUBLE || opcode == OP_LOAD_SCALED ||
           opcode == OP_LOADDOUBLE_SCALED;
}

// Answers 0 for an opcode that has no store counterpart in the table.
int32_t loc_store_of_load(int32_t load_op) {
    switch (load_op) {
    case OP_LOAD: return OP_STORE;
    case OP_LOADDOUBLE: return OP_STOREDOUBLE;
    case OP_LOADSDOUBLE: return OP_STORESDOUBLE;
    case OP_LOAD_SCALED: return OP_STORE_SCALED;
    case OP_LOADDOUBLE_SCALED: return OP_STOREDOUBLE_SCALED;
    case OP_LOADBYTE: return OP_STOREBYTE;
    case OP_LOADUBYTE: return OP_STOREUBYTE;
    case OP_LOADHALF: return OP_STOREHALF;
    case OP_LOADUHALF: return OP_STOREUHALF;
    case OP_LOADBYTE_SCALED: return OP_STOREBYTE_SCALED;
    case OP_LOADUBYTE_SCALED: return OP_STOREUBYTE_SCALED;
    case OP_LOADHALF_SCALED: return OP_STOREHALF_SCALED;
    case OP_LOADUHALF_SCALED: return OP_STOREUHALF_SCALED;
    default: return 0;
    }
}

// Gives 0 for no operand and 1 for a literal, which makes literals older than anything computed in
// the block.
int32_t loc_opnd_vn(TN *o) {
    if (!o) return 0;
    if (TN_Is_Literal(o)) return 1;
    int32_t v = loc_vn(o);
    if (v) return v;
    // Memory with an alias vector and no number gets the next number without recording it. With
    // the counter at 7 the answer is 8, above every number given so far, so an instruction that
    // reads it cannot pass as redundant.
    if ((o->TN_flags & (TN_LOAD | TN_STORE)) && TN_Alias_Vector(o)) return Loc.counter + 1;
    return loc_fresh(o);
}

// --- Entries ---------------------------------------------------------------------------------

void Loc_Opt_Init() {
    if (Loc.made) Loc_Opt_Free();
    // At least two entries are needed because Loc_Opt_BB writes entry 1.
    uint32_t n = Current_TN > 2 ? uint32_t(Current_TN) : 2;
    SA_Init(&Loc.vn, n, 0);
    SA_Init(&Loc.opsum, n, 0);
    SA_Init(&Loc.firstop, n, 0);
    BV_Init(&Loc.stored, int32_t(n), 0);
    BV_Init(&Loc.stale, int32_t(n), 0);
    loc_whole_cover(n);
    Loc.made = true;
}

// Safe to repeat, as made guards it. The forwarded vector is not released here; whoever set
// own_forwarded does that.
void Loc_Opt_Free() {
    if (!Loc.made) return;
    SA_Free(&Loc.vn);
    SA_Free(&Loc.opsum);
    SA_Free(&Loc.firstop);
    BV_Free_Words(&Loc.stored);
    BV_Free_Words(&Loc.stale);
    Loc.vn = Loc.opsum = Loc.firstop = SA{};
    Loc.stored = Loc.stale = BV{};
    loc_whole_free();
    Loc.made = false;
}

// Clears the contents but keeps the storage for the next block. No number may survive from one
// block to another, because the counter starts again at 1 and old and new numbers could not be
// compared.
void Loc_Opt_Reset() {
    if (!Loc.made) return;
    SA_Reset(&Loc.vn);
    SA_Reset(&Loc.opsum);
    SA_Reset(&Loc.firstop);
    BV_Clear_All(&Loc.stored);
    BV_Clear_All(&Loc.stale);
    loc_whole_reset();
}

// Answers 1 only if the block was walked with tracking on. A trivial block returns 0 before
// anything is set up and is not offered for zone merging either.
int32_t Loc_Opt_BB(BB *bb) {
    if (!Loc.made) Loc_Opt_Init();
    int32_t n = count_ins(bb);
    if (trivial(bb, n)) return 0;
    Loc_Opt_Reset();
    Loc.bb = bb;
    Loc.tr_decide = Trace_On(9, 0x2, bb) != 0;
    Loc.tr_kill = Trace_On(9, 0x8, bb) != 0;
    Loc.tr_delete = !Loc.tr_decide && Trace_On(9, 0x1, bb);
    // Any one of three things keeps overwritten stores: the trace bit, symbolic debugging below
    // mopt 2, or the block's own flag.
    Loc.keep_prev = Trace_On(9, 0x20, bb) || ((Symbolic_Debug_Mode & 7) && Ctrl_Int(CTRL_mopt) < 2) ||
                    (bb->BB_moreflag & BBMF_KEEP_STORES);
    Loc.tracking = tracking_wanted(bb, n);
    if (Loc.tracking) {
        // tracking_wanted has already ruled out a null vector. The resize allows for TNs added
        // since Loc_Opt_PU created it.
        BV_Resize(Loc.forwarded, Current_TN > 2 ? Current_TN : 2, 0);
        BV_Clear_All(Loc.forwarded);
    }
    // Number 1 is reserved for literals and live-in invariants, so values computed in the block
    // rank as newer.
    Loc.counter = 1;
    Loc.deleted = 0;
    SA_Set(&Loc.vn, 1, 1);
    for (GRB *g = bb->BB_grb; g; g = g->GRB_next)
        if ((g->GRB_flags & GRB_LIVE_IN) && g->GRB_tn && (g->GRB_tn->TN_flags & TN_INVARIANT)) loc_set_vn(g->GRB_tn, 1);
    for (INSCH *c = bb->BB_firstINSCH, *next; c; c = next) {
        // The successor and the defined TNs are read before numbering, because number may delete
        // the cell or turn its instruction into a copy.
        next = c->INSCH_next;
        INS *ins = c->INSCH_ins;
        TN *t = ins ? ins->INS_TN : nullptr;
        TN *d = ins && ins->INS_opcode == OP_REGCOPY && ins->INS_nopnds >= 2 ? ins->INS_opnd[1] : nullptr;
        Step step = number(bb, c);
        if (step == Step::deleted) Loc.deleted++;
        // What the instruction defined holds the current value again.
        if (step != Step::deleted) {
            if (t && !TN_Is_Literal(t)) loc_unstale(t);
            if (d && !TN_Is_Literal(d)) loc_unstale(d);
        }
        if (!Loc.tracking) continue;
        if (step == Step::replaced) {
            // A set bit means the TN's current value came from a stored value and not from memory.
            // Any other instruction that defines the TN clears the bit again below.
            BV_Resize(Loc.forwarded, Current_TN, 0);
            BV_Set_Bit(Loc.forwarded, t->TN_number);
            continue;
        }
        if (t && !TN_Is_Literal(t) && t->TN_number < Loc.forwarded->nbits) BV_Clear_Bit(Loc.forwarded, t->TN_number);
        if (d && !TN_Is_Literal(d) && d->TN_number < Loc.forwarded->nbits) BV_Clear_Bit(Loc.forwarded, d->TN_number);
    }
    if (Loc.tr_decide || Loc.tr_delete) {
        fprintf(out(), "local optimization of BB:%d -- contained ", int(bb->BB_id));
        fprintf(out(), "%d instructions (%d deleted)\n", int(n), int(Loc.deleted));
    }
    // Only a block that branches back to itself counts as a loop here.
    bool loop = bb->BB_ending_type == BB_LOGIF && (BB_branch(bb, 0) == bb || BB_branch(bb, 1) == bb);
    if (zone_merging && (Trace_On(9, 0x80, bb) || loop)) Zone_Merge_BB(bb);
    if (Trace_On(TK_DUMP_BBS, 9, bb)) {
        fprintf(out(), "BB:%d TQIR after Local Optimization\n", int(bb->BB_id));
        Check_BB(bb);
    }
    Loc.bb = nullptr;
    return Loc.tracking ? 1 : 0;
}

// Runs the block walk over the unit and owns what it needs: the tables and the forwarded vector
// are made before the loop and released after it. Below mopt 1 it returns at once and leaves
// Loc_Opt_First_Run as it was.
void Loc_Opt_PU() {
    if (Ctrl_Int(CTRL_mopt) < 1) return;
    Loc.reg_on = Ctrl_Int(CTRL_reg) != 0;
    Loc.alias_high = Ctrl_Int(CTRL_alias) > 2;
    bool was_done = Loc_Opt_Tracking_Done != 0;
    if (!was_done) {
        Loc.forwarded = BV_Create(Current_TN > 2 ? Current_TN : 2, 0);
        Loc.own_forwarded = true;
    }
    // Loc_Opt_First_Run is cleared after the walk, so later runs do not merge zones unless it is
    // set again.
    zone_merging = !Trace_On(9, 0x100) && Loc_Opt_First_Run && Ctrl_Int(CTRL_sched) >= 1 && Ctrl_Int(CTRL_zone) >= 1;
    Loc_Opt_Init();
    bool all = true;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_flag & BBF_NO_LOC_OPT) continue;
        // One block handled without tracking, a trivial one included, is enough to leave tracking
        // open for the next run.
        if (!Loc_Opt_BB(bb)) all = false;
    }
    Loc_Opt_Free();
    Loc_Opt_First_Run = 0;
    zone_merging = false;
    if (Loc.own_forwarded) {
        BV_Destroy(Loc.forwarded);
        Loc.forwarded = nullptr;
        Loc.own_forwarded = false;
    }
    if (!was_done && all) Loc_Opt_Tracking_Done = 1;
}

void Loc_Opt_Reset_All() {
    // The storage must be released before Loc is overwritten, since the assignment drops the
    // pointers to it.
    Loc_Opt_Free();
    if (Loc.own_forwarded && Loc.forwarded) BV_Destroy(Loc.forwarded);
    Loc = LOC_OPT_STATE{};
    Loc_Opt_Tracking_Done = 0;
    zone_merging = false;
    Zone_Reset();
}
