// vxlib: the librarian that the driver starts, a layer over "powerpc-linux-gnu-ar -M". The
// driver writes its "create/addmod/save/end" script to our standard input; GNU ar reads it as
// an MRI script with our own arguments after "-M". GNU ar puts each "addmod" member in front
// of the ones before it, so every run of consecutive "addmod" lines is handed over reversed:
// the archive then lists its members in the driver's order.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/outside/run_gnu_tool.h"

namespace {

bool is_addmod(const std::string &line) {
  std::string head = line.substr(0, 7);
  for (char &c : head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return head == "addmod " || head == "addmod\t";
}

std::string reorder(const std::string &script) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < script.size()) {
    size_t nl = script.find('\n', i);
    if (nl == std::string::npos) nl = script.size();
    lines.push_back(script.substr(i, nl - i));
    i = nl + 1;
  }
  std::string out;
  for (size_t k = 0; k < lines.size();) {
    size_t end = k;
    while (end < lines.size() && is_addmod(lines[end])) end++;
    if (end == k) {
      out += lines[k++] + "\n";
      continue;
    }
    for (size_t j = end; j > k; j--) out += lines[j - 1] + "\n";
    k = end;
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args{"powerpc-linux-gnu-ar", "-M"};
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  std::string script;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) script.append(buf, n);
  std::string input = reorder(script);
  return run_gnu_tool("vxlib", args, &input);
}
