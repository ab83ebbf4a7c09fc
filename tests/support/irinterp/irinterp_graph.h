// Walks over the current unit's blocks by their endings, for the checks a test makes on a unit
// beside running it: that every TN the unit writes is written on every path before it is read,
// and which blocks form the loop around a block. Only blocks reached from First_BB take part;
// the graphs are a test fixture's, small enough for every simple path to be walked.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct BB;
struct INS;
struct TN;

namespace irinterp {

// The blocks the ending of b may go to, in the ending's order (a VARGOTO's table; none for
// RETURN).
std::vector<BB *> Successors(BB *b);
// The blocks reached from First_BB, in depth-first order.
std::vector<BB *> Reached_Blocks();

// The TNs an instruction reads (non-literal operands) and writes (its result, and the variable
// of an OP_REGCOPY).
std::vector<const TN *> Reads(const INS *ins);
std::vector<const TN *> Writes(const INS *ins);

// Every read of a TN that some instruction of the unit writes, unless the TN is in
// defined_at_entry, must be preceded on every simple path from First_BB (and within its block)
// by a write of it; the ending's reads (LOGIF, VARGOTO, RETURN) count. Gives one line per read
// that is not, naming the path, or a line saying the path limit was reached.
std::vector<std::string> Reads_Without_Write(const std::set<int32_t> &defined_at_entry, int64_t path_limit = 200000);

// The blocks of the innermost natural loop (a header and every block that reaches one of its
// back edges without passing it) that holds b; empty when b is in no loop.
std::vector<BB *> Loop_Of(BB *b);
// The first block (in the order of Reached_Blocks) holding an instruction that writes tn as its
// result, or null.
BB *Block_Writing(const TN *tn);

}  // namespace irinterp
