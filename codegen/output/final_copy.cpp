// The final copy reads the second output once for the ordinary lines, once more for the
// deferred lines when there are any, and once per group that was seen. Lines are read in
// pieces of at most 8,189 characters; each piece is classified by its own first character.
#include "codegen/output/final_copy.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "codegen/output/section_names.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/run/outputs.h"

namespace {

constexpr int LINE_BUFFER = 8190;

// A '<' line whose group character is outside 1..127, or is the line end itself, has no group:
// it is an ordinary line (taking the newline as a group would join the line to the next one).
int group_of(const char *piece) {
    if (piece[0] != '<') return 0;
    unsigned c = static_cast<unsigned char>(piece[1]);
    return c >= 1 && c <= 127 && c != '\n' ? int(c) : 0;
}

}  // namespace

void Copy_Temp_Asm_File() {
    if (Object_Format == OFORM_XML) return;
    FILE *out = Asm_Out_File;
    Emit_Data_Section_Line(out);
    // A failed write to the second output must not leave a truncated file that passes.
    bool ok = fflush(Temp_Asm_File) == 0 && !ferror(Temp_Asm_File);
    ok = fclose(Temp_Asm_File) == 0 && ok;
    Temp_Asm_File = nullptr;
    if (!ok) VX_FATAL_ERROR("Error writing file %s", Temp_File_Name);
    // Only a file gives back what was written to it: a device or pipe would give nothing (the
    // data lost from the assembly), never end, or never open.
    struct stat st;
    if (stat(Temp_File_Name, &st) == 0 && !S_ISREG(st.st_mode))
        VX_FATAL_ERROR("Cannot read back %s: not a regular file", Temp_File_Name);
    FILE *in = fopen(Temp_File_Name, "r");
    if (!in) Report_Msg(MSG_CANT_OPEN_TEMP, Temp_File_Name);
    Temp_Asm_File = in;

    static char piece[LINE_BUFFER];
    bool deferred = false;
    bool groups[128] = {};
    bool any_group = false;
    while (fgets(piece, sizeof piece, in)) {
        if (piece[0] == '>') {
            deferred = true;
        } else if (int g = group_of(piece)) {
            groups[g] = any_group = true;
        } else if (piece[0] == '-') {
            fputc(' ', out);
            fputs(piece + 1, out);
        } else {
            fputs(piece, out);
        }
    }
    if (deferred) {
        rewind(in);
        while (fgets(piece, sizeof piece, in))
            if (piece[0] == '>') fputs(piece + 1, out);
    }
    for (int g = 1; any_group && g <= 127; g++) {
        if (!groups[g]) continue;
        rewind(in);
        while (fgets(piece, sizeof piece, in))
            if (group_of(piece) == g) fputs(piece + 2, out);
    }
    if (ferror(in)) VX_FATAL_ERROR("Error reading file %s", Temp_File_Name);
    if (fflush(out) != 0 || ferror(out)) Report_Msg(MSG_CANT_WRITE, Asm_File_Name);
}
