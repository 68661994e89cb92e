#include <gtest/gtest.h>

#include <string>

#include "engine/error_stack.h"

namespace korel {
namespace {

// A driver-style error: a native status and a context text of its own.
class EDriverError : public EKorelEngineError {
public:
  EDriverError(uint16_t code, int32_t native, std::string context, std::string_view message = {})
      : EKorelEngineError(code, message, native), context_(std::move(context)) {}
  std::string GetContextText() const override { return context_; }

private:
  std::string context_;
};

std::string EntryText(const TErrorStack& stack, int number, uint16_t* code = nullptr, int32_t* native = nullptr) {
  int32_t n = 12345;
  std::string text = "untouched";
  const uint16_t c = GetErrorEntry(stack, number, n, text);
  if (code) *code = c;
  if (native) *native = n;
  return text;
}

TEST(ErrorStack, EntryLayoutIsPacked) {
  EXPECT_EQ(offsetof(TErrorEntry, Context), 4u);
  EXPECT_EQ(offsetof(TErrorEntry, Code), 265u);
  EXPECT_EQ(offsetof(TErrorEntry, ErrorText), 267u);
  EXPECT_EQ(offsetof(TErrorEntry, MessageLines), 395u);
}

TEST(ErrorStack, NeverPushedStackHasNoEntries) {
  TErrorStack stack(10);
  TErrorEntry entry{};
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_FALSE(stack.GetEntry(1, entry));
  uint16_t code = 1;
  int32_t native = 0;
  EXPECT_EQ(EntryText(stack, 1, &code, &native), "untouched");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(native, 12345);
}

struct EntryCase {
  const char* what;
  uint16_t code;
  int32_t native;
  std::string context;
  std::string message;
  std::string expected;
};

class ErrorEntryText : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ErrorEntryText, BuildsTheLines) {
  const EntryCase& c = GetParam();
  TErrorStack stack(10);
  stack.Push(EDriverError(c.code, c.native, c.context, c.message));
  uint16_t code = 0;
  int32_t native = 0;
  EXPECT_EQ(EntryText(stack, 1, &code, &native), c.expected);
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(native, c.native);
}

const std::string k130 = std::string(127, 'a') + "bcd";  // 130 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorEntryText,
    ::testing::Values(
        EntryCase{"plain", 0x3001, 0, "", "", "DBIERR_NOTSUPPORTED"},
        EntryCase{"message", 0x2728, 0, "", "CUSTOMER", "DBIERR_NOSUCHTABLE\r\nCUSTOMER"},
        // context only shows with a native error
        EntryCase{"context without native", 0x2702, 0, "ignored", "", "DBIERR_INVALIDPARAM"},
        EntryCase{"native and context", 0x2206, 4, "Btrieve Status 4", "",
                  "Btrieve Status 4\r\nDBIERR_RECNOTFOUND"},
        // |native| equal to the code: "DBI Error Code = " in front
        EntryCase{"native equals code", 0x46, 70, "", "", "DBI Error Code = Korel (BDE) Error 70."},
        EntryCase{"negative native equals code", 0x2202, -0x2202, "", "", "DBI Error Code = DBIERR_EOF"},
        // an unknown code shows the native error through the format
        EntryCase{"unknown code", 0x1234, 0, "", "", "Korel (BDE) Error 0."},
        EntryCase{"code 0 without text", 0, 0, "", "", ""},
        // a message over 127 characters appears in full and again from character 129
        EntryCase{"long message", 0x2702, 0, "", k130, "DBIERR_INVALIDPARAM\r\n" + k130 + "\r\ncd"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

TEST(ErrorStack, EntryTextIsCutAt260Characters) {
  TErrorStack stack(10);
  const std::string context(300, 'c');
  stack.Push(EDriverError(0x2206, 4, context, std::string(255, 'm')));
  TErrorEntry entry{};
  ASSERT_TRUE(stack.GetEntry(1, entry));
  EXPECT_EQ(std::string(entry.Context), std::string(260, 'c'));
  EXPECT_EQ(EntryText(stack, 1), std::string(260, 'c'));
}

TEST(ErrorStack, KeepsTheTenNewestOfElevenPushes) {
  TErrorStack stack(10);
  for (int i = 1; i <= 11; ++i) stack.Push(EKorelEngineError(DBIERR_NA, std::to_string(i)));
  EXPECT_EQ(stack.Count(), 10);
  for (int number = 1; number <= 10; ++number) {
    TErrorEntry entry{};
    ASSERT_TRUE(stack.GetEntry(number, entry));
    EXPECT_EQ(std::string(entry.MessageLines), std::to_string(12 - number)) << number;
  }
  TErrorEntry entry{};
  EXPECT_FALSE(stack.GetEntry(0, entry));
  EXPECT_FALSE(stack.GetEntry(11, entry));
  EXPECT_EQ(EntryText(stack, 0), "untouched");
  EXPECT_EQ(EntryText(stack, 11), "untouched");
}

TEST(ErrorStack, CapacityIsLimitedToTwenty) {
  TErrorStack stack(50);
  EXPECT_EQ(stack.Capacity(), 20);
  for (int i = 0; i < 25; ++i) stack.Push(EKorelEngineError(DBIERR_NA));
  EXPECT_EQ(stack.Count(), 20);
}

TEST(ErrorStack, ClearEmptiesTheStack) {
  TErrorStack stack(10);
  stack.Push(EKorelEngineError(DBIERR_NA));
  EXPECT_FALSE(stack.IsEmpty());
  stack.Clear();
  EXPECT_TRUE(stack.IsEmpty());
  TErrorEntry entry{};
  EXPECT_FALSE(stack.GetEntry(1, entry));
}

TEST(ErrorStack, GetErrorStringFindsTheEntryWithTheCode) {
  TErrorStack stack(10);
  stack.Push(EKorelEngineError(DBIERR_NOSUCHTABLE, "first"));
  stack.Push(EKorelEngineError(DBIERR_NA, "second"));
  std::string text = "x";
  EXPECT_EQ(GetErrorString(stack, DBIERR_NOSUCHTABLE, text), 0);
  EXPECT_EQ(text, "DBIERR_NOSUCHTABLE\r\nfirst");
  EXPECT_EQ(GetErrorString(stack, DBIERR_NA, text), 0);
  EXPECT_EQ(text, "DBIERR_NA\r\nsecond");
  // no entry with that code: empty text, the code itself
  EXPECT_EQ(GetErrorString(stack, DBIERR_EOF, text), DBIERR_EOF);
  EXPECT_EQ(text, "");
  // code 0 matches the first missing entry
  text = "x";
  EXPECT_EQ(GetErrorString(stack, 0, text), 0);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace korel
