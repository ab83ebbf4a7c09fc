// The scratch buffer's blank rule and strvar_append.
#include <gtest/gtest.h>

#include "driver/run/scratch_buffer.h"

namespace {

std::string built(std::initializer_list<std::string> texts) {
  sbuf_clear();
  for (const std::string &t : texts) sbuf_append(t);
  return sbuf_dup();
}

}  // namespace

TEST(DriverScratchBuffer, BlankRule) {
  EXPECT_EQ(built({"a  b"}), "a b");
  EXPECT_EQ(built({"a ", " b"}), "a b");
  EXPECT_EQ(built({"\"a  b\""}), "\"a  b\"");
  EXPECT_EQ(built({"x \"a  b\""}), "x \"a b\"");  // the quote must begin the text
  EXPECT_EQ(built({"x\"", "  y  z"}), "x\"  y  z");  // appended after a quote: unchanged
  EXPECT_EQ(built({"a \xff", " \xff b"}), "a \xff \xff b");  // protected blanks are not blanks
  sbuf_clear();
  sbuf_append_char(' ');
  sbuf_append_char(' ');
  sbuf_append_char('a');
  EXPECT_EQ(sbuf_text(), " a");
}

TEST(DriverScratchBuffer, GrowthKeepsEveryByte) {
  std::string text;
  for (int i = 0; i < 5000; i++) text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(built({text.substr(0, 255), text.substr(255, 2), text.substr(257)}), text);
  std::string var;
  for (int i = 0; i < 300; i++) strvar_append(var, {" -D", std::to_string(i)});
  EXPECT_EQ(var.substr(0, 12), " -D0 -D1 -D2");
  EXPECT_EQ(var.substr(var.size() - 6), " -D299");
}

TEST(DriverScratchBuffer, StrvarAppend) {
  std::string var;
  strvar_append(var, {" -A", "  -B"});
  EXPECT_EQ(var, " -A -B");
  strvar_append(var, {" ", "\"-DX=a  b\""});
  EXPECT_EQ(var, " -A -B \"-DX=a  b\"");
  // The old value keeps its quoted blanks through later appends.
  strvar_append(var, {" -C"});
  EXPECT_EQ(var, " -A -B \"-DX=a  b\" -C");
  std::string t = "x ";
  strvar_append(t, {" y"});
  EXPECT_EQ(t, "x y");
}
