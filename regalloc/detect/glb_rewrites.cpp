// Rewrites before global allocation. Instructions are shared by value numbering, so every
// rewrite of an operand works on a copy that takes the original's place in its chain cell.
#include "regalloc/detect/glb_rewrites.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/ir/ir_unit.h"
#include "core/ir/type_codes.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/targ_imm.h"
#include "core/run/configure.h"
#include "core/run/unit_loop.h"
#include "core/support/text_helpers.h"
#include "core/unit/bb.h"
#include "core/unit/const_nodes.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/flow/compress.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_query.h"
#include "regalloc/shared/tn_rename.h"

// Shortens the way from a value to its use in a unit's instruction chains: stores skip extensions,
// copies are forwarded, address sums move into loads and stores, and literal copies share one
// load. Some passes walk the whole unit, while First_Collection_Rewrites takes one cell at a time
// and First_Collection_Ending then treats the block's ending. That pair shares the copy table, so
// a block's cells must come first to last, with the ending after them. Materialize_Literal_Copies
// consults LIVEIN and adds to USE and EUSE where those tables stand. Glb_Rewrites_Reset drops the
// state kept between calls.
int32_t Store_Width = 0;
int32_t MD_Addr_Fold = 1;

namespace {

const char *const Non_Returning[] = {"abort", "exit", nullptr};
// Filled from Non_Returning on first need and kept until Glb_Rewrites_Reset. It has one slot per
// name, so a name added above needs a larger array here and another slot cleared in the reset.
const char *Non_Returning_Asm[2] = {nullptr, nullptr};

// What copy forwarding knows of one TN. An entry whose stamp differs from Copy_Stamp counts as
// absent, which lets a new block start without clearing the table.
struct COPY_ENTRY {
    uint32_t seq;     // sequence number of the TN's last definition in the block
    int32_t source;   // the TN number it is a copy of, 0 none
    uint32_t stamp;   // the block the entry belongs to
};
std::vector<COPY_ENTRY> Copy_Table;
// Copy_Counter numbers the definitions within a block from 1, so 0 means not defined there so far.
// Copy_Stamp is at least 1 once a block has started, so zero-filled entries never match it.
uint32_t Copy_Counter = 0, Copy_Stamp = 0;
const BB *Copy_BB = nullptr;

bool is_call_op(int32_t op) { return op == OP_CALL || op == OP_CALL2 || op == OP_VCALL; }

const ST *leaf_symbol(const ND *tree) {
    if (!tree || tree->ND_op != TK_ID || ND_Kid_Count(tree) != 0 || !tree->ND_val) return nullptr;
    return static_cast<const ST *>(tree->ND_val);
}

// A literal may lack a numeric value; only one with TN_HAS_VALUE may have TN_litvalue read or
// tested against an immediate range.
bool lit_value(const TN *tn) { return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE); }

const OPDT *row_of(const INS *ins) { return Opdt_Valid_Row(ins->INS_opcode); }
bool is_load(const INS *ins) {
    const OPDT *r = row_of(ins);
    return r && (r->OPDT_props & OPP_LOAD);
}
bool is_store(const INS *ins) {
    const OPDT *r = row_of(ins);
    return r && (r->OPDT_props & OPP_STORE);
}

// The external name of a routine as the assembly spells it: the configured pattern's "%s"
// replaced by the name (the pattern is user input: it is never used as a format).
const char *asm_name(const char *name) {
    // With the pattern "_%s", exit becomes "_exit". Only the first "%s" is replaced, and a pattern
    // without one yields the pattern itself for every name.
    if (Sym_Pattern) {
        std::string out;
        const char *p = Sym_Pattern;
        const char *hole = strstr(p, "%s");
        if (hole) out.assign(p, size_t(hole - p)).append(name).append(hole + 2);
        else out.assign(p);
        return perm_sprintf("%s", out.c_str());
    }
    if (Object_Format == OFORM_AIX || Object_Format == OFORM_GNU) return perm_sprintf(".%s", name);
    return perm_sprintf("%s", name);
}

