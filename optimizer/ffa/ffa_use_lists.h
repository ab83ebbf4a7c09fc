// The use lists as the passes read them. Before the closure they are the lists of Use_Lists;
// Close_Use_Lists keeps each TN's closed list in a store of its own, as the values in their
// order with every run of consecutive ascending TN numbers written as its first value and its
// length: a TN computed from a chain of others reaches the whole rest of the chain, and the
// closed lists of such a unit, one per TN, would otherwise hold the square of its TNs. The
// values added after the closure follow their list. While a per-region domain reads lists of its
// own (Fsa_Use_Lists_Replaced), Use_Lists holds those and the readers below read them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/support/lists.h"

// Use_Lists holds a per-region domain's own lists, and the flow graph's wait in
// Fsa_Saved_Use_Lists until the domain ends.
extern int32_t Fsa_Use_Lists_Replaced;
extern ARY Fsa_Saved_Use_Lists;

// The store: begun for n TNs, filled in ascending TN order, then finished (the cells of the
// lists it replaces go back to the free list).
void Use_Closure_Begin(int32_t n);
void Use_Closure_Put(int32_t t, const std::vector<int32_t> &values);
void Use_Closure_Finish();
void Use_Closure_Free();
int32_t Use_Closure_Made();
// The number of values of TN t's closed list (its list of Use_Lists before the closure).
int32_t Use_Closure_Count(int32_t t);
// The words the store holds (its size, for the tests and benchmarks that watch it).
int64_t Use_Closure_Words();

// Walks one use list in order: for (USE_WALK w(i); w.next(&v);).
class USE_WALK {
public:
    // Use list i as the passes read it now.
    explicit USE_WALK(int32_t i);
    // The closed list of TN t, whatever domain is being read.
    static USE_WALK Closed(int32_t t);
    bool next(int32_t *v);

private:
    USE_WALK() = default;
    void start_closed(int32_t t);
    const LIST_CELL *cell = nullptr;            // walking a list of cells
    const int32_t *code = nullptr, *code_end = nullptr;  // walking the store
    int32_t run = 0, prev = 0;                  // values left in the run, and the last value
    const std::vector<int32_t> *added = nullptr;
    size_t added_at = 0;
};

// Adds v to use list i unless it is there (the closed list of TN i, or the domain's own list);
// 1 when added.
int32_t Ffa_Add_User(int32_t i, int32_t v);
