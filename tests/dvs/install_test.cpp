// The instruction-set tables and the install: the hash, which form and which register wins,
// the operand-register lookups, the float extension and the install's fatal messages.
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/query.h"
#include "dvs/reader.h"
#include "tests/dvs/dvs_test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "MNEMONIC/count/pattern" for each form of the mnemonic, in table order.
std::vector<std::string> forms_of(const char *name) {
  std::vector<std::string> out;
  const dvs_mnemonic *m = find_mnemonic(name);
  for (const dvs_instruction *f = m ? m->forms : nullptr; f != nullptr; f = f->next) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u/%x", f->operand_count, static_cast<unsigned>(f->pattern));
    out.push_back(buf);
  }
  return out;
}

using names = std::vector<std::string>;

TEST(Hash, GivesTheKnownBuckets) {
  struct {
    const char *name;
    int bucket;
  } cases[] = {{"ADD", 233}, {"B", 110}, {"R3", 2}, {"", 0}};
  for (const auto &c : cases) EXPECT_EQ(dvs_hash(c.name), c.bucket) << c.name;
  EXPECT_NE(dvs_hash("add"), dvs_hash("ADD"));
  // Bytes above 127 count as negative values and must still land in range.
  EXPECT_GE(dvs_hash("\xff\xfe\x80"), 0);
  EXPECT_LT(dvs_hash("\xff\xfe\x80"), DVS_HASH_BUCKETS);
}

// The lookup index grows past its first size and stays exact: every name entered is found as
// the record the table holds, near misses are not, and a cleared table finds nothing.
TEST(Hash, MnemonicLookupFindsExactlyTheEnteredNamesAcrossIndexGrowth) {
  dvs_free_tables();
  std::vector<std::pair<std::string, dvs_mnemonic *>> entered;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "M" + std::to_string(i * 7919 % 100000);
    entered.push_back({name, enter_mnemonic(name.c_str())});
  }
  EXPECT_EQ(enter_mnemonic("M0"), entered[0].second);  // an existing name is not entered twice
  for (const auto &e : entered) {
    EXPECT_EQ(find_mnemonic(e.first.c_str()), e.second) << e.first;
    const dvs_mnemonic *m = dvs_mnemonic_table[dvs_hash(e.first.c_str())];
    while (m != nullptr && m != e.second) m = m->next;
    EXPECT_EQ(m, e.second) << e.first << " is on its chain of the hash table";
  }
  for (const char *miss : {"M", "m0", "M0 ", "M00", "X1", "", "M100000"})
    EXPECT_EQ(find_mnemonic(miss), nullptr) << miss;
  dvs_free_tables();
  EXPECT_EQ(find_mnemonic("M0"), nullptr);
  EXPECT_NE(enter_mnemonic("M0"), nullptr);
  EXPECT_NE(find_mnemonic("M0"), nullptr);
  dvs_free_tables();
}

TEST(NeedIdentification, IsOffInSelfTestModesOneAndTwo) {
  int want[] = {1, 0, 0, 1, 1};
  for (int mode = 0; mode < 5; mode++) {
    dvs_set_selftest_mode(mode);
    EXPECT_EQ(dvs_need_identification(), want[mode]) << mode;
  }
  dvs_install_reset();
}

class Install : public ::testing::Test {
 protected:
  void TearDown() override { reset_dvs_state(); }
};

TEST_F(Install, OwnFormsWinAndFloatAddsItsOwn) {
  fixture_tree tree("trial");
  dvs_set_selected_variant("ppc603");
  dvs_set_float_wanted(1);
  install_cpu_variant();
  EXPECT_EQ(dvs_install.installed, 1);
  EXPECT_EQ(dvs_install.proc_flags, 0x10u);
  EXPECT_EQ(dvs_install.max_data_align, 8);
  EXPECT_STREQ(dvs_install.selected_name, "ppc603");
  // ppc603's two-operand form, base's three-operand form; float's two-operand form dropped.
  EXPECT_EQ(forms_of("ADD"), (names{"2/7c000214", "3/7c000214"}));
  EXPECT_EQ(forms_of("B"), names{"1/48000000"});
  ASSERT_EQ(forms_of("FADD"), names{"3/fc00002a"});
  EXPECT_EQ(find_mnemonic("FADD")->forms->special_mask, 0x100u);
  EXPECT_EQ(find_mnemonic("FADD")->forms->operands->type_code, DVS_FREG);
  EXPECT_EQ(find_mnemonic("add"), nullptr);
  // The inherited register comes first by name.
  ASSERT_NE(find_register_name("SPRG0"), nullptr);
  EXPECT_EQ(find_register_name("SPRG0")->value, 273);
  ASSERT_NE(find_register_name("F1"), nullptr);
  EXPECT_EQ(find_register_name("F1")->type_code, DVS_FREG);
  EXPECT_TRUE(is_timebase_register(268));
  // The descriptor kept no records: they belong to the tables now.
  EXPECT_EQ(dvs_current_variant()->instructions, nullptr);
  EXPECT_EQ(dvs_current_variant()->registers, nullptr);
}

TEST_F(Install, WithinOneFileTheLaterFormWins) {
  fixture_tree tree("reader");
  install_variant("add2");
  EXPECT_EQ(forms_of("ADD"), names{"3/2"});
}