// The match is on the symbol's assembly spelling, so the callee must be a plain symbol leaf; a
// call through a computed address is never taken as non-returning.
bool non_returning_call(const INS *ins) {
    const ND *tree = ins->INS_AST;
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return false;
    const ND *callee = ND_Kid(tree, 0);
    if (callee->ND_op != TK_ID || ND_Kid_Count(callee) != 0 || !callee->ND_val) return false;
    const ST *sym = static_cast<const ST *>(callee->ND_val);
    if (!sym->ST_name) return false;
    for (int32_t i = 0; Non_Returning[i]; i++)
        if (Non_Returning_Asm[i] && strcmp(sym->ST_name, Non_Returning_Asm[i]) == 0) return true;
    return false;
}

// Tells whether a store of Store_Width bits can take the operand of this extension instead of its
// result. A width of 8 admits all six opcodes, a width of 16 only the last two. Store_Width must
// be set first, since 0 would pass both tests.
bool allowed_extension(int32_t op) {
    if (op == OP_SEXT12 || op == OP_SEXT14 || op == OP_ZEXT12 || op == OP_ZEXT14) return Store_Width <= 8;
    if (op == OP_SEXT24 || op == OP_ZEXT24) return Store_Width <= 16;
    return false;
}

// A result of 0 means the opcode is not a narrow store, and Prepare_Calls_And_Stores then leaves
// the instruction's value operand alone.
int32_t store_width(int32_t op) {
    if (op == OP_STOREBYTE || op == OP_STOREUBYTE) return 8;
    if (op == OP_STOREHALF || op == OP_STOREUHALF) return 16;
    return 0;
}

// Covers the range from `from` inclusive to `to` exclusive, so a definition made by `from` itself
// counts.
bool defined_between(const TN *tn, const INSCH *from, const INSCH *to) {
    for (const INSCH *c = from; c && c != to; c = c->INSCH_next)
        if (c->INSCH_ins && c->INSCH_ins->INS_TN == tn) return true;
    return false;
}

// Makes a narrow store read the operand of the extension that produced its value. The block above
// the store is searched first; only when it holds no definition of the value is the whole unit
// searched. With T4 = extension of T9, T6 = copy of T4 and a store of T6, the store ends up
// reading T9.
void narrow_store(INSCH *cell, BB *bb) {
    INS *st = cell->INSCH_ins;
    TN *v = st->INS_nopnds > 0 ? st->INS_opnd[0] : nullptr;
    if (!v || TN_Is_Literal(v) || v == Zero_TN || v == Zero_I8_TN) return;
    int32_t found = 0;
    INSCH *e = Find_Extension_Def(cell, v, bb, &found);
    if (found) {
        // The value is defined in this block, but not by a usable extension. That definition is
        // the one the store sees, so an extension elsewhere must not be considered.
        if (!e) return;
        TN *x = e->INSCH_ins->INS_nopnds > 0 ? e->INSCH_ins->INS_opnd[0] : nullptr;
        // The extension's operand must still hold the same value at the store. The test starts at
        // the extension itself, which also refuses one that overwrites its own operand.
        if (!x || defined_between(x, e, cell)) return;
    } else {
        if (v->TN_flags & TN_PARM) return;
        e = Find_Unique_Extension_Def(v);
        if (!e) return;
    }
    TN *x = e->INSCH_ins->INS_nopnds > 0 ? e->INSCH_ins->INS_opnd[0] : nullptr;
    if (!x) return;
    INS *copy = Copy_INS(st);
    copy->INS_opnd[0] = x;
    cell->INSCH_ins = copy;
}

// Passes a small literal directly to an argument instruction instead of the register it was loaded
// into. This applies only with three operands, the third a literal below zero, and only if the
// loaded value fits the immediate field of OP_REGCOPY.
void literal_argument(INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    if (ins->INS_nopnds != 3 || !lit_value(ins->INS_opnd[2]) || ins->INS_opnd[2]->TN_litvalue >= 0) return;
    const TN *a = ins->INS_opnd[0];
    if (!a || TN_Is_Literal(a) || a->TN_size > 4 || !a->TN_def) return;
    const INS *d = a->TN_def;
    if (d->INS_opcode != OP_ILDLIT || d->INS_nopnds < 1 || !lit_value(d->INS_opnd[0])) return;
    if (!Targ_Imm_Fits(d->INS_opnd[0]->TN_litvalue, OP_REGCOPY)) return;
    INS *copy = Copy_INS(ins);
    copy->INS_opnd[0] = d->INS_opnd[0];
    cell->INSCH_ins = copy;
}

