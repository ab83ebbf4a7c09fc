// The upgrade script is a shell script named "upgrade.bat" in the current directory. It runs
// as /bin/sh with the install root as its one argument, passed through an argument vector so
// that blanks and shell characters in the root stay part of the argument.
#include "driver/options/upgrade.h"

#include <sys/wait.h>
#include <unistd.h>

#include "driver/run/driver_state.h"
#include "driver/options/message.h"

std::string upgrade_root(const std::string &program_path) {
  size_t sep = program_path.find_last_of("/\\");
  std::string dir = sep == std::string::npos ? std::string() : program_path.substr(0, sep);
  if (dir.size() >= 3) {
    std::string last = dir.substr(dir.size() - 3);
    if (last == "bin" || last == "BIN") {
      dir.erase(dir.size() - 3);
      if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    }
  }
  if (dir.empty() && !program_path.empty() && program_path[0] == '/') dir = "/";
  return dir;
}

int drv_upgrade() {
  const char *script = "upgrade.bat";
  if (access(script, F_OK) != 0) {
    drv_message("(E) upgrade installation script \"%s\" not found\n", script);
    return 1;
  }
  std::string root = upgrade_root(drv.program_path);
  if (drv.dry_run) {
    drv_message("%s\n", (std::string(script) + " " + root).c_str());
    return 0;
  }
  pid_t pid = fork();
  if (pid < 0) {
    drv_message("(E) cannot run \"%s\"\n", script);
    return 1;
  }
  if (pid == 0) {
    execl("/bin/sh", "sh", script, root.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
