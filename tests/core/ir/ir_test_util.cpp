// Helpers of the IR reader tests.
#include "tests/core/ir/ir_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/diag/diag.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/run/run.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "tests/support/test_support.h"

namespace irt {

namespace {

// The stop hooks throw this in place of ending the process, so the status travels up through the
// reader's frames to the catch in read_bytes or read_units.
struct Stop {
    int status;
};
void stop_exit(int status) { throw Stop{status}; }
// An abort carries no exit status; -2 keeps it apart from -1, which stands for a normal return.
void stop_abort() { throw Stop{-2}; }

// Flushing first puts buffered text into the file, and rewinding starts the read at its first
// byte. The stream stays open; the caller closes it.
std::string slurp(FILE *f) {
    std::string r;
    fflush(f);
    rewind(f);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) r.append(buf, n);
    return r;
}

// At file scope because the stream outlives read_bytes: read_units calls Read_PU after that
// function has returned, and those reads still come from this buffer.
std::vector<uint8_t> held;  // the bytes the reader's stream reads from

}  // namespace

void reset() {
    fflush(stdout);
    Vxcgen_Reset();
    Exit_Hook = [](int s) { exit(s); };
    Abort_Hook = [] { abort(); };
}

namespace {

// Every unit the header counts when `positions` is null.
UnitRead read_units(const std::vector<uint8_t> &file, const std::vector<int32_t> *positions) {
    // The run reset frees the arenas; the IR pools and tables that point into them start afresh.
    TN_Reset();
    INS_Reset();
    BB_Reset();
    IR_Unit_Reset();
    ReadResult g = read_bytes(file);
    UnitRead out;
    // A stop in the global part leaves no sound base for units, so its status and text go back
    // with global_read still false.
    if (g.status != -1) {
        out.status = g.status;
        out.diag = g.diag;
        return out;
    }
    out.global_read = true;
    // A count of 3 gives {0, 0, 0}, three units read in sequence. A negative count must become 0
    // here, since as a size_t it would ask for an enormous vector.
    std::vector<int32_t> all(size_t(g.units > 0 ? g.units : 0), 0);
    if (!positions) positions = &all;
    // read_bytes has closed its own capture file and put the default hooks back, so the units need
    // a new file and the throwing Exit_Hook again.
    FILE *diag = tmpfile();
    Diag_File = diag;
    Exit_Hook = stop_exit;
    try {
        for (int32_t position : *positions) {
            // Releases the unit of the previous turn before its tables are filled again. Nothing
            // releases the last one, so the caller can still inspect it.
            pu_release();
            Read_PU(position);
        }
    } catch (const Stop &s) {
        out.status = s.status;
    }
    out.diag = slurp(diag);
    fclose(diag);
    Diag_File = stderr;
    Exit_Hook = [](int s) { exit(s); };
    return out;
}

}  // namespace

UnitRead read_units_at(const std::vector<uint8_t> &file, const std::vector<int32_t> &positions) {
    return read_units(file, &positions);
}

UnitRead read_all_units(const std::vector<uint8_t> &file) { return read_units(file, nullptr); }

// The initializer list saves the value before the body clears it, so the destructor restores the
// caller's setting and not 0.
SoftFloat::SoftFloat() : saved(Hard_Float) { Hard_Float = 0; }

// reset() comes last: its run reset frees the arenas that the unit's pools and tables point into.
SoftFloat::~SoftFloat() {
    Hard_Float = saved;
    pu_release();
    TN_Reset();
    INS_Reset();
    BB_Reset();
    IR_Unit_Reset();
    reset();
}

ReadResult read_bytes(const std::vector<uint8_t> &bytes, const std::string &name, bool trace) {
    Vxcgen_Reset();
    Exit_Hook = stop_exit;
    Abort_Hook = stop_abort;
    FILE *diag = tmpfile();
    FILE *tr = tmpfile();
    Diag_File = diag;
    Trace_File = tr;
    if (trace) Parse_Trace_Flag("-tt7,0x10");
    // The copy lets callers pass a temporary vector, as the reader keeps reading from the stream
    // after this call.
    held = bytes;
    if (held.empty()) held.push_back(0);  // fmemopen needs room; the size below says none
    FILE *f = fmemopen(held.data(), held.size(), "rb");
    // The padded buffer would read as a file of one zero byte, so an empty temporary file takes
    // its place and the first read meets the end of file.
    if (bytes.empty()) {
        fclose(f);
        f = tmpfile();
    }
    ReadResult r;
    try {
        Open_IR_Stream(f, name.c_str());
        IR_Trace = trace;
        Read_IR_Controls(trace);
        r.units = Read_IR_Header(name.c_str());
    } catch (const Stop &s) {
        r.status = s.status;
    }
    fflush(stdout);
    r.diag = slurp(diag);
    r.trace = slurp(tr);
    // The global streams are pointed back before the captures are closed, so neither is left
    // naming a closed file.
    Diag_File = stderr;
    Trace_File = stdout;
    fclose(diag);
    fclose(tr);
    Exit_Hook = [](int s) { exit(s); };
    Abort_Hook = [] { abort(); };
    return r;
}

std::vector<uint8_t> fixture(const std::string &text) {
    irw::Output o = irw::build(text);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(o.ok) << "fixture line " << o.line << ": " << o.message;
    return o.bytes;
}

std::vector<uint8_t> fixture_file(const std::string &path) { return fixture(vxtest::read_file(path)); }

std::vector<uint8_t> hex_file(const std::string &path) { return vxtest::read_hex_file(path); }

std::string data_dir() { return std::string(VX_TEST_DATA); }

std::string bin(const std::string &tool) {
    if (tool == "mkir") return vxtest::build_dir() + "/tests/support/irwrite/mkir";
    if (tool == "irdump") return vxtest::build_dir() + "/tests/support/irdump/irdump";
    return vxtest::bin_path(tool);
}

std::string mask_addresses(const std::string &text) {
    // Addresses are found by where the dumps print them, whatever their width: after a symbol's
    // index, at the start of a type line, at the start of a member or parameter line, and as a
    // template or constant-form symbol.
    static const struct {
        std::regex where;
        const char *with;
    } places[] = {
        {std::regex("^( *-?[0-9]+) 0x[0-9a-f]+ ", std::regex::multiline), "$1 ADDR "},
        {std::regex("^0x *[0-9a-f]+ ", std::regex::multiline), "ADDR "},
        {std::regex("^\\t[0-9a-f]+ (?=[A-Z])", std::regex::multiline), "\tADDR "},
        {std::regex("T: 0x[0-9a-f]+'"), "T: ADDR'"},
        {std::regex("<CF: [0-9a-f]+/"), "<CF: ADDR/"},
    };
    std::string out = text;
    // Each pattern works on the result of those before it. For example, "  -9 0x7f10 x" becomes "
    // -9 ADDR x", the index being kept through $1.
    for (const auto &p : places) out = std::regex_replace(out, p.where, p.with);
    return out;
}

}  // namespace irt
