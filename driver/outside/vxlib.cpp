// vxlib: the librarian that the driver starts, a layer over "powerpc-linux-gnu-ar -M". The
// driver writes its "create/addmod/save/end" script to our standard input, which GNU ar reads
// as an MRI script; our own arguments follow "-M".
#include <string>
#include <vector>

#include "driver/outside/run_gnu_tool.h"

int main(int argc, char **argv) {
  std::vector<std::string> args{"powerpc-linux-gnu-ar", "-M"};
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  return run_gnu_tool("vxlib", args);
}
