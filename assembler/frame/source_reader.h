// Source lines read from a stream through a large buffer of the assembler's own: the stream
// is asked for big pieces with fread, and lines are split off the buffer here, as fgets with a
// bound of 32,768 would give them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

constexpr size_t SOURCE_READ_CHUNK = size_t(1) << 16;  // room of the buffer; at least twice a line

struct SourceReader {
    FILE *file = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t begin = 0, end = 0;  // the bytes read and not yet handed out
    size_t clean_until = 0;     // from begin up to here the buffer holds no NUL byte
    bool at_eof = false;        // the stream gave nothing more (end of file or an error)
};

// Starts reading `file` (null: nothing to read) from where the stream stands.
void source_reader_open(SourceReader &reader, FILE *file);
// Reads one line of at most `most` characters up to and with its newline; the text kept ends
// at a NUL byte (so it never holds one), though the reader moves past the whole physical
// piece. False at end of file.
bool source_reader_line(SourceReader &reader, std::string &line, size_t most);
// The next byte, or EOF.
int source_reader_getc(SourceReader &reader);

// The reader of the outermost source, opened by pass 1 on its stream.
extern SourceReader g_source_reader;
