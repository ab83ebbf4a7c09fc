// The notes of coloured ranges by block. A range only loses blocks once coloured (blocks join
// fresh ranges only), and a record keeps its colour flag until it is freed, so a range coloured
// now that holds a block was noted there when it took its colour. A note can be stale (the
// range gave the block up, or the record was freed and made again), so each is checked against
// the range as it stands when read; a record noted twice is read once.
#include "regalloc/global/gra_colored_at.h"

#include <algorithm>

#include "core/support/lists.h"
#include "regalloc/global/gra_lr.h"

namespace {

std::vector<std::vector<int32_t>> Noted;  // by block number: LR numbers
std::vector<uint32_t> Seen;               // by LR number: the read that last met it
uint32_t Read = 0;

}  // namespace

void colored_at_reset() {
    Noted.clear();
    Seen.clear();
    Read = 0;
}

void colored_at_forget() {
    std::vector<std::vector<int32_t>>().swap(Noted);
    std::vector<uint32_t>().swap(Seen);
    Read = 0;
}

void colored_at_note(const GRA_LR *lr) {
    for (LIST_CELL *c = lr->LR_bb_list.first; c && c != &List_End; c = c->next) {
        size_t b = size_t(c->value);
        if (Noted.size() <= b) Noted.resize(b + 1);
        Noted[b].push_back(lr->LR_num);
    }
}

void colored_ranges_at(int32_t bb, std::vector<GRA_LR *> *out) {
    out->clear();
    if (bb < 0 || size_t(bb) >= Noted.size()) return;
    if (++Read == 0) {
        std::fill(Seen.begin(), Seen.end(), 0u);
        Read = 1;
    }
    if (Seen.size() < size_t(Gra.lr_count > 0 ? Gra.lr_count : 0)) Seen.resize(size_t(Gra.lr_count), 0u);
    for (int32_t n : Noted[size_t(bb)]) {
        GRA_LR *o = LR_Of_Num(n);
        if (!o || Seen[size_t(n)] == Read) continue;
        Seen[size_t(n)] = Read;
        if (!(o->LR_flags & LRF_COLORED)) continue;
        if (bb < o->LR_first_bb || bb > o->LR_last_bb) continue;
        if (bb >= o->LR_bbs.nbits || !BV_Bit(&o->LR_bbs, bb)) continue;
        out->push_back(o);
    }
    // The live list holds the newest record first.
    std::sort(out->begin(), out->end(), [](const GRA_LR *a, const GRA_LR *b) { return a->LR_born > b->LR_born; });
}
