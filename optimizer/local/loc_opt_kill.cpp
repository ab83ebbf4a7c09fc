// Kills by an alias vector in local value numbering. A store or call kills every member of its
// vector: the member loses its number and is stale until defined again. Visiting the members
// one by one costs the vector's length at every store; a large unit gives every access the one
// vector of all its loads, and a long block then costs its stores times its loads.
// So a vector can also be killed as a whole: the kill takes a stamp, and a member is stale when
// a vector holding it was killed after the member was last defined. Only the members that hold
// a number have one to lose: the numbered members of the block's vectors are kept in a list,
// and a kill as a whole visits that list instead of the vector. Each kill takes the cheaper way;
// both leave the same numbers and the same stale TNs.
#include <algorithm>

#include "optimizer/local/loc_opt_state.h"

namespace {

bool member(const BV *v, int32_t i) { return i >= 0 && i < v->nbits && BV_Bit(v, i); }

void hold(int32_t i) {
    Loc.in_held[size_t(i)] = 1;
    Loc.held.push_back(i);
}

bool stale(int32_t i) {
    if (i < 0) return false;
    if (i < Loc.stale.nbits && BV_Bit(&Loc.stale, i)) return true;
    if (size_t(i) >= Loc.marked.size() || Loc.marked[size_t(i)] != Loc.mark) return false;
    // The vectors killed since i was defined, latest first.
    for (int32_t k = Loc.latest; k >= 0 && Loc.whole[size_t(k)].stamp > Loc.defined_at[size_t(i)]; k = Loc.whole[size_t(k)].older)
        if (member(Loc.whole[size_t(k)].v, i)) return true;
    return false;
}

// The block's entry of v, made on its first kill: its members are counted and marked, and those
// that hold a number listed.
LOC_WHOLE *entry_of(BV *v) {
    auto at = Loc.whole_at.find(v);
    if (at != Loc.whole_at.end()) return &Loc.whole[size_t(at->second)];
    if (v->nbits <= 0) return nullptr;
    // The tables cover every member, as killing them one by one would have made them.
    loc_cover(v->nbits - 1);
    Loc.whole_at.emplace(v, int32_t(Loc.whole.size()));
    Loc.whole.push_back(LOC_WHOLE{v, 0, 0, -1, -1});
    LOC_WHOLE *e = &Loc.whole.back();
    BV_Start(v);
    for (int32_t i; (i = BV_Next(v)) >= 0;) {
        e->count++;
        Loc.marked[size_t(i)] = Loc.mark;
        if (Loc.vn.values[i] != 0 && !Loc.in_held[size_t(i)]) hold(i);
    }
    return e;
}

void kill_each(BV *v, int32_t skip) {
    BV_Start(v);
    for (int32_t i; (i = BV_Next(v)) >= 0;)
        if (i != skip && loc_kill(i)) Loc.hits.push_back(i);
}

// e becomes the vector killed last.
void make_latest(LOC_WHOLE *e) {
    int32_t k = int32_t(e - Loc.whole.data());
    if (Loc.latest == k) return;
    if (e->stamp) {
        Loc.whole[size_t(e->newer)].older = e->older;
        if (e->older >= 0) Loc.whole[size_t(e->older)].newer = e->newer;
    }
    e->older = Loc.latest;
    e->newer = -1;
    if (Loc.latest >= 0) Loc.whole[size_t(Loc.latest)].newer = k;
    Loc.latest = k;
}

void kill_whole(LOC_WHOLE *e, int32_t skip) {
    bool skip_member = member(e->v, skip);
    bool skip_stale = skip_member && stale(skip);
    make_latest(e);
    e->stamp = ++Loc.stamp;
    for (size_t k = 0; k < Loc.held.size();) {
        int32_t i = Loc.held[k];
        bool numbered = Loc.vn.values[i] != 0;
        if (numbered && (i == skip || !member(e->v, i))) {
            k++;
            continue;
        }
        if (numbered) {
            loc_kill(i);
            Loc.hits.push_back(i);
        }
        Loc.in_held[size_t(i)] = 0;
        Loc.held[k] = Loc.held.back();
        Loc.held.pop_back();
    }
    std::sort(Loc.hits.begin(), Loc.hits.end());
    // The member spared keeps the staleness it had.
    if (skip_member) {
        Loc.defined_at[size_t(skip)] = Loc.stamp;
        if (skip_stale) BV_Set_Bit(&Loc.stale, skip);
    }
}

}  // namespace

void loc_note_numbered(int32_t i) {
    if (i >= 0 && size_t(i) < Loc.marked.size() && Loc.marked[size_t(i)] == Loc.mark && !Loc.in_held[size_t(i)]) hold(i);
}

void loc_kill_members(BV *v, int32_t skip) {
    Loc.hits.clear();
    LOC_WHOLE *e = Loc.whole_kills >= 0 ? entry_of(v) : nullptr;
    if (e && (Loc.whole_kills > 0 || Loc.held.size() < size_t(e->count)))
        kill_whole(e, skip);
    else
        kill_each(v, skip);
}

bool loc_stale(const TN *t) { return t && stale(t->TN_number); }

void loc_unstale(const TN *t) {
    int32_t i = t->TN_number;
    if (i < 0) return;
    if (i < Loc.stale.nbits) BV_Clear_Bit(&Loc.stale, i);
    if (size_t(i) < Loc.defined_at.size()) Loc.defined_at[size_t(i)] = Loc.stamp;
}

void loc_whole_reset() {
    for (int32_t i : Loc.held) Loc.in_held[size_t(i)] = 0;
    Loc.held.clear();
    Loc.whole.clear();
    // A large table is dropped rather than emptied bucket by bucket at every block.
    if (Loc.whole_at.bucket_count() > 64)
        std::unordered_map<const BV *, int32_t>().swap(Loc.whole_at);
    else
        Loc.whole_at.clear();
    Loc.latest = -1;
    if (++Loc.mark == 0) {
        std::fill(Loc.marked.begin(), Loc.marked.end(), 0u);
        Loc.mark = 1;
    }
}

void loc_whole_cover(uint32_t n) {
    if (Loc.defined_at.size() < n) Loc.defined_at.resize(n, 0);
    if (Loc.marked.size() < n) Loc.marked.resize(n, 0);
    if (Loc.in_held.size() < n) Loc.in_held.resize(n, 0);
}

void loc_whole_free() {
    loc_whole_reset();
    Loc.hits.clear();
    Loc.stamp = 0;
    std::vector<int64_t>().swap(Loc.defined_at);
    std::vector<uint32_t>().swap(Loc.marked);
    std::vector<uint8_t>().swap(Loc.in_held);
}