// Cuts the flow behind a call that does not come back: a new empty block that jumps to itself is
// linked in after bb and becomes its sole successor. The old exit words are zeroed before the goto
// is written, so no target of the former ending is left. Instructions after the call stay in bb.
void split_after(BB *bb) {
    BB *n = Alloc_BB();
    memset(n, 0, sizeof(BB));
    n->BB_id = n->BB_num = BB_Count++;
    n->BB_nest = bb->BB_nest;
    n->BB_first_line = n->BB_last_line = bb->BB_last_line;
    n->BB_ending_type = BB_GOTO;
    BB_goto(n) = n;
    n->BB_next = bb->BB_next;
    bb->BB_next = n;
    for (BB_EXIT &e : bb->BB_exit) e.word = 0;
    bb->BB_ending_type = BB_GOTO;
    BB_goto(bb) = n;
}

// Copy forwarding: the entry of a TN number, valid only in the block being collected.
COPY_ENTRY *copy_entry(int32_t n) {
    if (n <= 0) return nullptr;
    // Growing at least to Current_TN covers the TNs numbered so far in one step rather than one
    // resize for each higher number.
    if (size_t(n) >= Copy_Table.size()) Copy_Table.resize(size_t(n) + 1 > size_t(Current_TN) ? size_t(n) + 1 : size_t(Current_TN), {});
    return &Copy_Table[size_t(n)];
}

uint32_t seq_of(const TN *tn) {
    COPY_ENTRY *e = copy_entry(tn->TN_number);
    return e && e->stamp == Copy_Stamp ? e->seq : 0;
}

// The source a TN may be replaced by, or none.
TN *forwarded(const TN *tn) {
    if (!tn || TN_Is_Literal(tn)) return nullptr;
    COPY_ENTRY *e = copy_entry(tn->TN_number);
    if (!e || e->stamp != Copy_Stamp || e->source <= 0 || e->source > TN_Table_Capacity) return nullptr;
    TN *s = TN_Table[e->source];
    if (!s || seq_of(s) >= e->seq) return nullptr;
    return s;
}

// Repeated calls for the same block change nothing, so each cell and the ending may call it.
// Raising the stamp is what invalidates the notes of the block before.
void start_copy_block(const BB *bb) {
    if (Copy_BB == bb) return;
    Copy_BB = bb;
    Copy_Counter = 0;
    Copy_Stamp++;
}

// Returns false when the instruction was deleted.
bool forward_copies(INSCH *cell, BB *bb) {
    start_copy_block(bb);
    INS *ins = cell->INSCH_ins;
    bool copied = false;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *s = forwarded(ins->INS_opnd[k]);
        if (!s) continue;
        // One private copy serves all operands of the instruction; it is made only when the first
        // replacement is certain.
        if (!copied) {
            ins = Copy_INS(ins);
            cell->INSCH_ins = ins;
            copied = true;
        }
        ins->INS_opnd[k] = s;
    }
    TN *r = ins->INS_TN;
    // After forwarding, a copy may have its own result as source; it then has no effect and its
    // cell goes.
    if (ins->INS_opcode == OP_COPY && ins->INS_nopnds >= 1 && r && ins->INS_opnd[0] == r) {
        Delete_INSCH(bb, cell);
        return false;
    }
    if (!r || TN_Is_Literal(r)) return true;
    COPY_ENTRY *e = copy_entry(r->TN_number);
    *e = {++Copy_Counter, 0, Copy_Stamp};
    if (ins->INS_opcode == OP_COPY && ins->INS_nopnds >= 1) {
        TN *s = ins->INS_opnd[0];
        if (s && !TN_Is_Literal(s) && !(s->TN_flags & TN_PARM) && !(r->TN_flags & TN_PARM)) e->source = s->TN_number;
    }
    return true;
}

