// Processor lookup. With the description-file flag the name is a variant of the descriptions
// in "../dvs" beside the driver (or beside the -Yd directory); the reader is pointed there once
// per run and reused, so the lookup at link time finds the variant that "-p" loaded. Without
// the flag the name must be a row of the built-in table. Unknown names end the run at once.
#include "driver/target/processor.h"

#include <strings.h>

#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/message.h"
#include "dvs/query.h"
#include "dvs/reader.h"

// A selection of the processors the tool chain has known; the has-float bit is bit 0.
const BuiltinProcessor kPowerpcProcessors[] = {
    {"COM", 0},     {"PPC", 1},  {"401GF", 0}, {"403GA", 0}, {"603", 1},
    {"603e", 1},    {"604", 1},  {"750", 1},   {"750gx_dd11_8", 1},
    {"7400", 1},    {"7450", 1}, {"5554", 0},  {"8275VR", 1}, {"8280", 1},
    {"8540", 0},    {"8560", 0},
};
const int kPowerpcProcessorCount =
    static_cast<int>(sizeof kPowerpcProcessors / sizeof kPowerpcProcessors[0]);

namespace {

[[noreturn]] void fatal_exit() { drv_exit(1); }

[[noreturn]] void unknown_processor(const std::string &name) {
  drv_message("(F) unknown/unsupported processor \"%s\"\n",
              name.empty() ? "(default)" : name.c_str());
  fatal_exit();
}

// Splits "name/F" or "name/NF"; returns the forced choice, -1 without a "/".
int cut_float_suffix(std::string &name) {
  size_t slash = name.find('/');
  if (slash == std::string::npos) return -1;
  std::string rest = name.substr(slash + 1);
  int forced;
  if (strcasecmp(rest.c_str(), "F") == 0)
    forced = 1;
  else if (strcasecmp(rest.c_str(), "NF") == 0)
    forced = 0;
  else {
    drv_message("(F) only /F or /NF allowed in option \"-p\"\n");
    fatal_exit();
  }
  std::string cut = name.substr(slash);
  name.erase(slash);
  drv_message("(W) -p%s%s option interpreted as ", name.c_str(), cut.c_str());
  drv_message("-p%s -%s\n", name.c_str(), forced == 1 ? "f" : "nf");
  return forced;
}

// The variant of `name` from the descriptions, or the end of the run. A description that the
// reader rejected on the way ends the run even when the query still produced a variant.
dvs_variant *described_variant(const std::string &name) {
  if (!drv.dvs_ready) {
    if (drv.desc_flag > 1) drv_message("(driver: %s)\n", drv.dvs_program.c_str());
    // A -Yd directory stands for the program's directory: the reader takes the directory of
    // the name it is given, so a file name goes after the directory's "/".
    std::string program = drv.dvs_program;
    if (!program.empty() && program.back() == '/') program += "vxcppc";
    dvs_init(family_info(drv.family).suffix, program.c_str());
    drv.dvs_ready = true;
  }
  // An empty name would read the "default" description; the user named no processor.
  if (name.empty()) unknown_processor(name);
  drv.bad_processor_data = false;
  dvs_variant *v = drv_query_variant(name.c_str());
  if (drv.bad_processor_data) fatal_exit();
  if (v == nullptr) unknown_processor(name);
  return v;
}

}  // namespace

dvs_variant *drv_query_variant(const char *name) { return dvs_query_variant(name, 0, 1, 1, 0); }

int proc_lookup(std::string &name) {
  int forced = drv.family == FAMILY_PPC ? cut_float_suffix(name) : -1;
  if (drv.desc_flag > 0) {
    dvs_variant *v = described_variant(name);
    if (forced >= 0) {
      drv.float_on = forced;
      drv.float_forced = forced;
    } else {
      drv.float_on = v->has_float;
    }
    drv.desc_command_file = v->command_file != nullptr ? v->command_file : "";
    drv.spe_mark = v->spe_fpu & 0xFF;
    return forced;
  }
  for (int i = 0; i < kPowerpcProcessorCount; i++) {
    if (strcasecmp(kPowerpcProcessors[i].name, name.c_str()) != 0) continue;
    if (forced >= 0) {
      drv.float_on = forced;
      drv.float_forced = forced;
    } else {
      drv.float_on = kPowerpcProcessors[i].flags & 1;
    }
    return forced;
  }
  unknown_processor(name);
}

std::string proc_command_file(const std::string &name) {
  dvs_variant *v = described_variant(name);
  return v->command_file != nullptr ? v->command_file : "";
}