TEST_F(Install, OperandTypeCodes) {
  fixture_tree tree("reader");
  install_variant("types");
  const dvs_mnemonic *m = find_mnemonic("T");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->forms->operands->type_code, DVS_GREG);    // "greg"
  EXPECT_EQ(m->forms->operands->next->type_code, 0);     // "wibble", no message
  EXPECT_EQ(operand_type_code("spr_r"), DVS_SPR_R);
  EXPECT_EQ(operand_type_code("DISPDIV8"), DVS_DISPDIV8);
  EXPECT_EQ(operand_type_code("MSREG"), DVS_MSREG);
  EXPECT_EQ(operand_type_code("GREGX"), 0);
  EXPECT_EQ(operand_type_code(""), 0);
}

TEST_F(Install, RegisterLookups) {
  fixture_tree tree("reader");
  install_variant("regops");
  // By name the required file's SPRG0 comes first; numbers up to 1023 only.
  EXPECT_EQ(find_register_name("SPRG0")->value, 274);
  ASSERT_NE(find_register_number(1023), nullptr);
  EXPECT_STREQ(find_register_number(1023)->name, "R1023");
  EXPECT_EQ(find_register_number(1024), nullptr);
  ASSERT_NE(find_register_name("WRAP"), nullptr);
  EXPECT_EQ(find_register_name("WRAP")->value, 5);  // 65541 kept in 16 bits

  struct {
    unsigned number;
    int as_name, type, reading;
    const char *name;  // null: no register
    bool supervisor;
  } cases[] = {
      {272, 0, DVS_SPR, 1, "SPRG0", true},    // by number: the first record of that number
      {272, 1, DVS_SPR, 1, "SPRG0", false},   // by name: the one usable outside supervisor mode
      {272, 1, DVS_GREG, 1, nullptr, false},  // no record of that type
      {9, 0, DVS_SPR, 1, "CTR", false},
      {9, 0, DVS_SPR, 0, nullptr, false},     // not-writeable
      {9, 1, DVS_SPR, 0, nullptr, false},
      {8, 0, DVS_SPR, 1, nullptr, false},     // not-readable
      {8, 0, DVS_SPR, 0, "LR", false},
      {1008, 0, DVS_SPR, 1, nullptr, false},  // the first HID0 is not readable
      {1008, 1, DVS_SPR, 1, "HID0", true},    // by name only the supervisor one counts
      {1008, 1, DVS_SPR, 0, "HID0", false},
      {273, 1, DVS_SPR, 1, "SPRG1", false},
      {1024, 0, DVS_SPR, 1, nullptr, false},
      {70000, 1, DVS_SPR, 1, nullptr, false},
  };
  for (const auto &c : cases) {
    const dvs_register *r = find_register_operand(c.number, c.as_name, c.type, c.reading);
    std::string what = std::to_string(c.number) + (c.as_name ? " by name" : " by number") +
                       (c.reading ? " reading" : " writing");
    if (c.name == nullptr) {
      EXPECT_EQ(r, nullptr) << what;
      continue;
    }
    ASSERT_NE(r, nullptr) << what;
    EXPECT_STREQ(r->name, c.name) << what;
    EXPECT_EQ((r->flags & DVS_REG_SUPERVISOR) != 0, c.supervisor) << what;
  }

  EXPECT_EQ(is_timebase_register(269), 1);
  EXPECT_EQ(is_timebase_register(272), 0);
  EXPECT_EQ(is_timebase_register(500), 0);
  EXPECT_EQ(is_timebase_register(1024), 0);
}

TEST_F(Install, FatalMessages) {
  struct {
    const char *variant;
    bool bad_data_fatal;
    int code;
  } cases[] = {
      {"nosuch", false, 772},
      {"incomplete", false, 772},
      {"regtype", false, 771},
      {"reg1024", true, 767},
  };
  for (const auto &c : cases) {
    fixture_tree tree("reader");
    bad_data_is_fatal = c.bad_data_fatal;
    int code = 0;
    try {
      install_variant(c.variant);
    } catch (const test_fatal &f) {
      code = f.code;
    }
    EXPECT_EQ(code, c.code) << c.variant;
  }
}

TEST_F(Install, TheDefaultFromTheBuildInstallsItsFormsAndRegisters) {
  std::string dvs = std::string(VX_BUILD_DIR) + "/dvs/default.dvs";
  ASSERT_TRUE(vxtest::file_exists(dvs));
  reset_dvs_state();
  dvs_init("ppc", (std::string(VX_BUILD_DIR) + "/bin/vxcasm").c_str());
  install_cpu_variant();
  EXPECT_STREQ(dvs_install.selected_name, "default");
  EXPECT_STREQ(dvs_current_variant()->command_file, "pdefault.cmd");
  EXPECT_EQ(dvs_install.max_data_align, 4);
  const dvs_mnemonic *rlwinm = find_mnemonic("RLWINM");
  ASSERT_NE(rlwinm, nullptr);
  ASSERT_NE(rlwinm->forms, nullptr);
  ASSERT_NE(rlwinm->forms->next, nullptr);
  // The later element of a file comes first: the mask form, then the five-operand form.
  EXPECT_EQ(rlwinm->forms->operand_count, 4);
  EXPECT_EQ(rlwinm->forms->action, 12);
  EXPECT_EQ(rlwinm->forms->next->operand_count, 5);
  const dvs_register *r31 = find_register_name("R31");
  ASSERT_NE(r31, nullptr);
  EXPECT_EQ(r31->value, 31);
  EXPECT_EQ(r31->type_code, DVS_GREG);
  const dvs_register *lr = find_register_name("LR");
  ASSERT_NE(lr, nullptr);
  EXPECT_EQ(lr->value, 8);
  EXPECT_EQ(lr->type_code, DVS_SPR);
}

}  // namespace
