// vxlink: the linker that the driver starts, a layer over powerpc-linux-gnu-ld. The driver's
// link line carries options that GNU ld rejects or misreads; they are dropped or translated
// here and everything else passes unchanged (GNU ld reads the "-c" command file as an MRI
// script, whose "load" lines name the inputs).
#include <string>
#include <vector>

#include "driver/outside/run_gnu_tool.h"

int main(int argc, char **argv) {
  std::vector<std::string> args{"powerpc-linux-gnu-ld"};
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // "-p<processor>", "-nq" and "-Vi" only mean something to the driver's own linker family.
    if (a.compare(0, 2, "-p") == 0 || a == "-nq" || a == "-Vi") continue;
    if (a.compare(0, 2, "-m") == 0 && a.size() > 2)
      args.push_back("-Map=" + a.substr(2));
    else
      args.push_back(a);
  }
  return run_gnu_tool("vxlink", args);
}
