// Compares hoisted into condition-register fields. A LOGIF block whose operands are final in an
// earlier block gets its compare there: the compare writes a field that stays live across the
// blocks in between and the branch tests that field. The field is chosen from the fields still
// free on the whole path and bound there with global register bindings, so that allocation sees
// it as taken. Fields: c1, c6 and c7 always; c4, c2, c3 and c5 in non-volatile mode, where the
// callee-saved ones make the unit save and restore the condition register.
#include "regalloc/detect/hoist_compares.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "codegen/expand/expand_ending.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/unit/tn.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/def_use.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_tn.h"
#include "regalloc/shared/regset.h"
#include "regalloc/shared/tn_query.h"

int32_t CR_Field_Rows[8];

namespace {

constexpr int32_t REL_CC_EQ = 38;
constexpr uint8_t MASK_PLAIN = 0x0E;     // c1, c6, c7
constexpr uint8_t MASK_NONVOL = 0xFE;    // and c4, c2, c3, c5
constexpr uint8_t BIT_C4 = 0x10;

enum : uint8_t { REACH_IN = 1, REACH_OUT = 2, HOME_IN = 4, HOME_OUT = 8 };

// The records of bound compares by what they compare, in the order they were bound (the order
// of the record list).
struct COMPARE_KEY {
    const BB *home;
    int32_t opcode;
    const TN *tn1, *tn2;
    bool operator<(const COMPARE_KEY &o) const {
        return std::tie(home, opcode, tn1, tn2) < std::tie(o.home, o.opcode, o.tn1, o.tn2);
    }
};

// The graph the path tables are solved on, made once per unit: who lists a block as a
// successor, who as a predecessor, and which blocks the two depth-first orders hold.
struct PATH_GRAPH {
    bool made = false;
    std::vector<std::vector<int32_t>> succ_of;  // block n: the blocks whose successor row holds n
    std::vector<std::vector<int32_t>> pred_of;  // block n: the blocks whose predecessor row holds n
    std::vector<uint8_t> in_exits, in_entries;
    // The walk from the home block may stay among the blocks that reach the LOGIF block: the
    // rows agree with each other and every block of the entry order is in the exit order.
    bool narrow = false;
};

struct HOIST_STATE {
    int32_t nonvol;
    std::vector<BB *> blocks;     // by block number
    std::vector<uint8_t> free;    // free fields per block number
    std::vector<uint8_t> path;    // the path table of the last allocation
    std::vector<int32_t> touched; // the blocks with bits in it, ascending once the table is made
    std::vector<int32_t> path_blocks;  // the blocks on the path of the last allocation, ascending
    std::vector<COMPARE_REC *> made;
    COMPARE_REC *records;         // the list in processing order
    // By global: the first two blocks that define it or, as an entry, have it live on exit.
    std::vector<int32_t> home_first, home_second;
    bool homes_made = false;
    std::map<COMPARE_KEY, std::vector<COMPARE_REC *>> bound;
    PATH_GRAPH graph;
};
HOIST_STATE H;

BB *block(int32_t n) { return n >= 1 && size_t(n) < H.blocks.size() ? H.blocks[size_t(n)] : nullptr; }

bool bit_of(BV_ARRAY &a, int32_t n, int32_t g) {
    if (!a.base || g < 0 || n < int32_t(a.lower) || uint32_t(n) >= a.lower + a.count) return false;
    const BV *v = BV_Array_At(&a, uint32_t(n));
    return g < v->nbits && BV_Bit(v, g);
}

const LIST *preds(int32_t n) { return uint32_t(n) < BB_Pred_Lists.count ? &BB_Pred_Lists.lists[n] : nullptr; }
const LIST *succs(int32_t n) { return uint32_t(n) < BB_Succ_Lists.count ? &BB_Succ_Lists.lists[n] : nullptr; }

int32_t count_of(const LIST *l) {
    int32_t n = 0;
    for (const LIST_CELL *c = l ? l->first : &List_End; c != &List_End; c = c->next) n++;
    return n;
}

int32_t first_of(const LIST *l) { return l && l->first != &List_End ? l->first->value : -1; }
int32_t second_of(const LIST *l) {
    return l && l->first != &List_End && l->first->next != &List_End ? l->first->next->value : -1;
}

bool is_pred_of(int32_t p, int32_t b) {
    const LIST *l = preds(b);
    return l && List_Member(l, p);
}

bool is_entry(const BB *bb) { return bb && (bb->BB_flag & BBF_ENTRY); }

bool defines(const BB *bb, const TN *tn) { return bb && tn && Find_Last_Def_In_BB(tn, bb) != nullptr; }

bool live_out(int32_t n, int32_t g) { return bit_of(LIVEOUT, n, g); }

// == and != read the same with the operands swapped; the others turn round.
int32_t reversed(int32_t rel) {
    switch (rel - REL_CC_EQ) {
    case 2: return rel + 1;
    case 3: return rel - 1;
    case 4: return rel + 1;
    case 5: return rel - 1;
    default: return rel;
    }
}

// The operands of a compare in the order it is made: a literal never goes first.
void order_operands(TN **a, TN **b, int32_t *rel) {
    if (*a && TN_Is_Literal(*a)) {
        std::swap(*a, *b);
        *rel = reversed(*rel);
    }
}

bool on_path(size_t n) { return n < H.path.size() && (H.path[n] & (REACH_IN | HOME_IN)) == (REACH_IN | HOME_IN); }
bool left_path(size_t n) { return n < H.path.size() && (H.path[n] & (REACH_OUT | HOME_OUT)) == (REACH_OUT | HOME_OUT); }

uint8_t field_bit(int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return 0;
    switch (CRDT_Rows[row].CRDT_hw) {
    case 1: return 0x02;
    case 6: return 0x04;
    case 7: return 0x08;
    case 4: return 0x10;
    case 2: return 0x20;
    case 3: return 0x40;
    case 5: return 0x80;
    default: return 0;
    }
}

// The fields that exist in this register table.
uint8_t existing_fields() {
    uint8_t m = 0;
    for (int32_t i = 1; i < 8; i++)
        if (CR_Field_Rows[i] > 0) m |= uint8_t(1u << i);
    return m;
}

void make_path_graph() {
    PATH_GRAPH &g = H.graph;
    g.made = true;
    size_t n = H.path.size();
    g.succ_of.assign(n, {});
    g.pred_of.assign(n, {});
    g.in_exits.assign(n, 0);
    g.in_entries.assign(n, 0);
    auto valid = [n](int32_t x) { return x >= 0 && size_t(x) < n; };
    std::vector<std::pair<int32_t, int32_t>> succ_edges, pred_edges;
    for (size_t x = 0; x < n; x++) {
        for (const LIST_CELL *s = succs(int32_t(x)) ? succs(int32_t(x))->first : &List_End; s != &List_End; s = s->next)
            if (valid(s->value)) {
                g.succ_of[size_t(s->value)].push_back(int32_t(x));
                succ_edges.emplace_back(int32_t(x), s->value);
            }
        for (const LIST_CELL *p = preds(int32_t(x)) ? preds(int32_t(x))->first : &List_End; p != &List_End; p = p->next)
            if (valid(p->value)) {
                g.pred_of[size_t(p->value)].push_back(int32_t(x));
                pred_edges.emplace_back(p->value, int32_t(x));
            }
    }
    for (const LIST_CELL *c = DFS_Exits.first; c != &List_End; c = c->next)
        if (valid(c->value)) g.in_exits[size_t(c->value)] = 1;
    for (const LIST_CELL *c = DFS_Entries.first; c != &List_End; c = c->next)
        if (valid(c->value)) g.in_entries[size_t(c->value)] = 1;
    std::sort(succ_edges.begin(), succ_edges.end());
    succ_edges.erase(std::unique(succ_edges.begin(), succ_edges.end()), succ_edges.end());
    std::sort(pred_edges.begin(), pred_edges.end());
    pred_edges.erase(std::unique(pred_edges.begin(), pred_edges.end()), pred_edges.end());
    g.narrow = std::includes(succ_edges.begin(), succ_edges.end(), pred_edges.begin(), pred_edges.end());
    for (size_t x = 0; x < n && g.narrow; x++)
        if (g.in_entries[x] && !g.in_exits[x]) g.narrow = false;
}

// Fills the path table for the home block h and the LOGIF block b. Reaching b: a block of the
// exit order reaches it on leaving when it is h or a successor reaches it on entry; on entry when
// it is b, or it is not h and reaches it on leaving. Coming from h: a block of the entry order
// comes from h on entry when a predecessor does on leaving, on leaving when it is h or does on
// entry. Blocks outside an order keep what they start with (h leaving towards b, b entered).
// These are the smallest solutions of the two systems, found by walking back from b and forward
// from h; only blocks that reach b can lie on the path, and (when the rows agree) every block
// that a walk from h passes on its way to such a block reaches b itself, so the forward walk
// stays among them.
void make_path_table(int32_t h, int32_t b) {
    if (!H.graph.made) make_path_graph();
    const PATH_GRAPH &g = H.graph;
    for (int32_t x : H.touched) H.path[size_t(x)] = 0;
    H.touched.clear();
    H.path_blocks.clear();
    auto valid = [](int32_t n) { return n >= 0 && size_t(n) < H.path.size(); };
    auto mark = [](int32_t n, uint8_t bit) {
        uint8_t &v = H.path[size_t(n)];
        if (!v) H.touched.push_back(n);
        v |= bit;
    };
    std::vector<int32_t> work;
    if (valid(h)) mark(h, REACH_OUT);
    if (valid(b)) {
        mark(b, REACH_IN);
        work.push_back(b);
    }
    while (!work.empty()) {
        int32_t s = work.back();
        work.pop_back();
        for (int32_t x : g.succ_of[size_t(s)]) {
            if (!g.in_exits[size_t(x)]) continue;
            mark(x, REACH_OUT);
            if (x != h && !(H.path[size_t(x)] & REACH_IN)) {
                mark(x, REACH_IN);
                work.push_back(x);
            }
        }
    }
    if (valid(h) && g.in_entries[size_t(h)]) {
        mark(h, HOME_OUT);
        work.push_back(h);
    }
    while (!work.empty()) {
        int32_t p = work.back();
        work.pop_back();
        for (int32_t x : g.pred_of[size_t(p)]) {
            if (!g.in_entries[size_t(x)] || (g.narrow && !(H.path[size_t(x)] & (REACH_IN | REACH_OUT)))) continue;
            if (H.path[size_t(x)] & HOME_IN) continue;
            mark(x, HOME_IN | HOME_OUT);
            work.push_back(x);
        }
    }
    std::sort(H.touched.begin(), H.touched.end());
    for (int32_t x : H.touched)
        if (x >= 1 && (on_path(size_t(x)) || left_path(size_t(x)))) H.path_blocks.push_back(x);
}

// A value that a block on the way redefines is not final in the home block. The home rules look
// at each value alone: the home chosen for one (a diamond's head, or the lower of two defining
// blocks) may lie above a block that sets the other, which would leave the compare reading the
// other's previous value.
bool redefined_on_path(const COMPARE_REC *rec) {
    for (int32_t n : H.path_blocks) {
        BB *bb = block(n);
        if (!bb || bb == rec->home || !on_path(size_t(n))) continue;
        for (const TN *t : {rec->tn1, rec->tn2})
            if (t && !TN_Is_Literal(t) && defines(bb, t)) return true;
    }
    return false;
}

// Whether the field of cr can serve the path as well: in every block on it the field is either
// cr's own already or taken by no binding and still free.
bool field_shareable(const TN *cr) {
    int32_t reg = cr->TN_reg;
    uint8_t bit = field_bit(reg);
    for (int32_t n : H.path_blocks) {
        BB *bb = block(n);
        if (!bb) continue;
        bool own = false, other = false;
        for (const GRB *g = bb->BB_grb; g; g = g->GRB_next) {
            if (!g->GRB_reg || !Regs_Overlap(g->GRB_reg, reg)) continue;
            if (g->GRB_tn == cr) own = true;
            else other = true;
        }
        if (other) return false;
        if (!own && !(H.free[size_t(n)] & bit)) return false;
    }
    return true;
}

}  // namespace

