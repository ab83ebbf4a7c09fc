// Message output for the driver, and the two hooks through which the description reader
// reports its failures to the driver.
#include "driver/options/message.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/run/driver_state.h"
#include "driver/run/scratch_buffer.h"
#include "dvs/reader.h"

void drv_stdout_sink(const std::string &text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void (*drv_message_sink)(const std::string &text) = drv_stdout_sink;

void drv_message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), format, again);
    text.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(again);
  for (char &c : text)
    if (c == PROTECTED_BLANK) c = ' ';
  drv_message_sink(text);
}

void drv_default_exit(int status) { exit(status); }

void (*drv_exit_hook)(int status) = drv_default_exit;

void drv_exit(int status) {
  fflush(stdout);
  drv_exit_hook(status);
  exit(status);  // a hook that returned
}

void drv_no_memory() {
  fputs("(F) out of memory\n", stdout);
  fflush(stdout);
  _Exit(1);
}

// The reader goes on after a rejected description; the lookup that caused it ends the run.
void drv_bad_data() {
  drv_message("(F) invalid/missing information for processor\n");
  drv.bad_processor_data = true;
}

void dvs_no_memory() { drv_no_memory(); }

void dvs_bad_data(const char *) { drv_bad_data(); }
