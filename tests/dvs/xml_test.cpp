// The parser's accessors and numbers, in-process. Syntax errors end the program, so they are
// checked through dvsdump in cases/parser.cases.
#include "dvs/xml.h"
#include "tests/dvs/dvs_test_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the parser from text to values: number conversion on bare strings, then lookups of
// children and attributes in a small parsed file, then the lifetime of trees across parses. The
// file tests write their input into a temporary directory and read it back through xml_parse_file.
TEST(Xml, NumbersKeepTheLowThirtyTwoBits) {
  struct {
    const char *text;
    int32_t want;
  } cases[] = {
      {"0x1F", 31},
      {"0X1F", 0},  // only a lower-case x selects hexadecimal
      {"-3", -3},
      {"  42abc", 42},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {"0x", 0},
      {"0xFFFFFFFF", -1},
      {"0x123456789", 0x23456789},
      {"4294967301", 5},
      {"-2147483648", INT32_MIN},
      {"99999999999999999999999", static_cast<int32_t>(0xF67FFFFFU)},  // 10^23 - 1 mod 2^32
      {" 0x10", 0},  // "0x" must come first
  };
  // 4294967301 is 2^32 + 5, so 5 remains. The quotes in the message make empty text and leading
  // blanks visible.
  for (const auto &c : cases) EXPECT_EQ(xml_text_num(c.text), c.want) << '"' << c.text << '"';
}

TEST(Xml, AccessorsOverAParsedFile) {
  vxtest::TempDir t;
  std::string path = t.file("a.dvs");
  vxtest::write_file(path,
                     "<?xml version='1.0'?>\r\n<dvs>\r\n"
                     "  <version version-number=\"1.0\"/>\r\n"
                     "  <n a='0x1F' empty=\"\" A=\"upper\" a=\"second\"/>\r\n"
                     "</dvs>\r\n");
  const xml_node *root = xml_parse_file(path.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(xml_name(root), "dvs");
  EXPECT_EQ(root->next, nullptr);
  // The XML declaration and the line breaks between elements do not count as children.
  ASSERT_EQ(xml_child_count(root), 2);
  const xml_node *version = xml_child(root, 0);
  EXPECT_STREQ(xml_name(version), "version");
  EXPECT_EQ(xml_child_count(version), 0);
  EXPECT_STREQ(xml_attr(version, "version-number"), "1.0");
  const xml_node *n = xml_child(root, 1);
  // With two children the valid indexes are 0 and 1; an index outside them gives null.
  EXPECT_EQ(xml_child(root, 2), nullptr);
  EXPECT_EQ(xml_child(root, -1), nullptr);
  EXPECT_EQ(xml_attr_num(n, "a"), 31);  // the first of two
  EXPECT_STREQ(xml_attr(n, "A"), "upper");
  // xml_attr returns "" for a missing attribute, so only xml_has_attr tells it from an empty one.
  EXPECT_EQ(xml_has_attr(n, "empty"), 1);
  EXPECT_STREQ(xml_attr(n, "missing"), "");
  EXPECT_EQ(xml_attr_num(n, "missing"), 0);
  EXPECT_EQ(xml_has_attr(n, "missing"), 0);
  EXPECT_EQ(xml_parse_file(t.file("none.dvs").c_str()), nullptr);
}

TEST(Xml, EarlierTreesStayValid) {
  vxtest::TempDir t;
  // Enough elements and attributes to pass several pools and string chunks.
  std::string text = "<dvs>";
  // Element i carries m equal to i, so a child's index predicts its value; the changing name n0,
  // n1 and so on makes the attribute names differ as well.
  for (int i = 0; i < 4000; i++)
    text += "<e n" + std::to_string(i) + "=\"" + std::string(40, 'v') + "\" m=\"" +
            std::to_string(i) + "\"/>";
  text += "</dvs>";
  vxtest::write_file(t.file("big.dvs"), text);
  const xml_node *first = xml_parse_file(t.file("big.dvs").c_str());
  const xml_node *second = xml_parse_file(t.file("big.dvs").c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(xml_child_count(first), 4000);
  // The first tree is read after the second parse, so storage reused by that parse would show up
  // here.
  EXPECT_EQ(xml_attr_num(xml_child(first, 3999), "m"), 3999);
  EXPECT_EQ(xml_attr_num(xml_child(second, 3072), "m"), 3072);
}

}  // namespace
