// irdump: reads a ".B" file with the code generator's reader (head, control block, header and
// global part) and prints Dump_Symtab(3) and Dump_Types(3). With --units it then reads every
// program unit from where the previous one ended and prints its blocks and TNs, releasing the
// unit's memory after each as vxcgen does; --soft-float reads them with hardware floating point
// off; --bench reads the units without dumps and prints, per unit, the reading time and the
// memory held after the unit's release. "irdump [--units] [--soft-float] [--bench] file.B"; a
// failure ends with the reader's report and status.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

int main(int argc, char **argv) {
    bool units = false, soft_float = false, bench = false, bad = false;
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--units") == 0) units = true;
        else if (strcmp(argv[i], "--soft-float") == 0) soft_float = true;
        else if (strcmp(argv[i], "--bench") == 0) bench = units = true;
        else if (!file && argv[i][0] != '-') file = argv[i];
        else bad = true;
    }
    if (!file || bad) {
        fprintf(stderr, "usage: irdump [--units] [--soft-float] [--bench] file.B\n");
        return 1;
    }
    Trace_File = stdout;
    Open_IR_File(file);
    Read_IR_Controls(0);
    int32_t n = Read_IR_Header(file);
    if (!bench) {
        Dump_Symtab(3);
        Dump_Types(3);
    }
    if (units) {
        if (soft_float) Hard_Float = 0;
        for (int32_t i = 0; i < n; i++) {
            auto start = std::chrono::steady_clock::now();
            Read_PU(0);
            if (!bench) {
                Dump_BBs();
                Print_All_TNs();
            }
            pu_release();
            if (bench) {
                double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
                auto marks = [](const MEM_ARENA &a) {
                    int32_t k = 0;
                    for (const MEM_MARK *m = a.list; m; m = m->next) k++;
                    return k;
                };
                printf("unit %d: %.1f us, heap %zu bytes, unit arena %d blocks, pass arena %d blocks\n", int(i + 1), us,
                       size_t(mallinfo2().uordblks), marks(PU_Arena), marks(Pass_Arena));
            }
        }
    }
    fflush(stdout);
    return 0;
}
