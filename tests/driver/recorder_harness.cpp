// The recorder harness of the driver's run tests (see recorder_harness.h).
#include "tests/driver/recorder_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

// Builds a throwaway install tree and runs the driver in it, either to its end through run or in
// the background through start, whose process id goes to wait_for. Both ways hand over the same
// TMP and log path, so the results are read back from disk and not from the process. Each call of
// records parses the log anew, and names is built on it. Nothing here clears the log, so the
// records of a second run in the same Install follow those of the first.
extern char **environ;

namespace rectest {

namespace {

// Creates each prefix in turn, for "/a/b" first "/a" and then "/a/b". The result of mkdir is
// ignored, so directories that exist already do no harm.
void make_dirs(const std::string &path) {
  for (size_t i = 1; i <= path.size(); i++)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
}

std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // "\x41" becomes "A". The bound makes sure that both digits are there, and stoi throws if they
    // are not hexadecimal.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

void list_tree(const std::string &dir, const std::string &prefix, std::vector<std::string> &out) {
  DIR *d = opendir(dir.c_str());
  // The recursion below is tried on every entry; for a plain file opendir fails and the call ends
  // here. A missing directory likewise yields an empty list.
  if (d == nullptr) return;
  while (struct dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    out.push_back(prefix + n);
    list_tree(dir + "/" + n, prefix + n + "/", out);
  }
  closedir(d);
}

}  // namespace

Install::Install(const std::string &bin_dir, const std::string &tmp_dir) {
  bin = t.file(bin_dir);
  tmp = t.file(tmp_dir);
  work = t.file("work");
  log = t.file("log");
  make_dirs(bin);
  make_dirs(tmp);
  make_dirs(work);
  if (symlink(vxtest::bin_path("vxcppc").c_str(), (bin + "/vxcppc").c_str()) != 0) {
  }
  for (const char *tool : {"vxfe", "vxcgen", "vxcasm", "vxlink", "vxlib"})
    if (symlink(VX_RECORDER, (bin + "/" + tool).c_str()) != 0) {
    }
}

vxtest::RunResult Install::run(const std::vector<std::string> &args,
                               const std::vector<std::string> &env, const std::string &driver) {
  std::vector<std::string> argv{bin + "/" + driver};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> e{"TMP=" + tmp, "VXREC_LOG=" + log};
  e.insert(e.end(), env.begin(), env.end());
  return vxtest::run(argv, work, "", e);
}

pid_t Install::start(const std::vector<std::string> &args, const std::vector<std::string> &env,
                     const std::string &out_file, bool own_group, bool ignore_int) {
  std::vector<std::string> argv{bin + "/vxcppc"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> e{"TMP=" + tmp, "VXREC_LOG=" + log};
  // The caller's entries come last: putenv replaces an earlier value of the same name, so a test
  // can override TMP.
  e.insert(e.end(), env.begin(), env.end());
  pid_t pid = fork();
  // The child leaves only through execv or _exit, so it never runs the exit handlers or flushes
  // the buffers copied from the test. Status 126 means that chdir failed, 127 that execv did.
  if (pid == 0) {
    if (own_group) setpgid(0, 0);
    if (ignore_int) signal(SIGINT, SIG_IGN);
    if (chdir(work.c_str()) != 0) _exit(126);
    int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    // putenv keeps the pointer itself, so the strings in e must stay alive until execv.
    for (const std::string &kv : e) putenv(const_cast<char *>(kv.c_str()));
    std::vector<char *> v;
    for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  // Set in the parent as well as in the child, so that the group exists when start returns,
  // whichever process runs first.
  if (own_group) setpgid(pid, pid);
  return pid;
}

std::vector<Record> Install::records() const {
  std::vector<Record> recs;
  std::string text = vxtest::read_file(log);
  size_t i = 0;
  Record cur;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    i = nl + 1;
    size_t sp = line.find(' ');
    std::string key = line.substr(0, sp);
    std::string val = sp == std::string::npos ? "" : unescape(line.substr(sp + 1));
    // "@" opens a record and "." closes it; one that was never closed, such as that of a killed
    // tool, is left out.
    if (key == "@") {
      cur = Record();
      cur.name = val;
    } else if (key == "parent") {
      cur.parent = atol(val.c_str());
    } else if (key == "arg") {
      cur.args.push_back(val);
    } else if (key == "file") {
      cur.file.push_back(val);
    } else if (key == "stdin") {
      cur.input.push_back(val);
    } else if (key == ".") {
      recs.push_back(cur);
    }
  }
  return recs;
}

std::vector<std::string> Install::names() const {
  std::vector<std::string> n;
  for (const Record &r : records()) n.push_back(r.name);
  return n;
}

std::vector<std::string> Install::left_in_tmp() const {
  std::vector<std::string> out;
  list_tree(tmp, "", out);
  return out;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool wait_for_file(const std::string &path) {
  // 2000 rounds of 10 ms make the limit of 20 s.
  for (int i = 0; i < 2000; i++) {
    if (vxtest::file_exists(path)) return true;
    timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return false;
}

}  // namespace rectest
