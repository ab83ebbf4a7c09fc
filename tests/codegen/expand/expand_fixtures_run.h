// Expansion of a fixture inside the test: vxcgen's start-up reads the IR that an mkir text
// describes, and at the end of global register allocation of the first unit the test runs the
// unit's code generation itself, records every block's machine instructions (opcode, marks,
// operands and the output-mode line under the test register assignment), after the unit's code
// generation or as each block reaches register binding, and ends the run there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RecordedOperand {
    enum Kind { NONE, REG, VALUE, TEXT } kind = NONE;
    int32_t value = 0;  // a numeric literal's value, a register operand's TN number
    std::string text;   // an address or label literal's text
};

struct RecordedInsn {
    int32_t opcode = 0;
    std::string name;  // the opcode's row name
    uint32_t flags = 0;
    bool real = false;          // an instruction of the output (not a marker, label or pseudo)
    int32_t result = 0;         // the result TN's number, 0 for none
    bool result_dummy = false;
    std::vector<RecordedOperand> opnds;
    // A load from or store to a memory home of global detection (a spill temporary's symbol).
    bool home = false;
    std::string out;  // the output-mode line
    // A register whose class the machine row does not allow in that field ("result: l8"), which
    // the assembler cannot see: registers print as bare numbers.
    std::string class_error;
};

struct RecordedBlock {
    int32_t num = 0;
    std::vector<RecordedInsn> insns;
};

struct ExpansionRun {
    bool expanded = false;  // the unit reached code generation and came back
    int status = -1;        // the run's status when it ended before that
    std::string out, err;
    std::vector<RecordedBlock> blocks;
};

struct CGINS;
// The record of one machine instruction, its output-mode line left empty.
RecordedInsn Record_CGINS(CGINS *c);
// A register given to a field whose machine-row descriptor names a concrete class it is not in
// ("result: l8"); empty when every field is right.
std::string CGINS_Class_Error(const CGINS *c);

namespace vxtest {
struct TempDir;
}
// Writes the fixture's IR file into dir and gives vxcgen's command words for it with the extra
// words; empty, with *error set, when the fixture is bad.
std::vector<std::string> Fixture_Vxcgen_Words(const std::string &fixture_text, vxtest::TempDir &dir,
                                              const std::vector<std::string> &extra, std::string *error);
// before_binding: each block as register binding gets it, with the copies binding removes.
ExpansionRun Run_Fixture_Expansion(const std::string &fixture_text, const std::vector<std::string> &extra = {},
                                   bool before_binding = false);
// The IR fixture of a file of tests/codegen/expand.
std::string Expand_Fixture_Text(const std::string &name);
// The blocks as one assembly source for GNU as: each block's label "L..n" and its real
// instructions; local labels (numbers in the machine list) get names. Each line's origin
// ("BB:n instruction k") is put in *where, one entry per source line.
std::string Gas_Source(const std::vector<RecordedBlock> &blocks, std::vector<std::string> *where);
// Assembles with powerpc-linux-gnu-as -mppc; the messages, empty when it said nothing.
std::string Gas_Messages(const std::string &source);
