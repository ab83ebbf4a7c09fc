// Tools start through posix_spawn: the redirection files are opened here, before anything is
// started, and handed to the child through file actions, so the driver's own streams never
// change. The handlers only raise the interrupt mark; the driver waits for the running tool
// (which got the signal too when it came from the terminal) and then runs only clean-up.
#include "driver/run/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "driver/options/error_flag.h"

extern char **environ;

namespace {

void interrupt_handler(int) { drv_interrupt_mark = 1; }

void install_one(int sig) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa = {};
  sa.sa_handler = interrupt_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_interrupt_handler() {
  install_one(SIGINT);
  install_one(SIGTERM);
  // A closed terminal or a reader that went away ("vxcppc ... | head") would otherwise end
  // the driver on the spot and leave its temporary directory behind.
  install_one(SIGHUP);
  install_one(SIGPIPE);
}

int process_run(const SpawnLine &line) {
  int in_fd = -1, out_fd = -1;
  if (!line.in_file.empty()) {
    in_fd = open(line.in_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return PROCESS_CANNOT_REDIRECT;
  }
  if (!line.out_file.empty()) {
    out_fd = open(line.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out_fd < 0) {
      if (in_fd >= 0) close(in_fd);
      return PROCESS_CANNOT_REDIRECT;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);

  std::vector<char *> argv;
  for (const std::string &a : line.argv) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  bool search = line.argv[0].find('/') == std::string::npos;
  fflush(stdout);
  fflush(stderr);
  pid_t pid = 0;
  int rc = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                  : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (rc != 0) return PROCESS_CANNOT_START;

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return PROCESS_CANNOT_START;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
