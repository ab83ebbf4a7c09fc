// Reading IR files inside the test process: the file's bytes are read from memory through the
// real reader (head, control block, header, global part), process endings become exceptions,
// and the diagnostic stream is captured, so thousands of damaged variants take seconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/irwrite/irwrite.h"

namespace irt {

struct ReadResult {
    int status = -1;     // exit status of a stop, -1 when the reader returned
    int32_t units = -1;  // Read_IR_Header's result when it returned
    std::string diag;    // the diagnostic stream
    std::string trace;   // the trace stream
};

// Reads bytes as an IR file named name; the reader's state stays for inspection until the next
// call or reset().
ReadResult read_bytes(const std::vector<uint8_t> &bytes, const std::string &name = "t.B", bool trace = false);
// Builds a fixture with the writer; fails the test on a fixture error.
std::vector<uint8_t> fixture(const std::string &text);
std::vector<uint8_t> fixture_file(const std::string &path);
// Bytes of a hand-written hex file: "#" comments stripped, then hex digits in pairs.
std::vector<uint8_t> hex_file(const std::string &path);
// Every run-wide state back to its start, process endings to their defaults.
void reset();

std::string data_dir();  // tests/core/ir
std::string bin(const std::string &tool);  // mkir, irdump (build tree) or a program of bin/
struct UnitRead {
    bool global_read = false;  // the head and global part were read without a stop
    int status = -1;           // exit status of a stop, -1 when every unit was read
    std::string diag;          // the diagnostic stream
};

// Reads the head and global part of a file, then a unit from each position (0: on from the end
// of the previous unit) as main does; a stop in the global part ends the reading there.
UnitRead read_units_at(const std::vector<uint8_t> &file, const std::vector<int32_t> &positions);
// The same for every unit the header counts, each read on from the previous one.
UnitRead read_all_units(const std::vector<uint8_t> &file);

// For one test: parameters bound as under --soft-float; at the end the unit's tables are released
// and the run reset.
struct SoftFloat {
    int32_t saved;
    SoftFloat();
    ~SoftFloat();
};

// Replaces every record address of the symbol and type dumps, of any width, with "ADDR".
std::string mask_addresses(const std::string &text);

}  // namespace irt
