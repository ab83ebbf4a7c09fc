// The final numbering of the region analysis: the region tree walked depth-first from region 0,
// each region's slice numbered consecutively (header first, then every block after its in-slice
// predecessors, back edges aside), the region records and tables, the nest levels and role bits
// of the blocks, and the 'safe' blocks that run on every iteration of their region.
#include <cstring>
#include <initializer_list>

#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "optimizer/opt_malloc.h"
#include "optimizer/region/opt_graph.h"
#include "optimizer/region/opt_graph_internal.h"

using namespace opt_graph;

// Indexed by final region number, with region 0 first. The array and its records are owned here
// and go back together in Free_Final.
RGN **Rgn_Table = nullptr;
RGN *Root_RGN = nullptr;
int32_t Rgn_Count = 0;
int32_t Last_Rgn_Num = 0;
// Maps a final block number to the number used before it, slice after slice, with the exit block
// in the last entry.
int32_t *Rgn_BBs = nullptr;
ARY Rgn_Exits = {};
// One flat list per region that takes two entries per back edge, the source block and then the
// header: a latch 8 with header 5 adds 8, 5.
ARY Rgn_Latch_Pairs = {};
int32_t *BB_Rgn = nullptr;
// Indexed by final number and holding final numbers; -1 where PE_Of names no block.
int32_t *PE_Origin = nullptr;
int32_t *PH_Region = nullptr;
// Holds -1 for blocks numbered above the exit and for those flagged as preholder or postholder,
// which have no earlier number to report.
int32_t *New_To_Old = nullptr;
int32_t Made_BBs = 0;
int32_t Holder_BBs = 0;

namespace cfa {

bool contains(int32_t r, int32_t x);

// Releases what cfa_order_and_nest leaves in the globals and nulls the pointers, so a repeated
// call finds nothing to free. Rgn_Count keeps its value, which is why the table pointer decides
// whether there are records to walk.
void Free_Final() {
    if (Rgn_Table) {
        for (int32_t i = 0; i < Rgn_Count; i++)
            if (Rgn_Table[i]) Opt_Free(Rgn_Table[i]);
        Opt_Free(Rgn_Table);
    }
    Rgn_Table = nullptr;
    Root_RGN = nullptr;
    for (int32_t **a : {&Rgn_BBs, &BB_Rgn, &PE_Origin, &PH_Region, &New_To_Old}) Free_Ints(a);
    if (Rgn_Exits.lists) ARY_Free_Lists(&Rgn_Exits);
    if (Rgn_Latch_Pairs.lists) ARY_Free_Lists(&Rgn_Latch_Pairs);
    Rgn_Exits = Rgn_Latch_Pairs = ARY{};
}

namespace {

// Cut vertices of the undirected body graph of one region (nodes 0 .. n - 1, node 0 the
// header, node n standing for every exit), by an iterative depth-first search with low links.
void cut_vertices(int32_t n, ARY *adj, uint8_t *cut) {
    int32_t *num = Take_Ints(n + 1, -1), *low = Take_Ints(n + 1, 0), *parent = Take_Ints(n + 1, -1);
    int32_t *node = Take_Ints(n + 2, 0);
    LIST_CELL **cursor = static_cast<LIST_CELL **>(Take(int64_t(n + 2) * int64_t(sizeof(LIST_CELL *))));
    int32_t count = 0, top = 0;
    num[0] = low[0] = count++;
    node[top] = 0;
    cursor[top++] = adj->lists[0].first;
    while (top) {
        int32_t u = node[top - 1];
        // A reference into the cursor array, so advancing it below saves the place in u's list
        // before a child is pushed on top.
        LIST_CELL *&c = cursor[top - 1];
        if (c == &List_End || !c) {
            top--;
            if (top) {
                int32_t p = node[top - 1];
                if (low[u] < low[p]) low[p] = low[u];
                // This can only be judged once u is finished, since low[u] may still drop while
                // its neighbours are being walked.
                if (num[p] <= low[u]) cut[p] = 1;
            }
            continue;
        }
        int32_t v = c->value;
        c = c->next;
        if (num[v] < 0) {
            parent[v] = u;
            num[v] = low[v] = count++;
            node[top] = v;
            cursor[top++] = adj->lists[v].first;
        } else if (v != parent[u] && num[v] < low[u]) {
            low[u] = num[v];
        }
    }
    Opt_Free(cursor);
    for (int32_t *a : {num, low, parent, node}) Opt_Free(a);
}

// Whether region q lies in region r (the table's parent numbers are set for both).
bool nested_in(int32_t q, int32_t r) {
    for (; q > 0; q = Rgn_Table[q]->parntrgnnum)
        if (q == r) return true;
    return false;
}

}  // namespace

}  // namespace cfa

