// Text helpers. The length estimate is the exact formatted length plus one, measured by
// formatting with no buffer, so no conversion, width, precision or length modifier can make
// a block too small.
#include "core/support/text_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/support/memory.h"

// Formats printf-style text in two passes, one to measure and one to write, and also takes names
// apart and prints 64-bit numbers. The formatting functions share one routine and differ in the
// small chooser they pass it, which picks the caller's buffer or an arena block. Name helpers
// return a pointer into their input where they can, so such a result lives no longer than the
// name. Other matches and the number texts may sit in static buffers that later calls overwrite.
size_t vsprintf_len(const char *format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return n < 0 ? 1 : size_t(n) + 1;
}

namespace {

char *format_into(char *(*get)(size_t, char *, size_t), char *buffer, size_t size,
                  const char *format, va_list ap) {
    size_t len = vsprintf_len(format, ap);
    char *out = get(len, buffer, size);
    // ap is still unread here because the measuring pass consumed a copy.
    vsnprintf(out, len, format, ap);
    return out;
}

}  // namespace

char *perm_sprintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char *out = format_into([](size_t len, char *, size_t) { return static_cast<char *>(perm_alloc(len)); },
                            nullptr, 0, format, ap);
    va_end(ap);
    return out;
}

char *buf_or_pass_sprintf(char *buffer, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char *out = format_into(
        [](size_t len, char *buf, size_t sz) {
            // len counts the NUL, so a text that fills the buffer exactly stays in it.
            return len <= sz && buf ? buf : static_cast<char *>(pass_alloc(len));
        },
        buffer, size, format, ap);
    va_end(ap);
    return out;
}

char *buf_or_perm_sprintf(char *buffer, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char *out = format_into(
        [](size_t len, char *buf, size_t sz) {
            // Here a text with len equal to size goes to the arena.
            return len < sz && buf ? buf : static_cast<char *>(perm_alloc(len));
        },
        buffer, size, format, ap);
    va_end(ap);
    return out;
}

const char *Wildcard_Match(const char *name, const char *pattern) {
    static char middle_buf[80];
    if (!name || !pattern) return nullptr;
    const char *pct = strrchr(pattern, '%');
    if (!pct) return nullptr;
    size_t prefix_len = size_t(pct - pattern);
    // The conversion is taken as '%' plus one character: "a.%d.c" gives prefix "a." and suffix
    // ".c", so "a.12.c" yields "12".
    const char *suffix = pct[1] ? pct + 2 : pct + 1;
    size_t suffix_len = strlen(suffix);
    size_t name_len = strlen(name);
    // Keeps prefix and suffix from overlapping in a short name, and mid_len below from wrapping.
    if (name_len < prefix_len + suffix_len) return nullptr;
    if (strncmp(name, pattern, prefix_len) != 0) return nullptr;
    if (strcmp(name + name_len - suffix_len, suffix) != 0) return nullptr;
    if (suffix_len == 0) return name + prefix_len;
    size_t mid_len = name_len - prefix_len - suffix_len;
    // Up to 79 characters fit with the NUL; the next such match overwrites them.
    char *out = mid_len < sizeof middle_buf ? middle_buf : static_cast<char *>(perm_alloc(mid_len + 1));
    memcpy(out, name + prefix_len, mid_len);
    out[mid_len] = 0;
    return out;
}

const char *Strip_SF_Prefix(const char *name) {
    if (!name || name[0] != 'S' || name[1] != 'F') return name;
    const char *p = name + 2;
    while (isdigit(static_cast<unsigned char>(*p))) p++;
    // "SF12.x" gives "x", while "SF12x" comes back whole.
    return *p == '.' ? p + 1 : name;
}

const char *Uns64_To_Str(uint32_t low, uint32_t high) {
    static char ring[8][40];
    static int next = 0;
    char *buf = ring[next];
    // A result stays intact until the eighth later call reuses its buffer.
    next = (next + 1) % 8;
    unsigned long long v = (static_cast<unsigned long long>(high) << 32) | low;
    snprintf(buf, sizeof ring[0], "%llu", v);
    return buf;
}
