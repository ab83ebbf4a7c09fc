// Text helpers: formatting into arena memory after measuring the length, matching a name
// against a pattern with one conversion, stripping the generated "SF<digits>." prefix, and
// printing unsigned 64-bit values into a ring of eight buffers.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// An upper bound of the formatted length, the NUL included.
size_t vsprintf_len(const char *format, va_list ap);
char *perm_sprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *buf_or_pass_sprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
char *buf_or_perm_sprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
const char *Wildcard_Match(const char *name, const char *pattern);
const char *Strip_SF_Prefix(const char *name);
const char *Uns64_To_Str(uint32_t low, uint32_t high);
