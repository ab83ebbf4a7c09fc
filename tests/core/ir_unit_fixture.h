// Test helpers for the in-memory IR: a unit scope that starts the TN dictionary, the
// instruction table and the block state afresh and releases the unit's memory at its end, and
// captures of what streams were given.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/support/memory.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "optimizer/flow/removed_blocks.h"

namespace irtest {

inline void reset_ir_state() {
    TN_Reset();
    INS_Reset();
    BB_Reset();
    Dead_BBs = nullptr;
}

// One program unit: tables made as the unit reader makes them, released afterwards.
struct UnitScope {
    explicit UnitScope(int32_t current_tn = 2, int32_t current_literal_tn = 1) {
        reset_ir_state();
        TN_Unit_Setup(current_tn, current_literal_tn, nullptr);
        Reset_INS_Table();
    }
    ~UnitScope() {
        pu_release();
        reset_ir_state();
    }
};

// What a stream holds from its start.
inline std::string read_back(FILE *f) {
    fflush(f);
    rewind(f);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    return out;
}

// Everything f writes to the stream it is given.
template <typename F>
std::string capture(F f) {
    FILE *tmp = tmpfile();
    f(tmp);
    std::string out = read_back(tmp);
    fclose(tmp);
    return out;
}

// While it lives, the trace stream goes to a temporary file; text() gives what was written.
struct TraceCapture {
    FILE *saved = Trace_File;
    FILE *tmp = tmpfile();
    TraceCapture() { Trace_File = tmp; }
    ~TraceCapture() {
        Trace_File = saved;
        fclose(tmp);
    }
    std::string text() { return read_back(tmp); }
};

}  // namespace irtest
