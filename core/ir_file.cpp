// Stand-in IR file: opens the file, reads the magic and flags words and checks the magic; the
// header and global part wait for the IR reader, so Read_IR_Header says so and reports no units.
#include "core/ir_file.h"

#include "core/diag.h"

FILE *IR_File = nullptr;
uint32_t IR_Flags = 0;
int32_t IR_Language = 0;

namespace {

constexpr uint32_t IR_MAGIC = 0xAAAAAAB0u;

bool read_word(FILE *f, uint32_t *w) {
    unsigned char b[4];
    if (fread(b, 1, 4, f) != 4) return false;
    *w = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

}  // namespace

void Open_IR_File(const char *name) {
    IR_File = fopen(name, "rb");
    if (!IR_File) VX_FATAL_ERROR("Could not open %s", name);
    uint32_t magic = 0;
    if (!read_word(IR_File, &magic) || (magic & ~0xFu) != IR_MAGIC || !read_word(IR_File, &IR_Flags))
        VX_FATAL_ERROR("%s is not in proper format.", name);
    IR_Language = int32_t(magic & 0xF);
}

int32_t Read_IR_Header(const char *) {
    Report_Msg(MSG_UNIMPLEMENTED, "Read_IR_Header");
    return -1;
}
