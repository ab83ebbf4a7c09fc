// Making and removing the run's temporary directory (see run_directory.h). Removal walks the
// directory itself instead of starting a shell, so no name is ever interpreted.
#include "driver/run/run_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "driver/run/driver_state.h"
#include "driver/options/message.h"

namespace {

bool exit_hook_set = false;

void remove_tree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR *d = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
      for (const std::string &n : names) remove_tree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void remove_at_exit() { remove_run_directory(); }

}  // namespace

bool make_run_directory() {
  std::string parent = drv.temp_dir;
  if (parent.size() >= 2 && parent.front() == '"' && parent.back() == '"')
    parent = parent.substr(1, parent.size() - 2);
  std::string templ = parent + (parent.empty() || parent.back() != '/' ? "/" : "") +
                      "vxc" + std::to_string(drv.stem) + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    drv_message("(F) cannot create temporary directory in \"%s\"\n", parent.c_str());
    return false;
  }
  drv.run_dir = buf.data();
  if (!exit_hook_set) {
    exit_hook_set = true;
    atexit(remove_at_exit);
  }
  return true;
}

void remove_run_directory() {
  if (drv.run_dir.empty()) return;
  // At verbosity 3 the removal templates are skipped on purpose; the files stay to be read.
  if (drv.verbosity < 3) remove_tree(drv.run_dir);
  drv.run_dir.clear();
}
