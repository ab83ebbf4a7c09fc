// The one reader of IR-file fields: words, strings, constant bytes, single bytes and markers,
// each traced under its field name ("GT", "GS", "GN", "GB") while the IR-reader trace is on.
// Every read is checked against the end of the file, and every format failure goes through
// IR_FAIL, which names the file and the offset of the field before the internal-error report.
#pragma once
#include <cstdint>
#include <cstdio>

struct MEM_ARENA;

extern FILE *IR_File;           // the one input stream of the run, never closed by the reader
extern const char *IR_Name;     // its name, for messages
extern int32_t IR_Trace;        // trace kind 7 bit 0x10, taken when the file is opened
extern MEM_ARENA *IR_Arena;     // where strings and tables go: permanent, then per unit
extern int64_t IR_Field_Offset; // file offset of the field being read (failure reports)
// When set, called after every field is read with its trace name, file offset and length in
// bytes: the layout of a file as the reader walks it (test tools learn field positions here).
extern void (*IR_Field_Hook)(const char *name, int64_t offset, int64_t length);

// Makes stream the IR input (the file opener and in-process tests); size is measured here.
void IR_Attach_Stream(FILE *stream, const char *name);

// Word: 4 bytes, little-endian.
int32_t Get_IR_Word(const char *name);
// String: null for length byte 0; otherwise a zero-filled buffer of length bytes from IR_Arena.
char *Get_IR_String(const char *name);
// Constant bytes: count 24 gives a 24-byte buffer; any other count c gives |c| bytes followed
// by one zero byte.
uint8_t *Get_IR_Bytes(const char *name, int32_t count);
// One unsigned byte.
int32_t Get_IR_Byte(const char *name);
// A marker word; any other value stops with "Marker %1d expected . got %1d".
void Read_IR_Marker(int32_t expected);

// Position and room left, for the checks of counts and lengths.
int64_t IR_Offset();
int64_t IR_Bytes_Left();
// Moves the stream; an offset outside the file stops with "Failed to seek to %1d in file %s".
void IR_Seek(int64_t offset);

// A count of records that each take at least min_bytes: negative, or more than the rest of the
// file can hold, stops the run.
void IR_Check_Count(int64_t count, const char *what, int64_t min_bytes);

// The format-failure report: "IR file <name>, offset <n>: <text>" on the diagnostic stream, then
// the internal error with the reader's module name "btom" and the caller's line.
[[noreturn]] void IR_Fail_At(int32_t line, const char *format, ...) __attribute__((format(printf, 2, 3)));
#define IR_FAIL(...) IR_Fail_At(__LINE__, __VA_ARGS__)

// Back to the start values (the stream is closed when open).
void IR_Fields_Reset();
