// The closed use lists and the walk that reads a use list from them or from Use_Lists.
//
// The closed list of TN t (2 .. last) is the list of t with, for each value u on it in turn,
// the values of u's list that are not on it yet appended; u's list is its closed list when u is
// below t (closed before t) and the list as the summaries made it otherwise. Every value reached
// from t ends up on it, so the lists of a unit whose values are read far from where they are
// made hold the square of its TNs, in an order no simple rule gives back. Few are read whole:
// most readers stop at the first value that matters to them. So a closed list is made while it
// is walked, from the lists as the summaries made them, which the store keeps back to back.
//
// Making the list of t reads the closed list of every u below t that it meets (an empty list adds
// nothing and is passed over). When u reaches no TN below itself whose list is not empty, the
// making of u's list meets no such u in turn, and it is made alongside. A u that reaches such a
// TN and that a TN above it reaches (values that form cycles, chains that run down the TN
// numbers) is closed once and kept, as the values in their order with every run of consecutive
// ascending TN numbers written as its first value and the negative of the count of the values
// that follow it one by one.
#include "optimizer/ffa/ffa_use_lists.h"

#include <map>
#include <memory>

#include "optimizer/ffa/ffa_data.h"

int32_t Fsa_Use_Lists_Replaced = 0;
ARY Fsa_Saved_Use_Lists = {};

namespace {

// Stamps by TN for one making of a list: a value is on the list being made when its `on` word
// holds the making's mark, and was met in a kept list spliced in (nothing it reaches can add
// anything) when its `met` word does. Marks only grow, so a slot is cleared once in 2^32 uses.
struct STAMPS {
    std::vector<uint32_t> on, met;
    uint32_t mark = 0;
};

struct USE_CLOSURE {
    int32_t made = 0;
    int32_t size = 0;                 // the TNs it covers
    int32_t last = 0;                 // lists 2 .. last are closed; the others stay as they were
    std::vector<int32_t> lists;       // the lists as the summaries made them, back to back
    std::vector<int64_t> list_at;     // by TN: where its list starts in lists (size + 1 entries)
    std::vector<int32_t> code;        // the kept closed lists back to back
    std::vector<int64_t> kept_at;     // by TN: where its kept list starts in code, or -1
    std::vector<int64_t> kept_end;    // by TN: where it ends
    std::map<int32_t, std::vector<int32_t>> added;  // by TN: values added after the closure
    std::vector<std::unique_ptr<STAMPS>> free_stamps;
};
USE_CLOSURE Store;

bool in_store(int32_t t) { return Store.made && !Fsa_Use_Lists_Replaced && t >= 0 && t < Store.size; }
bool closed_in_store(int32_t t) { return Store.made && t >= 0 && t < Store.size; }
bool is_closed(int32_t t) { return t >= 2 && t <= Store.last; }
bool kept(int32_t t) { return Store.kept_at[size_t(t)] >= 0; }

const LIST *cell_list(int32_t i) {
    return Use_Lists.lists && i >= 0 && uint32_t(i) < Use_Lists.count ? &Use_Lists.lists[i] : nullptr;
}

std::unique_ptr<STAMPS> take_stamps() {
    std::unique_ptr<STAMPS> s;
    if (!Store.free_stamps.empty() && Store.free_stamps.back()->on.size() == size_t(Store.size)) {
        s = std::move(Store.free_stamps.back());
        Store.free_stamps.pop_back();
    } else {
        s.reset(new STAMPS);
        s->on.assign(size_t(Store.size), 0);
        s->met.assign(size_t(Store.size), 0);
    }
    if (++s->mark == 0) {
        std::fill(s->on.begin(), s->on.end(), 0);
        std::fill(s->met.begin(), s->met.end(), 0);
        s->mark = 1;
    }
    return s;
}

// Reads a kept closed list.
struct KEPT_READ {
    const int32_t *code = nullptr, *end = nullptr;
    int32_t run = 0, prev = 0;
    void start(int32_t t) {
        code = Store.code.data() + Store.kept_at[size_t(t)];
        end = Store.code.data() + Store.kept_end[size_t(t)];
        run = 0;
    }
    bool next(int32_t *v) {
        if (run > 0) {
            run--;
            *v = ++prev;
            return true;
        }
        if (code >= end) return false;
        int32_t c = *code++;
        if (code < end && *code < 0) run = -*code++;
        *v = prev = c;
        return true;
    }
};

}  // namespace

