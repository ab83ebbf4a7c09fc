// Per-fixture controls of the run table: an optional run.cfg beside NAME.ir says which group
// the fixture's cases belong to (the CTest names begin with it), the code generator's controls
// of each variant it runs in, whether the program links the C test library of run-time
// routines (built for hardware or software floating point), further runs of the program that
// must end in a trap, and routines whose ".extern" line the output must carry once. A fixture
// without run.cfg runs in the table's standard variants.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vxrun {

struct RunVariant {
    std::string name;
    std::vector<std::string> options;  // vxcgen controls
    bool gas_only = false;             // assembled by GNU as unchanged, no vxcasm object to compare
    std::string arg;                   // the program's argument in this variant ("" none)
    bool vxcasm_only = false;          // no GNU as object: the variant tests the compiler alone
    bool zoned = false;                // the fixture's IR with each source line its own zone
};

// A run of the program with one argument that must exit with STATUS and print TEXT on a line of
// its own (a trap routine's report).
struct TrapRun {
    std::string arg;
    int status = 0;
    std::string text;
};

struct RunConfig {
    std::string group = "Fixtures";
    std::vector<RunVariant> variants;  // empty: the standard variants
    std::string library;               // "", "hard" or "soft"
    std::vector<TrapRun> traps;
    std::vector<std::string> externs;
    std::vector<std::pair<std::string, int>> calls;  // routine, number of "bl" lines calling it
    std::string pending;               // what the fixture waits for; its cases are not run yet
    std::string error;                 // a line run.cfg could not read, with its number
};

// Reads DIR/run.cfg; the defaults when there is none. Lines:
//   group NAME                  FloatConv, RtRoutine, RunCheck (default Fixtures)
//   variant NAME [-Xc=v...]     one per variant, in order; gas_only for GNU as alone; arg=WORD
//                               runs the program with WORD (the harness tests more where the
//                               variant's controls promise more); zoned compiles the IR with each
//                               source line its own zone (zone_by_line)
//   library hard|soft           link the test library of run-time routines
//   trap ARG STATUS TEXT...     run with ARG: exit STATUS, TEXT printed
//   extern NAME                 ".extern NAME" once, before the first line that calls NAME
//   calls NAME COUNT            COUNT lines of the assembly branch and link to NAME
//   pending TEXT...             the code the fixture needs has not landed: no case is run
// '#' begins a comment.
RunConfig read_run_config(const std::string &dir);

// Whether some unit of the fixture IR file at PATH has a block that branches to itself or to a
// block laid out before it (its goto, LOGIF, VARGOTO, DOHEAD or DOTAIL targets): the fixtures
// whose loops the loop passes see.
bool has_backward_branch(const std::string &path);

// The fixture IR TEXT as a front end that numbers zones writes it: every instruction, cell and call
// with a line N > 0 and no zone of its own gets zone N + 1 (zone words 0 and 1 mean no zone).
std::string zone_by_line(const std::string &text);

// "" when the assembly TEXT declares NAME with one ".extern" line that comes before every
// other line naming it; otherwise what is wrong.
std::string check_extern_once(const std::string &text, const std::string &name);

// The number of lines of the assembly TEXT that branch and link to NAME ("bl NAME").
int count_calls(const std::string &text, const std::string &name);

// The test library's objects for KIND ("hard" or "soft"), compiled once per build tree: the C
// routines, the clobbering stubs under the routines' own names (with the trap routines and the
// divide-check hook), and the floating-point call helper of the harnesses.
std::vector<std::string> rt_library_objects(const std::string &kind);

// The folder of the test library and of the harnesses' floating-point call helper.
std::string rt_dir();

}  // namespace vxrun
