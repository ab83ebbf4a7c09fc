// Processor selection in-process: the link-time lookup reuses the variant that -p loaded, a
// rejected description ends the run even when the query still identifies the processor, the
// built-in table's float bits, and the link files that build/lib must hold for every name the
// link set-up can produce.
#include <gtest/gtest.h>

#include <dirent.h>

#include <regex>
#include <set>

#include "driver/run/driver_state.h"
#include "driver/run/flows.h"
#include "driver/target/processor.h"
#include "dvs/xml.h"
#include "tests/driver/driver_harness.h"
#include "tests/support/test_support.h"

using drvtest::parse;

namespace {

const std::string kFixtures = std::string("-Yd,") + VX_TEST_DATA + "/fixtures/bin";

}  // namespace

TEST(DriverProcessor, LinkTimeLookupReusesTheVariantOfTheOption) {
  EXPECT_EQ(parse({kFixtures, "-RGC", "-psameas", "a.s"}), "");
  long read = xml_files_parsed;
  EXPECT_EQ(drv.desc_command_file, "p750.cmd");
  EXPECT_EQ(drv.float_on, 0);  // the same-as file's float mark does not count
  drv.cur_input = static_cast<int>(drv.inputs.size());
  drv.dry_run = true;
  link_setup();
  EXPECT_EQ(xml_files_parsed, read);
  EXPECT_EQ(drv_row().pairs[PAIR_CMD].name, "p750.cmd");
}

TEST(DriverProcessor, RejectedDescriptionEndsTheRunOnItsOwnLine) {
  EXPECT_EQ(parse({kFixtures, "-pbadreq", "a.s"}),
            "(F) invalid/missing information for processor\n<exit 1>\n");
  // The same reader failure on a second name of the run is fatal again.
  EXPECT_EQ(parse({kFixtures, "-p603", "-pbadreq"}),
            "(F) invalid/missing information for processor\n<exit 1>\n");
}

TEST(DriverProcessor, SpeMarkAndFloatComeFromTheDescription) {
  struct Row {
    std::vector<std::string> args;
    int float_on, forced, spe;
  } rows[] = {
      {{"-p603"}, 1, -1, 0},
      {{"-p8540"}, 0, -1, 0},
      {{"-pe500"}, 0, -1, 2},
      {{"-p8540/F"}, 1, 1, 0},
      {{"-p603/nf"}, 0, 0, 0},
      {{"-Kspe", "-p603"}, 1, -1, 0},  // the processor's data replaces the option's mark
      {{"-pe500", "-nKspe"}, 0, -1, 0},
  };
  for (const Row &r : rows) {
    std::vector<std::string> args{kFixtures};
    args.insert(args.end(), r.args.begin(), r.args.end());
    parse(args);
    EXPECT_EQ(drv.float_on, r.float_on) << r.args[0];
    EXPECT_EQ(drv.float_forced, r.forced) << r.args[0];
    EXPECT_EQ(drv.spe_mark, r.spe) << r.args[0];
  }
}

TEST(DriverProcessor, BuiltInTableFloatBits) {
  const std::set<std::string> with_float = {"PPC",  "603",  "603e", "604",    "750",
                                            "750gx_dd11_8", "7400", "7450", "8275VR", "8280"};
  const std::set<std::string> without = {"COM", "401GF", "403GA", "5554", "8540", "8560"};
  EXPECT_EQ(kPowerpcProcessorCount, static_cast<int>(with_float.size() + without.size()));
  for (int i = 0; i < kPowerpcProcessorCount; i++) {
    std::string name = kPowerpcProcessors[i].name;
    EXPECT_TRUE(with_float.count(name) + without.count(name) == 1) << name;
    // Found in lower case with -nRT; the float bit decides unless the name forces it.
    std::string lower = name;
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parse({"-nRT", "-p" + lower}), "") << name;
    EXPECT_EQ(drv.float_on, with_float.count(name) ? 1 : 0) << name;
    parse({"-nRT", "-p" + name + "/nf"});
    EXPECT_EQ(drv.float_on, 0) << name;
  }
}

// Every file the link set-up can name must be installed.
TEST(DriverProcessor, BuildLibHoldsEveryLinkFile) {
  std::string lib = vxtest::build_dir() + "/lib/";
  std::vector<std::string> names;
  for (const char *f : {"h", "s"})
    for (const char *e : {"b", "l"}) {
      names.push_back(std::string("vxrt") + f + e + ".lib");
      for (const char *x : {"e", "n"}) names.push_back(std::string("vxcxx") + x + f + e + ".lib");
    }
  names.push_back("vxsys_b.lib");
  names.push_back("vxsys_l.lib");
  for (const std::string &n : names) EXPECT_EQ(vxtest::read_file(lib + n), "!<arch>\n") << n;

  std::vector<std::string> cmds{"p603.cmd"};
  for (int i = 0; i < kPowerpcProcessorCount; i++) {
    std::string n = kPowerpcProcessors[i].name;
    for (char &c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    cmds.push_back("p" + n + ".cmd");
  }
  std::string dvs = vxtest::build_dir() + "/dvs";
  DIR *d = opendir(dvs.c_str());
  ASSERT_NE(d, nullptr);
  std::regex command_file("<command-file\\s+name=\"([^\"]*)\"");
  while (struct dirent *e = readdir(d)) {
    std::string text = vxtest::read_file(dvs + "/" + e->d_name);
    for (std::sregex_iterator m(text.begin(), text.end(), command_file), end; m != end; ++m)
      cmds.push_back((*m)[1]);
  }
  closedir(d);
  EXPECT_GT(cmds.size(), static_cast<size_t>(kPowerpcProcessorCount + 1));
  for (const std::string &c : cmds) {
    std::string text = vxtest::read_file(lib + c);
    EXPECT_EQ(text.substr(0, 2), "* ") << c << " is missing or not an MRI comment";
  }
}
