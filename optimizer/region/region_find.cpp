// Discovery of the regions of the optimizer's graph: loop headers by a depth-first walk, each
// region's blocks by a backward walk from its latches with nested regions collapsed into their
// headers, then (mode 0) the pre-holders and post-holders as real blocks in the chain, and the
// PH and PE blocks that stand for a region and its exits inside the parent.
//
// Holders take every edge they stand in for: the endings that reached the header from outside
// (or an exit target from inside) are retargeted to the holder, so code placed in a holder runs
// exactly on the paths the graph shows.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/region/opt_graph_internal.h"

using namespace opt_graph;

int32_t Cfa_Test_Count_Skew = 0;
int32_t Cfa_Test_Header_Skew = 0;

namespace cfa {

int32_t Mode = 0;
int32_t *Dfn = nullptr;
int32_t *Dfn_Node = nullptr;
int32_t Dfn_Count = 0;
ARY Back_Lists = {};
int32_t *Old_To_New = nullptr;
int32_t R = 0;
int32_t *R_Hdr = nullptr, *R_Parent = nullptr, *R_Flags = nullptr, *R_PH = nullptr, *R_Pre = nullptr;
int32_t *Blk_Rgn = nullptr;
int32_t *PH_Of = nullptr;
int32_t *PE_Of = nullptr;
ARY G2_Succ = {};
ARY G2_Pred = {};

namespace {

int32_t *Mark = nullptr;       // by number: the region whose walk last met the block
int32_t *Hdr_Rgn = nullptr;    // by number: the region a header heads, else 0
int32_t Rgn_Cap = 0;
int32_t Exitless = 0;

// While the holders are made: each region's own blocks (by number, in the order they joined)
// and its children, so that a region's blocks are found without a pass over the whole unit for
// every region; and the chain predecessor of every block, so that a holder is linked in without
// walking the chain from its start.
struct HolderWork {
    std::vector<std::vector<int32_t>> own;
    std::vector<std::vector<int32_t>> kids;
    std::unordered_map<BB *, BB *> prev;
    bool active = false;
};
HolderWork Work;

void grow(int32_t old_size, int32_t new_size) {
    Grow_Ints(&Blk_Rgn, old_size, new_size, 0);
    Grow_Ints(&PH_Of, old_size, new_size, 0);
    Grow_Ints(&PE_Of, old_size, new_size, -1);
    Grow_Ints(&Mark, old_size, new_size, 0);
    Grow_Ints(&Hdr_Rgn, old_size, new_size, 0);
    Grow_Ints(&Dfn, old_size, new_size, -1);
    Grow_Ints(&Old_To_New, old_size, new_size, -1);
    if (Back_Lists.lists) ARY_Change_Size(&Back_Lists, uint32_t(new_size));
}

}  // namespace

void Alloc_Discovery(int32_t size) {
    Dfn = Take_Ints(size, -1);
    Dfn_Node = Take_Ints(size + 1, -1);
    ARY_Init_List(&Back_Lists, uint32_t(size));
    Old_To_New = Take_Ints(size, -1);
    Blk_Rgn = Take_Ints(size, 0);
    PH_Of = Take_Ints(size, 0);
    PE_Of = Take_Ints(size, -1);
    Mark = Take_Ints(size, 0);
    Hdr_Rgn = Take_Ints(size, 0);
    Grow_Hook = grow;
}

void Free_Dfs() {
    Free_Ints(&Dfn);
    Free_Ints(&Dfn_Node);
    if (Back_Lists.lists) ARY_Free_Lists(&Back_Lists);
    Back_Lists = ARY{};
}

void Free_Discovery() {
    Free_Dfs();
    for (int32_t **a : {&Old_To_New, &Blk_Rgn, &PH_Of, &PE_Of, &Mark, &Hdr_Rgn, &R_Hdr, &R_Parent, &R_Flags, &R_PH, &R_Pre})
        Free_Ints(a);
    if (G2_Succ.lists) ARY_Free_Lists(&G2_Succ);
    if (G2_Pred.lists) ARY_Free_Lists(&G2_Pred);
    G2_Succ = G2_Pred = ARY{};
    R = 0;
    Rgn_Cap = 0;
    Grow_Hook = nullptr;
}

// Whether region r (with its nested regions) holds block x.
bool contains(int32_t r, int32_t x) {
    if (r == 0) return true;
    for (int32_t q = Blk_Rgn[x]; q; q = R_Parent[q])
        if (q == r) return true;
    return false;
}

namespace {

int32_t top(int32_t x) {
    int32_t r = Blk_Rgn[x];
    if (!r) return x;
    while (R_Parent[r]) r = R_Parent[r];
    return R_Hdr[r];
}

// The iterative depth-first walk: pre-order numbers, back edges, flow-graph exits.
int32_t number_and_find_headers() {
    int32_t exit = Opt_Real_BBs + 1, size = Opt_BB_Table_Size;
    int32_t *node = Take_Ints(size + 1, 0);
    LIST_CELL **cursor = static_cast<LIST_CELL **>(Take(int64_t(size + 1) * int64_t(sizeof(LIST_CELL *))));
    uint8_t *on_path = static_cast<uint8_t *>(Take(size + 1));
    int32_t headers = 0, top_ = 0;
    Dfn_Count = 0;
    Dfn[0] = Dfn_Count;
    Dfn_Node[Dfn_Count++] = 0;
    node[top_] = 0;
    cursor[top_++] = Succ_BBs.lists[0].first;
    on_path[0] = 1;
    while (top_) {
        LIST_CELL *&c = cursor[top_ - 1];
        int32_t v = node[top_ - 1];
        if (!c || c == &List_End) {
            on_path[v] = 0;
            top_--;
            continue;
        }
        int32_t s = c->value;
        c = c->next;
        if (s == exit) continue;
        if (on_path[s]) {
            if (s != 0 && !(Opt_BB_Table[s]->BB_flag & BBF_ENTRY)) {
                if (!Back_Lists.lists[s].count) {
                    headers++;
                    Opt_BB_Table[s]->BB_flag |= BBF_PROPER_HDR;
                }
                List_Add_Unique(&Back_Lists.lists[s], v);
                Opt_BB_Table[v]->BB_flag |= BBF_LATCH;
            }
            continue;
        }
        if (Dfn[s] >= 0) continue;
        Dfn[s] = Dfn_Count;
        Dfn_Node[Dfn_Count++] = s;
        if (Opt_BB_Table[s]->BB_flag & BBF_GRAPH_EXIT) List_Add_Unique(&Back_Lists.lists[0], s);
        on_path[s] = 1;
        node[top_] = s;
        cursor[top_++] = Succ_BBs.lists[s].first;
    }
    Opt_Free(on_path);
    Opt_Free(cursor);
    Opt_Free(node);
    return headers;
}

// --- Changing endings and edges ---------------------------------------------------------------

void retarget(BB *b, BB *from, BB *to) {
    switch (b->BB_ending_type) {
    case BB_GOTO: case BB_DOHEAD: case BB_DOTAIL:
        if (BB_goto(b) == from) BB_goto(b) = to;
        break;
    case BB_LOGIF:
        for (int32_t i = 0; i < 2; i++)
            if (BB_branch(b, i) == from) BB_branch(b, i) = to;
        break;
    default: break;
    }
}

void move_edge_target(int32_t a, int32_t from, int32_t to) {
    List_Delete(&Succ_BBs.lists[a], from);
    List_Delete(&Pred_BBs.lists[from], a);
    Opt_Add_Edge(a, to);
}

int32_t succ_count(int32_t b) { return int32_t(Succ_BBs.lists[b].count); }

BB *new_real_block(int32_t number, uint32_t flag, BB *target) {
    BB *b = Alloc_BB();
    *b = BB{};
    b->BB_id = number;
    b->BB_num = BB_Count++;
    b->BB_flag = flag;
    b->BB_ending_type = BB_GOTO;
    BB_goto(b) = target;
    b->BB_first_line = target->BB_first_line;
    b->BB_last_line = target->BB_first_line;
    b->BB_tb = target->BB_tb;
    return b;
}

void note_linked(BB *prev, BB *b);

// Links b into the chain just before `before`.
void link_before(BB *b, BB *before) {
    BB *prev = nullptr;
    if (Work.active) {
        auto it = Work.prev.find(before);
        if (it != Work.prev.end() && it->second->BB_next == before) prev = it->second;
    }
    if (!prev) {
        prev = Opt_BB_Table[0];
        while (prev->BB_next && prev->BB_next != before) prev = prev->BB_next;
    }
    b->BB_next = before;
    prev->BB_next = b;
    if (First_BB == before) First_BB = b;
    Opt_BB_Table[0]->BB_next = First_BB;
    note_linked(prev, b);
}

void add_member(int32_t r, int32_t x) {
    Blk_Rgn[x] = r;
    if (Work.active) Work.own[size_t(r)].push_back(x);
}

void start_holder_work() {
    Work.own.assign(size_t(R + 1), {});
    Work.kids.assign(size_t(R + 1), {});
    for (int32_t x = 0; x <= Cur_PHEnum; x++)
        if (Blk_Rgn[x]) Work.own[size_t(Blk_Rgn[x])].push_back(x);
    for (int32_t r = 1; r <= R; r++)
        if (R_Parent[r]) Work.kids[size_t(R_Parent[r])].push_back(r);
    Work.prev.clear();
    for (BB *b = Opt_BB_Table[0]; b && b->BB_next; b = b->BB_next) Work.prev[b->BB_next] = b;
    Work.active = true;
}

void end_holder_work() { Work = HolderWork{}; }

// Records that b now follows prev in the chain.
void note_linked(BB *prev, BB *b) {
    if (!Work.active) return;
    Work.prev[b] = prev;
    if (b->BB_next) Work.prev[b->BB_next] = b;
}

// --- Pre-holders ----------------------------------------------------------------------------

void make_preholder(int32_t r) {
    int32_t h = R_Hdr[r];
    BB *H = Opt_BB_Table[h];
    int32_t nout = 0, outside_vargoto = 0, inside_vargoto = 0, multi = 0;
    for (LIST_CELL *c = Pred_BBs.lists[h].first; c != &List_End; c = c->next) {
        BB *p = Opt_BB_Table[c->value];
        if (contains(r, c->value)) {
            if (p->BB_ending_type == BB_VARGOTO) inside_vargoto = 1;
            continue;
        }
        if (p->BB_ending_type == BB_DOHEAD) {
            R_Flags[r] |= RGNF_DO;
            return;
        }
        nout++;
        if (p->BB_ending_type == BB_VARGOTO) outside_vargoto = 1;
        if (succ_count(c->value) > 1) multi = 1;
    }
    if (!(nout > 1 || outside_vargoto || multi)) return;
    // Nothing is placed in front of the unit's first block, where the entry code begins.
    if (H == First_BB && !outside_vargoto) return;
    int32_t parent = R_Parent[r];
    if (outside_vargoto) {
        // A table entry cannot be retargeted, so the header's record itself becomes the
        // pre-holder; a latch that is a table entry too leaves no place for one.
        if (inside_vargoto) {
            R_Flags[r] |= RGNF_IMPROPER;
            return;
        }
        int32_t p = Opt_Next_Number();
        BB *C = Alloc_BB();
        *C = *H;
        C->BB_label = nullptr;
        C->BB_entry = nullptr;
        C->BB_id = h;
        C->BB_num = BB_Count++;
        C->BB_next = H->BB_next;
        H->BB_next = C;
        note_linked(H, C);
        if (Opt_Last_Real_BB == H) Opt_Last_Real_BB = C;
        H->BB_firstINSCH = H->BB_lastINSCH = nullptr;
        H->BB_firstCG = H->BB_lastCG = nullptr;
        H->BB_grb = nullptr;
        for (BB_EXIT &e : H->BB_exit) e.word = 0;
        H->BB_ending_type = BB_GOTO;
        BB_goto(H) = C;
        H->BB_flag = BBF_PREHOLDER;
        H->BB_id = p;
        Opt_BB_Table[h] = C;
        Opt_BB_Table[p] = H;
        // Every in-region ending that reached the header now reaches the copy.
        int32_t *outside = Take_Ints(int32_t(Pred_BBs.lists[h].count) + 1, 0);
        int32_t no = 0;
        for (LIST_CELL *c = Pred_BBs.lists[h].first; c != &List_End; c = c->next) {
            if (contains(r, c->value)) retarget(Opt_BB_Table[c->value], H, C);
            else outside[no++] = c->value;
        }
        for (BB *b = First_BB; b; b = b->BB_next)
            if (b->BB_ending_type == BB_DOHEAD && BB_dotail(b) == H) BB_dotail(b) = C;
        for (int32_t i = 0; i < no; i++) move_edge_target(outside[i], h, p);
        Opt_Free(outside);
        Opt_Add_Edge(p, h);
        add_member(parent, p);
        R_Pre[r] = p;
        Holder_BBs++;
        return;
    }
    int32_t p = Opt_Next_Number();
    BB *P = new_real_block(p, BBF_PREHOLDER, H);
    P->BB_nest = H->BB_nest;
    link_before(P, H);
    Opt_BB_Table[p] = P;
    int32_t *outside = Take_Ints(int32_t(Pred_BBs.lists[h].count) + 1, 0);
    int32_t no = 0;
    for (LIST_CELL *c = Pred_BBs.lists[h].first; c != &List_End; c = c->next)
        if (!contains(r, c->value)) outside[no++] = c->value;
    for (int32_t i = 0; i < no; i++) {
        retarget(Opt_BB_Table[outside[i]], H, P);
        move_edge_target(outside[i], h, p);
    }
    Opt_Free(outside);
    Opt_Add_Edge(p, h);
    add_member(parent, p);
    R_Pre[r] = p;
    Holder_BBs++;
}

// --- Post-holders ---------------------------------------------------------------------------

struct ExitEdge {
    int32_t from, to;
};

// The blocks of region r with its nested regions, in number order.
std::vector<int32_t> blocks_of(int32_t r) {
    std::vector<int32_t> out, stack{r};
    while (!stack.empty()) {
        int32_t q = stack.back();
        stack.pop_back();
        for (int32_t x : Work.own[size_t(q)])
            if (Blk_Rgn[x] == q) out.push_back(x);
        for (int32_t k : Work.kids[size_t(q)]) stack.push_back(k);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The exit edges of region r in the current graph, from its blocks in number order; the
// caller frees the array.
ExitEdge *exit_edges(int32_t r, int32_t *count) {
    int32_t cap = 16, n = 0;
    ExitEdge *e = static_cast<ExitEdge *>(Take(int64_t(cap) * int64_t(sizeof(ExitEdge))));
    for (int32_t x : blocks_of(r)) {
        if (x < 1 || x > Cur_PHEnum || !Opt_BB_Table[x] || Is_Pseudo(Opt_BB_Table[x])) continue;
        for (LIST_CELL *c = Succ_BBs.lists[x].first; c != &List_End; c = c->next) {
            if (contains(r, c->value) && c->value != Opt_Real_BBs + 1) continue;
            if (n == cap) {
                ExitEdge *g = static_cast<ExitEdge *>(Take(int64_t(cap) * 2 * int64_t(sizeof(ExitEdge))));
                memcpy(g, e, sizeof(ExitEdge) * size_t(n));
                Opt_Free(e);
                e = g;
                cap *= 2;
            }
            e[n++] = {x, c->value};
        }
    }
    *count = n;
    return e;
}

void make_postholders(int32_t r) {
    int32_t n = 0;
    ExitEdge *e = exit_edges(r, &n);
    int32_t exit = Opt_Real_BBs + 1;
    for (int32_t i = 0; i < n; i++) {
        int32_t t = e[i].to;
        if (t < 0) continue;
        int32_t cnt = 0, from_vargoto = 0;
        for (int32_t j = i; j < n; j++)
            if (e[j].to == t) {
                cnt++;
                if (Opt_BB_Table[e[j].from]->BB_ending_type == BB_VARGOTO) from_vargoto = 1;
            }
        BB *T = Opt_BB_Table[t];
        bool wanted = t != exit && !(T->BB_flag & (BBF_PREHOLDER | BBF_POSTHOLDER | BBF_ENTRY)) && T != First_BB &&
                      T->BB_ending_type != BB_DOHEAD &&
                      T->BB_ending_type != BB_DOTAIL && (cnt > 1 || Pred_BBs.lists[t].count > 1) && !from_vargoto;
        if (wanted) {
            int32_t q = Opt_Next_Number();
            BB *Q = new_real_block(q, BBF_POSTHOLDER, T);
            link_before(Q, T);
            Opt_BB_Table[q] = Q;
            for (int32_t j = i; j < n; j++)
                if (e[j].to == t) {
                    retarget(Opt_BB_Table[e[j].from], T, Q);
                    move_edge_target(e[j].from, t, q);
                }
            Opt_Add_Edge(q, t);
            int32_t a = R_Parent[r];
            while (a && !contains(a, t)) a = R_Parent[a];
            add_member(a, q);
            Holder_BBs++;
        }
        for (int32_t j = i; j < n; j++)
            if (e[j].to == t) e[j].to = -1;
    }
    Opt_Free(e);
}

// --- PH and PE blocks and the graph that shows them -----------------------------------------

void g2_edge(int32_t a, int32_t b) {
    List_Add_Unique(&G2_Succ.lists[a], b);
    List_Add_Unique(&G2_Pred.lists[b], a);
}

struct SuccCollect {
    int32_t list[8];
    int32_t n;
    int32_t *more;
    int32_t cap;
};

void collect(void *ctx, BB *t) {
    if (!t) return;
    SuccCollect *s = static_cast<SuccCollect *>(ctx);
    for (int32_t i = 0; i < s->n; i++)
        if ((i < 8 ? s->list[i] : s->more[i - 8]) == t->BB_id) return;
    if (s->n < 8) {
        s->list[s->n++] = t->BB_id;
        return;
    }
    if (s->n - 8 >= s->cap) {
        int32_t cap = s->cap ? s->cap * 2 : 16;
        int32_t *m = Take_Ints(cap, 0);
        if (s->more) {
            memcpy(m, s->more, size_t(s->cap) * 4);
            Opt_Free(s->more);
        }
        s->more = m;
        s->cap = cap;
    }
    s->more[s->n++ - 8] = t->BB_id;
}

void make_ph_pe_graph() {
    int32_t exit = Opt_Real_BBs + 1;
    for (int32_t r = 1; r <= R; r++) {
        int32_t ph = Opt_Next_Number();
        Opt_BB_Table[ph] = Make_Pseudo_BB(ph, BBF_PH);
        R_PH[r] = ph;
        PH_Of[ph] = r;
        add_member(R_Parent[r], ph);
    }
    // The graph is rebuilt from the endings, so it shows the retargeted edges; every edge that
    // leaves regions passes one PE block per region left.
    int32_t size = Opt_BB_Table_Size;
    ARY_Init_List(&G2_Succ, uint32_t(size));
    ARY_Init_List(&G2_Pred, uint32_t(size));
    for (LIST_CELL *c = Succ_BBs.lists[0].first; c != &List_End; c = c->next) g2_edge(0, c->value);
    for (BB *b = First_BB; b && b != Opt_BB_Table[exit]; b = b->BB_next) {
        int32_t x = b->BB_id;
        SuccCollect s = {};
        Opt_Ending_Succs(b, exit, collect, &s);
        for (int32_t i = 0; i < s.n; i++) {
            int32_t t = i < 8 ? s.list[i] : s.more[i - 8];
            int32_t cur = x;
            for (int32_t q = Blk_Rgn[x]; q && !contains(q, t); q = R_Parent[q]) {
                int32_t e = Opt_Next_Number();
                // The growth above may have enlarged the tables; the graph follows.
                if (G2_Succ.count < uint32_t(Opt_BB_Table_Size)) {
                    ARY_Change_Size(&G2_Succ, uint32_t(Opt_BB_Table_Size));
                    ARY_Change_Size(&G2_Pred, uint32_t(Opt_BB_Table_Size));
                }
                Opt_BB_Table[e] = Make_Pseudo_BB(e, BBF_PE);
                PE_Of[e] = x;
                add_member(R_Parent[q], e);
                b->BB_flag |= BBF_RGN_EXIT;
                g2_edge(cur, e);
                g2_edge(R_PH[q], e);
                cur = e;
            }
            g2_edge(cur, t);
        }
        if (s.more) Opt_Free(s.more);
    }
    // A PH is entered where its region is: from its pre-holder, or from the header's outside
    // predecessors when it has none.
    for (int32_t r = 1; r <= R; r++) {
        int32_t h = R_Hdr[r];
        if (R_Pre[r] > 0) {
            g2_edge(R_Pre[r], R_PH[r]);
            continue;
        }
        for (LIST_CELL *c = Pred_BBs.lists[h].first; c != &List_End; c = c->next)
            if (!contains(r, c->value)) g2_edge(c->value, R_PH[r]);
    }
}

}  // namespace

int32_t find_regions_impl() {
    // Regions in depth-first order from the highest number down: a nested loop's header is
    // numbered after its parent's, so inner regions are found first.
    int32_t cap = Opt_BB_Table_Size + 1;
    int32_t *stack = Take_Ints(cap, 0);
    for (int32_t d = Dfn_Count - 1; d >= 1; d--) {
        int32_t h = Dfn_Node[d];
        if (!Back_Lists.lists[h].count) continue;
        int32_t r = ++R;
        R_Hdr[r] = h;
        R_Parent[r] = 0;
        R_Flags[r] = (Opt_BB_Table[h]->BB_flag & BBF_IMPROPER_HDR) ? RGNF_IMPROPER : 0;
        Mark[h] = r;
        int32_t sp = 0;
        for (LIST_CELL *c = Back_Lists.lists[h].first; c != &List_End; c = c->next) stack[sp++] = top(c->value);
        while (sp) {
            int32_t y = stack[--sp];
            if (Mark[y] == r) continue;
            if (Dfn[y] < Dfn[h]) {
                // Entered around the header: a second entry.
                R_Flags[r] |= RGNF_IMPROPER;
                continue;
            }
            Mark[y] = r;
            int32_t child = Hdr_Rgn[y];
            if (child && R_Parent[child] == 0 && child != r) {
                R_Parent[child] = r;
                if (R_Flags[child] & RGNF_IMPROPER) R_Flags[r] |= RGNF_IMPROPER;
            } else {
                Blk_Rgn[y] = r;
            }
            for (LIST_CELL *c = Pred_BBs.lists[y].first; c != &List_End; c = c->next) {
                int32_t p = top(c->value);
                if (Mark[p] == r) continue;
                if (sp == cap) {
                    // A block is pushed once per predecessor edge at most.
                    int32_t *g = Take_Ints(cap * 2, 0);
                    memcpy(g, stack, size_t(sp) * 4);
                    Opt_Free(stack);
                    stack = g;
                    cap *= 2;
                }
                stack[sp++] = p;
            }
        }
        Blk_Rgn[h] = r;
        Hdr_Rgn[h] = r;
        if (R_Flags[r] & RGNF_IMPROPER) {
            Opt_BB_Table[h]->BB_flag = (Opt_BB_Table[h]->BB_flag & ~BBF_PROPER_HDR) | BBF_IMPROPER_HDR;
        }
    }
    Opt_Free(stack);
    // Every region needs an exit edge.
    int32_t *has_exit = Take_Ints(R + 1, 0);
    for (int32_t x = 0; x <= Opt_Real_BBs; x++) {
        if (Dfn[x] < 0) continue;
        for (LIST_CELL *c = Succ_BBs.lists[x].first; c != &List_End; c = c->next)
            for (int32_t q = Blk_Rgn[x]; q && !contains(q, c->value); q = R_Parent[q]) has_exit[q] = 1;
    }
    int32_t ok = 1;
    for (int32_t r = 1; r <= R; r++)
        if (!has_exit[r]) ok = 0;
    Opt_Free(has_exit);
    if (!ok) {
        Exitless = 1;
        return 0;
    }
    if (Mode == 0) {
        start_holder_work();
        for (int32_t r = 1; r <= R; r++) {
            make_preholder(r);
            make_postholders(r);
        }
        end_holder_work();
    }
    make_ph_pe_graph();
    return R + 1;
}

void Set_Rgn_Capacity(int32_t n) {
    Rgn_Cap = n;
    R_Hdr = Take_Ints(n + 1, 0);
    R_Parent = Take_Ints(n + 1, 0);
    R_Flags = Take_Ints(n + 1, 0);
    R_PH = Take_Ints(n + 1, -1);
    R_Pre = Take_Ints(n + 1, -1);
}
void Clear_Exitless() { Exitless = 0; }

}  // namespace cfa

int32_t find_regions() { return cfa::find_regions_impl(); }

int32_t cfa_find_regions_entry(int32_t mode) {
    cfa::Mode = mode;
    cfa::Clear_Exitless();
    int32_t headers = cfa::number_and_find_headers();
    cfa::Set_Rgn_Capacity(headers + 1);
    int32_t n = find_regions();
    Rgn_Count = n;
    Last_Rgn_Num = n - 1;
    return n == 0 ? 1 : 0;
}