void Cache_CR_Fields() {
    static const char *const names[8] = {"c0", "c1", "c6", "c7", "c4", "c2", "c3", "c5"};
    for (int32_t i = 0; i < 8; i++) CR_Field_Rows[i] = find_cr_named(names[i]);
}

int32_t LOGIF_Compare_Kind(BB *bb, int32_t *opcode) {
    if (opcode) *opcode = 0;
    if (!bb || bb->BB_ending_type != BB_LOGIF) return 0;
    intptr_t rel = BB_condition(bb);
    if (rel >= 1 && rel <= 6) {
        if (opcode) *opcode = OP_ICMP;
        return int32_t(rel - 1 + REL_CC_EQ);
    }
    if (rel >= 29 && rel <= 34) {
        // A condition-register relation tests one bit, so >= and <= become "not less" and "not
        // greater", which a NaN operand satisfies; where floating conditions must stay exact those
        // two keep the compare of their own block, which ORs the two bits they need.
        if ((rel == 33 || rel == 34) && Cond_Float_Inverses_Cleared()) return 0;
        if (opcode) *opcode = OP_FCMPDD;
        return int32_t(rel - 29 + REL_CC_EQ);
    }
    return 0;
}

uint8_t Call_Block_CR_Mask() {
    uint8_t m = 0;
    for (int32_t i = 4; i < 8; i++) {
        int32_t row = CR_Field_Rows[i];
        if (row <= 0 || row >= CRDT_ROW_COUNT) continue;
        uint16_t f = CRDT_Rows[row].CRDT_flags;
        if ((f & CRF_PRESERVED) && !(f & CRF_CLOBBERED)) m |= uint8_t(1u << i);
    }
    return m;
}

