// vxcasm: the PowerPC assembler. The program is the library's run; see assembler/frame/run.cpp.
#include "assembler/frame/run.h"

int main(int argc, char **argv) { asm_main(argc, argv); }
