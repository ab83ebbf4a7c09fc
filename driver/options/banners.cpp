// Banners and the usage line. The usage line shows the family's own suffix, not the one typed,
// so "vxcppc750" and "vxkppc" both print "vxcppc".
#include "driver/options/banners.h"

#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/message.h"

void drv_usage() {
  drv_message("Usage:  vxc%s [options] files\n", family_info(drv.family).suffix);
}

void drv_short_banner() { drv_message("Varnel compiler driver V2.3  081104\n"); }

void drv_build_lines() {
  drv_message(">>> DRIVER BASELINE: %s\n", "Nov 04, 2008");
  drv_message(">>> DRIVER LABEL: %s\n", "PPC_3.5_TARN\n");
}

void drv_compiler_banner() {
  const FamilyInfo &fam = family_info(drv.family);
  const char *language;
  if (drv.family == FAMILY_PPC || drv.combined_fe || drv.family == 2 || drv.family == 3)
    language = "C/C++";
  else
    language = drv.mode == 1 ? "C++" : "ANSI C";
  const char *version = drv.family == FAMILY_PPC ? "3.5.11" : fam.version;
  drv_message("%s %s compiler V%s\n", fam.display, language, version);
  drv_message("Copyright (c) %d-2008\n", fam.first_year);
}