namespace {

// For every global, the first two blocks (by number) where its value is made: blocks that define
// it, and entry blocks where it is live on exit. One walk of the unit's sets instead of one per
// question.
void make_home_candidates() {
    H.homes_made = true;
    H.home_first.clear();
    H.home_second.clear();
    auto note = [](int32_t g, int32_t x) {
        if (size_t(g) >= H.home_first.size()) {
            H.home_first.resize(size_t(g) + 1, -1);
            H.home_second.resize(size_t(g) + 1, -1);
        }
        int32_t &first = H.home_first[size_t(g)], &second = H.home_second[size_t(g)];
        if (first < 0) first = x;
        else if (second < 0 && first != x) second = x;
    };
    auto each_bit = [&](BV_ARRAY &a, int32_t x) {
        if (!a.base || x < int32_t(a.lower) || uint32_t(x) >= a.lower + a.count) return;
        BV *v = BV_Array_At(&a, uint32_t(x));
        for (int32_t g = BV_Find_Next(v, 0); g >= 0; g = BV_Find_Next(v, g + 1)) note(g, x);
    };
    for (int32_t x = 1; x < BB_Count; x++) {
        each_bit(EDEF, x);
        if (is_entry(block(x))) each_bit(LIVEOUT, x);
    }
}

}  // namespace