namespace {
// The size the plain rule sees for the list of u while it closes the list of t: u's closed list
// when u was closed before t, the list as the summaries made it otherwise.
int64_t list_size(int32_t u, int32_t t, const std::vector<int32_t> &sizes) {
    if (u >= 2 && u < t) return sizes[size_t(u)];
    return Store.list_at[size_t(u) + 1] - Store.list_at[size_t(u)];
}
}  // namespace

// The making of one closed list, a value at a time.
struct USE_MAKE {
    int32_t t = 0;
    std::vector<int32_t> list;  // the values made so far, in order
    size_t at = 0;              // the next value whose list is to be added
    std::unique_ptr<STAMPS> stamps;
    // The list being added: the summaries' list of a value, a kept list, or the made list of a
    // value below t (only of one that meets no TN below itself).
    const int32_t *from = nullptr, *from_end = nullptr;
    KEPT_READ from_kept;
    bool reading_kept = false;
    std::unique_ptr<USE_MAKE> below;
    // Counts the add-unique steps of the plain rule, when set: the sizes of the closed lists
    // below t are in sizes.
    int64_t *adds = nullptr;
    const std::vector<int32_t> *sizes = nullptr;

    explicit USE_MAKE(int32_t tn) : t(tn), stamps(take_stamps()) {
        const int32_t n = Store.size;
        for (int64_t k = Store.list_at[size_t(t)]; k < Store.list_at[size_t(t) + 1]; k++) {
            int32_t v = Store.lists[size_t(k)];
            list.push_back(v);
            if (v >= 0 && v < n) stamps->on[size_t(v)] = stamps->mark;
        }
    }
    ~USE_MAKE() {
        // Stamps of a store since released (a walk that outlived its store) are not taken back.
        if (stamps && stamps->on.size() == size_t(Store.size)) Store.free_stamps.push_back(std::move(stamps));
    }

    // The next value from the list being added; false when there is none.
    bool pull(int32_t *w) {
        if (from) {
            if (from < from_end) {
                *w = *from++;
                return true;
            }
            from = nullptr;
            return false;
        }
        if (reading_kept) {
            if (from_kept.next(w)) return true;
            reading_kept = false;
            return false;
        }
        if (below) {
            if (below->next(w)) return true;
            below.reset();
        }
        return false;
    }

    // The value at position i of the list, making it as far as that; false past its end.
    bool value_at(size_t i, int32_t *v) {
        const int32_t n = Store.size;
        const uint32_t mark = stamps->mark;
        while (list.size() <= i) {
            int32_t w;
            bool splicing = reading_kept || below;
            if (pull(&w)) {
                if (w < 0 || w >= n) continue;
                if (splicing) stamps->met[size_t(w)] = mark;
                if (stamps->on[size_t(w)] == mark) continue;
                stamps->on[size_t(w)] = mark;
                list.push_back(w);
                continue;
            }
            if (from || reading_kept || below) continue;
            if (at >= list.size()) return false;
            int32_t u = list[at++];
            if (u < 0 || u >= n) continue;
            if (adds) *adds += u == t ? int64_t(list.size()) : list_size(u, t, *sizes);
            if (stamps->met[size_t(u)] == mark || u == t) continue;
            // An empty list, closed or not, adds nothing.
            if (Store.list_at[size_t(u)] == Store.list_at[size_t(u) + 1]) continue;
            if (u >= 2 && u < t) {
                if (kept(u)) {
                    from_kept.start(u);
                    reading_kept = true;
                } else {
                    below.reset(new USE_MAKE(u));
                }
            } else {
                from = Store.lists.data() + Store.list_at[size_t(u)];
                from_end = Store.lists.data() + Store.list_at[size_t(u) + 1];
            }
        }
        *v = list[i];
        return true;
    }

    size_t read = 0;
    bool next(int32_t *v) {
        if (!value_at(read, v)) return false;
        read++;
        return true;
    }
};

