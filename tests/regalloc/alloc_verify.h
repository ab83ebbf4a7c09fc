// The allocation verifier: judges a block's machine list after register binding only from what
// the list and the block's global register bindings say, never from the binder's tables. It
// replays the block over the register file, from the live-on-entry bindings to the live-on-exit
// ones, so a wrong register anywhere shows as a read of a register that holds another value.
#pragma once
#include <string>
#include <vector>

#include "regalloc/shared/regset.h"

struct BB;

struct CGINS;
struct TN;

// A copy that binding removed because it named one register twice: from the place right before
// `before` (null: the block's end) the result TN holds what the source TN holds.
struct VANISHED_COPY {
    const TN *result;
    const TN *source;
    const CGINS *before;
};

// The faults of one bound block, one line each ("BB:n [k] name: what"); empty when it is sound.
// volatile_regs are the registers a call may change; vanished are the copies of the block's list
// before binding that binding removed.
std::vector<std::string> Verify_Bound_BB(const BB *bb, const REGSET *volatile_regs,
                                         const std::vector<VANISHED_COPY> &vanished = {});

// The bindings across the edges of the whole unit, once every block is bound: for every edge
// p -> s and every live-on-entry binding (t, r) of s, p has a live-on-exit binding (t, r). One
// line per fault ("BB:p -> BB:s: what"); empty when they agree.
std::vector<std::string> Verify_Unit_Edges(const BB *first);