int32_t Compare_Home_Block(int32_t g, BB *b, int32_t *pred_mark) {
    *pred_mark = 0;
    const LIST *bp = preds(b->BB_id);
    int32_t npreds = count_of(bp);
    int32_t p1 = first_of(bp);
    if (p1 < 0) return -1;
    TN *tn = Gtn_TN(g);
    if (!H.homes_made) make_home_candidates();
    bool known = g >= 0 && size_t(g) < H.home_first.size();
    int32_t found = known ? H.home_first[size_t(g)] : -1, second = known ? H.home_second[size_t(g)] : -1;
    if (found < 0) return -1;
    if (npreds == 1 && found == p1) {
        *pred_mark = 1;
        return found;
    }
    if (second < 0) return found;
    if (npreds == 1 && second == p1) {
        *pred_mark = 1;
        return second;
    }
    // Several blocks define it: only the shapes right above b can hold its final value.
    *pred_mark = 1;
    if (npreds == 1) return live_out(p1, g) ? p1 : -1;
    if (npreds != 2) return -1;
    int32_t p2 = second_of(bp);
    if (!live_out(p1, g) || !live_out(p2, g)) return -1;
    bool p1_to_p2 = is_pred_of(p1, p2), p2_to_p1 = is_pred_of(p2, p1);
    if (!p1_to_p2 && !p2_to_p1) {
        const LIST *q1 = preds(p1), *q2 = preds(p2);
        if (count_of(q1) != 1 || count_of(q2) != 1) return -1;
        int32_t q = first_of(q1);
        if (first_of(q2) != q || !live_out(q, g) || defines(block(p1), tn) || defines(block(p2), tn)) return -1;
        return q;
    }
    int32_t t = p1_to_p2 ? p1 : p2, m = p1_to_p2 ? p2 : p1;
    if (count_of(preds(m)) != 1 || count_of(succs(m)) != 1 || count_of(succs(t)) != 2 || !live_out(t, g) ||
        defines(block(m), tn))
        return -1;
    return t;
}

