// irdump: reads a ".B" file with the code generator's reader (head, control block, header and
// global part) and prints Dump_Symtab(3) and Dump_Types(3). "irdump file.B"; a failure ends
// with the reader's report and status.
#include <cstdio>

#include "core/control_assign.h"
#include "core/ir_file.h"
#include "core/symtab.h"
#include "core/trace.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: irdump file.B\n");
        return 1;
    }
    Trace_File = stdout;
    Open_IR_File(argv[1]);
    Read_IR_Controls(0);
    Read_IR_Header(argv[1]);
    Dump_Symtab(3);
    Dump_Types(3);
    fflush(stdout);
    return 0;
}
