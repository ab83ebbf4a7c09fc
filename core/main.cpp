// vxcgen: the code generator's process entry. Everything lives in the core library; the run
// never returns here, it ends through the diagnostics' exit.
#include "core/run/run.h"

int main(int argc, char **argv) { Vxcgen_Main(argc, argv); }
