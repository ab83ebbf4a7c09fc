// The link set-up in-process, under the dry run: where the measure of the link line turns a
// direct link into a command-file link, and what the command file's link template becomes.
#include <gtest/gtest.h>

#include "driver/run/driver_state.h"
#include "driver/run/flows.h"
#include "driver/run/templates.h"
#include "tests/driver/driver_harness.h"

using drvtest::parse;

namespace {

// Sets up the link of one object named by `length` characters; returns the measured length
// (the link line, "$cmd" and 4, when the set-up added no "-c") and whether a command file was
// chosen. The output name is fixed, so the object's name counts once.
std::pair<size_t, bool> link_of(size_t length, const std::vector<std::string> &options = {}) {
  std::vector<std::string> args{"-Vd", "-o", "p"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(std::string(length - 4, 'x') + ".obj");
  parse(args);
  drv.cur_input = static_cast<int>(drv.inputs.size());
  link_setup();
  FamilyRow &row = drv_row();
  size_t measured =
      expand_template(row.seqs[SEQ_LINK_C][0], true).size() + expand_template("$cmd", true).size() + 4;
  return {measured, drv.link_file_built};
}

}  // namespace

TEST(DriverLinkSetup, LineOf1919StaysDirectAnd1920UsesTheCommandFile) {
  // Without -RG the line carries no command file, so the line after the set-up is the one
  // that was measured.
  auto [short_measure, short_built] = link_of(10);
  ASSERT_FALSE(short_built);
  size_t at_limit = 10 + (1919 - short_measure);
  auto [m1, built1] = link_of(at_limit);
  EXPECT_EQ(m1, 1919u);
  EXPECT_FALSE(built1);
  EXPECT_TRUE(link_of(at_limit + 1).second) << "1920 characters";
  // The command-file template replaces both link templates.
  EXPECT_EQ(drv_row().seqs[SEQ_LINK_C][0], "$ld $fixed -o ($first.$exe) $user -c $temp.cmd");
  EXPECT_EQ(drv_row().seqs[SEQ_LINK_CXX][0], drv_row().seqs[SEQ_LINK_C][0]);
  // With -RGL the command file counts too: the same object now goes through the file.
  EXPECT_TRUE(link_of(at_limit, {"-RGL"}).second);
}

TEST(DriverLinkSetup, RdAlwaysUsesTheCommandFile) {
  EXPECT_TRUE(link_of(6, {"-Rd"}).second);
  EXPECT_FALSE(link_of(6, {}).second);
}

TEST(DriverLinkSetup, LibrariesAndCommandFileAreLoadedNotLinkedDirectly) {
  link_of(3000, {"-RGL"});
  FamilyRow &row = drv_row();
  // The libraries went into the command file; the pairs are empty, the command file is the copy.
  for (int p : {PAIR_LIB1, PAIR_LIB2}) EXPECT_EQ(row.pairs[p].name, "") << p;
  EXPECT_EQ(row.pairs[PAIR_LIB00].name, "vxcxxnhb.lib");  // the C++ library only in C++ mode
  EXPECT_EQ(row.pairs[PAIR_CMD].dirs, "");
  EXPECT_NE(row.pairs[PAIR_CMD].name.find(".cmd"), std::string::npos);
  EXPECT_EQ(role_slot(ROLE_LD).user.find(" -c "), std::string::npos);
}
