// The fixed texts that the driver prints about itself: usage line, build banner and build
// lines, and the compiler banner of the family.
#pragma once

void drv_usage();            // "Usage:  vxc<family suffix> [options] files"
void drv_short_banner();     // -Rv
void drv_build_lines();      // after parsing, when -Rv was given
void drv_compiler_banner();  // -Vv, -Vb
