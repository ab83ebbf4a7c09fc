// Assembles a source in this process with the listing on standard output (captured), and lets
// a test look at the symbol table before the run is emptied.
#pragma once

#include "asm_harness.h"
#include "assembler/expr/expressions.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

#include <functional>
#include <string>

struct ListedRun {
    int status = -1;
    std::string listing;  // standard output: the listing when it is on
    std::string err;
};

// `setup` runs before the passes (flags, -D symbols), `inspect` after them.
inline bool has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

inline ListedRun assemble_listed(const std::string &source, bool listing,
                                 const std::function<void()> &setup = nullptr,
                                 const std::function<void()> &inspect = nullptr) {
    FILE *out, *err;
    harness_begin(out, err);
    harness_source(source, "t.s");
    g_asm.listing_enabled = listing;
    g_asm.listing_on = listing;
    g_asm.date_text = "DATE\n";
    g_asm.command_line = "vxcasm t.s ";
    if (setup) setup();
    int status;
    try {
        status = asm_run_passes();
    } catch (const AsmExit &e) {
        status = e.status;
    }
    if (inspect) inspect();
    HarnessResult r = harness_end(out, err, status);
    return ListedRun{r.status, r.out, r.err};
}

// The value column of the listing line whose source text contains `needle`.
inline std::string listed_value(const std::string &listing, const std::string &needle) {
    size_t at = listing.find(needle);
    if (at == std::string::npos) return "?";
    size_t start = listing.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = listing.substr(start, at - start);
    // Line number, pad, then eight digits or blanks.
    size_t p = line.find_first_of(' ');
    while (p < line.size() && line[p] == ' ') ++p;
    return line.substr(p, 8);
}
