// The table of the PowerPC special expansion's cases, shared by the unit test and the GNU as
// oracle: each row builds one IR instruction over a small set of named operands, expands it and
// lists what must come out, one line per machine instruction in the form
// "OPCODE result = operand, operand [marks]". New TNs are named t1, t2, ... in order of first
// appearance, the macro's result R, a DUMMY result "_"; H and L follow a half operand or result.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"

struct CGINS;
struct INS;

namespace special {

// The operands the rows use, made afresh for every row.
struct Env {
    TN *x, *y;        // 4-byte general registers
    TN *p, *q;        // 8-byte register pairs
    TN *f, *fs;       // 8-byte and 4-byte floating registers
    TN *c;            // a condition field not bound to a register
    TN *c3, *c6;      // condition fields bound to c3 and c6
    TN *ctr, *r0, *cr0, *cr1;
    TN *label;        // the string literal "L..3"
    TN *sym;          // the string literal "sym"
};

struct Case {
    const char *name;
    INS *(*build)(Env &e);
    std::vector<std::string> want;
    int32_t big_endian = 1;
    int32_t hard_float = 1;
    // Handed to Special_Expand itself rather than to the generic expansion (a machine opcode
    // that the table lists).
    int32_t direct = 0;
};

const std::vector<Case> &Cases();

// Saves and restores what a row changes; Setup makes the operands and the block state.
struct Scope {
    Scope();
    ~Scope();
    irtest::UnitScope unit{10};
    Env env{};
    BB block{};
    uint32_t saved_model;
    int32_t saved_big, saved_hard, saved_reg, saved_label;
    TN *saved_r0, *saved_cr0, *saved_cr1, *saved_ctr;
    void Setup(const Case &c);
};

// Expands the row's instruction; returns the first instruction made (the list follows).
CGINS *Run(const Case &c, Scope &s);
// More names (for TNs the row's own environment holds) may be given.
std::vector<std::string> Describe(CGINS *first, const Env &e, const TN *result,
                                  const std::map<const TN *, std::string> *more = nullptr);
// The result of the row's last built instruction.
extern TN *Last_Result;

}  // namespace special