COMPARE_REC *Find_Compare_Home(BB *b) {
    if (!b || is_entry(b)) return nullptr;
    TN *t1 = BB_condval1(b), *t2 = BB_condval2(b);
    int32_t opcode = 0;
    int32_t rel = LOGIF_Compare_Kind(b, &opcode);
    if (!t1 || !t2 || !rel) return nullptr;
    bool f1 = TN_Is_Float(t1) != 0, f2 = TN_Is_Float(t2) != 0;
    if (!(f1 || f2 || (t1->TN_size <= 4 && t2->TN_size <= 4))) return nullptr;
    if (!Hard_Float && (f1 || f2)) return nullptr;
    TN *tns[2] = {t1, t2};
    int32_t cand[2] = {-1, -1}, mark[2] = {0, 0};
    bool lit[2];
    for (int32_t k = 0; k < 2; k++) {
        lit[k] = TN_Is_Literal(tns[k]);
        if (lit[k]) continue;
        if (TN_Gtn(tns[k]) < 0 || defines(b, tns[k])) return nullptr;
    }
    if (lit[0] && lit[1]) return nullptr;
    for (int32_t k = 0; k < 2; k++) {
        if (lit[k]) continue;
        cand[k] = Compare_Home_Block(TN_Gtn(tns[k]), b, &mark[k]);
        if (cand[k] < 0) return nullptr;
    }
    int32_t home;
    if (mark[0] && mark[1] && cand[0] != cand[1]) return nullptr;
    if (lit[0] || mark[1]) {
        home = cand[1];
    } else if (lit[1] || mark[0]) {
        home = cand[0];
    } else if (cand[0] == cand[1]) {
        home = cand[0];
    } else {
        int32_t lo = std::min(cand[0], cand[1]), hi = std::max(cand[0], cand[1]);
        int32_t g1 = TN_Gtn(t1), g2 = TN_Gtn(t2);
        if (live_out(lo, g1) && live_out(lo, g2)) home = lo;
        else if (live_out(hi, g1) && live_out(hi, g2)) home = hi;
        else return nullptr;
    }
    BB *hb = block(home);
    if (!hb || hb->BB_nest > b->BB_nest) return nullptr;
    COMPARE_REC *rec = new COMPARE_REC{};
    H.made.push_back(rec);
    rec->logif = b;
    rec->home = hb;
    rec->tn1 = t1;
    rec->tn2 = t2;
    rec->relation = rel;
    rec->opcode = int16_t(opcode);
    return rec;
}

