#include <gtest/gtest.h>

#include <string>

#include "engine/text_format.h"

namespace korel {
namespace {

struct FormatCase {
  const char* what;
  const char* format;
  bool withText;
  std::string expected;
};

class TextFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextFormat, FillsOnlyItsPlaceholders) {
  const FormatCase& c = GetParam();
  const std::string out = c.withText ? FormatIntText(c.format, -42, "abc") : FormatInt(c.format, -42);
  EXPECT_EQ(out, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormat,
    ::testing::Values(FormatCase{"number", "Error %d.", false, "Error -42."},
                      FormatCase{"only the first number", "%d %d", false, "-42 %d"},
                      FormatCase{"percent sign", "100%% %d", false, "100% -42"},
                      // a format without a text argument keeps "%s" as it is
                      FormatCase{"no text to fill", "%s %d", false, "%s -42"},
                      FormatCase{"number and text", "S %d - %s", true, "S -42 - abc"},
                      FormatCase{"only the first text", "%s%s", true, "abc%s"},
                      FormatCase{"trailing percent", "%d%", false, "-42%"}));

TEST(TextFormatText, InsertedTextIsNotTreatedAsAFormat) {
  EXPECT_EQ(FormatIntText("%s %d", 7, "%d"), "%d 7");
}

}  // namespace
}  // namespace korel
