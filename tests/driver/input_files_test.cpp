// Input words split into name, base name, suffix and suffix class.
#include <gtest/gtest.h>

#include "driver/run/driver_state.h"
#include "driver/options/input_files.h"
#include "tests/driver/driver_harness.h"

// Only the suffix is lowered; name and base keep their case. The base loses directories and a
// drive prefix, and the last dot after the final separator starts the suffix.
TEST(DriverInputFiles, SuffixClasses) {
  struct Row {
    const char *word;
    // PB stands as a literal of its own, since a hex escape would otherwise swallow a following d
    // or f.
    const char *name, *base, *suffix;
    int cls;
  } rows[] = {
      {"a.c", "a.c", "a", "c", 0},
      {"A.C", "A.C", "A", "c", 0},
      {"x.i", "x.i", "x", "i", 1},
      {"dir/sub.cpp", "dir/sub.cpp", "sub", "cpp", 2},
      {"x.cc", "x.cc", "x", "cc", 3},
      {"x.CXX", "x.CXX", "x", "cxx", 4},
      {"x.ixx", "x.ixx", "x", "ixx", 5},
      {"x.src", "x.src", "x", "src", 6},
      {"x.S", "x.S", "x", "s", 7},
      {"x.asm", "x.asm", "x", "asm", 8},
      {"c:x.obj", "c:x.obj", "x", "obj", 9},
      {"x.o", "x.o", "x", "o", 10},
      {"x.fga", "x.fga", "x", "fga", 13},
      {"lib.LIB", "lib.LIB", "lib", "lib", 14},
      {"x.a", "x.a", "x", "a", 16},
      {"d.x/file", "d.x/file", "file", "", CLASS_UNKNOWN},
      {"d.x\\file", "d.x\\file", "file", "", CLASS_UNKNOWN},
      {"noext", "noext", "noext", "", CLASS_UNKNOWN},
      {"x.", "x.", "x", "", CLASS_UNKNOWN},
      {"x.tar.gz", "x.tar.gz", "x.tar", "gz", CLASS_UNKNOWN},
      {"my dir/my file.c", "my" PB "dir/my" PB "file.c", "my" PB "file", "c", 0},
  };
  for (const Row &r : rows) {
    // Identifying again resets the driver, so each row starts with no inputs.
    drvtest::identify(drvtest::kArgv0);
    add_file(r.word);
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(drv.inputs.size(), 1u);
    const FileEntry &f = drv.inputs[0];
    EXPECT_EQ(f.name, r.name) << r.word;
    EXPECT_EQ(f.base, r.base) << r.word;
    EXPECT_EQ(f.suffix, r.suffix) << r.word;
    EXPECT_EQ(f.cls, r.cls) << r.word;
  }
}

TEST(DriverInputFiles, SourceCount) {
  drvtest::parse({"a.c", "b.cpp", "c.s", "d.obj", "e.lib", "f.asm"});
  // Counts a.c, b.cpp, c.s and f.asm; the object and the library remain inputs only.
  EXPECT_EQ(source_count(), 4);
  EXPECT_EQ(drv.inputs.size(), 6u);
}