COMPARE_REC *Order_Compare_Records(COMPARE_REC *list) {
    std::vector<COMPARE_REC *> v;
    for (COMPARE_REC *r = list; r; r = r->next) v.push_back(r);
    std::stable_sort(v.begin(), v.end(), [](const COMPARE_REC *a, const COMPARE_REC *b) {
        if (a->logif->BB_nest != b->logif->BB_nest) return a->logif->BB_nest > b->logif->BB_nest;
        int32_t da = std::abs(a->logif->BB_id - a->home->BB_id), db = std::abs(b->logif->BB_id - b->home->BB_id);
        return da < db;
    });
    for (size_t i = 0; i < v.size(); i++) v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
    return v.empty() ? nullptr : v[0];
}

TN *Alloc_Compare_CR(COMPARE_REC *rec, int32_t *reused) {
    *reused = 0;
    make_path_table(rec->home->BB_id, rec->logif->BB_id);
    if (redefined_on_path(rec)) return nullptr;
    TN *a = rec->tn1, *b = rec->tn2;
    int32_t rel = rec->relation;
    order_operands(&a, &b, &rel);
    auto same = H.bound.find(COMPARE_KEY{rec->home, rec->opcode, a, b});
    for (COMPARE_REC *r : same == H.bound.end() ? std::vector<COMPARE_REC *>{} : same->second) {
        if (!r->processed || r == rec || !r->cr) continue;
        if (field_shareable(r->cr)) {
            *reused = 1;
            return r->cr;
        }
    }
    uint8_t mask = uint8_t((H.nonvol ? MASK_NONVOL : MASK_PLAIN) & existing_fields());
    for (size_t k = 0; k < H.path_blocks.size() && mask; k++) mask &= H.free[size_t(H.path_blocks[k])];
    if (!mask) return nullptr;
    if (rec->home->BB_ending_type == BB_LOGIF && (mask & ~BIT_C4)) mask &= uint8_t(~BIT_C4);
    int32_t i = 1;
    while (!(mask & (1u << i))) i++;
    return New_Reg_TN(CR_Field_Rows[i]);
}

void Bind_Compare_CR(TN *cr) {
    int32_t reg = cr->TN_reg;
    if (reg > 0 && reg < CRDT_ROW_COUNT && (CRDT_Rows[reg].CRDT_flags & CRF_PRESERVED)) CR_Save_Needed = 1;
    uint8_t bit = field_bit(reg);
    for (int32_t n : H.path_blocks) {
        BB *bb = block(n);
        if (!bb) continue;
        int32_t entered = on_path(size_t(n)), left = left_path(size_t(n));
        H.free[size_t(n)] &= uint8_t(~bit);
        GRB *cell = nullptr;
        for (GRB *g = bb->BB_grb; g && !cell; g = g->GRB_next)
            if (g->GRB_tn == cr && g->GRB_reg == reg) cell = g;
        if (cell) {
            if (entered) cell->GRB_flags |= GRB_LIVE_IN;
            if (left) cell->GRB_flags |= GRB_LIVE_OUT;
        } else {
            Build_GRB(cr, reg, bb, entered, left);
        }
    }
}

void Retarget_Home_LOGIF(int32_t opcode, TN *cr, TN *tn1, TN *tn2, BB *bb) {
    int32_t op = 0;
    int32_t rel = LOGIF_Compare_Kind(bb, &op);
    if (!rel || op != opcode) return;
    TN *a = BB_condval1(bb), *b = BB_condval2(bb);
    order_operands(&a, &b, &rel);
    if (a != tn1 || b != tn2) return;
    BB_condition(bb) = rel;
    BB_condval1(bb) = cr;
    BB_condval2(bb) = Gen_Literal_TN(0, 4, 0);
}

