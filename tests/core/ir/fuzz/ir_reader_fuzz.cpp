// Fuzz target of the IR reader: any byte string is read as an IR file held in memory (head,
// control block, header and global part, the symbol and type dumps of what was read, then the
// program units one after the other, each dumped as the trace switches dump it and released as
// main does). A reported failure is a normal outcome; a crash, hang or sanitizer report is not.
#include <cstdint>
#include <cstdio>

#include "core/run/control_assign.h"
#include "core/diag/diag.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/run/run.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

namespace {

struct Stop {};
void stop_exit(int) { throw Stop{}; }
void stop_abort() { throw Stop{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *sink = fopen("/dev/null", "w");
    Vxcgen_Reset();
    TN_Reset();
    INS_Reset();
    BB_Reset();
    IR_Unit_Reset();
    Exit_Hook = stop_exit;
    Abort_Hook = stop_abort;
    Diag_File = sink;
    Trace_File = sink;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb");
    if (!f) return 0;
    if (size == 0) {
        fclose(f);
        return 0;
    }
    try {
        Open_IR_Stream(f, "fuzz.B");
        Read_IR_Controls(0);
        int32_t units = Read_IR_Header("fuzz.B");
        Dump_Symtab(3);
        Dump_Types(3);
        // A few units are enough to reach every record; more would only slow the run.
        for (int32_t i = 0; i < units && i < 4; i++) {
            pu_release();
            Read_PU(0);
            // What the trace switches print after a phase: the tables with the unit's own
            // rows, the blocks and the TNs.
            Dump_Symtab(3);
            Dump_Types(3);
            Dump_BBs();
            Print_All_TNs();
        }
    } catch (const Stop &) {
    }
    fflush(sink);
    pu_release();
    TN_Reset();
    INS_Reset();
    BB_Reset();
    IR_Unit_Reset();
    Vxcgen_Reset();
    return 0;
}
