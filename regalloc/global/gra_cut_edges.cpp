// The records that tell which neighbours a cut can change (see gra_cut_edges.h). A range is
// listed in every bucket its span covers, from the first time a cut asks for them in a unit; a
// span only grows while the record holds the same range, so a listing is kept until the record is
// freed and given to another range, and the stale entries are dropped when a bucket is read.
// Each entry of the log names a range that lost blocks; a range remembers how long the log was
// when all its edges were last asked, and the entries after that point name the neighbours that
// may have left it.
#include "regalloc/global/gra_cut_edges.h"

#include <algorithm>

#include "core/unit/bb.h"
#include "regalloc/global/gra_lr.h"

namespace {

// Blocks per bucket: a range across the unit is listed once per bucket, a piece in one or two.
constexpr int32_t BUCKET_BLOCKS = 64;
// Past this many log entries since a range was checked, asking every neighbour costs no more.
constexpr size_t MAX_LOG_READ = 4096;

struct CUT_EDGES {
    int32_t on;                                // the buckets are filled
    std::vector<std::vector<int32_t>> buckets; // LR numbers by block / BUCKET_BLOCKS
    // By LR number: the range the buckets list (its LR_born) and the buckets listed, lo > hi none.
    std::vector<int64_t> listed_born;
    std::vector<int32_t> listed_lo, listed_hi;
    std::vector<int32_t> log;                  // LR numbers of ranges that lost blocks
    size_t last_check;                         // the log's length at the last check of any range
    // By LR number: when the range was checked (its LR_born and the log's length; -1 never), and
    // one past its last log entry (0 none).
    std::vector<int64_t> checked_born, checked_at;
    std::vector<size_t> lost_at;
    std::vector<uint32_t> seen;                // by LR number: the pass that took it
    uint32_t pass;
};
CUT_EDGES Cut = {0, {}, {}, {}, {}, {}, 0, {}, {}, {}, {}, 0};

void fit(int32_t num) {
    size_t n = size_t(num) + 1;
    if (Cut.checked_at.size() >= n) return;
    size_t to = std::max(n, Cut.checked_at.size() * 2);
    Cut.listed_born.resize(to, -1);
    Cut.listed_lo.resize(to, 1);
    Cut.listed_hi.resize(to, 0);
    Cut.checked_born.resize(to, -1);
    Cut.checked_at.resize(to, -1);
    Cut.lost_at.resize(to, 0);
    Cut.seen.resize(to, 0);
}

void list_span(GRA_LR *lr) {
    if (lr->LR_n_bbs <= 0 || lr->LR_first_bb > lr->LR_last_bb) return;
    fit(lr->LR_num);
    size_t n = size_t(lr->LR_num);
    if (Cut.listed_born[n] != lr->LR_born) {
        Cut.listed_born[n] = lr->LR_born;
        Cut.listed_lo[n] = 1;
        Cut.listed_hi[n] = 0;
    }
    int32_t lo = lr->LR_first_bb / BUCKET_BLOCKS, hi = lr->LR_last_bb / BUCKET_BLOCKS;
    int32_t was_lo = Cut.listed_lo[n], was_hi = Cut.listed_hi[n];
    if (was_lo <= was_hi && lo >= was_lo && hi <= was_hi) return;
    if (size_t(hi) >= Cut.buckets.size()) Cut.buckets.resize(size_t(hi) + 1);
    for (int32_t b = lo; b <= hi; b++)
        if (was_lo > was_hi || b < was_lo || b > was_hi) Cut.buckets[size_t(b)].push_back(lr->LR_num);
    Cut.listed_lo[n] = was_lo <= was_hi ? std::min(lo, was_lo) : lo;
    Cut.listed_hi[n] = was_lo <= was_hi ? std::max(hi, was_hi) : hi;
}

void fill_buckets() {
    Cut.buckets.assign(size_t(BB_Count > 0 ? BB_Count : 1) / BUCKET_BLOCKS + 1, {});
    Cut.on = 1;
    for (GRA_LR *lr = Gra.live_list; lr; lr = lr->LR_next) list_span(lr);
}

void take(std::vector<int32_t> *out, int32_t n) {
    if (Cut.seen[size_t(n)] == Cut.pass) return;
    Cut.seen[size_t(n)] = Cut.pass;
    out->push_back(n);
}

}  // namespace

