// A small interpreter of the current unit's IR, for tests that compare what a unit does before
// and after a pass without going through allocation and emission. It walks the block chain from
// First_BB by the blocks' endings (GOTO, DOHEAD, DOTAIL, LOGIF, VARGOTO, RETURN), so it reads a
// unit as the reader built it and as the optimizer holds it (pre- and post-holder blocks are real
// blocks of the chain; the optimizer's made PH and PE blocks are in no ending's way).
//
// Values are integers held per TN number, wrapped to the TN's size (1, 2, 4 or 8 bytes) and kept
// sign-extended; the unsigned operators read them zero-extended at the operation's width (8 bytes
// when the result or an operand is an 8-byte TN, else 4). Memory is one flat big-endian byte
// array: the test's named objects from Memory_Base up, the jump tables of the unit's VARGOTO
// blocks behind them, and a stack area that the stack pointer TN addresses. A string literal
// stands for the address of the object or routine it names ("g", "g+4"); added to the high half
// that OP_LOADHI made of the same text it stands for the sign-extended low half, as the
// assembler's lo() would. Calls go to a table of test routines by name and are recorded in order.
//
// The check mode of Setup::shadow_mark watches the register copies that strength reduction makes
// where it deleted a derived computation: a copy whose variable is a TN of the unit from before
// the mark, defined by an arithmetic instruction, and whose source is a TN made after the mark
// (a shadow). At such a copy the variable's own defining instruction is evaluated on the current
// values of its operands; a value that differs from the copied one is a shadow that fell behind
// its base, and the outcome lists it (the run goes on with the copied value).
//
// Whatever the unit holds, a run ends: an opcode or condition it does not know, a read of a TN
// that was never set, an access outside memory, a division by zero or a failed check ends it
// with a failure that names the block and the instruction; the step limit ends a loop that does
// not stop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TN;
struct BB;
struct INS;

namespace irinterp {

constexpr uint32_t Memory_Base = 0x10007F00;  // objects straddle a 64 KB step: both ha() cases occur
constexpr uint32_t Code_Base = 0x7C000000;    // addresses of test routines and jump-table targets

struct Machine;

// A named object of the test's memory: its size and first bytes (the rest zero).
struct Object {
    std::string name;
    uint32_t size = 4;
    std::vector<uint8_t> init;
};

// The objects of a table row as text: words "name:size" (bytes i*37+11) or "name:size=value"
// (value big-endian in the first four bytes at most), and the address an object gets.
std::vector<std::string> Words(const char *text);
std::vector<Object> Objects_From_Text(const char *text);
uint32_t Object_Address(const char *text, const std::string &name);
// The inputs of a row: words "name=value" or "name=&object" / "name=&object+offset", each with
// the value it gives.
std::vector<std::pair<std::string, int64_t>> Input_Values(const char *input, const char *objects);


// A test routine: it gets the machine (to read or write memory) and the argument values, and
// returns the call's result. With sees_memory the call record keeps the object bytes as the
// call found them, for routines that read the caller's memory.
struct Function {
    std::string name;  // "*" takes every call whose callee no other row names
    std::function<int64_t(Machine &, const std::vector<int64_t> &)> body;
    bool sees_memory = true;
};

struct Setup {
    std::vector<Object> objects;
    std::vector<Function> functions;
    std::vector<std::pair<const TN *, int64_t>> inputs;  // TN values at entry (formals)
    std::vector<const TN *> watch;                       // TNs whose last values the outcome keeps
    const TN *stack_pointer = nullptr;                   // set to the stack area's address
    int64_t step_limit = 20000;                          // blocks entered
    uint32_t stack_size = 256;
    bool strict_reads = true;                            // a TN read before any write fails the run
    int32_t shadow_mark = 0;  // > 0: check mode; TNs numbered from here on are the optimizer's own
};

struct Call_Record {
    std::string callee;
    std::vector<int64_t> args;
    std::vector<uint8_t> memory;  // the objects' bytes at the call (empty unless sees_memory)
    bool operator==(const Call_Record &o) const {
        return callee == o.callee && args == o.args && memory == o.memory;
    }
};

enum Status { RETURNED, STEP_LIMIT, FAILED };

struct Outcome {
    Status status = FAILED;
    std::string failure;                 // FAILED: what went wrong, where
    std::vector<int64_t> returned;       // the RETURN ending's result TNs' values
    std::vector<uint8_t> memory;         // the objects and jump tables, after the run
    std::vector<Call_Record> calls;
    std::vector<int64_t> watched;        // Setup::watch's values at the end (0 when never set)
    int64_t blocks = 0;                  // blocks entered
    int64_t shadow_checks = 0;           // check mode: copies from a shadow evaluated
    std::vector<std::string> shadow_faults;  // check mode: the first few that differed, in words
};

struct Machine {
    const Setup *setup = nullptr;
    std::vector<uint8_t> memory;  // from Memory_Base: objects, jump tables, stack
    uint32_t objects_end = 0;     // bytes of objects and jump tables (what an outcome keeps)
    std::vector<std::pair<std::string, uint32_t>> addresses;  // symbol -> address
    bool fault = false;           // a routine's access went outside memory
};

// Reads or writes size bytes (1, 2, 4 or 8) at addr, big-endian; outside memory sets m.fault
// and reads 0.
uint64_t Load(Machine &m, uint32_t addr, int32_t size);
void Store(Machine &m, uint32_t addr, int32_t size, uint64_t value);
// The address of a named object or routine, 0 when there is none.
uint32_t Address_Of(const Machine &m, const std::string &name);

// Interprets the current unit from First_BB.
Outcome Run(const Setup &setup);

// "" when the two outcomes agree; else what differs first, in words (objects named by setup).
std::string Difference(const Outcome &before, const Outcome &after, const Setup &setup);
// An outcome in one line, for messages.
std::string Describe(const Outcome &o);

// The value a run gives a TN of the given size for value v: wrapped and sign-extended.
int64_t Wrap(int64_t v, int32_t size);

}  // namespace irinterp
