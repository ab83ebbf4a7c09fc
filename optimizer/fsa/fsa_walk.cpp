// The shared reads and writes of the sweeps (see fsa_walk.h).
#include "optimizer/fsa/fsa_walk.h"

#include <cstring>
#include <vector>

#include "core/support/bitvec.h"
#include "optimizer/fsa/fsa_words.h"

int32_t Fsa_Proxy_Changes = 0;

namespace {
LIST Empty_List = {nullptr, &List_End, 0, nullptr};

const LIST *list_of(const ARY &a, int32_t b) {
    return b >= 0 && uint32_t(b) < a.count && a.lists ? &a.lists[b] : &Empty_List;
}
}  // namespace

const LIST *Fsa_Preds(int32_t b) { return list_of(Pred_BBs, b); }
const LIST *Fsa_Succs(int32_t b) { return list_of(Succ_BBs, b); }

BV *Fsa_Read(BV **family, int32_t b) {
    if (BV *v = Fsa_At(family, b)) return v;
    // The fifth meet vector is kept empty for the reads of blocks outside the domain.
    BV *empty = Fsa_Meet[4];
    BV_Clear_All(empty);
    return empty;
}

namespace {

// The used bits of a vector's last word.
uint32_t last_word_mask(const BV *v) {
    int32_t used = v->nbits - 32 * (BV_Nwords(v) - 1);
    if (used <= 0) return 0;
    return used >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
}

// Fsa_Store of a dense value into a dense vector of the same length, in one pass: the vector's
// last word loses its unused bits first, as the comparison of BV_Equal leaves it.
int32_t store_dense(BV *v, const BV *value) {
    int32_t last = BV_Nwords(v) - 1;
    uint32_t mask = last_word_mask(v);
    v->words[last] &= mask;
    int32_t w = 0;
    while (w < last && v->words[w] == value->words[w]) w++;
    if (w == last && v->words[last] == (value->words[last] & mask)) return 0;
    memcpy(v->words + w, value->words + w, sizeof(uint32_t) * size_t(last + 1 - w));
    return 1;
}

}  // namespace

// Most sweeps store a meet vector (dense) into a block's vector; a block's vector of a wide unit
// whose values cover many expressions is dense after its first store. Both cases take the
// one-pass copy; the rest the general operations.
int32_t Fsa_Store(BV **family, int32_t b, const BV *value) {
    BV *v = Fsa_At(family, b);
    if (!v) return 0;
    bool plain = !BV_Is_Sparse(value) && BV_Nwords(value) == BV_Nwords(v) && BV_Nwords(v) > 0;
    if (plain && !BV_Is_Sparse(v)) return store_dense(v, value);
    if (plain && BV_Base_Words(v)) return Fsa_Store_Based(family, v, value);
    if (BV_Equal(v, value)) return 0;
    if (!Fsa_Store_Over_Base(family, v, value)) Fsa_W_Put(v, value);
    return 1;
}

bool Fsa_One_Plain_Region(RGN *top, RGN *last, int32_t from) {
    if (!top || top != last || (top->flags & RGNF_IMPROPER) || Fsa_BB_Slot_Size <= 0) return false;
    for (int32_t i = from, n = Fsa_Rgn_Size(top); i < n; i++) {
        int32_t b = Fsa_Rgn_BB(top, i);
        if (b < 0 || b >= Fsa_BB_Slot_Size || Fsa_Is_Proxy(b)) return false;
    }
    return true;
}

bool Fsa_Settled_By_One_Sweep(RGN *top, RGN *last, int32_t from, bool forward) {
    if (!Fsa_One_Plain_Region(top, last, from)) return false;
    int32_t n = Fsa_Rgn_Size(top);
    std::vector<int32_t> pos(size_t(Fsa_BB_Slot_Size), -1);
    for (int32_t i = from; i < n; i++) pos[size_t(Fsa_Rgn_BB(top, i))] = i;
    for (int32_t i = from; i < n; i++) {
        int32_t b = Fsa_Rgn_BB(top, i);
        const LIST *read = forward ? Fsa_Preds(b) : Fsa_Succs(b);
        for (LIST_CELL *c = read->first; c != &List_End; c = c->next) {
            int32_t o = c->value, at = o >= 0 && o < Fsa_BB_Slot_Size ? pos[size_t(o)] : -1;
            if (at >= 0 && (forward ? at >= i : at <= i)) return false;
        }
    }
    return true;
}

void Fsa_Compared(BV **family, int32_t b) {
    BV *v = Fsa_At(family, b);
    if (!v || BV_Nwords(v) <= 0) return;
    if (BV_Is_Sparse(v)) BV_Equal(v, v);
    else v->words[BV_Nwords(v) - 1] &= last_word_mask(v);
}

RGN *Fsa_PH_Region(int32_t b) {
    if (!PH_Region || !Fsa_Is_PH(b)) return nullptr;
    int32_t r = PH_Region[b];
    return r > 0 && r < Rgn_Count ? Rgn_Table[r] : nullptr;
}

int32_t Fsa_PE_Source(int32_t b) { return PE_Origin && b >= 0 && b < Cur_BBcnt ? PE_Origin[b] : -1; }

const LIST *Fsa_Rgn_PEs(const RGN *q) { return list_of(Rgn_Exits, q ? q->rgnnum : -1); }

int32_t Fsa_Sweep_Limit(const RGN *q) {
    int64_t bits = Fsa_Top ? int64_t(Fsa_Top->tncnt) + 1 : 1;
    int64_t n = (int64_t(Fsa_Rgn_Size(q)) + 2) * bits * 2 + 8;
    return n > 1000000 ? 1000000 : int32_t(n);
}
