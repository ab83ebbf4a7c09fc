// Own-path lookup for 64-bit Linux hosts. The path is built textually from argument 0 and
// PATH, never from /proc/self/exe: a tool tree made of symbolic links (T/bin/x -> build/bin/x)
// must find T/dvs, not the build tree's.
#include "dvs/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Doubles the buffer, from 4096 to 8192 and on, while getcwd reports ERANGE. Failure for another
// reason yields "/", so callers still get an absolute base.
static std::string current_directory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) return std::string("/");
    buf.resize(buf.size() * 2);
  }
}

// Keeps a stack of path parts: "/a/./b/../c" pushes a, skips ".", pushes b, pops it and pushes c,
// giving "/a/c". The disk is not consulted.
std::string absolute_path_text(const std::string &path) {
  std::string full = (!path.empty() && path[0] == '/') ? path : current_directory() + "/" + path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part.empty() || part == ".") {
      // repeated '/' and "." add nothing
    } else if (part == "..") {
      // A ".." at the root has nothing to pop and is dropped, so "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string &p : parts) out += "/" + p;
  return out.empty() ? std::string("/") : out;
}

static bool is_executable_file(const std::string &path) {
  struct stat st;
  // The regular-file test is needed because a directory can also pass the X_OK check.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(path.c_str(), X_OK) == 0;
}

std::string find_program_path(const char *name) {
  if (name == nullptr || name[0] == '\0') return std::string();
  if (std::strchr(name, '/') != nullptr) return absolute_path_text(name);
  const char *path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string list(path);
  size_t i = 0;
  // The <= lets a trailing ':' or an empty PATH produce one last empty entry, which becomes ".".
  // The loop ends once i is size + 1.
  while (i <= list.size()) {
    size_t j = list.find(':', i);
    if (j == std::string::npos) j = list.size();
    std::string dir = list.substr(i, j - i);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (is_executable_file(candidate)) return absolute_path_text(candidate);
    i = j + 1;
  }
  return std::string();
}
