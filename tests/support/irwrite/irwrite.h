// The IR fixture writer: it plays the front end for the code generator's tests. A fixture is a
// small text (tests/support/irwrite/README.md) naming the head, the header fields, the global
// symbols, types, members, typedefs, source chunks, location maps and macro records, and the
// damage to apply; the writer lays them out as an IR file. It keeps its own transcription of the
// record layouts and never includes the reader's headers.
#pragma once
#include <cstdint>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace irw {

// One field of the file as the writer laid it out, named as the reader's trace names it.
struct Field {
    std::string name;
    char kind = 'w';            // 'w' word, 's' string, 'b' byte, 'n' constant bytes, 'r' raw bytes
    int64_t value = 0;          // word or byte value
    bool null = false;          // string: none (length byte 0)
    std::string text;           // string text
    int64_t length = INT64_MIN; // string: the length to write in place of text length + 1
    bool wide = false;          // string: the 0xFF form even for a short text
    std::vector<uint8_t> bytes; // constant or raw bytes
    bool global_start = false;  // the first field of the global part
    bool fixed = false;         // glob_stab_location, next_pu_loc: set by the fixture, not back-patched
    bool unit_start = false;    // next_pu_loc: the first field of a unit
};

// One call of a unit, as the unit file that describes the unit names it: the callee of the
// OP_INITCALL whose result is TN number `tn`.
struct UnitCall {
    int64_t tn = 0;
    std::string callee;           // empty for a call through a pointer
    bool is_static = false;       // the callee is a STATIC routine of the file
    bool through_pointer = false;
};

// The names of one unit's TNs (literals negative) and blocks (from 1) as the file numbers them,
// for tools that refer to a written unit by its fixture's names; where the unit starts in the
// file (its next_pu_loc word), whether its routine is STATIC, and its calls in TN order.
struct UnitNames {
    std::string name;
    std::map<std::string, int64_t> tns, blocks;
    int64_t offset = -1;
    bool is_static = false;
    std::vector<UnitCall> calls;
};

struct Output {
    bool ok = false;
    int line = 0;               // line of the fixture at fault
    std::string message;
    std::vector<Field> fields;  // after damage
    std::vector<uint8_t> bytes; // the file
    std::vector<UnitNames> units;  // in file order
    int64_t pid = 0, time = 0;     // the header's identity words
    int64_t language = 0;          // the header's language word, which the reader keeps last
};

// Builds the IR file that a fixture describes.
Output build(const std::string &fixture_text);

// The operator codes of the file's trees and instructions, by name (op_names.cpp).
struct OpName {
    int code;
    const char *name;
};
extern const OpName op_names[];
extern const int op_name_count;

// The literal-hash bucket of value bytes: their sum modulo 1013, plus 1.
int32_t literal_bucket(const std::vector<uint8_t> &bytes);

}  // namespace irw
