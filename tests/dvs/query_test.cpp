// The query: reuse of the loaded variant, release, and the identification demand.
#include "dvs/query.h"
#include "dvs/reader.h"
#include "dvs/xml.h"
#include "tests/dvs/dvs_test_env.h"

#include <gtest/gtest.h>

namespace {

// Checks when a query parses a description again and when it reuses the loaded one, by comparing
// the global counter xml_files_parsed before and after a call. The loaded variant is global too,
// so TearDown resets it between tests. Within a test the order of calls matters, because a result
// can depend on what an earlier call left loaded.
class Query : public ::testing::Test {
 protected:
  fixture_tree tree{"reader"};
  void TearDown() override { reset_dvs_state(); }
  // Returns the growth of the parse counter and drops the variant, so 0 can mean either reuse or a
  // name that was not found.
  long reads(const char *name, int with_instructions, int need_identification, int probe) {
    long before = xml_files_parsed;
    dvs_query_variant(name, with_instructions, need_identification, 1, probe);
    return xml_files_parsed - before;
  }
};

TEST_F(Query, IdentificationQueriesReuseTheSameName) {
  EXPECT_EQ(reads("bus32", 0, 1, 0), 1);
  EXPECT_EQ(reads("bus32", 0, 1, 0), 0);
  EXPECT_EQ(reads("BUS32", 0, 1, 0), 1);  // case matters for reuse
  EXPECT_EQ(reads("BUS32", 1, 1, 0), 1);  // instructions are always read afresh
  EXPECT_EQ(reads("BUS32", 1, 1, 0), 1);
  EXPECT_EQ(reads(nullptr, 0, 1, 0), 0);  // "default" does not exist in this tree
}

TEST_F(Query, ProbesOfNewNamesReadAgain) {
  EXPECT_EQ(reads("dia-d", 0, 0, 1), 1);
  EXPECT_EQ(reads("bus32", 0, 0, 1), 1);
  // The probe of bus32 displaced dia-d, so going back to the earlier name costs another parse.
  EXPECT_EQ(reads("dia-d", 0, 0, 1), 1);
}

TEST_F(Query, AMissingFileLeavesNothingLoaded) {
  ASSERT_NE(dvs_query_variant("bus32", 0, 1, 1, 0), nullptr);
  EXPECT_EQ(dvs_query_variant("nosuch", 0, 1, 1, 0), nullptr);
  EXPECT_EQ(dvs_current_variant()->loaded, 0);
  // bus32 was loaded before the failed query; a count of 1 instead of 0 shows that the failure
  // discarded it.
  EXPECT_EQ(reads("bus32", 0, 1, 0), 1);
  EXPECT_EQ(dvs_current_variant()->loaded, 1);

  // A failed identification demand, then the same name again: read afresh.
  EXPECT_EQ(dvs_query_variant("incomplete", 0, 1, 1, 0), nullptr);
  EXPECT_EQ(reads("incomplete", 0, 1, 0), 1);
}

TEST_F(Query, IncompleteIdentificationIsRefusedButProbed) {
  EXPECT_EQ(dvs_query_variant("incomplete", 0, 1, 1, 0), nullptr);
  const dvs_variant *v = dvs_probe_variant("incomplete");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->ident_name, "INCOMPLETE");
  EXPECT_EQ(v->command_file, nullptr);
  EXPECT_EQ(v->has_float, 0);
}

TEST_F(Query, AProbedVariantIsNotHandedToAnIdentificationQuery) {
  ASSERT_NE(dvs_probe_variant("incomplete"), nullptr);
  // A matching loaded name is not enough: the probe accepted an incomplete identification, which
  // this query refuses.
  EXPECT_EQ(dvs_query_variant("incomplete", 0, 1, 1, 0), nullptr);
  ASSERT_NE(dvs_probe_variant("bus32"), nullptr);
  EXPECT_EQ(reads("bus32", 0, 1, 0), 0);  // complete: reused
}

TEST_F(Query, AProbeRecordsTheHierarchyWithoutReadingIt) {
  long before = xml_files_parsed;
  const dvs_variant *v = dvs_probe_variant("dia-a");
  EXPECT_EQ(xml_files_parsed - before, 1);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->hierarchy, nullptr);
  ASSERT_NE(v->hierarchy->next, nullptr);
  EXPECT_STREQ(v->hierarchy->name, "dia-b");
  EXPECT_STREQ(v->hierarchy->next->name, "dia-c");
  EXPECT_EQ(v->hierarchy->kind, DVS_HIER_REQUIRES);
}

}  // namespace
