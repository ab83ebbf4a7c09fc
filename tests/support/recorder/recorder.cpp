// vxrecorder: a test-only stand-in for the tools that the driver starts. Linked under a tool's
// name (vxfe, vxcgen, vxcasm, vxlink, vxlib) into a test's bin/ directory, it appends one record
// of how it was started to the file named by VXREC_LOG, leaves the files the real tool would
// leave, and then behaves as the environment asks (marker file, standard-error text, sleep,
// exit status), so tests can check the driver's commands without the real tools.
//
// Record, one line each, every text escaped (bytes up to 0x20, from 0x7f, '\' and '"' as \xNN):
//   @ <name started under>
//   parent <parent process id>
//   arg <argument>            one per argument after argument 0
//   file <line>               the lines of a file named by "-d", quotes removed
//   stdin <line>              standard input, when VXREC_STDIN is set
//   .
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string escape(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '"') {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string read_all(FILE *f) {
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    i = nl + 1;
  }
  return lines;
}

// An argument-file line as the tool reads it: "\"" is a quote, other quotes are removed.
std::string unquote(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
      out += '"';
      i++;
    } else if (s[i] != '"') {
      out += s[i];
    }
  }
  return out;
}

void touch(const std::string &path, const std::string &text) {
  if (FILE *f = fopen(path.c_str(), "wb")) {
    fputs(text.c_str(), f);
    fclose(f);
  }
}

const char *env(const std::string &name) { return getenv(name.c_str()); }

}  // namespace

int main(int argc, char **argv) {
  std::string self = argc > 0 ? argv[0] : "";
  size_t slash = self.rfind('/');
  std::string name = slash == std::string::npos ? self : self.substr(slash + 1);

  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> file_lines;
  for (size_t i = 0; i + 1 < args.size(); i++)
    if (args[i] == "-d") {
      if (FILE *f = fopen(args[i + 1].c_str(), "rb")) {
        for (const std::string &l : lines_of(read_all(f))) file_lines.push_back(unquote(l));
        fclose(f);
      }
    }
  bool librarian = name.compare(0, 5, "vxlib") == 0;
  std::string input;
  if (env("VXREC_STDIN") != nullptr || librarian) input = read_all(stdin);

  std::string rec = "@ " + escape(name) + "\nparent " + std::to_string(getppid()) + "\n";
  for (const std::string &a : args) rec += "arg " + escape(a) + "\n";
  for (const std::string &l : file_lines) rec += "file " + escape(l) + "\n";
  if (env("VXREC_STDIN") != nullptr)
    for (const std::string &l : lines_of(input)) rec += "stdin " + escape(l) + "\n";
  rec += ".\n";
  if (const char *log = env("VXREC_LOG")) {
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd >= 0) {
      if (write(fd, rec.data(), rec.size()) < 0) {
      }
      close(fd);
    }
  }

  // What the real tool would leave behind.
  std::vector<std::string> all = args;
  all.insert(all.end(), file_lines.begin(), file_lines.end());
  for (size_t i = 0; i < all.size(); i++) {
    const std::string &a = all[i];
    bool next = i + 1 < all.size();
    if (a.compare(0, 3, "-Ri") == 0 && a.size() > 3) {
      touch(a.substr(3) + ".B", "IR\n");
      touch(a.substr(3) + ".I", "units\n");
    } else if (a.compare(0, 3, "-RP") == 0 && a.size() > 3) {
      touch(a.substr(3), "preprocessed\n");
    } else if ((a == "-s" || a == "-o") && next) {
      touch(all[i + 1], name + " output\n");
    } else if (a == "-E") {
      printf("# preprocessed by %s\n", name.c_str());
    } else if (a == "-V" || a == "-Vw") {
      printf("%s version 0.0 (recorder)\n", name.c_str());
    }
  }
  if (librarian)
    for (const std::string &l : lines_of(input))
      if (l.compare(0, 7, "create ") == 0) touch(l.substr(7), "!<arch>\n");
  fflush(stdout);

  if (const char *m = env("VXREC_STARTED")) touch(m, "started\n");
  if (const char *e = env("VXREC_STDERR_" + name)) {
    fputs(e, stderr);
    fflush(stderr);
  }
  if (const char *s = env("VXREC_SLEEP_" + name)) {
    double secs = atof(s);
    if (secs > 0) {
      timespec ts;
      ts.tv_sec = static_cast<time_t>(secs);
      ts.tv_nsec = static_cast<long>((secs - static_cast<double>(ts.tv_sec)) * 1e9);
      while (nanosleep(&ts, &ts) != 0) {
      }
    }
  }
  const char *code = env("VXREC_EXIT_" + name);
  return code != nullptr ? atoi(code) : 0;
}