namespace {

// The whole closed list of TN t as it was made at the closure (values added since left out).
void closed_list(int32_t t, std::vector<int32_t> *out, int64_t *adds = nullptr,
                 const std::vector<int32_t> *sizes = nullptr) {
    out->clear();
    if (!is_closed(t)) {
        out->assign(Store.lists.begin() + Store.list_at[size_t(t)], Store.lists.begin() + Store.list_at[size_t(t) + 1]);
        return;
    }
    if (kept(t) && !adds) {
        KEPT_READ r;
        r.start(t);
        int32_t v;
        while (r.next(&v)) out->push_back(v);
        return;
    }
    USE_MAKE m(t);
    m.adds = adds;
    m.sizes = sizes;
    int32_t v;
    for (size_t i = 0; m.value_at(i, &v); i++) {
    }
    out->swap(m.list);
}

void keep(int32_t t, const std::vector<int32_t> &values) {
    Store.kept_at[size_t(t)] = int64_t(Store.code.size());
    for (size_t i = 0; i < values.size();) {
        int32_t v = values[i];
        size_t j = i + 1;
        while (j < values.size() && values[j] == values[j - 1] + 1 && values[j - 1] < INT32_MAX) j++;
        Store.code.push_back(v);
        if (j - i > 1) Store.code.push_back(-int32_t(j - i - 1));
        i = j;
    }
    Store.kept_end[size_t(t)] = int64_t(Store.code.size());
}

// For each TN, over the values reached from it by one step or more: by_low, the lowest TN of
// 2 .. with a list of its own that it reaches (the making of a list passes over the empty ones);
// by_high, the highest TN of 2 .. last that reaches it (-1 when none).
// Each is a walk over the edges (forward for by_high, backward for by_low) from the TNs taken
// from the top (or the bottom) down: a value marked is marked by the best TN already, and so is
// everything past it.
void reach_bounds(std::vector<int32_t> *by_low, std::vector<int32_t> *by_high) {
    const int32_t n = Store.size;
    std::vector<int64_t> back_at(size_t(n) + 1, 0);
    for (int32_t v : Store.lists)
        if (v >= 0 && v < n) back_at[size_t(v) + 1]++;
    for (int32_t v = 0; v < n; v++) back_at[size_t(v) + 1] += back_at[size_t(v)];
    std::vector<int32_t> back(static_cast<size_t>(back_at[size_t(n)]));
    {
        std::vector<int64_t> fill(back_at.begin(), back_at.end() - 1);
        for (int32_t u = 0; u < n; u++)
            for (int64_t k = Store.list_at[size_t(u)]; k < Store.list_at[size_t(u) + 1]; k++) {
                int32_t v = Store.lists[size_t(k)];
                if (v >= 0 && v < n) back[size_t(fill[size_t(v)]++)] = u;
            }
    }
    std::vector<int32_t> stack;
    auto mark_from = [&](int32_t s, std::vector<int32_t> *label, const std::vector<int32_t> &edges,
                         const std::vector<int64_t> &edge_at) {
        stack.assign(1, s);
        while (!stack.empty()) {
            int32_t x = stack.back();
            stack.pop_back();
            for (int64_t k = edge_at[size_t(x)]; k < edge_at[size_t(x) + 1]; k++) {
                int32_t y = edges[size_t(k)];
                if (y < 0 || y >= n || (*label)[size_t(y)] >= 0) continue;
                (*label)[size_t(y)] = s;
                stack.push_back(y);
            }
        }
    };
    by_high->assign(size_t(n), -1);
    for (int32_t s = Store.last; s >= 2; s--) mark_from(s, by_high, Store.lists, Store.list_at);
    by_low->assign(size_t(n), -1);
    for (int32_t s = 2; s < n; s++)
        if (Store.list_at[size_t(s)] < Store.list_at[size_t(s) + 1]) mark_from(s, by_low, back, back_at);
}

}  // namespace

