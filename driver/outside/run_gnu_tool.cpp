// See run_gnu_tool.h. The program is searched along PATH.
#include "driver/outside/run_gnu_tool.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

extern char **environ;

// A vxlink call passes no input, so no pipe is made and the child keeps our standard input.
int run_gnu_tool(const char *layer, const std::vector<std::string> &argv,
                 const std::string *input) {
  std::vector<char *> v;
  for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
  // The exec interface finds the end of the arguments by this null. The pointers borrow from
  // argv's strings, which outlive the call.
  v.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input != nullptr) {
    if (pipe(fds) != 0) return 1;
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // A write end left open in the child would keep it from ever seeing end of input.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (input != nullptr) {
    close(fds[0]);
    // Ignored signals stay ignored across exec, so SIGPIPE is changed only once the child has
    // started.
    if (rc == 0) {
      // A program that stops reading early must not end us with SIGPIPE.
      signal(SIGPIPE, SIG_IGN);
      size_t done = 0;
      while (done < input->size()) {
        ssize_t n = write(fds[1], input->data() + done, input->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    // This close ends the child's input; waiting first could block both processes.
    close(fds[1]);
  }
  if (rc != 0) {
    fprintf(stderr, "%s: cannot run %s\n", layer, argv[0].c_str());
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 1;
  // A tool killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
