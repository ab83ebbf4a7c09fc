// Opening and closing the outputs. The second output is truncated when it is opened, so a file
// left by an earlier run is never merged into this one, and opened in append mode as the data
// writers expect. A full disk must never pass as success: closing checks every stream.
#include "core/run/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"

FILE *Asm_Out_File = nullptr;
FILE *Temp_Asm_File = nullptr;

namespace {

// The names of the outputs that a stop removes, copied when each is opened (the name globals
// may change in tests); read by signal handlers, hence the volatile pointers.
char *volatile discard_asm = nullptr;
char *volatile discard_temp = nullptr;

// A copy of the name when the stream writes a regular file, else null.
char *regular_name(FILE *stream, const char *name) {
    struct stat st;
    if (!stream || !name || fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return strdup(name);
}

void forget(char *volatile *slot) {
    char *name = *slot;
    *slot = nullptr;
    free(name);
}

bool same_file(const struct stat &a, const struct stat &b) {
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opening an output for writing truncates it: refuse names that lead to the IR file or to the
// other output, which would be destroyed or mixed.
void check_distinct() {
    struct stat ir, s, d;
    bool have_ir = IR_File && fstat(fileno(IR_File), &ir) == 0;
    bool have_s = stat(Asm_File_Name, &s) == 0;
    bool have_d = stat(Temp_File_Name, &d) == 0;
    const char *clash = nullptr;
    if (have_ir && have_s && same_file(ir, s)) clash = Asm_File_Name;
    else if (have_ir && have_d && same_file(ir, d)) clash = Temp_File_Name;
    if (clash) {
        Ctrl_Error("output %s is the IR file", clash);
        Vx_Exit(1);
    }
    if ((have_s && have_d && same_file(s, d)) || (!have_s && strcmp(Asm_File_Name, Temp_File_Name) == 0)) {
        Ctrl_Error("the assembly output and the second output are the same file: %s", Asm_File_Name);
        Vx_Exit(1);
    }
}

}  // namespace

void Open_Outputs() {
    check_distinct();
    Asm_Out_File = fopen(Asm_File_Name, "w");
    if (!Asm_Out_File) Report_Msg(MSG_CANT_OPEN_TEMP, Asm_File_Name);
    if (strcmp(Asm_File_Name, "/dev/tty") == 0) setvbuf(Asm_Out_File, nullptr, _IONBF, 0);
    forget(&discard_asm);
    discard_asm = regular_name(Asm_Out_File, Asm_File_Name);
    int fd = open(Temp_File_Name, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
    Temp_Asm_File = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (!Temp_Asm_File) {
        if (fd >= 0) close(fd);
        Report_Msg(MSG_CANT_OPEN_TEMP, Temp_File_Name);
    }
    forget(&discard_temp);
    discard_temp = regular_name(Temp_Asm_File, Temp_File_Name);
}

namespace {

// Flushes and closes one stream; false when any write to it failed.
bool close_checked(FILE **f) {
    if (!*f) return true;
    bool ok = fflush(*f) == 0 && !ferror(*f);
    ok = fclose(*f) == 0 && ok;
    *f = nullptr;
    return ok;
}

}  // namespace

void Close_Outputs() {
    if (!close_checked(&Temp_Asm_File)) VX_FATAL_ERROR("Error writing to %s", Temp_File_Name);
    if (!close_checked(&Asm_Out_File)) VX_FATAL_ERROR("Error writing to %s", Asm_File_Name);
    Outputs_Reset();
}

void Discard_Outputs() {
    if (char *name = discard_asm) unlink(name);
    if (char *name = discard_temp) unlink(name);
}

void Discard_Outputs_On_Signal(int) { Discard_Outputs(); }

void Outputs_Reset() {
    forget(&discard_asm);
    forget(&discard_temp);
}
