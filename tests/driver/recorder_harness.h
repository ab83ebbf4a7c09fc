// Runs the built driver against recorders: an install directory whose bin/ holds a link to
// build/bin/vxcppc and the recorder under every outside tool's name, a temporary directory of
// its own, and the recorder log read back as records.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace rectest {

struct Record {
  std::string name;               // the name the recorder was started under
  long parent = 0;                // its parent's process id
  std::vector<std::string> args;  // after argument 0
  std::vector<std::string> file;  // lines of a "-d" file, quotes removed
  std::vector<std::string> input; // standard input lines (VXREC_STDIN)
};

struct Install {
  vxtest::TempDir t;
  std::string bin;   // the driver's directory
  std::string tmp;   // TMP of the runs
  std::string work;  // the runs' current directory
  std::string log;   // VXREC_LOG

  // bin_dir and tmp_dir are relative to the temporary directory.
  explicit Install(const std::string &bin_dir = "bin", const std::string &tmp_dir = "tmp");

  // Runs bin/<driver> with args in `work`; env adds "NAME=VALUE" entries.
  vxtest::RunResult run(const std::vector<std::string> &args,
                        const std::vector<std::string> &env = {},
                        const std::string &driver = "vxcppc");

  // Starts the driver without waiting; its output goes to `out_file`. own_group puts it into a
  // new process group (so the group can be signalled); ignore_int starts it with SIGINT ignored.
  pid_t start(const std::vector<std::string> &args, const std::vector<std::string> &env,
              const std::string &out_file, bool own_group = false, bool ignore_int = false);

  std::vector<Record> records() const;
  std::vector<std::string> names() const;  // the records' tool names in order
  // Every entry of the temporary directory (recursively), to check that nothing is left.
  std::vector<std::string> left_in_tmp() const;
  std::string path(const std::string &name) const { return work + "/" + name; }
};

// Waits for a started driver; its exit status or 128 + signal.
int wait_for(pid_t pid);

// Waits (up to 20 s) until a file exists.
bool wait_for_file(const std::string &path);

}  // namespace rectest