// Find_Prev_Def(tn, cell, bb), read from the collection walk's notes when cell is the one it is
// rewriting: a base defined once at the top of a long block was looked for over the whole block
// from every access through it.
INSCH *prev_def(const TN *tn, INSCH *cell, BB *bb) {
    if (cell != Glb.walk_cell) return Find_Prev_Def(tn, cell, bb);
    size_t n = size_t(tn->TN_number);
    const auto &defs = Glb.walk_defs;
    // An entry with another stamp was noted in a different walk, so it counts as no definition
    // above the cell.
    INSCH *found = n < defs.size() && defs[n].first == Glb.walk_stamp ? defs[n].second : nullptr;
#ifndef NDEBUG
    if (found != Find_Prev_Def(tn, cell, bb))
        VX_INTERNAL_ERROR("BB:%d: the collection walk's last definition of TN%d differs from the block's",
                          int(bb->BB_num), int(tn->TN_number));
#endif
    return found;
}

// The address sum a base was set to earlier in the block, through one copy.
INSCH *address_sum(const TN *base, INSCH *cell, BB *bb) {
    INSCH *a = prev_def(base, cell, bb);
    if (!a || !a->INSCH_ins) return nullptr;
    if (a->INSCH_ins->INS_opcode == OP_COPY && a->INSCH_ins->INS_nopnds >= 1) {
        const TN *src = a->INSCH_ins->INS_opnd[0];
        if (!src || TN_Is_Literal(src)) return nullptr;
        // The search for the copy's source starts at the copy, not at the access, because the sum
        // that matters is the one the copy read. A later redefinition of the source does not
        // affect the base.
        a = Find_Prev_Def(src, a, bb);
        if (!a || !a->INSCH_ins) return nullptr;
    }
    int32_t op = a->INSCH_ins->INS_opcode;
    return op == OP_IADD || op == OP_UADD ? a : nullptr;
}

// Replaces a base register by the two operands of the sum it was set to. With b = x + 8, a load
// from b at offset 0 becomes a load from x at offset 8; with a register y in place of 8, it
// becomes a load from x indexed by y.
void fold_address(INSCH *cell, BB *bb) {
    INS *ins = cell->INSCH_ins;
    const OPDT *row = row_of(ins);
    if (!row) return;
    bool load = (row->OPDT_props & OPP_LOAD) != 0, store = (row->OPDT_props & OPP_STORE) != 0;
    // An instruction that is neither load nor store, or is marked as both, has no operand layout
    // this code can rely on.
    if (load == store) return;
    if (ins->INS_TN && (ins->INS_TN->TN_flags & TN_UNALIGNED)) return;
    // A load has its base first and an optional offset second. A store has the stored value in
    // front, which shifts both by one.
    int32_t base_at = load ? 0 : 1, limit = load ? 2 : 3;
    if (ins->INS_nopnds > limit || ins->INS_nopnds <= base_at) return;
    if (ins->INS_nopnds == limit) {
        const TN *off = ins->INS_opnd[limit - 1];
        // The sum's second operand takes the offset's slot, so an offset other than zero would be
        // lost.
        if (!lit_value(off) || off->TN_litvalue != 0) return;
    }
    TN *base = ins->INS_opnd[base_at];
    if (!base || TN_Is_Literal(base)) return;
    if (!Glb.defined_here.words || base->TN_number >= Glb.defined_here.nbits ||
        !BV_Bit(&Glb.defined_here, base->TN_number))
        return;
    INSCH *a = address_sum(base, cell, bb);
    if (!a) return;
    const INS *sum = a->INSCH_ins;
    if (sum->INS_nopnds != 2) return;
    TN *x = sum->INS_opnd[0], *y = sum->INS_opnd[1];
    // A literal first operand would become the base register.
    if (!x || !y || TN_Is_Literal(x)) return;
    // From the sum itself on: a sum that writes one of its own operands (c = c + 4) leaves the
    // access with the new value in that operand, not the one the sum read.
    if (defined_between(x, a, cell) || defined_between(y, a, cell)) return;
    // The sum could take the literal, but the load or store has its own immediate range, so the
    // test uses the access's opcode.
    if (lit_value(y) && !Targ_Imm_Fits(y->TN_litvalue, ins->INS_opcode)) return;
    if (TN_Is_Literal(y) && !lit_value(y)) return;
    int32_t n = limit;
    // Copy_INS would not do here: an access without an offset operand has one slot too few. A new
    // instruction of full length takes the header of the old one, then the operand count is set
    // again because the header brought the old count along.
    INS *copy = Gen_INS(n);
    size_t head = offsetof(INS, INS_opnd);
    memcpy(copy, ins, head);
    copy->INS_nopnds = int16_t(n);
    for (int32_t k = 0; k < ins->INS_nopnds; k++) copy->INS_opnd[k] = ins->INS_opnd[k];
    copy->INS_opnd[base_at] = x;
    copy->INS_opnd[base_at + 1] = y;
    cell->INSCH_ins = copy;
}

}  // namespace

