// Zone merging in single-block loops: the front end numbers the statements' instruction zones,
// and the scheduler does not move instructions across zones. Two neighbouring zones become one
// when their memory accesses cannot touch the same location: the alias queries say so, or the
// two accesses go through a pointer stepped between them by at least the access width, or they
// are elements of one array whose subscripts differ.
#include <vector>

#include "core/ir/symtab.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/unit/bb.h"
#include "core/ir/type_codes.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "optimizer/alias/alias_queries.h"
#include "optimizer/local/ins_compare.h"
#include "optimizer/local/loc_opt.h"
#include "optimizer/local/loc_opt_state.h"

namespace {

constexpr int32_t STABLE_MAX = 5;
TN *Stable[STABLE_MAX];
// Only TNs proved stable are entered; one that failed is scanned again whenever it is asked about.
int32_t Stable_Count = 0;
const BB *Stable_BB = nullptr;

// One run of cells with the same zone number, in block order. The accesses are a subset of the
// cells, and the two flags let may_merge decide many cases without testing pairs.
struct ZONE {
    int32_t number;
    std::vector<INSCH *> cells;
    std::vector<INSCH *> accesses;
    bool call = false, store = false;
};

bool is_access(const INS *ins) {
    const TN *t = ins ? ins->INS_TN : nullptr;
    return t && !TN_Is_Literal(t) && (t->TN_flags & (TN_LOAD | TN_STORE));
}
bool is_store(const INS *ins) { return is_access(ins) && (ins->INS_TN->TN_flags & TN_STORE); }
// Argument pushes and call set-up count as well as the call itself, so a zone holding just part of
// a call sequence is not merged either. The instruction must not be null.
bool is_call_part(const INS *ins) {
    return loc_is_call(ins) || ins->INS_opcode == OP_INITCALL || ins->INS_opcode == OP_PUSHARG;
}

// The width is in bits. A zero in the upper half of the opcode's form falls back to the result
// TN's size, so a size of 4 gives 32.
int32_t access_width(const INS *ins) {
    if (const OPDT *row = Opdt_Valid_Row(ins->INS_opcode))
        if (int32_t bits = int32_t(row->OPDT_form >> 16)) return bits;
    return ins->INS_TN->TN_size * 8;
}

// The tree naming the location: a load's own tree, a store's target under its TO_LET.
const ND *access_tree(const INS *ins) {
    const ND *t = ins->INS_AST;
    if (!is_store(ins)) return t;
    // A store whose tree is not a TO_LET yields no location, which conflict treats as a possible
    // clash.
    if (t && t->ND_op == TO_LET && ND_Kid_Count(t) >= 1) return ND_Kid(t, 0);
    return nullptr;
}

// A literal step of home: home + k, k + home, or home - k.
bool literal_step(const INS *ins, const TN *home, int32_t *step) {
    if (!ins || ins->INS_nopnds != 2) return false;
    TN *a = ins->INS_opnd[0], *b = ins->INS_opnd[1];
    // A literal without a known value is refused, since its step could not be summed.
    auto lit = [](const TN *t) { return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE); };
    switch (ins->INS_opcode) {
    case OP_IADD: case OP_UADD:
        if (a == home && lit(b)) { *step = b->TN_litvalue; return true; }
        if (b == home && lit(a)) { *step = a->TN_litvalue; return true; }
        return false;
    case OP_ISUB: case OP_USUB:
        // The negation is done unsigned so that the most negative literal does not overflow: home
        // - 4 gives -4. A literal minus home is not a step and is refused.
        if (a == home && lit(b)) { *step = int32_t(0u - uint32_t(b->TN_litvalue)); return true; }
        return false;
    default:
        return false;
    }
}

// A leaf of a subscript: the variable under TO_TAS wrappers when it is scalar or a pointer.
const ND *subscript_var(const ND *n) {
    while (n && n->ND_op == TO_TAS && ND_Kid_Count(n) >= 2) n = ND_Kid(n, 1);
    if (!n || n->ND_op != TK_ID || !n->ND_val) return nullptr;
    const ST *s = static_cast<const ST *>(n->ND_val);
    if (ST_Class(s) == CLASS_CONST || !s->ST_type) return nullptr;
    return s->ST_type->TY_kind == KIND_SCALAR || s->ST_type->TY_kind == KIND_POINTER ? n : nullptr;
}

bool subscripts_differ(BB *bb, const ND *x, const ND *y, INSCH *from, INSCH *to) {
    if (Same_Tree(x, y)) {
        // The same subscript text names different elements only if its variable moved between the
        // accesses. Subscripts count elements, so a net step of 1 is enough: a[i], then i = i + 1,
        // then a[i].
        TN *home = Tree_Home_TN(subscript_var(x));
        return home && Zone_Step_Covers(home, from, to, 1);
    }
    const ND *vx, *vy;
    int32_t cx, cy;
    if (!Zone_Split_Subscript(x, &vx, &cx) || !Zone_Split_Subscript(y, &vy, &cy)) return false;
    // With one shared variable the constants alone decide: i + 1 and i - 1 split into 1 and -1 and
    // so differ. This holds only if the variable keeps its value between the accesses, hence the
    // stability test below.
    if (vx->ND_val != vy->ND_val || cx == cy) return false;
    TN *home = Tree_Home_TN(vx);
    return home && Zone_Base_Stable(bb, home);
}

