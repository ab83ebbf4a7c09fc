// The text of stabs entries: one string entry is built at a time straight into the output, and
// its code, description and value are kept until the entry is closed, so that a long type string
// can be continued on a new ".stabs" line that repeats them. Names inside strings are escaped:
// a quote, a backslash or a newline in a file or member name would otherwise end the string,
// escape the next character or split the directive.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "debuginfo/stab_quote.h"
#include "debuginfo/stabs/stabs_internal.h"

namespace {

constexpr int32_t CONTINUE_LIMIT = 256;
constexpr const char *LABEL_PREFIX = "L$L";

struct PENDING {
    int32_t code, desc;
    STABS_VALUE value;
    int32_t estimate;
};

PENDING Pending = {0, 0, {nullptr, 0}, 0};

void put_value(const STABS_VALUE &v) {
    if (v.symbol && v.number == 0) fprintf(Asm_Out_File, ",%s", v.symbol);
    else if (v.symbol) fprintf(Asm_Out_File, ",%s+%d", v.symbol, int(v.number));
    else fprintf(Asm_Out_File, ",%d", int(v.number));
}

const char *entry_label() { return Cur_PU_Name ? Cur_PU_Name : ""; }

}  // namespace

void Stabs_Begin_Entry(int32_t code, int32_t desc, STABS_VALUE value) {
    Pending = PENDING{code, desc, value, 0};
    fputs("\t.stabs\t\"", Asm_Out_File);
}

void Stabs_End_Line(int32_t final) {
    if (!final) fputs("\\\\", Asm_Out_File);
    fprintf(Asm_Out_File, "\",0x%x,0,%d", unsigned(Pending.code), int(Pending.desc));
    put_value(Pending.value);
    fputc('\n', Asm_Out_File);
    if (!final) fputs("\t.stabs\t\"", Asm_Out_File);
    Pending.estimate = 0;
}

void Stabs_Put(const char *text, int32_t grow) {
    fputs(text, Asm_Out_File);
    Pending.estimate += grow;
}

void Stabs_Printf(int32_t grow, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(Asm_Out_File, format, ap);
    va_end(ap);
    Pending.estimate += grow;
}

void Stabs_Put_Name(const char *name, int32_t grow) {
    Stab_Put_Quoted(Asm_Out_File, name);
    Pending.estimate += grow;
}

void Stabs_Continue_Before(int32_t len, int32_t margin) {
    if (Pending.estimate + len + margin >= CONTINUE_LIMIT) Stabs_End_Line(0);
}

void Stabs_Entry(const char *name, int32_t code, int32_t desc, STABS_VALUE value) {
    Stabs_Begin_Entry(code, desc, value);
    Stabs_Put_Name(name);
    Stabs_End_Line(1);
}

void Stabs_Entry_N(int32_t code, int32_t desc, int32_t value) {
    fprintf(Asm_Out_File, "\t.stabn\t0x%x,0,%d,%d\n", unsigned(code), int(desc), int(value));
}

void Stabs_Define_Label(int32_t n) { fprintf(Asm_Out_File, "%s%d:\n", LABEL_PREFIX, int(n)); }

void Stabs_Entry_N_At_Label(int32_t code, int32_t desc, int32_t n) {
    fprintf(Asm_Out_File, "\t.stabn\t0x%x,0,%d,%s%d-%s\n", unsigned(code), int(desc), LABEL_PREFIX, int(n),
            entry_label());
}

void Stabs_Entry_Reset() { Pending = PENDING{0, 0, {nullptr, 0}, 0}; }
