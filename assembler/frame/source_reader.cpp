// The assembler's source reader: big reads into its own buffer and line splitting with memchr.
#include "assembler/frame/source_reader.h"

#include <cstring>

SourceReader g_source_reader;

void source_reader_open(SourceReader &reader, FILE *file) {
    reader.file = file;
    if (!reader.buffer) reader.buffer.reset(new char[SOURCE_READ_CHUNK]);
    reader.begin = reader.end = reader.clean_until = 0;
    reader.at_eof = file == nullptr;
}

namespace {
// Moves what is left to the front and fills the rest of the buffer from the stream.
void refill(SourceReader &reader) {
    if (!reader.file || !reader.buffer) {
        reader.at_eof = true;
        return;
    }
    char *data = reader.buffer.get();
    size_t left = reader.end - reader.begin;
    if (left && reader.begin) memmove(data, data + reader.begin, left);
    reader.clean_until -= reader.begin;
    reader.begin = 0;
    reader.end = left;
    size_t got = fread(data + left, 1, SOURCE_READ_CHUNK - left, reader.file);
    if (got == 0) reader.at_eof = true;
    reader.end += got;
}
}  // namespace

bool source_reader_line(SourceReader &reader, std::string &line, size_t most) {
    if (most > SOURCE_READ_CHUNK / 2) most = SOURCE_READ_CHUNK / 2;
    for (;;) {
        const char *at = reader.buffer ? reader.buffer.get() + reader.begin : nullptr;
        size_t available = reader.end - reader.begin;
        size_t look = available < most ? available : most;
        const void *nl = look ? memchr(at, '\n', look) : nullptr;
        // A line is complete at its newline, at the length bound, or at the end of the stream.
        if (nl || available >= most || (reader.at_eof && available)) {
            size_t n = nl ? static_cast<size_t>(static_cast<const char *>(nl) - at) + 1 : look;
            // NUL bytes are sought once per stretch of the buffer, not once per line.
            if (reader.clean_until < reader.begin + n) {
                const char *data = reader.buffer.get();
                const void *nul = memchr(data + reader.clean_until, 0, reader.end - reader.clean_until);
                reader.clean_until = nul ? static_cast<size_t>(static_cast<const char *>(nul) - data) : reader.end;
            }
            size_t keep = reader.clean_until < reader.begin + n ? reader.clean_until - reader.begin : n;
            line.clear();
            line.append(at, keep);  // after the clear: no general replace
            reader.begin += n;
            if (reader.clean_until < reader.begin) reader.clean_until = reader.begin;
            return true;
        }
        if (reader.at_eof) {
            line.clear();
            return false;
        }
        refill(reader);
    }
}

int source_reader_getc(SourceReader &reader) {
    if (reader.begin == reader.end) {
        if (reader.at_eof) return EOF;
        refill(reader);
        if (reader.begin == reader.end) return EOF;
    }
    int c = static_cast<unsigned char>(reader.buffer[reader.begin++]);
    if (reader.clean_until < reader.begin) reader.clean_until = reader.begin;
    return c;
}
