// See run_gnu_tool.h. The program is searched along PATH; standard streams are inherited, so
// the librarian's script arrives on its standard input unchanged.
#include "driver/outside/run_gnu_tool.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

extern char **environ;

int run_gnu_tool(const char *layer, const std::vector<std::string> &argv) {
  std::vector<char *> v;
  for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
  v.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, v[0], nullptr, nullptr, v.data(), environ) != 0) {
    fprintf(stderr, "%s: cannot run %s\n", layer, argv[0].c_str());
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
