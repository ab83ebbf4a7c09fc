// An evaluator of the PowerPC word instructions that the 64-bit and bit-field expansions make:
// each TN holds a word (a pair two, high and low), the half marks of an instruction choose the
// word of a pair that it reads or writes, and the carry bit travels from one instruction to the
// next. The word semantics are one table, which the qemu check runs on PowerPC itself.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CGINS;
struct TN;

namespace eval64 {

// How an opcode's operands read: registers, an immediate after one register, or the three
// fields of a rotate-and-mask.
enum Form { F_R, F_RR, F_RI, F_RIII };

struct Op {
    int32_t opcode;
    const char *mnemonic;  // as GNU as writes it
    Form form;
};

const std::vector<Op> &Ops();
const Op *Find_Op(int32_t opcode);

// One instruction on words: v are the operand values in order (immediates as their literal
// value); ca is the carry before and after. False for an opcode the table does not know.
bool Word_Semantics(int32_t opcode, const uint32_t v[4], bool ca_in, uint32_t *result, bool *ca_out);

struct Machine {
    std::map<const TN *, uint64_t> val;  // a pair's high word in the upper half
    bool ca = false;
    const TN *r0 = nullptr;  // the zero base of addi and addis
    std::string error;       // set when a sequence can not be evaluated
};

// Runs the instructions from first on; false with m.error when one can not be evaluated.
bool Run(const CGINS *first, Machine &m);

// The values of the grid: the fixed edges and 200 values from a fixed seed.
std::vector<uint64_t> Grid();
// The words of the grid values (both halves), without repeats.
std::vector<uint32_t> Grid_Words();

}  // namespace eval64