// Looks for two adjacent copies, where the first sets o from a symbol whose name starts with a dot
// and the second moves o into a TN with a user symbol. The first is then tagged with that user
// symbol. Only INS_st changes, so the instruction is updated in place.
void Mark_Copy_Symbols() {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *cell = bb->BB_lastINSCH; cell; cell = cell->INSCH_prev) {
            const INS *i = cell->INSCH_ins;
            if (!i || i->INS_opcode != OP_COPY || i->INS_nopnds < 1) continue;
            const TN *r = i->INS_TN, *o = i->INS_opnd[0];
            if (!r || r->TN_number < First_Regular_TN || !(r->TN_flags & TN_RADICAL)) continue;
            ST *s = TN_User_Symbol(r);
            if (!s || !o || TN_Is_Literal(o) || !(o->TN_flags & TN_RADICAL)) continue;
            INSCH *p = cell->INSCH_prev;
            INS *c = p ? p->INSCH_ins : nullptr;
            if (!c || c->INS_opcode != OP_COPY || c->INS_TN != o) continue;
            const ST *leaf = leaf_symbol(c->INS_AST);
            if (!leaf || !leaf->ST_name || leaf->ST_name[0] != '.') continue;
            c->INS_st = s;
        }
}

// In debug mode, moves each incoming parameter that has a user symbol out of its dedicated TN into
// a new one. The new TN takes over TN_RADICAL and is noted in the symbol, and each entry block
// begins with the copy that fills it.
void Copy_Debug_Parms() {
    if (!GRA_Debug_Mode) return;
    for (int32_t n = 1; n < First_Regular_TN && n <= TN_Table_Capacity; n++) {
        TN *t = TN_Table[n];
        if (!t || !(t->TN_flags & TN_PARM) || !t->TN_def || !Is_Parm_Reg_TN(t)) continue;
        bool had = (t->TN_flags & TN_RADICAL) != 0;
        t->TN_flags |= TN_RADICAL;
        ST *s = TN_User_Symbol(t);
        if (!s) {
            // The flag was raised only for the symbol lookup, so it is taken back if it was not
            // there before.
            if (!had) t->TN_flags &= ~TN_RADICAL;
            continue;
        }
        TN *nt = Gen_TN(t->TN_size, TN_Is_Float(t));
        nt->TN_flags |= TN_RADICAL;
        INS *copy = Make_INS(t->TN_def->INS_AST, OP_COPY, nt, t->TN_size, 1, 0, 1, t);
        nt->TN_def = copy;
        t->TN_flags &= ~TN_RADICAL;
        s->STV_copy_TN = nt;
        for (BB *bb = First_BB; bb; bb = bb->BB_next) {
            // Renaming must come before the insertion. The other way round, the new copy's own
            // operand would be renamed and it would read nt instead of the parameter register.
            Rename_TN_In_BB(bb, t, nt, nullptr, nullptr);
            if (bb->BB_flag & BBF_ENTRY) Insert_INS(bb, copy, bb->BB_firstINSCH, 1);
        }
    }
}

