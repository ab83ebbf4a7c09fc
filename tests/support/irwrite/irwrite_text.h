// The fixture writer's shared pieces: the tokenizer, numbers, the failure that names the
// fixture line, and the unit part's entry points (irwrite_unit.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/irwrite/irwrite.h"

namespace irw {
namespace text {

// The lines of a fixture text, each without its "\n" or "\r\n"; the text after the last
// newline is a line too.
std::vector<std::string> split_lines(const std::string &text);

struct Error : std::runtime_error {
    int line;
    Error(int l, const std::string &m) : std::runtime_error(m), line(l) {}
};

extern int cur_line;
[[noreturn]] void fail(const std::string &m);

struct Token {
    std::string key;    // empty for a bare word
    std::string value;
    bool quoted = false;
};

std::vector<Token> tokenize(const std::string &s);
int64_t number(const std::string &v);

}  // namespace text

// The program units of a fixture: every line after the first "unit" line except damage.
struct UnitPart;
struct UnitPartDeleter {
    void operator()(UnitPart *p) const;
};
using UnitPartPtr = std::unique_ptr<UnitPart, UnitPartDeleter>;
UnitPartPtr new_unit_part();
void unit_line(UnitPart &u, const std::string &raw_line);
size_t unit_count(const UnitPart &u);

// Names of the global part, resolved to the file's indexes.
struct GlobalNames {
    std::function<int64_t(const std::string &)> sym, type;
    std::function<int64_t(const std::string &)> fld;  // a member by its id=
    std::function<bool(const std::string &)> is_var;  // a global symbol of class VAR by name
    std::function<int(const std::string &)> sclass;   // a global symbol's storage class, -1 none
    uint32_t file_flags = 0;
    int64_t language = 3;  // the header's Language word
};
// Lays the units out after the header; each unit's first field carries unit_start.
// NAMES, when given, gets each unit's TN and block numbers by name.
void layout_units(const UnitPart &u, const GlobalNames &g, std::vector<Field> &out, std::vector<UnitNames> *names);

}  // namespace irw
