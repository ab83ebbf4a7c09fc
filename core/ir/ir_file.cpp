// Opening the IR file: the magic word with its language code and the flags word.
#include "core/ir/ir_file.h"

#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"

uint32_t IR_Flags = 0;
int32_t IR_Language = 0;

namespace {

constexpr uint32_t IR_MAGIC = 0xAAAAAAB0u;

}  // namespace

void Open_IR_File(const char *name) {
    IR_Trace = Trace_On(7, 0x10) != 0;
    FILE *f = fopen(name, "rb");
    if (!f) VX_FATAL_ERROR("Could not open %s", name);
    Open_IR_Stream(f, name);
}

void Open_IR_Stream(FILE *f, const char *name) {
    IR_Attach_Stream(f, name);
    IR_Arena = &Perm_Arena;
    // A file too short for a magic word is no IR file at all.
    if (IR_Bytes_Left() < 4) VX_FATAL_ERROR("%s is not in proper format.", name);
    uint32_t magic = uint32_t(Get_IR_Word("magic"));
    bool bad = (magic & ~0xFu) != IR_MAGIC;
    if (bad && IR_Bytes_Left() < 4) VX_FATAL_ERROR("%s is not in proper format.", name);
    IR_Flags = uint32_t(Get_IR_Word("flags"));
    if (bad) VX_FATAL_ERROR("%s is not in proper format.", name);
    IR_Language = int32_t(magic & 0xF);
}
