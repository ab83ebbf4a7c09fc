// The record conventions of the own format: one line per record, numbers in decimal, texts in
// double quotes without escaping. A record goes straight to the assembly output (direct) or to
// the deferred chain, which is written once, oldest block first, inside the language-marker
// routine at the end of the file. A long record is continued on a line whose prefix repeats
// its directive and an empty first field.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diag/diag.h"
#include "core/run/outputs.h"
#include "debuginfo/own/own_internal.h"

int32_t Own_Line_Estimate = 0;

namespace {

constexpr int64_t DBUF_MIN = 1024;

DBUF *Cur_Dbuf = nullptr;
std::string Prefix;

// A line break inside a name or path would split the record and put source text into the
// output as a line of its own: it is written as a blank.
std::string one_line(const char *text) {
    std::string s = text ? text : "";
    for (char &c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void put_bytes(const char *text, size_t n) {
    while (n > 0) {
        if (!Cur_Dbuf || Cur_Dbuf->left <= 0) Dbuf_New(int64_t(n));
        size_t room = size_t(Cur_Dbuf->left);
        size_t take = n < room ? n : room;
        memcpy(Cur_Dbuf->pos, text, take);
        Cur_Dbuf->pos += take;
        Cur_Dbuf->left -= int64_t(take);
        text += take;
        n -= take;
    }
}

void out(int32_t deferred, const char *text) {
    if (deferred)
        put_bytes(text, strlen(text));
    else
        fputs(text, Asm_Out_File);
}

}  // namespace

void Dbuf_New(int64_t size) {
    int64_t cap = size > DBUF_MIN ? size : DBUF_MIN;
    DBUF *d = static_cast<DBUF *>(malloc(sizeof(DBUF)));
    char *data = d ? static_cast<char *>(malloc(size_t(cap))) : nullptr;
    if (!data) {
        free(d);
        VX_FATAL_ERROR("Out of memory for dbufs");
    }
    *d = DBUF{Cur_Dbuf, data, cap, cap, data};
    Cur_Dbuf = d;
}

void Dbuf_Put_Byte(char byte) {
    if (!Cur_Dbuf || Cur_Dbuf->left <= 0) Dbuf_New(DBUF_MIN);
    *Cur_Dbuf->pos++ = byte;
    Cur_Dbuf->left--;
}

void Dbuf_Put_String(const char *text, int32_t comma, int32_t quote) {
    if (comma) Dbuf_Put_Byte(',');
    if (quote) Dbuf_Put_Byte('"');
    std::string s = one_line(text);
    put_bytes(s.data(), s.size());
    if (quote) Dbuf_Put_Byte('"');
}

void Dbuf_Put_Number(int32_t value, int32_t comma) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", int(value));
    Dbuf_Put_String(buf, comma, 0);
}

void Dbuf_Next_Item(int32_t len, int32_t deferred) {
    if (Own_Line_Estimate + len >= OWN_LINE_LIMIT) {
        Dbuf_End_Line(deferred);
        out(deferred, Prefix.c_str());
    } else {
        out(deferred, ",");
    }
    Own_Line_Estimate += len;
}

void Dbuf_End_Line(int32_t deferred) {
    out(deferred, "\n");
    Own_Line_Estimate = 0;
}

void Dbuf_Flush() {
    DBUF *oldest = nullptr;
    // Reverse the links so that the oldest block is written first.
    for (DBUF *d = Cur_Dbuf; d;) {
        DBUF *prev = d->prev;
        d->prev = oldest;
        oldest = d;
        d = prev;
    }
    Cur_Dbuf = nullptr;
    for (DBUF *d = oldest; d;) {
        fwrite(d->data, 1, size_t(d->cap - d->left), Asm_Out_File);
        DBUF *next = d->prev;
        free(d->data);
        free(d);
        d = next;
    }
}

void Own_Set_Prefix(const char *prefix) { Prefix = prefix; }

void Own_Begin(int32_t deferred, const char *directive) {
    std::string line = std::string("\t") + directive + "\t";
    out(deferred, line.c_str());
    Own_Line_Estimate = 0;
    Prefix = line + ",";
}

void Own_Text(int32_t deferred, const char *text) { out(deferred, text); }

void Own_Name(int32_t deferred, const char *text, int32_t quote) {
    std::string s = one_line(text);
    if (quote) s = "\"" + s + "\"";
    out(deferred, s.c_str());
}

void Own_Num(int32_t deferred, int32_t value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", int(value));
    out(deferred, buf);
}

void Own_Comma(int32_t deferred) { out(deferred, ","); }

void Own_Records_Reset() {
    while (Cur_Dbuf) {
        DBUF *prev = Cur_Dbuf->prev;
        free(Cur_Dbuf->data);
        free(Cur_Dbuf);
        Cur_Dbuf = prev;
    }
    Prefix.clear();
    Own_Line_Estimate = 0;
}
