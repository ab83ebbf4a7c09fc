// The store of the closed use lists and the walk that reads a use list from it or from
// Use_Lists. In the store a value is a TN number (never negative); a negative word -k after a
// value stands for the k values that follow it one by one.
#include "optimizer/ffa/ffa_use_lists.h"

#include <map>

#include "optimizer/ffa/ffa_data.h"

int32_t Fsa_Use_Lists_Replaced = 0;
ARY Fsa_Saved_Use_Lists = {};

namespace {

struct USE_CLOSURE {
    int32_t made = 0;
    int32_t size = 0;                 // the TNs it covers
    int32_t filled = 0;               // the TNs put so far (all of them once made)
    std::vector<int32_t> code;        // the lists back to back
    std::vector<int64_t> begin;       // by TN: where its list starts in code (size + 1 entries)
    std::vector<int32_t> count;       // by TN: the values of its list
    std::map<int32_t, std::vector<int32_t>> added;  // by TN: values added after the closure
};
USE_CLOSURE Store;

bool in_store(int32_t t) { return Store.made && !Fsa_Use_Lists_Replaced && t >= 0 && t < Store.size; }

// TN t's closed list is in the store (while the closure is made, once it was put).
bool closed_in_store(int32_t t) { return t >= 0 && t < Store.filled; }

const LIST *cell_list(int32_t i) {
    return Use_Lists.lists && i >= 0 && uint32_t(i) < Use_Lists.count ? &Use_Lists.lists[i] : nullptr;
}

}  // namespace

void Use_Closure_Begin(int32_t n) {
    Use_Closure_Free();
    Store.size = n > 0 ? n : 0;
    Store.begin.assign(size_t(Store.size) + 1, 0);
    Store.count.assign(size_t(Store.size), 0);
}

void Use_Closure_Put(int32_t t, const std::vector<int32_t> &values) {
    Store.count[size_t(t)] = int32_t(values.size());
    for (size_t i = 0; i < values.size();) {
        int32_t v = values[i];
        size_t j = i + 1;
        while (j < values.size() && values[j] == values[j - 1] + 1 && values[j - 1] < INT32_MAX) j++;
        Store.code.push_back(v);
        if (j - i > 1) Store.code.push_back(-int32_t(j - i - 1));
        i = j;
    }
    Store.begin[size_t(t) + 1] = int64_t(Store.code.size());
    Store.filled = t + 1;
}

void Use_Closure_Finish() {
    // Lists past the last one put (none are, when every TN was) stay empty.
    for (int32_t t = 1; t <= Store.size; t++)
        if (Store.begin[size_t(t)] < Store.begin[size_t(t) - 1]) Store.begin[size_t(t)] = Store.begin[size_t(t) - 1];
    Store.code.shrink_to_fit();
    Store.made = 1;
    Store.filled = Store.size;
    for (int32_t t = 0; t < Store.size && uint32_t(t) < Use_Lists.count; t++) List_Free(&Use_Lists.lists[t]);
}

void Use_Closure_Free() { Store = USE_CLOSURE{}; }

int32_t Use_Closure_Made() { return Store.made; }

int64_t Use_Closure_Words() { return int64_t(Store.code.size()); }

int32_t Use_Closure_Count(int32_t t) {
    if (closed_in_store(t)) return Store.count[size_t(t)];
    const LIST *l = cell_list(t);
    return l ? int32_t(l->count) : 0;
}

void USE_WALK::start_closed(int32_t t) {
    code = Store.code.data() + Store.begin[size_t(t)];
    code_end = Store.code.data() + Store.begin[size_t(t) + 1];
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

int32_t Ffa_Add_User(int32_t i, int32_t v) {
    if (!in_store(i)) {
        LIST *l = Use_Lists.lists && i >= 0 && uint32_t(i) < Use_Lists.count ? &Use_Lists.lists[i] : nullptr;
        return l ? List_Add_Unique(l, v) : 0;
    }
    int32_t u;
    for (USE_WALK w(i); w.next(&u);)
        if (u == v) return 0;
    Store.added[i].push_back(v);
    Store.count[size_t(i)]++;
    return 1;
}
