// Everything one run of vxcppc knows: its identity, the option settings, the family rows and
// the input list, in one global record. Start-up and option parsing write it, the run reads it;
// drv_reset() restores the start values (the PowerPC row included) so that tests can identify
// and parse many command lines in one process.
#pragma once

#include <string>
#include <vector>

#include "driver/target/family_row.h"
#include "driver/options/input_files.h"

enum {
  STOP_E = 1,     // -E preprocess
  STOP_P = 2,     // -P preprocess into a file
  STOP_Y = 3,     // -y syntax check
  STOP_RF = 5,    // -Rf front end only
  STOP_S = 6,     // -S assembly source
  STOP_C = 7,     // -c object
  STOP_LIB = 8,   // -o x.lib: library
  STOP_LINK = 9   // link
};

enum { FAMILY_COUNT = 8, FAMILY_PPC = 5 };

// Current tool numbers, set by the tool variables of a template.
enum {
  TOOL_NONE = 0,
  TOOL_C_FE = 2,
  TOOL_CXX_FE = 3,
  TOOL_IPA = 4,
  TOOL_BE = 5,
  TOOL_AS = 6,
  TOOL_CVT = 7,
  TOOL_BD = 8,
  TOOL_LD = 9,
  TOOL_ARGFILE = 10,      // naming the argument file
  TOOL_ARGFILE_RM = 11    // removing it
};


struct DriverState {
  // Identity, fixed before the options are read.
  std::string argv0;           // argument 0 as typed
  std::string base_name;       // lowered copy of argument 0's base name, ".exe" cut
  int mode = 0;                // 0 C, 1 C++
  int family = 0;              // 1 to 7
  std::string target_suffix;   // the name after the prefix, at most 8 characters
  std::string p_text;          // "-p(" + suffix + ")"; empty once dropped
  bool older_tools = false;
  bool combined_fe = false;    // the C++ front end also compiles C
  int desc_flag = 0;           // processors come from the description files; -RT raises it
  bool link_without_libs = false;
  int stem = 0;                // process number & 0x7fff
  std::string program_path;
  std::string bin_path;        // tool search list, entries separated by ";"
  std::string lib_path;
  std::string temp_dir;
  std::string dvs_program;     // program name handed to the description reader (-Yd replaces it)
  int fe_choice[2][2] = {};    // [mode][0 C sources, 1 C++ sources]: 1 C flow, 2 C++ flow
  std::string src_suffix, obj_suffix, exe_suffix;

  // Option settings.
  int stop_phase = STOP_LINK;
  bool stop_check_armed = false;  // the first stop-phase option only arms the conflict check
  char early_stop_letter = 0;     // last of E, P, y, S, c that began a word in the early scan
  bool hold = false;              // keep the assembly file
  int verbosity = 0;
  bool dry_run = false;
  bool timing = false;
  bool version_list = false;      // -V, -Vw, -RVw: list the tools' versions, compile nothing
  bool version_banner = false;    // -Vb
  bool banner_shown = false;      // -Vv or -Rv: the run compiles nothing
  bool build_lines = false;       // -Rv: main prints the baseline and label lines
  std::string output_name;        // blanks protected
  std::string object_dir;         // ends in "/"
  std::string processor;
  int float_on = 0;
  int float_forced = -1;          // -1 none, 0 off, 1 on
  bool big_endian = false;
  bool lib_e = false;             // library letter "e"
  int q_level = 2;
  bool kq_mark = false;
  int spe_mark = 0;
  std::string desc_command_file;  // the linker command file that the processor's description names
  bool dvs_ready = false;         // the description reader has been pointed at its directory
  bool bad_processor_data = false;  // the reader rejected a description during this lookup
  std::string command_file;       // -e
  bool keep_temps = false;
  bool argfiles_always = false;   // -Rd
  std::string stderr_file;        // -Re, +E
  std::string link_selection;     // -RG text
  bool link_cmd = false;          // -RGC or -RGL: the command file goes on the link line
  bool link_libs = false;         // -RGL: the libraries too
  std::vector<std::string> cxx_suffixes;  // +z, -T<sfx>=cpp
  int pass_flag = 1;
  bool help = false;              // -h
  bool cxx_listing = false;       // -l in C++ mode: $list is active
  std::string prep_options;       // $prep: -D, -I, -J
  bool upgrade = false;           // -RU: parsing stopped, main runs the upgrade script
  int error_flag = 0;
  int early_level = 0;            // option-file nesting of the early scan
  int main_level = 0;             // and of the main pass
  int early_files = 0;            // option files the early scan has read
  int main_files = 0;             // and the main pass
  bool nesting_warned = false;    // each limit is reported once per command line
  bool files_warned = false;

  // Run state, written while templates are expanded and run.
  int cur_input = -1;             // index of the current input; -1 before, inputs.size() past them
  int cur_lang = 0;               // language of the flow that runs: 0 C, 1 C++
  int cur_tool = 0;               // TOOL_* of the last tool variable expanded
  int cur_slot = -1;              // slot of the last tool variable, -1 none
  bool removal_mark = false;      // the expansion used $rm, $irm or $hrm
  std::string run_dir;            // this run's own temporary directory, once made
  bool link_file_built = false;   // the link set-up wrote a linker command file "$temp.cmd"
  bool link_file_in_run_dir = false;  // "$temp.cmd" past the inputs lies in run_dir even under -Rk
  int saved_stderr = -1;          // the driver's own standard error while -Re redirects it

  std::string suffix_table[SUFFIX_CLASS_COUNT];
  FamilyRow rows[FAMILY_COUNT];   // row 0 and the families other than PowerPC stay empty
  std::vector<FileEntry> inputs;
};

extern DriverState drv;

void drv_reset();
FamilyRow &drv_row();  // the row of the identified family