int64_t Use_Closure_Make(int32_t last, int32_t count) {
    Use_Closure_Free();
    int32_t n = Use_Lists.lists ? int32_t(Use_Lists.count) : 0;
    Store.size = n;
    Store.last = last < n - 1 ? last : n - 1;
    Store.list_at.assign(size_t(n) + 1, 0);
    for (int32_t t = 0; t < n; t++) {
        for (LIST_CELL *c = Use_Lists.lists[t].first; c != &List_End; c = c->next) Store.lists.push_back(c->value);
        Store.list_at[size_t(t) + 1] = int64_t(Store.lists.size());
        List_Free(&Use_Lists.lists[t]);
    }
    Store.lists.shrink_to_fit();
    Store.kept_at.assign(size_t(n), -1);
    Store.kept_end.assign(size_t(n), -1);
    {
        std::vector<int32_t> by_low, by_high;
        reach_bounds(&by_low, &by_high);
        std::vector<int32_t> values;
        for (int32_t t = 2; t <= Store.last; t++) {
            bool reaches_below = by_low[size_t(t)] >= 0 && by_low[size_t(t)] < t;
            if (reaches_below && by_high[size_t(t)] > t) {
                closed_list(t, &values);
                keep(t, values);
            }
        }
    }
    Store.code.shrink_to_fit();
    Store.made = 1;
    int64_t adds = 0;
    if (count) {
        // The count of the plain rule: every list made whole once more, for the trace alone.
        std::vector<int32_t> values, sizes(size_t(n), 0);
        for (int32_t t = 2; t <= Store.last; t++) {
            closed_list(t, &values, &adds, &sizes);
            sizes[size_t(t)] = int32_t(values.size());
        }
    }
    return adds;
}

void Use_Closure_Free() { Store = USE_CLOSURE{}; }

int32_t Use_Closure_Made() { return Store.made; }

int64_t Use_Closure_Words() { return int64_t(Store.code.size() + Store.lists.size()); }

int32_t Use_Closure_Count(int32_t t) {
    if (closed_in_store(t)) {
        if (!is_closed(t)) return int32_t(Store.list_at[size_t(t) + 1] - Store.list_at[size_t(t)]);
        std::vector<int32_t> values;
        closed_list(t, &values);
        auto a = Store.added.find(t);
        return int32_t(values.size() + (a == Store.added.end() ? 0 : a->second.size()));
    }
    const LIST *l = cell_list(t);
    return l ? int32_t(l->count) : 0;
}

USE_WALK::USE_WALK(USE_WALK &&) noexcept = default;
USE_WALK::~USE_WALK() = default;

void USE_WALK::start_closed(int32_t t) {
    if (!is_closed(t)) {
        plain = Store.lists.data() + Store.list_at[size_t(t)];
        plain_end = Store.lists.data() + Store.list_at[size_t(t) + 1];
    } else if (kept(t)) {
        code = Store.code.data() + Store.kept_at[size_t(t)];
        code_end = Store.code.data() + Store.kept_end[size_t(t)];
    } else {
        made.reset(new USE_MAKE(t));
    }
    auto a = Store.added.find(t);
    if (a != Store.added.end()) added = &a->second;
}

USE_WALK::USE_WALK(int32_t i) {
    if (in_store(i)) {
        start_closed(i);
        return;
    }
    if (const LIST *l = cell_list(i)) cell = l->first;
}

USE_WALK USE_WALK::Closed(int32_t t) {
    USE_WALK w;
    if (closed_in_store(t)) {
        w.start_closed(t);
        return w;
    }
    const ARY &flow = Fsa_Use_Lists_Replaced ? Fsa_Saved_Use_Lists : Use_Lists;
    if (flow.lists && t >= 0 && uint32_t(t) < flow.count) w.cell = flow.lists[t].first;
    return w;
}

bool USE_WALK::next(int32_t *v) {
    if (cell) {
        if (cell == &List_End) return false;
        *v = cell->value;
        cell = cell->next;
        return true;
    }
    if (plain) {
        if (plain < plain_end) {
            *v = *plain++;
            return true;
        }
        plain = nullptr;
    }
    if (made) {
        if (made->next(v)) return true;
        made.reset();
    }
    if (run > 0) {
        run--;
        *v = ++prev;
        return true;
    }
    if (code && code < code_end) {
        int32_t c = *code++;
        if (code < code_end && *code < 0) run = -*code++;
        *v = prev = c;
        return true;
    }
    if (added && added_at < added->size()) {
        *v = (*added)[added_at++];
        return true;
    }
    return false;
}

