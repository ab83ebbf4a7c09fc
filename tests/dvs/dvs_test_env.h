// Shared set-up of the description tests: the stand-in host hooks and fatal_msg (which record
// what they were given), a reset of every piece of global state, and fixture trees laid out as
// T/bin + T/dvs the way an installed tool chain is.
#pragma once

#include "tests/support/test_support.h"

#include <string>
#include <vector>

// Thrown by the stand-in fatal_msg so a test can see the message number.
struct test_fatal {
  int code;
};

extern std::vector<std::string> bad_data_paths;  // every dvs_bad_data call, in order
extern bool bad_data_is_fatal;                    // act as the assembler: fatal 767

// Clears the reader, query, tables, install state and the records above.
void reset_dvs_state();

// A temporary T with T/bin/ and T/dvs/ holding the fixture folder's files; dvs_init is run as
// a program T/bin/vxcasm would run it.
struct fixture_tree {
  vxtest::TempDir dir;
  std::string bin, dvs;
  explicit fixture_tree(const std::string &fixture);
  std::string dvs_file(const std::string &name) const { return dvs + "/" + name; }
};

// The file name part of a path ("" for null).
std::string base_name(const char *path);
