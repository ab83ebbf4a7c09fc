// Install of a processor variant into the assembler's tables, and the assembler's install
// state (selected name, float options, need identification, installed flag, processor-flags
// word, default maximum data alignment). Fatal messages go through the program's fatal_msg.
#pragma once

#include "dvs/model.h"

#include <cstdint>

// Supplied by the program (the assembler's numbered fatal messages); does not return.
void fatal_msg(int code);

struct dvs_install_state {
  char *selected_name;  // from "-p" or .CPUTYPE, null for the default (malloc'd)
  int float_wanted;     // the "/f" suffix: also install the variant "float"
  int no_float;         // the "/nf" suffix
  int selftest_mode;    // the "T" flag's number; modes 1 and 2 need no identification
  int installed;
  uint32_t proc_flags;  // published as ._PPC_EMB_procflags
  int max_data_align;   // data-bus width / 8
};

extern dvs_install_state dvs_install;

void dvs_install_reset();  // empties the state (the tables are cleared by dvs_clear_tables)
void dvs_set_selected_variant(const char *name);  // name without its suffix; null for none
void dvs_set_float_wanted(int on);
void dvs_set_no_float(int on);
void dvs_set_selftest_mode(int mode);

int dvs_need_identification();  // 0 in self-test modes 1 and 2, else 1

// Queries the variant and enters its forms and registers; fatal 772, 771 or 767 on failure.
dvs_variant *install_variant(const char *name);
// Installs the selected variant (and "float" when wanted) and marks it installed.
void install_cpu_variant();
