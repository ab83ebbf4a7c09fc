// The allocation verifier: judges a block's machine list after register binding only from what
// the list and the block's global register bindings say, never from the binder's tables. It
// replays the block over the register file, from the live-on-entry bindings to the live-on-exit
// ones, so a wrong register anywhere shows as a read of a register that holds another value.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "regalloc/shared/regset.h"

struct BB;

struct CGINS;
struct TN;

// A copy that binding removed because it named one register twice: from the place right before
// `before` (null: the block's end) the result TN holds what the source TN holds. The copy may
// stand where the scheduler put it, behind a read of its result (a spill store it was given):
// when the result has no value of its own in the block before (no entry binding, no earlier
// definition), the register it named (reg, 0 when unknown) holds the result already from its
// last write before that place, since nothing changes it up to the place. A copy of one word of
// an 8-byte value (a half of a pair move) names which word it reads and which it writes: 0 the
// whole value, 1 the high word, 2 the low word. A compare into a condition field that the
// peephole replaced by the record form of an earlier instruction has no source: from the place
// right before `before` the field `reg` holds the compare's result.
struct VANISHED_COPY {
    const TN *result;
    const TN *source;
    const CGINS *before;
    int32_t reg = 0;
    int8_t result_part = 0;
    int8_t source_part = 0;
};

// The registers one call may change, asked with the call's machine instruction (with
// interprocedural allocation: the callee's recorded set).
using CALL_CLOBBERS = std::function<const REGSET *(const CGINS *call)>;

// What a memory home is known to hold: the TN, and the access that put it there (a store, or
// a load whose value is then the home's image, which any write the alias queries cannot keep
// apart from the place, or any call that may write it, ends).
struct HOME_FACT {
    const TN *tn = nullptr;
    const CGINS *access = nullptr;
    bool image = false;  // made by a load, not a store
    bool operator==(const HOME_FACT &o) const { return tn == o.tn && access == o.access && image == o.image; }
    bool operator!=(const HOME_FACT &o) const { return !(*this == o); }
};
// Memory homes known to hold a TN's value: "base+displacement" of the accesses -> the fact.
using HOME_FACTS = std::map<std::string, HOME_FACT>;

// The faults of one bound block, one line each ("BB:n [k] name: what"); empty when it is sound.
// volatile_regs are the registers a call may change, unless per_call answers for each call;
// vanished are the copies of the block's list before binding that binding removed. Memory homes
// are followed symbolically: a store of t to a home makes the home hold t, a load of t from it
// too (the memory image: a reload from the place t's own load read needs no store), a
// redefinition of t ends it, and so does a store that may write the place: one to the same
// place or overlapping it in the frame, one outside the frame for a stored home outside the
// frame, and for an image any store the alias queries cannot keep apart from the load. A call
// ends every stored home outside the frame and every image it may write (a call nothing
// describes may write anything). A reload (spill flag) of t must find t there. What holds at
// entry: the GRB_HOME_VALID cells of the block (their TN's home, wherever it is) and, when given,
// entry_homes.
std::vector<std::string> Verify_Bound_BB(const BB *bb, const REGSET *volatile_regs,
                                         const std::vector<VANISHED_COPY> &vanished = {},
                                         const CALL_CLOBBERS &per_call = nullptr);

// The homes' must-flow over the whole unit, once every block is bound: a block starts with what
// holds at the end of every predecessor (an entry block with nothing) and its reloads are judged
// with that. One line per reload fault; empty when every reload finds its value.
std::vector<std::string> Verify_Unit_Homes(const BB *first, const REGSET *volatile_regs,
                                           const CALL_CLOBBERS &per_call = nullptr);

// The bindings across the edges of the whole unit, once every block is bound: for every edge
// p -> s and every live-on-entry binding (t, r) of s, p has a live-on-exit binding (t, r). One
// line per fault ("BB:p -> BB:s: what"); empty when they agree.
std::vector<std::string> Verify_Unit_Edges(const BB *first);
