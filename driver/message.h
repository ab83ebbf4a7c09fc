// The driver's one output routine. Every message ("(F) ", "(E) ", "(W) ", "(I) ") and every
// echoed command goes to standard output through drv_message and is flushed at once; the
// driver writes nothing to standard error.
#pragma once

#include <string>

// printf-style; protected blanks (0xFF) are shown as blanks.
void drv_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where formatted text goes; the default writes standard output and flushes it. Tests and the
// fuzz target replace it to capture or drop the text.
extern void (*drv_message_sink)(const std::string &text);
void drv_stdout_sink(const std::string &text);

// Host hooks of the description reader. drv_no_memory prints "(F) out of memory" and ends the
// process with exit code 1; drv_bad_data prints the invalid-processor message and returns.
[[noreturn]] void drv_no_memory();
void drv_bad_data();