// Walks backwards from the cell above start, or from the block's end when start is null, and
// follows copies to their source. The caller must set *found to 0, as it is only ever raised here.
// Null with *found at 1 means that a definition exists but does not lead to a permitted extension
// within the block; null with 0 means no definition at all.
INSCH *Find_Extension_Def(INSCH *start, const TN *tn, BB *bb, int32_t *found) {
    const TN *want = tn;
    for (INSCH *c = start ? start->INSCH_prev : bb->BB_lastINSCH; c; c = c->INSCH_prev) {
        const INS *ins = c->INSCH_ins;
        if (!ins || ins->INS_TN != want) continue;
        *found = 1;
        if (ins->INS_opcode == OP_COPY && ins->INS_nopnds >= 1 && ins->INS_opnd[0] && !TN_Is_Literal(ins->INS_opnd[0])) {
            want = ins->INS_opnd[0];
            continue;
        }
        return allowed_extension(ins->INS_opcode) ? c : nullptr;
    }
    return nullptr;
}

// Counts definitions over the whole unit and gives up at the second. Dedicated TNs are refused
// outright, as are literals and null.
int32_t TN_Defined_Once(const TN *tn) {
    if (!tn || TN_Is_Literal(tn) || (tn->TN_flags & TN_PARM)) return 0;
    int32_t defs = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins && c->INSCH_ins->INS_TN == tn && ++defs > 1) return 0;
    return defs == 1;
}

// Accepts the TN only if a single block defines it and the last definition there leads to a
// permitted extension. The extension's operand must have just one definition in the unit, so that
// reading it later, in another block, cannot pick up a different assignment.
INSCH *Find_Unique_Extension_Def(const TN *tn) {
    INSCH *result = nullptr;
    bool seen = false;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        int32_t found = 0;
        INSCH *e = Find_Extension_Def(nullptr, tn, bb, &found);
        if (!found) continue;
        if (seen || !e) return nullptr;
        seen = true;
        result = e;
    }
    if (!result || result->INSCH_ins->INS_nopnds < 1 || !TN_Defined_Once(result->INSCH_ins->INS_opnd[0])) return nullptr;
    return result;
}

void Prepare_Calls_And_Stores() {
    if (!Non_Returning_Asm[0])
        for (int32_t i = 0; Non_Returning[i]; i++) Non_Returning_Asm[i] = asm_name(Non_Returning[i]);
    bool split_any = false;
    // One walk does both jobs. Between OP_INITCALL and the call, argument instructions are tried
    // for literals; the first instruction of another kind ends that state and is tested as a
    // non-returning call. A block added by split_after is visited next, but it is empty.
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        bool split = false, in_call = false;
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *ins = cell->INSCH_ins;
            if (!ins) continue;
            int32_t op = ins->INS_opcode;
            Store_Width = store_width(op);
            if (Store_Width) narrow_store(cell, bb);
            if (op == OP_INITCALL) {
                in_call = true;
                continue;
            }
            if (!in_call) continue;
            if (op == OP_PUSHARG) {
                literal_argument(cell);
                continue;
            }
            in_call = false;
            // A block is split at most once: after the first such call its ending is already the
            // jump to the new block.
            if (split || (bb->BB_ending_type == BB_VARGOTO && BB_vargoto(bb) == Sp_TN)) continue;
            if (!non_returning_call(cell->INSCH_ins)) continue;
            split_after(bb);
            split = split_any = true;
        }
    }
    Store_Width = 0;
    // Runs after the walk, so the block chain is not reworked while it is being traversed.
    if (split_any) Compress_BBs();
}

