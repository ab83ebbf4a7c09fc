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
// process with exit code 1; drv_bad_data prints the invalid-processor message, records the
// failure for the processor lookup under way (which then ends the run) and returns.
[[noreturn]] void drv_no_memory();
void drv_bad_data();

// Ends the run after a fatal message (standard output flushed first). The default calls exit;
// in-process tests and the fuzz target replace it with one that throws, and it never returns.
extern void (*drv_exit_hook)(int status);
[[noreturn]] void drv_exit(int status);
