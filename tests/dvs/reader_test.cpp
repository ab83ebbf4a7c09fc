// The reader over fixture trees: file selection, requires / same-as inheritance, the load
// options, the order of forms, and what broken descriptions do. Bad data is recorded by the
// stand-in hook, which returns, so the tests also see how reading carries on.
#include "dvs/query.h"
#include "dvs/reader.h"
#include "dvs/xml.h"
#include "tests/dvs/dvs_test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> mnemonics(const dvs_variant *v) {
  std::vector<std::string> out;
  for (const dvs_instruction *f = v->instructions; f != nullptr; f = f->next) out.push_back(f->mnemonic);
  return out;
}

std::vector<std::string> bad_files() {
  std::vector<std::string> out;
  for (const std::string &p : bad_data_paths) out.push_back(base_name(p.c_str()));
  return out;
}

using names = std::vector<std::string>;

class Reader : public ::testing::Test {
 protected:
  fixture_tree tree{"reader"};
  void TearDown() override { reset_dvs_state(); }
};

TEST_F(Reader, CyclesAndDiamondsReadEachFileOnce) {
  struct {
    const char *variant;
    names forms;
    long files;
  } cases[] = {
      {"self", {"S1"}, 1},
      {"ping", {"PING", "PONG"}, 2},
      {"pong", {"PONG", "PING"}, 2},
      // Own forms first (later element first), then the later-named requirement, then d once.
      {"dia-a", {"A2", "A1", "C1", "B1", "D1"}, 4},
  };
  for (const auto &c : cases) {
    long before = xml_files_parsed;
    const dvs_variant *v = dvs_get_variant(c.variant, 1, 0);
    ASSERT_NE(v, nullptr) << c.variant;
    EXPECT_EQ(mnemonics(v), c.forms) << c.variant;
    EXPECT_EQ(xml_files_parsed - before, c.files) << c.variant;
  }
  EXPECT_TRUE(bad_data_paths.empty());
}

