// The in-process harness of the driver tests (see driver_harness.h).
#include "tests/driver/driver_harness.h"

#include <gtest/gtest.h>

#include "driver/options/command_line.h"
#include "driver/run/driver_state.h"
#include "driver/options/identity.h"
#include "driver/options/message.h"

namespace drvtest {

// The name vxcppc is one that drv_identify accepts, with mode 0 and suffix ppc, so parse() can
// expect 0 from it.
const char *const kArgv0 = "/opt/vx/bin/vxcppc";

namespace {

// One buffer serves every run: a reference from capture() stays valid, but the next identify() or
// parse() empties the text behind it.
std::string captured;

void capture_sink(const std::string &text) { captured += text; }

std::string num(int v) { return std::to_string(v); }

// A fatal message ends the parse, not the test program.
struct DriverExit {
  // Carries the status from the exit hook up to the catch in parse().
  int status;
};
void throw_exit(int status) { throw DriverExit{status}; }

// Indexed by slot number in snapshot(), so the order must follow the SLOT_ enumerators. A slot
// added without a name would leave a null pointer here, which a std::string cannot be built from.
const char *const kSlotNames[SLOT_COUNT] = {"cpp", "fe", "be",  "as",    "cvt", "ipa",
                                            "ptch", "bd", "ld", "spare", "cxfe"};

}  // namespace

std::string &capture() {
  captured.clear();
  drv_message_sink = capture_sink;
  return captured;
}

// The result of drv_identify is dropped; a caller that needs it has to reset, capture and identify
// by itself.
std::string identify(const char *argv0) {
  drv_reset();
  capture();
  drv_identify(argv0);
  return captured;
}

std::string parse(const std::vector<std::string> &args, const char *argv0) {
  // The reset keeps settings of an earlier case out of this one, and the sink has to be in place
  // before drv_identify so that its messages are captured too.
  drv_reset();
  capture();
  EXPECT_EQ(drv_identify(argv0), 0) << captured;
  // The pointers borrow from args, which outlives the parse.
  std::vector<const char *> argv{argv0};
  for (const std::string &a : args) argv.push_back(a.c_str());
  drv_exit_hook = throw_exit;
  try {
    parse_command_line(static_cast<int>(argv.size()), argv.data());
  } catch (const DriverExit &e) {
    // What the parse stored before the throw stays in drv, so fields can be read after a fatal
    // message too.
    captured += "<exit " + num(e.status) + ">\n";
  }
  return captured;
}

std::vector<std::pair<std::string, std::string>> snapshot() {
  std::vector<std::pair<std::string, std::string>> s;
  FamilyRow &row = drv_row();
  for (int i = 0; i < SLOT_COUNT; i++) {
    const ToolSlot &t = row.slots[i];
    std::string n = kSlotNames[i];
    s.push_back({n, t.user});
    s.push_back({n + ".prog", t.prog_c});
    s.push_back({n + ".progx", t.prog_cxx});
    s.push_back({n + ".dirs", t.dirs});
    s.push_back({n + ".fixed", t.fixed_c});
    s.push_back({n + ".fixedx", t.fixed_cxx});
  }
  std::string pairs;
  // A pair with dirs "/d" and name "x" reads "[/d|x]".
  for (const FilePair &p : row.pairs) pairs += "[" + p.dirs + "|" + p.name + "]";
  s.push_back({"pairs", pairs});
  s.push_back({"prep", drv.prep_options});
  s.push_back({"stop", num(drv.stop_phase)});
  s.push_back({"hold", num(drv.hold)});
  s.push_back({"verbosity", num(drv.verbosity)});
  s.push_back({"dry", num(drv.dry_run)});
  s.push_back({"timing", num(drv.timing)});
  s.push_back({"vlist", num(drv.version_list)});
  s.push_back({"vbanner", num(drv.version_banner)});
  s.push_back({"banner", num(drv.banner_shown)});
  s.push_back({"buildlines", num(drv.build_lines)});
  s.push_back({"out", drv.output_name});
  s.push_back({"objdir", drv.object_dir});
  s.push_back({"proc", drv.processor});
  s.push_back({"float", num(drv.float_on)});
  s.push_back({"forced", num(drv.float_forced)});
  s.push_back({"bigend", num(drv.big_endian)});
  s.push_back({"libe", num(drv.lib_e)});
  s.push_back({"q", num(drv.q_level)});
  s.push_back({"kq", num(drv.kq_mark)});
  s.push_back({"spe", num(drv.spe_mark)});
  s.push_back({"cmdfile", drv.command_file});
  s.push_back({"keep", num(drv.keep_temps)});
  s.push_back({"argfiles", num(drv.argfiles_always)});
  s.push_back({"stderr", drv.stderr_file});
  s.push_back({"linksel", drv.link_selection});
  s.push_back({"linkcmd", num(drv.link_cmd)});
  s.push_back({"linklibs", num(drv.link_libs)});
  std::string sfx;
  for (const std::string &x : drv.cxx_suffixes) sfx += (sfx.empty() ? "" : ",") + x;
  s.push_back({"cxxsfx", sfx});
  s.push_back({"pass", num(drv.pass_flag)});
  s.push_back({"help", num(drv.help)});
  s.push_back({"cxxlist", num(drv.cxx_listing)});
  s.push_back({"desc", num(drv.desc_flag)});
  s.push_back({"error", num(drv.error_flag)});
  s.push_back({"upgrade", num(drv.upgrade)});
  // num gives strings, so the four choices are joined and not summed: 1, 0, 2 and 0 read "1020".
  s.push_back({"fechoice", num(drv.fe_choice[0][0]) + num(drv.fe_choice[0][1]) +
                               num(drv.fe_choice[1][0]) + num(drv.fe_choice[1][1])});
  s.push_back({"libpath", drv.lib_path});
  s.push_back({"dvsprog", drv.dvs_program});
  std::string inputs;
  // Files a.c of class 0 and x.o of class 10 read "a.c:0 x.o:10".
  for (const FileEntry &f : drv.inputs)
    inputs += (inputs.empty() ? "" : " ") + f.name + ":" + num(f.cls);
  s.push_back({"inputs", inputs});
  return s;
}

// Builds a full snapshot on each call, so the value reflects drv at that moment. An unknown name
// fails the test but lets it continue with an empty string.
std::string field(const std::string &name) {
  for (const auto &kv : snapshot())
    if (kv.first == name) return kv.second;
  ADD_FAILURE() << "no field " << name;
  return std::string();
}

}  // namespace drvtest
