// Runs an mkir fixture through vxcgen inside the test with the simple allocator and records, at
// the first unit, the IR each block holds after global detection and the machine instructions
// each block holds after binding, with the block's register bindings; the run ends there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SimpleIrIns {
    int32_t opcode = 0;
    int32_t result = 0;          // TN number, 0 none
    std::vector<int32_t> opnds;  // TN numbers; a literal is -(1000000 + value)
    std::string home;            // for a load from or store to a spill home: its symbol name
};

struct SimpleCg {
    int32_t opcode = 0;
    std::string name;
    int32_t result = 0;
    bool dummy = false;
    int32_t res_reg = 0;
    std::vector<int32_t> opnds;
    std::vector<int32_t> regs;  // operand register fields (first four)
    uint32_t flags = 0;
    uint32_t cycle = 0;
};

struct SimpleGrb {
    int32_t tn = 0, reg = 0;
    bool in = false, out = false;
};

struct SimpleBlock {
    int32_t num = 0;
    std::vector<SimpleIrIns> ir;
    std::vector<SimpleCg> cg;
    std::vector<SimpleGrb> grb;
};

struct SimpleRun {
    bool reached = false;  // the unit was bound and recorded
    int status = -1;       // the run's status when it ended before
    std::string out, err;
    int32_t first_regular = 0;
    int32_t pu_has_no_calls = -1;
    std::vector<SimpleBlock> blocks;
    // Register row by name, for expectations.
    static int32_t reg(const char *name);
    // The number of the k-th declared TN of the fixture (0-based, after the dedicated ones).
    int32_t tn(int32_t k) const { return first_regular + k; }
};

// hook, when given, runs after global detection and before code generation; custom, when given,
// runs in place of the unit's code generation (no bound blocks are recorded then).
SimpleRun Run_Simple(const std::string &fixture, const std::vector<std::string> &extra = {},
                     const std::function<void()> &hook = nullptr, const std::function<void()> &custom = nullptr);
// The start of a fixture: unit f with the stack pointer and return address, and an external g.
inline const char *const Simple_Head = R"(file "t.c"
sym f class=func sclass=defined type=I4
sym g class=func sclass=extern type=I4
unit f
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
)";

// A literal operand as recorded.
inline int32_t Lit(int32_t value) { return -(1000000 + value); }