using namespace cfa;

// Reads the region arrays and G2_Succ under the old numbering and replaces Opt_BB_Table, Pred_BBs
// and Succ_BBs with versions under the final one. The final tables are assigned without releasing
// earlier ones, so Free_Final has to come before another run. BB_nest is written only when mode is
// 0.
void cfa_order_and_nest(int32_t mode) {
    int32_t size = Opt_BB_Table_Size;
    int32_t exit = Opt_Real_BBs + 1;
    int32_t nodes = Cur_PHEnum + 1;
    // Counts the numbers above the exit: with 10 real blocks the exit is 11, and a Cur_PHEnum of
    // 14 gives 3.
    Made_BBs = Cur_PHEnum - Opt_Real_BBs - 1;
    // Children in the order found.
    ARY children = {};
    ARY_Init_List(&children, uint32_t(R + 1));
    for (int32_t r = 1; r <= R; r++) List_Append(&children.lists[R_Parent[r]], r);
    // Slices: members by region, in number order for now.
    ARY members = {};
    ARY_Init_List(&members, uint32_t(R + 1));
    // The exit belongs to no slice; it is left out here and numbered after all of them.
    for (int32_t x = 0; x < nodes; x++)
        if (x != exit && Opt_BB_Table[x]) List_Append(&members.lists[Blk_Rgn[x]], x);
    // Region tree in pre-order.
    int32_t *order = Take_Ints(R + 1, 0), *level = Take_Ints(R + 1, 0), *new_rgn = Take_Ints(R + 1, 0);
    int32_t *stack = Take_Ints(R + 2, 0);
    LIST_CELL **cur = static_cast<LIST_CELL **>(Take(int64_t(R + 2) * int64_t(sizeof(LIST_CELL *))));
    int32_t nr = 0, sp = 0;
    order[nr++] = 0;
    stack[sp] = 0;
    cur[sp++] = children.lists[0].first;
    while (sp) {
        LIST_CELL *&c = cur[sp - 1];
        if (!c || c == &List_End) {
            sp--;
            continue;
        }
        int32_t r = c->value;
        c = c->next;
        // The stack depth before the push is the nest level: with only region 0 stacked, sp is 1
        // and its children get level 1.
        level[r] = sp;
        new_rgn[r] = nr;
        order[nr++] = r;
        stack[sp] = r;
        cur[sp++] = children.lists[r].first;
    }
    Opt_Free(cur);
    Opt_Free(stack);
    // Number each slice: header first, then reverse post-order over in-slice edges.
    Rgn_BBs = Take_Ints(nodes, -1);
    int32_t *final_of = Take_Ints(size, -1);
    int32_t *first_of = Take_Ints(R + 1, 0), *last_of = Take_Ints(R + 1, 0);
    int32_t *post = Take_Ints(nodes + 1, 0);
    int32_t *dnode = Take_Ints(nodes + 1, 0);
    LIST_CELL **dcur = static_cast<LIST_CELL **>(Take(int64_t(nodes + 1) * int64_t(sizeof(LIST_CELL *))));
    uint8_t *seen = static_cast<uint8_t *>(Take(size));
    int32_t next = 0;
    for (int32_t i = 0; i < nr; i++) {
        int32_t r = order[i];
        int32_t h = r ? R_Hdr[r] : 0;
        int32_t np = 0, top = 0;
        seen[h] = 1;
        dnode[top] = h;
        dcur[top++] = G2_Succ.lists[h].first;
        while (top) {
            LIST_CELL *&c = dcur[top - 1];
            if (!c || c == &List_End) {
                // A block is recorded only after all it leads to in the slice, so reading post
                // backwards puts it ahead of them. With edges 0 to 1, 0 to 2, 1 to 3 and 2 to 3,
                // post is 3, 1, 2, 0 and the numbering order is 0, 2, 1, 3.
                post[np++] = dnode[--top];
                continue;
            }
            int32_t s = c->value;
            c = c->next;
            // Edges that leave the slice, into a nested region as well, are not followed, which
            // keeps the slice's numbers consecutive.
            if (s == h || seen[s] || s == exit || Blk_Rgn[s] != r || (s != 0 && Opt_BB_Table[s] == nullptr)) continue;
            seen[s] = 1;
            dnode[top] = s;
            dcur[top++] = G2_Succ.lists[s].first;
        }
        first_of[r] = next;
        for (int32_t k = np - 1; k >= 0; k--) {
            final_of[post[k]] = next;
            Rgn_BBs[next++] = post[k];
        }
        // Members that the walk did not reach from the header inside the slice still need a
        // number; they follow the others in their old order.
        for (LIST_CELL *c = members.lists[r].first; c != &List_End; c = c->next)
            if (!seen[c->value]) {
                seen[c->value] = 1;
                final_of[c->value] = next;
                Rgn_BBs[next++] = c->value;
            }
        last_of[r] = next - 1;
    }
    final_of[exit] = next;
    Rgn_BBs[next++] = exit;
    Opt_Free(seen);
    Opt_Free(dcur);
    Opt_Free(dnode);
    Opt_Free(post);
    // The count check: every number handed out is placed once; and each slice begins with its
    // header. The work arrays go back before a stop, so that nothing is left behind.
    Cur_BBcnt = (next - 1) + 1 + Cfa_Test_Count_Skew;
    // Region 0 is not checked, so a bad_rgn of 0 can mean that no mismatch was found.
    int32_t bad_rgn = 0, bad_at = 0, bad_hdr = 0;
    for (int32_t r = 1; r <= R && !bad_rgn; r++) {
        int32_t h = R_Hdr[r] + Cfa_Test_Header_Skew;
        if (Rgn_BBs[first_of[r]] != h) {
            bad_rgn = r;
            bad_at = first_of[r];
            bad_hdr = h;
        }
    }
    if (Cur_BBcnt != Cur_PHEnum + 1 || bad_rgn) {
        for (int32_t *a : {order, level, new_rgn, final_of, first_of, last_of}) Opt_Free(a);
        ARY_Free_Lists(&children);
        ARY_Free_Lists(&members);
        if (Cur_BBcnt != Cur_PHEnum + 1)
            VX_INTERNAL_ERROR("find_regions: final Cur_BBcnt == %d .NE. last Cur_PHEnum+1 == %d", int(Cur_BBcnt), int(Cur_PHEnum + 1));
        VX_INTERNAL_ERROR("make_PH_PEs: BB%d in Rgn_BBs[%d] not the header BB%d of cur rgn", int(Rgn_BBs[bad_at]), int(bad_at),
                          int(bad_hdr));
    }
    // Final tables.
    BB **table = static_cast<BB **>(Take(int64_t(size) * int64_t(sizeof(BB *))));
    BB_Rgn = Take_Ints(size, 0);
    PE_Origin = Take_Ints(size, -1);
    PH_Region = Take_Ints(size, -1);
    New_To_Old = Take_Ints(size, -1);
    // Opt_BB_Table is still indexed by old numbers here, so the blocks go into a separate table;
    // writing them back in place would overwrite entries not yet moved.
    for (int32_t x = 0; x < nodes; x++) {
        int32_t f = final_of[x];
        if (f < 0) continue;
        Old_To_New[x] = f;
        table[f] = Opt_BB_Table[x];
        table[f]->BB_id = f;
        New_To_Old[f] = (x <= Opt_Real_BBs + 1 && !(Opt_BB_Table[x]->BB_flag & (BBF_PREHOLDER | BBF_POSTHOLDER))) ? x : -1;
        // PH_Of uses 0 for no region, which is free for that since region 0 gets no PH.
        if (PH_Of[x]) PH_Region[f] = new_rgn[PH_Of[x]];
    }
    for (int32_t x = 0; x < nodes; x++)
        if (final_of[x] >= 0 && PE_Of[x] >= 0) PE_Origin[final_of[x]] = final_of[PE_Of[x]];
    // The graph under the final numbering.
    ARY succ = {}, pred = {};
    ARY_Init_List(&succ, uint32_t(size));
    ARY_Init_List(&pred, uint32_t(size));
    for (int32_t x = 0; x < nodes; x++) {
        if (final_of[x] < 0) continue;
        for (LIST_CELL *c = G2_Succ.lists[x].first; c != &List_End; c = c->next) {
            // Both ends are translated through final_of and used as list indexes, so this relies
            // on the count check having found a final number for every block.
            List_Add_Unique(&succ.lists[final_of[x]], final_of[c->value]);
            List_Add_Unique(&pred.lists[final_of[c->value]], final_of[x]);
        }
    }
    ARY_Free_Lists(&Pred_BBs);
    ARY_Free_Lists(&Succ_BBs);
    // The lists built here pass to the globals, so succ and pred are not freed at the end.
    Pred_BBs = pred;
    Succ_BBs = succ;
    // Only the pointer array is released; the BB records live on in the new table.
    Opt_Free(Opt_BB_Table);
    Opt_BB_Table = table;
    // Region records in table order.
    Rgn_Count = nr;
    Last_Rgn_Num = nr - 1;
    Rgn_Table = static_cast<RGN **>(Take(int64_t(nr) * int64_t(sizeof(RGN *))));
    ARY_Init_List(&Rgn_Exits, uint32_t(nr));
    ARY_Init_List(&Rgn_Latch_Pairs, uint32_t(nr));
    int32_t *allcnt = Take_Ints(R + 1, 0);
    // Walking the pre-order backwards finishes nested regions before their parent. With slices of
    // 4, 3 and 2 blocks for regions 0, 1 and 2, each nested in the one before, the totals become
    // 9, 5 and 2. The exit is in none of them.
    for (int32_t i = nr - 1; i >= 0; i--) {
        int32_t r = order[i];
        allcnt[r] += last_of[r] - first_of[r] + 1;
        if (r) allcnt[R_Parent[r]] += allcnt[r];
    }
    int32_t last_ocr = -1;
    bool any_improper = false;
    for (int32_t i = 0; i < nr; i++) {
        int32_t r = order[i];
        RGN *g = static_cast<RGN *>(Take(sizeof(RGN)));
        Rgn_Table[i] = g;
        g->rgnnum = int16_t(i);
        g->rgnlev = int16_t(level[r]);
        g->bbcnt = last_of[r] - first_of[r] + 1;
        g->allbbcnt = allcnt[r];
        g->hdrbbnum = first_of[r];
        g->lastbbnum = last_of[r];
        if (i > 0) {
            g->prevrgn = Rgn_Table[i - 1];
            Rgn_Table[i - 1]->nextrgn = g;
        }
        if (r == 0) {
            g->parntrgnnum = -1;
            g->outerrgnnum = -1;
            g->phbbnum = -1;
            continue;
        }
        g->parntrgnnum = int16_t(new_rgn[R_Parent[r]]);
        g->phbbnum = final_of[R_PH[r]];
        // Only these two bits carry over from the analysis; the remaining region flags are worked
        // out again below.
        uint16_t f = uint16_t(R_Flags[r] & (RGNF_DO | RGNF_IMPROPER));
        f |= (f & RGNF_IMPROPER) ? 0 : RGNF_PROPER;
        if (!children.lists[r].count) f |= RGNF_INNERMOST;
        else f |= RGNF_COND;
        if (f & RGNF_IMPROPER) any_improper = true;
        if (level[r] == 1) {
            f |= RGNF_OCR;
            g->outerrgnnum = 0;
            last_ocr = i;
        } else {
            // In pre-order a deeper region comes after its level 1 ancestor and before the next
            // level 1 region, so the last one seen is its outermost region.
            g->outerrgnnum = int16_t(last_ocr);
        }
        g->flags = f;
        // Exits: the PH's successors.
        int32_t nexit = 0;
        for (LIST_CELL *c = Succ_BBs.lists[g->phbbnum].first; c != &List_End; c = c->next) {
            List_Append(&Rgn_Exits.lists[i], c->value);
            nexit++;
        }
        // Succ_BBs has no duplicates, so two entries mean two different exit targets.
        if (nexit >= 2) g->flags |= RGNF_COND | RGNF_MULTI_EXIT;
    }
    Root_RGN = Rgn_Table[0];
    // Set after the loop because one improper region anywhere makes the root improper.
    Root_RGN->flags = RGNF_OAR | (any_improper ? RGNF_IMPROPER : RGNF_PROPER);
    List_Append(&Rgn_Exits.lists[0], final_of[exit]);
    // Filled for all regions before the next loop, since nested_in there asks about blocks of
    // regions with higher numbers that the loop has not reached.
    for (int32_t i = 0; i < nr; i++)
        for (int32_t f = Rgn_Table[i]->hdrbbnum; f <= Rgn_Table[i]->lastbbnum; f++) BB_Rgn[f] = i;
    // Blocks: region, level, role bits; latch pairs; conditional flow; safe blocks.
    for (int32_t i = 0; i < nr; i++) {
        RGN *g = Rgn_Table[i];
        for (int32_t f = g->hdrbbnum; f <= g->lastbbnum; f++) {
            BB_Rgn[f] = i;
            BB *b = Opt_BB_Table[f];
            if (i > 0) {
                if (mode == 0 && !Is_Pseudo(b)) b->BB_nest = g->rgnlev;
                if (g->flags & RGNF_PROPER) b->BB_flag |= BBF_PROPER;
                if (g->flags & RGNF_INNERMOST) b->BB_flag |= BBF_INNERMOST;
            } else if (mode == 0 && !Is_Pseudo(b)) {
                b->BB_nest = 0;
            }
            int32_t inside = 0;
            for (LIST_CELL *c = Succ_BBs.lists[f].first; c != &List_End; c = c->next) {
                int32_t s = c->value;
                if (s >= g->hdrbbnum && s <= g->lastbbnum) inside++;
                if (i > 0 && s == g->hdrbbnum) {
                    List_Append(&Rgn_Latch_Pairs.lists[i], f);
                    List_Append(&Rgn_Latch_Pairs.lists[i], s);
                }
            }
            // The back edge counts as well, so a latch that can also go on to another block of the
            // slice makes the region conditional.
            if (i > 0 && inside >= 2) g->flags |= RGNF_COND;
        }
        // Region 0 and improper regions get no safe blocks from this pass.
        if (i == 0 || (g->flags & RGNF_IMPROPER)) continue;
        // The header of a one-block region is its whole body: every pass runs it.
        if (g->bbcnt == 1) {
            Opt_BB_Table[g->hdrbbnum]->BB_flag |= BBF_SAFE;
            continue;
        }
        // The body as an undirected graph, edges back to the header left out, one node for
        // every edge that leaves the slice other than into a nested region's blocks.
        int32_t n = g->bbcnt;
        ARY adj = {};
        ARY_Init_List(&adj, uint32_t(n + 1));
        for (int32_t f = g->hdrbbnum; f <= g->lastbbnum; f++)
            for (LIST_CELL *c = Succ_BBs.lists[f].first; c != &List_End; c = c->next) {
                int32_t s = c->value, a = f - g->hdrbbnum, b;
                if (s == g->hdrbbnum) continue;
                if (s >= g->hdrbbnum && s <= g->lastbbnum) b = s - g->hdrbbnum;
                else if (nested_in(BB_Rgn[s], i)) continue;
                else b = n;
                List_Add_Unique(&adj.lists[a], b);
                List_Add_Unique(&adj.lists[b], a);
            }
        uint8_t *cut = static_cast<uint8_t *>(Take(n + 1));
        cut_vertices(n, &adj, cut);
        ARY_Free_Lists(&adj);
        bool stop = false, any = false;
        for (int32_t f = g->hdrbbnum; f <= g->lastbbnum; f++) {
            BB *b = Opt_BB_Table[f];
            // Blocks come in final order, and stop is set after this test, so the first latch or
            // exit block can still be marked while later ones cannot, as a pass may end before
            // them. The header is safe whatever the cut array says.
            if (f == g->hdrbbnum || (!stop && cut[f - g->hdrbbnum])) b->BB_flag |= BBF_SAFE;
            if (b->BB_flag & (BBF_LATCH | BBF_RGN_EXIT)) stop = any = true;
        }
        if (any) g->flags |= RGNF_COND;
        Opt_Free(cut);
    }
    // A PH whose only predecessor has one successor marks that predecessor (RGNS domain).
    for (int32_t f = 0; f < Cur_BBcnt; f++) {
        BB *b = Opt_BB_Table[f];
        // The test for exactly one predecessor also drops a PH with none, so the first cell read
        // next is a real entry.
        if (!b || !(b->BB_flag & BBF_PH) || Pred_BBs.lists[f].count != 1) continue;
        int32_t p = Pred_BBs.lists[f].first->value;
        BB *pb = Opt_BB_Table[p];
        if (!(pb->BB_flag & BBF_PE) && Succ_BBs.lists[p].count == 1) pb->BB_flag |= BBF_PH_SINGLE_PRED;
    }
    // These arrays had to last until here because the region records and graph lists are derived
    // from them; the tables kept for later use are in the globals.
    Opt_Free(allcnt);
    Opt_Free(first_of);
    Opt_Free(last_of);
    Opt_Free(final_of);
    Opt_Free(order);
    Opt_Free(level);
    Opt_Free(new_rgn);
    ARY_Free_Lists(&children);
    ARY_Free_Lists(&members);
}