// Moves the first instruction below c that uses t up to the place right after c, and returns 1 if
// it did. The search gives up at calls, argument set-up and machine instructions, so neither they
// nor anything beyond them is moved.
int32_t Hoist_First_Use(INSCH *c, BB *bb, const TN *t) {
    INSCH *u = nullptr;
    for (INSCH *x = c->INSCH_next; x; x = x->INSCH_next) {
        const INS *ins = x->INSCH_ins;
        if (!ins) continue;
        int32_t op = ins->INS_opcode;
        if (is_call_op(op) || op == OP_INITCALL || op == OP_PUSHARG || op == OP_MACHINE || op == OP_VMACHINE) return 0;
        // A run-time check keeps its place: a load moved above it could read where the check
        // forbids, and a check moved above a store would trap before the store's effect.
        if (op == OP_RANGECHK || op == OP_NULLCHK || op == OP_ZEROCHK) return 0;
        if (INS_Uses_TN(t, ins)) {
            u = x;
            break;
        }
    }
    if (!u || u == c->INSCH_next) return 0;
    const INS *ui = u->INSCH_ins;
    bool u_load = is_load(ui), u_store = is_store(ui);
    for (INSCH *x = c->INSCH_next; x != u; x = x->INSCH_next) {
        const INS *ins = x->INSCH_ins;
        if (!ins) continue;
        // Nothing passed over may write an operand or the result of the moved instruction, nor
        // read its result. Loads do not pass stores, and stores pass neither loads nor stores,
        // since the addresses are not compared.
        if (ins->INS_TN && (INS_Uses_TN(ins->INS_TN, ui) || ins->INS_TN == ui->INS_TN)) return 0;
        if (ui->INS_TN && INS_Uses_TN(ui->INS_TN, ins)) return 0;
        if (u_load && is_store(ins)) return 0;
        if (u_store && (is_store(ins) || is_load(ins))) return 0;
    }
    INS *moved = u->INSCH_ins;
    // The line number belongs to the cell, not the instruction, so it has to be carried over to
    // the new cell.
    int32_t line = u->INSCH_line;
    Delete_INSCH(bb, u);
    INSCH *cell = Insert_INS(bb, moved, c, 0);
    cell->INSCH_line = line;
    return 1;
}

// A null result for a cell that held an instruction means the cell was deleted, so the caller must
// have its successor in hand beforehand. Hoisting is tried only while copy forwarding is off.
INSCH *First_Collection_Rewrites(BB *bb, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    if (!ins) return cell;
    if (ins->INS_opcode == OP_NCOPY) {
        Delete_INSCH(bb, cell);
        return nullptr;
    }
    if (!Glb.sw.copy_fwd) {
        if (ins->INS_opcode == OP_COPY && ins->INS_TN) {
            const ST *sym = leaf_symbol(TN_Def_Tree(ins->INS_TN));
            if (sym && ((sym->ST_flags >> 28) & 0xF) == 5) Hoist_First_Use(cell, bb, ins->INS_TN);
        }
    } else if (!forward_copies(cell, bb)) {
        return nullptr;
    }
    // Folding comes after forwarding, so it works with the base register the access finally reads.
    if (MD_Addr_Fold && !Glb.sw.no_addr_fold) fold_address(cell, bb);
    return cell;
}

void First_Collection_Ending(BB *bb) {
    if (!Glb.sw.copy_fwd) return;
    // A block whose cells never reached forwarding has not started its own notes yet; without this
    // call, the previous block's copies would be applied to its ending.
    start_copy_block(bb);
    auto fwd = [](TN *&slot) {
        if (TN *s = forwarded(slot)) slot = s;
    };
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        fwd(BB_condval1(bb));
        fwd(BB_condval2(bb));
        break;
    case BB_VARGOTO:
        fwd(BB_vargoto(bb));
        break;
    case BB_RETURN:
        fwd(BB_return_tn(bb));
        fwd(BB_return_tn2(bb));
        fwd(BB_return_addr(bb));
        break;
    default:
        break;
    }
}

namespace {

bool has_zero_reg(const TN *zero) { return zero && (zero->TN_flags & TN_PARM) && zero->TN_reg > 0; }

}  // namespace