// Two TO_ARRAYELT trees over one array whose elements differ at some subscript position.
bool elements_differ(BB *bb, const ND *x, const ND *y, INSCH *from, INSCH *to) {
    if (!x || !y || x->ND_op != TO_ARRAYELT || y->ND_op != TO_ARRAYELT) return false;
    int32_t n = ND_Kid_Count(x);
    if (n != ND_Kid_Count(y) || n < 2) return false;
    const ND *bx = ND_Kid(x, 0), *by = ND_Kid(y, 0);
    if (Same_Tree(bx, by)) {
        // One differing position is enough to separate two elements of the same array.
        for (int32_t i = 1; i < n; i++)
            if (subscripts_differ(bb, ND_Kid(x, i), ND_Kid(y, i), from, to)) return true;
        return false;
    }
    // Rows of an outer array: distinct rows, and the same subscripts inside them.
    for (int32_t i = 1; i < n; i++)
        if (!Same_Tree(ND_Kid(x, i), ND_Kid(y, i))) return false;
    // For a[i][j] against a[i+1][j] the inner subscripts match, so the recursion compares the rows
    // and finds i against i + 1.
    return elements_differ(bb, bx, by, from, to);
}

bool conflict(BB *bb, INSCH *ca, INSCH *cb) {
    const INS *a = ca->INSCH_ins, *b = cb->INSCH_ins;
    TN *ta = a->INS_TN, *tb = b->INS_TN;
    bool la = !is_store(a), lb = !is_store(b);
    // At least one of the two is a store, as may_merge skips pairs of loads; the store's TN goes
    // first in the load query.
    uint32_t may = la ? may_alias_load(tb, ta) : lb ? may_alias_load(ta, tb) : may_alias_mem(ta, tb);
    if (!may) return false;
    const ND *xa = access_tree(a), *xb = access_tree(b);
    if (!xa || !xb) return true;
    // The step and subscript tests below reason in units of one common width, so accesses of
    // unequal width are taken to clash.
    if (access_width(a) != access_width(b)) return true;
    if (xa->ND_op == TO_DEREF && Same_Tree(xa, xb)) {
        const ND *leaf = Simple_Var_Leaf(xa);
        TN *home = leaf ? Tree_Home_TN(leaf) : nullptr;
        // The width goes from bits to bytes to match the pointer's steps: for 32-bit accesses
        // through p, a step of 4 between them separates them, while a step of 2 does not.
        if (home && Zone_Step_Covers(home, ca, cb, access_width(a) / 8)) return false;
        return true;
    }
    if (elements_differ(bb, xa, xb, ca, cb)) return false;
    return true;
}

bool may_merge(BB *bb, const ZONE &cur, const ZONE &next) {
    if (cur.call || next.call) return false;
    // A zone without accesses, or two zones that only load, have no order to preserve in memory.
    if (cur.accesses.empty() || next.accesses.empty() || (!cur.store && !next.store)) return true;
    for (INSCH *a : cur.accesses)
        for (INSCH *b : next.accesses) {
            if (!is_store(a->INSCH_ins) && !is_store(b->INSCH_ins)) continue;
            if (conflict(bb, a, b)) return false;
        }
    return true;
}

}  // namespace

// The sum is kept in 64 bits so that adding 32-bit steps cannot wrap. Any change of home that is
// not a recognised literal step gives 0, meaning not proved.
int32_t Zone_Step_Covers(TN *home, INSCH *from, INSCH *to, int32_t width) {
    if (!home || !from || from == to) return 0;
    int64_t sum = 0;
    for (INSCH *c = from->INSCH_next; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (ins && loc_defines(ins, home)) {
            int32_t step = 0;
            bool copy = ins->INS_opcode == OP_COPY || ins->INS_opcode == OP_REGCOPY;
            if (ins->INS_TN == home && literal_step(ins, home, &step)) {
                sum += step;
            } else if (copy && ins->INS_nopnds >= 1) {
                // A copy into home of the step computed just before it.
                const INSCH *p = c->INSCH_prev;
                const INS *prev = p ? p->INSCH_ins : nullptr;
                // This accepts the pair t = home + 4, home = t, but only when the two cells are
                // adjacent and the copy reads exactly the TN just computed.
                if (!prev || prev->INS_TN != ins->INS_opnd[0] || !literal_step(prev, home, &step)) return 0;
                sum += step;
            } else {
                return 0;
            }
        }
        if (c == to) break;
        // The block ended before reaching the second cell, so the steps seen do not lie between
        // the two accesses.
        if (!c->INSCH_next) return 0;
    }
    // Only the net distance counts, in either direction: steps of 8 and -4 leave 4, which covers a
    // width of 4 but not of 8.
    if (sum < 0) sum = -sum;
    return sum >= width ? 1 : 0;
}