int32_t Hoist_Compares() {
    CR_Save_Needed = 0;
    int32_t doubles = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_ending_type == BB_LOGIF && BB_condition(bb) >= 29 && BB_condition(bb) <= 34) doubles++;
    H.nonvol = !Glb.sw.no_nonvol && doubles > 3;
    if (Ctrl_Int(CTRL_reg) == 0 || Ctrl_Int(CTRL_mopt) < 3 || Glb.sw.no_hoist) return 0;

    size_t n_blocks = size_t(BB_Count > 0 ? BB_Count : 1);
    H.blocks.assign(n_blocks, nullptr);
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_id <= 0) continue;
        if (size_t(bb->BB_id) >= H.blocks.size()) H.blocks.resize(size_t(bb->BB_id) + 1, nullptr);
        H.blocks[size_t(bb->BB_id)] = bb;
    }
    H.free.assign(H.blocks.size(), 0);
    H.path.assign(H.blocks.size(), 0);
    H.records = nullptr;
    uint8_t call_mask = H.nonvol ? Call_Block_CR_Mask() : 0;
    COMPARE_REC **tail = &H.records;
    int32_t count = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (BB_Has_Call(bb)) bb->BB_flag |= BBF_HAS_CALL;
        uint8_t m = (bb->BB_flag & BBF_HAS_CALL) ? call_mask : (H.nonvol ? MASK_NONVOL : MASK_PLAIN);
        if (bb->BB_id > 0 && size_t(bb->BB_id) < H.free.size()) H.free[size_t(bb->BB_id)] = m;
        if (bb->BB_ending_type != BB_LOGIF) continue;
        if (COMPARE_REC *rec = Find_Compare_Home(bb)) {
            *tail = rec;
            tail = &rec->next;
            count++;
        }
    }
    int32_t changed = 0;
    if (!H.records) {
        Hoist_Compares_Reset();
        return 0;
    }
    if (count > 4) H.records = Order_Compare_Records(H.records);
    TN *zero = Gen_Literal_TN(0, 4, 0);
    for (COMPARE_REC *rec = H.records; rec; rec = rec->next) {
        BB *b = rec->logif;
        int32_t op = 0;
        if (b->BB_ending_type == BB_LOGIF && BB_condval1(b) == rec->tn1 && BB_condval2(b) == rec->tn2 &&
            LOGIF_Compare_Kind(b, &op) && op == rec->opcode) {
            int32_t reused = 0;
            if (TN *cr = Alloc_Compare_CR(rec, &reused)) {
                TN *a = rec->tn1, *c = rec->tn2;
                int32_t rel = rec->relation;
                order_operands(&a, &c, &rel);
                if (!reused) {
                    int32_t size = Sp_TN ? Sp_TN->TN_size : 4;
                    INS *cmp = Make_INS(TN_Def_Tree(Sp_TN), rec->opcode, cr, size, 1, 0, 2, a, c);
                    Insert_INS_In_BB(rec->home, cmp, 0);
                    Retarget_Home_LOGIF(rec->opcode, cr, a, c, rec->home);
                }
                rec->tn1 = a;
                rec->tn2 = c;
                rec->cr = cr;
                rec->bound = 1;
                H.bound[COMPARE_KEY{rec->home, rec->opcode, a, c}].push_back(rec);
                BB_condition(b) = rel;
                BB_condval1(b) = cr;
                BB_condval2(b) = zero;
                changed = 1;
                Bind_Compare_CR(cr);
            }
        }
        rec->processed = 1;
    }
    Hoist_Compares_Reset();
    return changed;
}

void Hoist_Compares_Reset() {
    for (COMPARE_REC *r : H.made) delete r;
    H = HOIST_STATE{};
}
