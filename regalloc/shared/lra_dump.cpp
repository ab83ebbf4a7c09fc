// The dump of one bound block between two banners: every machine instruction in cycle form with
// its TN numbers and their registers, and the source trees under trace kind 20 bit 0x100.
#include "regalloc/shared/lra_dump.h"

#include <cstdio>

#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/diag/trace.h"

void Print_LRA_BB(BB *bb, const char *title) {
    static const char banner[] = "===================================================================\n";
    static_assert(sizeof banner == 69, "the banner is 67 '=' and a newline");
    fprintf(Trace_File, "\n%sBB:%d %s\n%s\n", banner, int(bb->BB_num), title ? title : "", banner);
    Print_BB_CGINS(bb, 1, 3, Trace_On(20, 0x100, bb) != 0);
}
