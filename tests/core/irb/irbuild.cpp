// irbuild: the command-line face of irbuild_run.h.
#include <string>
#include <vector>

#include "tests/core/irb/irbuild_run.h"

int main(int argc, char **argv) { return irbuild::Run(std::vector<std::string>(argv + 1, argv + argc)); }
