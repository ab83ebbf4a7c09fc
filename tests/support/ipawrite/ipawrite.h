// The unit-file writer: it plays the front end that describes a compilation's procedures for the
// interprocedural solver. A fixture is a small text (tests/support/ipawrite/README.md) naming the
// head, the description and per procedure its objects (IUs), calls, named procedures and formals;
// the writer lays them out as a unit file. With the IR fixture of the same compilation it fills in
// what the IR file decides: the identity words, the language and each unit's location. It keeps its
// own transcription of the layout and never includes the solver's headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/irwrite/irwrite.h"

namespace ipw {

struct Output {
    bool ok = false;
    int line = 0;                // line of the fixture at fault (0: none, as for the minimal form)
    std::string message;
    std::vector<uint8_t> bytes;  // the file
};

// Builds the unit file a fixture describes; IR, when given, is the IR file it goes with.
Output build(const std::string &fixture, const irw::Output *ir = nullptr);

// The minimal unit file of an IR file: every unit (in file order, or the units ORDER names, in
// that order) with no objects, its calls in TN order and its location.
Output build_minimal(const irw::Output &ir, const std::vector<std::string> &order = {});

}  // namespace ipw
