// Readable text of encoded C++ names, for the assembler's messages and cross reference.
#pragma once

#include <cstddef>

// The readable text of an encoded name in a buffer shared by the whole program (valid until the
// next call), or the name itself when it is not a complete, valid encoding.
const char *demangle_name(const char *name);

// One decoding attempt into buffer (capacity bytes including the terminating zero). Sets *error
// when the name does not decode, *overflow when the text did not fit, and *needed to the buffer
// size that would hold it. Returns true when the buffer holds the decoded text.
bool dm_decode(const char *name, char *buffer, std::size_t capacity, bool *error, bool *overflow,
               std::size_t *needed);

// Longest compressed-name expansion accepted; matches the longest name messages show.
constexpr std::size_t kDmMaxExpansion = 8199;
// Deepest nesting of types, names and arguments accepted, so no name can exhaust the stack.
constexpr int kDmMaxDepth = 256;
