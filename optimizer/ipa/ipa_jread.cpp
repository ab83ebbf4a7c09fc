// Reading the J data back, word by word, string by string and byte by byte, from the memory
// buffer (at the read offset, never past what the writer put there) or from the J file. A read
// that would leave the data is an internal error: the J data is made by this program, so running
// out of it means the units and the data disagree, and nothing read after that can be trusted.
#include <sys/stat.h>

#include <cstring>

#include "core/diag/diag.h"
#include "optimizer/ipa/ipa_data.h"

namespace ipa_jread_impl {

[[noreturn]] void out_of_data() { VX_INTERNAL_ERROR("J file out of sync: unexpected end of data"); }

// Reads count bytes; false when fewer are left (the read offset then stays where it was in
// memory; the file's position is of no further use).
bool take(uint8_t *out, size_t count) {
    IPA_RUN &r = Ipa_Run;
    if (r.j_in_memory) {
        if (!r.buf || r.buf_read > r.buf_len || r.buf_len - r.buf_read < count) return false;
        if (count) memcpy(out, r.buf + r.buf_read, count);
        r.buf_read += count;
        return true;
    }
    return r.j_in && fread(out, 1, count, r.j_in) == count;
}

}  // namespace ipa_jread_impl

using namespace ipa_jread_impl;

bool get_j_word_or_end(uint32_t *word) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    *word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

uint32_t get_j_word() {
    uint32_t w;
    if (!get_j_word_or_end(&w)) out_of_data();
    return w;
}

void get_j_bytes(uint8_t *out, size_t count) {
    if (!take(out, count)) out_of_data();
}

uint64_t ipa_j_left() {
    IPA_RUN &r = Ipa_Run;
    if (r.j_in_memory) return r.buf && r.buf_read < r.buf_len ? r.buf_len - r.buf_read : 0;
    if (!r.j_in) return 0;
    struct stat st;
    long at = ftell(r.j_in);
    if (at < 0 || fstat(fileno(r.j_in), &st) != 0 || st.st_size < at) return 0;
    return uint64_t(st.st_size) - uint64_t(at);
}

void get_str(char *buffer, size_t size) {
    IPA_RUN &r = Ipa_Run;
    if (!size) VX_INTERNAL_ERROR("get_str buffer overflow");
    if (r.j_in_memory) {
        const uint8_t *at = r.buf && r.buf_read < r.buf_len ? r.buf + r.buf_read : nullptr;
        const void *end = at ? memchr(at, 0, r.buf_len - r.buf_read) : nullptr;
        if (!end) VX_INTERNAL_ERROR("J buffer string overflow");
        size_t len = size_t(static_cast<const uint8_t *>(end) - at);
        // Cutting the string would leave its tail to be read as the next item.
        if (len + 1 > size) VX_INTERNAL_ERROR("get_str buffer overflow");
        memcpy(buffer, at, len + 1);
        r.buf_read += len + 1;
        return;
    }
    size_t len = 0;
    for (;;) {
        int c = r.j_in ? getc(r.j_in) : EOF;
        if (c == EOF || c == ' ') break;
        if (len + 1 >= size) VX_INTERNAL_ERROR("get_str buffer overflow");
        buffer[len++] = char(c);
    }
    buffer[len] = 0;
}
