// vxcasm: the PowerPC assembler. The program is the library's run; see assembler/run.cpp.
#include "assembler/run.h"

int main(int argc, char **argv) { asm_main(argc, argv); }
