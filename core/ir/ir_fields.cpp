// Field reader of the IR file. The stream is read field by field; the reader keeps its own
// position and the file's size, so that no read or allocation can go past what the file holds:
// the front end's file is trusted for its meaning, never for its lengths.
#include "core/ir/ir_fields.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/diag/trace.h"

FILE *IR_File = nullptr;
const char *IR_Name = "";
int32_t IR_Trace = 0;
MEM_ARENA *IR_Arena = &Perm_Arena;
int64_t IR_Field_Offset = 0;
void (*IR_Field_Hook)(const char *, int64_t, int64_t) = nullptr;

namespace {

int64_t ir_pos = 0;   // offset of the next byte to read
int64_t ir_size = 0;  // bytes in the file

FILE *trace_stream() { return Trace_File ? Trace_File : stdout; }

void field_read(const char *name) {
    if (IR_Field_Hook) IR_Field_Hook(name, IR_Field_Offset, ir_pos - IR_Field_Offset);
}

// Reads n bytes or stops at the end of the file.
void read_raw(void *to, int64_t n) {
    if (n > ir_size - ir_pos || fread(to, 1, size_t(n), IR_File) != size_t(n))
        IR_FAIL("unexpected end of IR file");
    ir_pos += n;
}

int32_t raw_word() {
    unsigned char b[4];
    read_raw(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

}  // namespace

void IR_Attach_Stream(FILE *stream, const char *name) {
    IR_File = stream;
    IR_Name = name ? name : "";
    ir_pos = ir_size = 0;
    IR_Field_Offset = 0;
    if (!stream) return;
    // A directory opens but holds no bytes; a stream without a descriptor (a file held in
    // memory) is measured by seeking to its end.
    struct stat st;
    int fd = fileno(stream);
    if (fd >= 0 && fstat(fd, &st) == 0) {
        ir_size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
    } else if (fseek(stream, 0, SEEK_END) == 0) {
        long end = ftell(stream);
        ir_size = end > 0 ? end : 0;
    }
    rewind(stream);
}

int32_t Get_IR_Word(const char *name) {
    IR_Field_Offset = ir_pos;
    int32_t w = raw_word();
    if (IR_Trace) fprintf(trace_stream(), "GT %-20s: %08x\n", name, uint32_t(w));
    field_read(name);
    return w;
}

char *Get_IR_String(const char *name) {
    IR_Field_Offset = ir_pos;
    unsigned char l;
    read_raw(&l, 1);
    char *text = nullptr;
    if (l != 0) {
        int64_t length = l;
        if (l == 0xFF) {
            length = raw_word();
            if (length < 1) IR_FAIL("string length %lld below 1", static_cast<long long>(length));
        }
        if (length - 1 > ir_size - ir_pos)
            IR_FAIL("unexpected end of IR file: string of %lld characters longer than the rest of the file", static_cast<long long>(length - 1));
        text = static_cast<char *>(mem_alloc(size_t(length), IR_Arena));
        read_raw(text, length - 1);
    }
    if (IR_Trace) {
        if (text) fprintf(trace_stream(), "GS %-20s: '%s'\n", name, text);
        else fprintf(trace_stream(), "GS %-20s: NULL\n", name);
    }
    field_read(name);
    return text;
}

uint8_t *Get_IR_Bytes(const char *name, int32_t count) {
    IR_Field_Offset = ir_pos;
    int64_t n = count < 0 ? -int64_t(count) : int64_t(count);
    if (n > ir_size - ir_pos)
        IR_FAIL("unexpected end of IR file: %lld constant bytes longer than the rest of the file", static_cast<long long>(n));
    uint8_t *bytes = static_cast<uint8_t *>(mem_alloc(size_t(count == 24 ? 24 : n + 1), IR_Arena));
    read_raw(bytes, n);
    if (IR_Trace) {
        FILE *t = trace_stream();
        fprintf(t, "GN %-20s: %1d ", name, int(count));
        for (int64_t i = 0; i < n; i++) fprintf(t, "%02x", bytes[i]);
        fputc('\n', t);
    }
    field_read(name);
    return bytes;
}

int32_t Get_IR_Byte(const char *name) {
    IR_Field_Offset = ir_pos;
    unsigned char b;
    read_raw(&b, 1);
    if (IR_Trace) fprintf(trace_stream(), "GB %-20s: %08x\n", name, unsigned(b));
    field_read(name);
    return b;
}

void Read_IR_Marker(int32_t expected) {
    int32_t got = Get_IR_Word("marker");
    if (got != expected) IR_FAIL("Marker %1d expected . got %1d", int(expected), int(got));
}

int64_t IR_Offset() { return ir_pos; }

int64_t IR_Bytes_Left() { return ir_size - ir_pos; }

void IR_Seek(int64_t offset) {
    // A seek past the end succeeds on most systems; the reader treats it as the failure it is.
    if (offset < 0 || offset > ir_size || fseek(IR_File, long(offset), SEEK_SET) != 0) {
        IR_Field_Offset = offset;
        IR_FAIL("Failed to seek to %1d in file %s", int(offset), IR_Name);
    }
    ir_pos = offset;
}

void IR_Check_Count(int64_t count, const char *what, int64_t min_bytes) {
    if (count < 0) IR_FAIL("negative %s %lld", what, static_cast<long long>(count));
    if (min_bytes > 0 && count > (ir_size - ir_pos) / min_bytes)
        IR_FAIL("unexpected end of IR file: %s %lld does not fit in the rest of the file", what, static_cast<long long>(count));
}

void IR_Fail_At(int32_t line, const char *format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    fflush(stdout);
    FILE *d = Diag_File ? Diag_File : stderr;
    fprintf(d, "IR file %s, offset %lld: %s\n", IR_Name, static_cast<long long>(IR_Field_Offset), text);
    fflush(d);
    Err_Src_File = "btom";
    Err_Src_Line = line;
    Internal_Error("%s", text);
}

void IR_Fields_Reset() {
    if (IR_File) fclose(IR_File);
    IR_File = nullptr;
    IR_Name = "";
    IR_Trace = 0;
    IR_Arena = &Perm_Arena;
    IR_Field_Offset = 0;
    ir_pos = ir_size = 0;
}