// Both outputs are written only on success; after a return of 0 the caller must not read them.
int32_t Zone_Split_Subscript(const ND *tree, const ND **var, int32_t *constant) {
    const ND *n = tree;
    while (n && n->ND_op == TO_TAS && ND_Kid_Count(n) >= 2) n = ND_Kid(n, 1);
    if (!n) return 0;
    if (const ND *v = subscript_var(n)) {
        *var = v;
        *constant = 0;
        return 1;
    }
    if (ND_Kid_Count(n) != 2) return 0;
    const ND *k0 = ND_Kid(n, 0), *k1 = ND_Kid(n, 1);
    int32_t c;
    const ND *v;
    switch (n->ND_op) {
    case OP_IADD: case OP_UADD:
        if ((v = subscript_var(k0)) && Irb_Int_Const(k1, &c)) break;
        if ((v = subscript_var(k1)) && Irb_Int_Const(k0, &c)) break;
        return 0;
    case OP_ISUB: case OP_USUB:
        if ((v = subscript_var(k0)) && Irb_Int_Const(k1, &c)) {
            // A subtraction is stored as a negative constant, so i - 3 gives -3 and can be
            // compared directly with the constant of i + 3.
            c = int32_t(0u - uint32_t(c));
            break;
        }
        return 0;
    default:
        return 0;
    }
    *var = v;
    *constant = c;
    return 1;
}

// The remembered TNs are keyed by block pointer alone, so they must be forgotten when the
// instructions of that block may have changed.
void Zone_Reset() {
    Stable_Count = 0;
    Stable_BB = nullptr;
}

int32_t Zone_Base_Stable(BB *bb, TN *home) {
    if (!home) return 0;
    if (Stable_BB != bb) {
        Stable_Count = 0;
        Stable_BB = bb;
    }
    for (int32_t i = 0; i < Stable_Count; i++)
        if (Stable[i] == home) return 1;
    // A full table answers 0 without scanning. That is the cautious answer: the subscripts count
    // as possibly equal and the zones stay apart.
    if (Stable_Count >= STABLE_MAX) return 0;
    INSCH *first = nullptr, *last = nullptr;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (is_access(c->INSCH_ins)) {
            if (!first) first = c;
            last = c;
        }
    if (!first) return 0;
    // Both end cells are included. Definitions before the first access or after the last do not
    // matter, because no pair of accesses has them in between.
    for (INSCH *c = first;; c = c->INSCH_next) {
        if (loc_defines(c->INSCH_ins, home)) return 0;
        if (c == last) break;
    }
    Stable[Stable_Count++] = home;
    return 1;
}

void Zone_Merge_BB(BB *bb) {
    Zone_Reset();
    Stable_BB = bb;
    std::vector<ZONE> zones;
    int32_t last = 0;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        // Zone numbers are changed only in the second loop, so leaving from this first one keeps
        // the block as it was.
        if (ins && is_access(ins) && (ins->INS_TN->TN_flags & TN_LOAD) && (ins->INS_TN->TN_flags & TN_STORE)) return;
        if (!INSCH_Has_Zone(c)) continue;
        // Zones must appear in ascending order; a sequence such as 1, 2, 1 leaves the whole block
        // unmerged.
        if (c->INSCH_zone < last) return;
        if (c->INSCH_zone != last) {
            zones.push_back(ZONE{});
            zones.back().number = c->INSCH_zone;
            last = c->INSCH_zone;
        }
        ZONE &z = zones.back();
        z.cells.push_back(c);
        if (!ins) continue;
        if (is_call_part(ins)) z.call = true;
        if (is_access(ins)) {
            z.accesses.push_back(c);
            if (is_store(ins)) z.store = true;
        }
    }
    if (zones.size() < 2) return;
    size_t cur = 0;
    // Merging is greedy and only between neighbours. If zone 2 joins zone 1, zone 3 is then tested
    // against the accesses of both; if a test fails, the refused zone becomes the one that later
    // zones may join.
    for (size_t k = 1; k < zones.size(); k++) {
        ZONE &a = zones[cur], &b = zones[k];
        if (!may_merge(bb, a, b)) {
            cur = k;
            continue;
        }
        // The merged cells take the earlier, lower number, so zone numbers still never descend
        // through the block.
        for (INSCH *c : b.cells) {
            c->INSCH_zone = a.number;
            a.cells.push_back(c);
        }
        for (INSCH *c : b.accesses) a.accesses.push_back(c);
        a.call = a.call || b.call;
        a.store = a.store || b.store;
    }
}
