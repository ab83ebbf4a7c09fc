// The instruction counts of emission and the offset comment of the xml object description,
// which is 4 bytes per counted instruction.
#include "codegen/emit/emit_counts.h"

#include <cstdio>

#include "core/run/configure.h"

int32_t Emitted_Insts = 0;
int32_t Emitted_Insts_Total = 0;

int32_t Count_Emitted_Insts(int32_t n) {
    Emitted_Insts += n;
    return n;
}

void Emit_Insn_Offset_Comment(std::string &text) {
    char buf[48];
    snprintf(buf, sizeof buf, "\t%s%d%s", "<!-- ", int(uint32_t(Emitted_Insts) * 4u - 4u), " -->");
    text += buf;
}

void Emit_Counts_Reset() {
    Emitted_Insts = 0;
    Emitted_Insts_Total = 0;
}

int32_t GPR_Save_Area_Size(int32_t n) {
    int32_t count = 0;
    for (int32_t r = n < 0 ? 0 : n; r < 32; r++)
        if (!GPR_Reserved[r]) count++;
    return 4 * count;
}
