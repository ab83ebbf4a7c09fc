// The use lists as the passes read them. Before the closure they are the lists of Use_Lists;
// Use_Closure_Make takes them over (their cells go back to the free list) and the walks read
// each TN's closed list from it: a TN computed from a chain of others reaches the whole rest of
// the chain, and the closed lists of a unit, one per TN, would hold the square of its TNs. The
// store keeps the lists as they were and makes a closed list while it is walked, keeping whole
// only the few that the making of others reads again (ffa_use_lists.cpp tells which). The values
// added after the closure follow their list. While a per-region domain reads lists of its own
// (Fsa_Use_Lists_Replaced), Use_Lists holds those and the readers below read them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/support/bitvec.h"
#include "core/support/lists.h"

// Use_Lists holds a per-region domain's own lists, and the flow graph's wait in
// Fsa_Saved_Use_Lists until the domain ends.
extern int32_t Fsa_Use_Lists_Replaced;
extern ARY Fsa_Saved_Use_Lists;

// Closes the lists of Use_Lists: those of the TNs 2 .. last, each over the closed lists of the
// TNs below it and the lists of the others. With count, returns the add-unique steps that the
// plain rule (closing each list in place, in TN order) makes, which takes the time of making
// every closed list; 0 without.
int64_t Use_Closure_Make(int32_t last, int32_t count);
void Use_Closure_Free();
int32_t Use_Closure_Made();
// The number of values of TN t's closed list (its list of Use_Lists before the closure).
int32_t Use_Closure_Count(int32_t t);
// The values the store holds: the lists as the summaries made them and the kept closed lists (its
// size past its tables by TN, for the tests and benchmarks that watch it).
int64_t Use_Closure_Words();
// Enters into set every value on the use list of each of its members (as the walks read them).
void Use_Closure_Reach(BV *set);

// Appends to out every value of the use lists of the members of from (each list as USE_WALK
// reads it), each value of the store's TNs once whatever the number of lists it is on (others,
// and every value while no store is made, may come more than once). One walk over the values reached from them all, where walking each list
// would walk the values that the lists share once per list.
void Use_Lists_Union(const std::vector<int32_t> &from, std::vector<int32_t> *out);

struct USE_MAKE;

// Walks one use list in order: for (USE_WALK w(i); w.next(&v);).
class USE_WALK {
public:
    // Use list i as the passes read it now.
    explicit USE_WALK(int32_t i);
    USE_WALK(USE_WALK &&) noexcept;
    ~USE_WALK();
    // The closed list of TN t, whatever domain is being read.
    static USE_WALK Closed(int32_t t);
    bool next(int32_t *v);

private:
    USE_WALK() = default;
    void start_closed(int32_t t);
    const LIST_CELL *cell = nullptr;            // walking a list of cells
    const int32_t *plain = nullptr, *plain_end = nullptr;  // a list that is not closed
    std::unique_ptr<USE_MAKE> made;             // a closed list being made
    const int32_t *code = nullptr, *code_end = nullptr;  // a kept closed list
    int32_t run = 0, prev = 0;                  // values left in the run, and the last value
    const std::vector<int32_t> *added = nullptr;
    size_t added_at = 0;
};

// Adds v to use list i unless it is there (the closed list of TN i, or the domain's own list);
// 1 when added.
int32_t Ffa_Add_User(int32_t i, int32_t v);