void cut_edges_span(GRA_LR *lr) {
    if (Cut.on) list_span(lr);
}

void cut_edges_lost(GRA_LR *lr) {
    fit(lr->LR_num);
    // A repeated entry adds nothing while no range was checked in between.
    if (!Cut.log.empty() && Cut.log.back() == lr->LR_num && Cut.last_check < Cut.log.size()) return;
    Cut.log.push_back(lr->LR_num);
    Cut.lost_at[size_t(lr->LR_num)] = Cut.log.size();
}

void cut_edges_checked(GRA_LR *lr) {
    fit(lr->LR_num);
    Cut.checked_born[size_t(lr->LR_num)] = lr->LR_born;
    Cut.checked_at[size_t(lr->LR_num)] = int64_t(Cut.log.size());
    Cut.last_check = Cut.log.size();
}

bool cut_edges_to_ask(GRA_LR *lr, int32_t lo, int32_t hi, std::vector<int32_t> *out) {
    out->clear();
    fit(lr->LR_num);
    size_t me = size_t(lr->LR_num);
    if (Cut.checked_born[me] != lr->LR_born || Cut.checked_at[me] < 0) return false;
    size_t since = size_t(Cut.checked_at[me]);
    if (Cut.lost_at[me] > since || Cut.log.size() - since > MAX_LOG_READ) return false;
    if (!Cut.on) fill_buckets();
    fit(Gra.lr_count);
    if (++Cut.pass == 0) {
        std::fill(Cut.seen.begin(), Cut.seen.end(), 0);
        Cut.pass = 1;
    }
    BV *row = &lr->LR_neighbors;
    auto neighbour = [&](int32_t n) { return n != lr->LR_num && n < row->nbits && BV_Bit(row, n); };
    for (size_t i = since; i < Cut.log.size(); i++)
        if (neighbour(Cut.log[i])) take(out, Cut.log[i]);
    if (lo <= hi) {
        int32_t b_hi = std::min(hi / BUCKET_BLOCKS, int32_t(Cut.buckets.size()) - 1);
        for (int32_t b = lo / BUCKET_BLOCKS; b <= b_hi; b++) {
            std::vector<int32_t> &bucket = Cut.buckets[size_t(b)];
            for (size_t i = 0; i < bucket.size();) {
                int32_t n = bucket[i];
                GRA_LR *other = LR_Of_Num(n);
                // An entry for a range the record no longer holds, or for buckets its range
                // never reached, goes.
                if (!other || Cut.listed_born[size_t(n)] != other->LR_born || b < Cut.listed_lo[size_t(n)] ||
                    b > Cut.listed_hi[size_t(n)]) {
                    bucket[i] = bucket.back();
                    bucket.pop_back();
                    continue;
                }
                i++;
                if (other->LR_first_bb <= hi && other->LR_last_bb >= lo && neighbour(n)) take(out, n);
            }
        }
    }
    std::sort(out->begin(), out->end());
    return true;
}

void cut_edges_reset() {
    Cut.on = 0;
    Cut.buckets.clear();
    Cut.buckets.shrink_to_fit();
    for (auto *v : {&Cut.listed_born, &Cut.checked_born, &Cut.checked_at}) {
        v->clear();
        v->shrink_to_fit();
    }
    for (auto *v : {&Cut.listed_lo, &Cut.listed_hi, &Cut.log}) {
        v->clear();
        v->shrink_to_fit();
    }
    Cut.lost_at.clear();
    Cut.lost_at.shrink_to_fit();
    Cut.seen.clear();
    Cut.seen.shrink_to_fit();
    Cut.last_check = 0;
    Cut.pass = 0;
}