TEST_F(Reader, IdentificationOnlyStopsOnceComplete) {
  long before = xml_files_parsed;
  const dvs_variant *v = dvs_query_variant("id-top", 0, 1, 1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(xml_files_parsed - before, 2);  // "missing" is never looked for
  EXPECT_STREQ(v->ident_name, "ID-TOP");
  EXPECT_STREQ(v->command_file, "pid-full.cmd");
  EXPECT_EQ(v->data_bus, 16);
  EXPECT_EQ(v->ident_value, 2u);
  EXPECT_EQ(v->instructions, nullptr);
  EXPECT_TRUE(bad_data_paths.empty());

  // With instructions the whole hierarchy is read, and the missing file is bad data; the
  // forms of the files read so far are kept.
  v = dvs_get_variant("id-top", 1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(bad_files(), names{"id-top.dvs"});
  EXPECT_EQ(mnemonics(v), (names{"T1", "F1"}));
}

TEST_F(Reader, IdentificationComesFromTheTopFileAndTheRestFromTheFirstThatGivesIt) {
  const dvs_variant *v = dvs_query_variant("bus0", 0, 1, 1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->data_bus, 32);  // size 0 leaves the width open for bus32
  EXPECT_STREQ(v->ident_name, "BUS0");
  EXPECT_STREQ(v->command_file, "pbus0.cmd");
  EXPECT_STREQ(v->name, "bus0");
  EXPECT_STREQ(v->family, "PPC");
}

TEST_F(Reader, NoFloatTakesOnlyTheDefaultsOfAFloatExtension) {
  const dvs_variant *v = dvs_get_variant("nf-top", 1, 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(mnemonics(v), names{"T1"});
  EXPECT_STREQ(v->command_file, "pnf-float.cmd");
  EXPECT_EQ(v->data_bus, 64);
  EXPECT_EQ(v->spe_fpu, 3);

  v = dvs_get_variant("nf-top", 1, 0);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(mnemonics(v), (names{"T1", "FADD"}));
  EXPECT_EQ(v->instructions->special_mask, 0u);
  EXPECT_EQ(v->instructions->next->special_mask, 0x200u);
  EXPECT_EQ(v->special_mask, 0u);  // the descriptor's mask is the top file's
}

TEST_F(Reader, SameAs) {
  const dvs_variant *v = dvs_probe_variant("sameas-ok");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->hierarchy, nullptr);
  EXPECT_STREQ(v->hierarchy->name, "dia-d");
  EXPECT_EQ(v->hierarchy->kind, DVS_HIER_SAME_AS);
  EXPECT_EQ(v->hierarchy->next, nullptr);

  v = dvs_get_variant("sameas-ok", 1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->name, "sameas-ok");
  EXPECT_EQ(mnemonics(v), names{"D1"});
  EXPECT_TRUE(bad_data_paths.empty());

  // Beside "requires", or with instructions of its own: bad data.
  dvs_get_variant("sameas-req", 1, 0);
  EXPECT_EQ(bad_files(), names{"sameas-req.dvs"});
  bad_data_paths.clear();
  v = dvs_get_variant("sameas-ins", 1, 0);
  EXPECT_EQ(bad_files(), names{"sameas-ins.dvs"});
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(mnemonics(v), names{"D1"});  // its own X1 is not taken
}

TEST_F(Reader, BrokenElementsAreBadDataAndAddNothing) {
  struct {
    const char *variant;
    bool found;
  } cases[] = {
      {"badop", true},         // an operand without startbit
      {"badpat", true},        // pattern "zz"
      {"baddefaults", false},  // command-file without name: the identification stays incomplete
  };
  for (const auto &c : cases) {
    bad_data_paths.clear();
    const dvs_variant *v = dvs_get_variant(c.variant, 1, 0);
    EXPECT_EQ(bad_files(), names{std::string(c.variant) + ".dvs"}) << c.variant;
    EXPECT_EQ(v != nullptr, c.found) << c.variant;
    if (v != nullptr) {
      EXPECT_EQ(v->instructions, nullptr) << c.variant;
    }
  }
}

TEST_F(Reader, RecordsTakeTheirAttributes) {
  const dvs_variant *v = dvs_get_variant("types", 1, 0);
  ASSERT_NE(v, nullptr);
  const dvs_instruction *f = v->instructions;
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->mnemonic, "T");
  EXPECT_EQ(f->flags, DVS_INS_PEXP_DEFAULT | DVS_INS_SUPERVISOR);  // presence, whatever the value
  EXPECT_EQ(f->operand_count, 2);
  ASSERT_NE(f->operands, nullptr);
  ASSERT_NE(f->operands->next, nullptr);
  EXPECT_STREQ(f->operands->name, "a");
  EXPECT_STREQ(f->operands->type_name, "greg");
  EXPECT_EQ(f->operands->start_bit, 6);
  EXPECT_EQ(f->operands->next->start_bit, 11);  // "0x0B"
  EXPECT_EQ(f->operands->next->size, 5);        // 261 kept in 8 bits

  v = dvs_get_variant("ppc603", 1, 0);  // not in this tree
  EXPECT_EQ(v, nullptr);
}

TEST_F(Reader, RootMustBeDvs) {
  EXPECT_EQ(dvs_query_variant("notdvs", 0, 1, 1, 0), nullptr);
  EXPECT_EQ(dvs_get_variant("notdvs", 1, 0), nullptr);
  // A probe hands out what it found; without an identification the variant list skips it.
  const dvs_variant *v = dvs_probe_variant("notdvs");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ident_name, nullptr);
}

TEST_F(Reader, WithoutIdentification) {
  EXPECT_EQ(dvs_query_variant("noident", 0, 1, 1, 0), nullptr);
  const dvs_variant *v = dvs_probe_variant("noident");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ident_name, nullptr);
  EXPECT_STREQ(v->name, "noident");
  EXPECT_STREQ(v->version, "3");
  EXPECT_EQ(v->has_float, 2);

  // Self-test modes read a file's own forms without demanding identification.
  v = dvs_get_variant("noident", 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(mnemonics(v), names{"N1"});
  v = dvs_get_variant("dia-a", 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(mnemonics(v), (names{"A2", "A1"}));
}

}  // namespace