void Use_Closure_Reach(BV *set) {
    BV *from = BV_Create(set->nbits, 0);
    BV_Assign(from, set);
    auto enter = [&](int32_t u) {
        if (u >= 0 && u < set->nbits) BV_Set_Bit(set, u);
    };
    const int32_t n = Store.size;
    std::vector<uint8_t> expanded;
    std::vector<int32_t> stack;
    for (int32_t t = BV_Find_Next(from, 0); t >= 0; t = BV_Find_Next(from, t + 1)) {
        if (uint32_t(t) >= Use_Lists.count) continue;
        if (!in_store(t) || !is_closed(t)) {
            int32_t u;
            for (USE_WALK w(t); w.next(&u);) enter(u);
            continue;
        }
        // A closed list holds the list of t and every value in the table reached from it, so
        // the values reached from all the TNs together are found in one walk of the lists.
        if (expanded.empty()) expanded.assign(size_t(n), 0);
        for (int64_t k = Store.list_at[size_t(t)]; k < Store.list_at[size_t(t) + 1]; k++) {
            int32_t v = Store.lists[size_t(k)];
            enter(v);
            if (v >= 0 && v < n) stack.push_back(v);
        }
        expanded[size_t(t)] = 1;
        while (!stack.empty()) {
            int32_t x = stack.back();
            stack.pop_back();
            if (expanded[size_t(x)]) continue;
            expanded[size_t(x)] = 1;
            for (int64_t k = Store.list_at[size_t(x)]; k < Store.list_at[size_t(x) + 1]; k++) {
                int32_t v = Store.lists[size_t(k)];
                if (v < 0 || v >= n) continue;
                enter(v);
                if (!expanded[size_t(v)]) stack.push_back(v);
            }
        }
        auto a = Store.added.find(t);
        if (a != Store.added.end())
            for (int32_t v : a->second) enter(v);
    }
    BV_Destroy(from);
}

void Use_Lists_Union(const std::vector<int32_t> &from, std::vector<int32_t> *out) {
    const int32_t n = Store.size;
    std::unique_ptr<STAMPS> stamps;
    uint32_t mark = 0;
    auto enter = [&](int32_t v) {
        if (v < 0 || v >= n) {
            out->push_back(v);
            return;
        }
        if (stamps->on[size_t(v)] == mark) return;
        stamps->on[size_t(v)] = mark;
        out->push_back(v);
    };
    std::vector<int32_t> stack;
    for (int32_t t : from) {
        if (!in_store(t) || !is_closed(t)) {
            if (!stamps && Store.made) {
                stamps = take_stamps();
                mark = stamps->mark;
            }
            int32_t u;
            for (USE_WALK w(t); w.next(&u);) {
                if (stamps) enter(u);
                else out->push_back(u);
            }
            continue;
        }
        if (!stamps) {
            stamps = take_stamps();
            mark = stamps->mark;
        }
        // A closed list is the list of t and every value in the table reached from it: `met`
        // marks the values whose lists have been entered.
        for (int64_t k = Store.list_at[size_t(t)]; k < Store.list_at[size_t(t) + 1]; k++) {
            int32_t v = Store.lists[size_t(k)];
            enter(v);
            if (v >= 0 && v < n) stack.push_back(v);
        }
        while (!stack.empty()) {
            int32_t x = stack.back();
            stack.pop_back();
            if (stamps->met[size_t(x)] == mark) continue;
            stamps->met[size_t(x)] = mark;
            for (int64_t k = Store.list_at[size_t(x)]; k < Store.list_at[size_t(x) + 1]; k++) {
                int32_t v = Store.lists[size_t(k)];
                if (v < 0 || v >= n) continue;
                enter(v);
                if (stamps->met[size_t(v)] != mark) stack.push_back(v);
            }
        }
        auto a = Store.added.find(t);
        if (a != Store.added.end())
            for (int32_t v : a->second) enter(v);
    }
    if (stamps && stamps->on.size() == size_t(Store.size)) Store.free_stamps.push_back(std::move(stamps));
}

int32_t Ffa_Add_User(int32_t i, int32_t v) {
    if (!in_store(i)) {
        LIST *l = Use_Lists.lists && i >= 0 && uint32_t(i) < Use_Lists.count ? &Use_Lists.lists[i] : nullptr;
        return l ? List_Add_Unique(l, v) : 0;
    }
    int32_t u;
    for (USE_WALK w(i); w.next(&u);)
        if (u == v) return 0;
    Store.added[i].push_back(v);
    return 1;
}