// Turns a copy of a literal into a copy of a register that an OP_ILDLIT fills, with one load
// serving the whole block. If a block copies 100000 into two TNs, the first copy gets a load in
// front of it and the second just reads the same register.
void Materialize_Literal_Copies() {
    if (Glb.sw.no_literal) return;
    int32_t limit = Current_TN;
    BV loaded;
    BV_Init(&loaded, limit > 0 ? limit : 1, 0);
    // Make_INS can create TNs while this runs. Their numbers lie at or above limit, outside the
    // bit set, so they are kept in this list.
    std::vector<int32_t> newer;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        BV_Clear_All(&loaded);
        newer.clear();
        auto marked = [&](const TN *x) {
            if (x->TN_number < limit) return BV_Bit(&loaded, x->TN_number) != 0;
            for (int32_t n : newer)
                if (n == x->TN_number) return true;
            return false;
        };
        auto mark = [&](const TN *x) {
            if (x->TN_number < limit) BV_Set_Bit(&loaded, x->TN_number);
            else newer.push_back(x->TN_number);
        };
        int32_t b = bb->BB_id;
        for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
            INS *ins = cell->INSCH_ins;
            if (!ins) continue;
            if (ins->INS_opcode == OP_ILDLIT && ins->INS_TN && !TN_Is_Literal(ins->INS_TN)) {
                mark(ins->INS_TN);
                continue;
            }
            if (ins->INS_opcode != OP_COPY || ins->INS_nopnds < 1) continue;
            TN *r = ins->INS_TN;
            TN *src = ins->INS_opnd[0];
            if (!r || TN_Is_Literal(r) || TN_Is_Float(r) || !lit_value(src)) continue;
            int32_t v = src->TN_litvalue;
            bool wide = r->TN_size > 4;
            // Zero needs no load when a zero register of the right width exists, so that copy
            // stays as it is.
            if (v == 0 && has_zero_reg(wide ? Zero_I8_TN : Zero_TN)) continue;
            // The high word repeats the sign: -1 gives 0xFFFFFFFF in both words, while 5 gives a
            // high word of 0.
            ND *tree = wide ? Make_Int64_Const_Node(uint32_t(v), v < 0 ? 0xFFFFFFFFu : 0u, BETYPE_I8)
                            : Make_Int_Const_Node(v, BETYPE_I4);
            INS *l = Make_INS(tree, OP_ILDLIT, nullptr, wide ? 8 : 4, 0, 1, 1, src);
            TN *x = l->INS_TN;
            // The shared load must hold exactly the copy's value: same size, an ordinary TN.
            if (!x || x == r || TN_Is_Literal(x) || x->TN_size != r->TN_size || TN_Is_Float(x) ||
                (x->TN_flags & (TN_PARM | TN_VOLATILE | TN_DUMMY)))
                continue;
            int32_t g = TN_Gtn(x);
            bool live_in = false;
            if (g >= 0 && LIVEIN.base && uint32_t(b) >= LIVEIN.lower && uint32_t(b) < LIVEIN.lower + LIVEIN.count) {
                const BV *in = BV_Array_At(&LIVEIN, uint32_t(b));
                live_in = g < in->nbits && BV_Bit(in, g);
            }
            if (!marked(x)) {
                // A register that is live into the block already brings the value along; otherwise
                // the load goes in ahead of the copy. Either way it is marked, so later copies in
                // the block add no further load.
                if (g < 0 || !live_in) Insert_INS(bb, l, cell, 1);
                mark(x);
            }
            INS *copy = Copy_INS(ins);
            copy->INS_opnd[0] = x;
            cell->INSCH_ins = copy;
            // The data flow sets were computed without this new read, so a global register is
            // added to USE, and to EUSE when it is live into the block.
            if (g >= 0) {
                if (USE.base) {
                    BV *use = BV_Array_At(&USE, uint32_t(b));
                    if (g < use->nbits) BV_Set_Bit(use, g);
                }
                if (live_in && EUSE.base) {
                    BV *euse = BV_Array_At(&EUSE, uint32_t(b));
                    if (g < euse->nbits) BV_Set_Bit(euse, g);
                }
            }
        }
    }
    BV_Free_Words(&loaded);
}

void Glb_Rewrites_Reset() {
    Non_Returning_Asm[0] = Non_Returning_Asm[1] = nullptr;
    Copy_Table.clear();
    Copy_Table.shrink_to_fit();
    Copy_Counter = Copy_Stamp = 0;
    // Without this, a block at the same address as the last one treated would pass for the same
    // block and start_copy_block would not open a new stamp.
    Copy_BB = nullptr;
    Store_Width = 0;
    MD_Addr_Fold = 1;
}
