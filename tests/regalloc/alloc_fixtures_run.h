// Register allocation of a fixture inside the test: vxcgen runs the whole file in the process,
// and right after each block is bound the block is judged by the allocation verifier and
// recorded (instructions with their bound registers in output mode, source lines, bindings), so
// that every unit is seen while it is alive and the run goes on to the next unit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/codegen/expand/expand_fixtures_run.h"

struct BoundCell {
    int32_t tn = 0, reg = 0;
    uint16_t flags = 0;
};

struct BoundBlock {
    int32_t unit = 0;            // 1 for the file's first unit
    RecordedBlock block;         // out: the output-mode line with the bound registers
    std::vector<int32_t> lines;  // each instruction's source line, 0 when it has none
    std::vector<std::string> trace;  // each instruction in the trace form with TNs and registers
    std::vector<BoundCell> cells;
    std::vector<std::string> faults;  // the verifier's report
    bool local_binder = false;        // bound by the local allocator, not the simple binder
};

struct AllocRun {
    int status = -1;
    std::string out, err;
    std::vector<BoundBlock> blocks;
    std::vector<std::string> edge_faults;  // the verifier's whole-unit report, per unit
};

AllocRun Run_Alloc_Fixture(const std::string &fixture_text, const std::vector<std::string> &extra = {});
// The text of tests/regalloc/fixtures/NAME.
std::string Alloc_Fixture_Text(const std::string &name);
// The fixture with the source-language code of its magic word and of its header set to code.
std::string With_Language(const std::string &fixture_text, int32_t code);
