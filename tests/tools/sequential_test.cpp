#include <gtest/gtest.h>

#include "tools/common/sequential.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SequentialTest, RecordsRoundTripIncludingLineEndsAndBinaryBytes) {
  const std::vector<std::vector<uint8_t>> records{Bytes("abc"), Bytes(std::string("\r\n\x1a\0,9", 6)), {}, Bytes("x")};
  std::string file;
  for (const auto& r : records) tools::AppendSequentialRecord(r, file);
  file += tools::kSequentialEof;
  EXPECT_EQ(file.substr(0, 7), "3,abc\r\n");
  EXPECT_EQ(file.back(), '\x1a');

  tools::SequentialReader reader(file);
  std::vector<uint8_t> record;
  for (const auto& expected : records) {
    ASSERT_TRUE(reader.Next(record)) << reader.Error();
    EXPECT_EQ(record, expected);
  }
  EXPECT_FALSE(reader.Next(record));
  EXPECT_EQ(reader.Error(), "");
  EXPECT_EQ(reader.RecordsRead(), records.size());
}

TEST(SequentialTest, EndOfFileByteIsOptional) {
  tools::SequentialReader reader("2,ab\r\n");
  std::vector<uint8_t> record;
  EXPECT_TRUE(reader.Next(record));
  EXPECT_FALSE(reader.Next(record));
  EXPECT_EQ(reader.Error(), "");
}

TEST(SequentialTest, MalformedFilesNameRecordAndProblem) {
  const std::pair<std::string, std::string> cases[] = {
      {"3,ab", "record 1 at byte 2: the file ends inside the record"},
      {"2,ab\r\nx", "record 2 at byte 6: expected the record length"},
      {"2ab\r\n", "record 1 at byte 1: expected a comma"},
      {"2,abc\r\n", "record 1 at byte 4: expected CR LF"},
      {"2,ab\n", "record 1 at byte 4: expected CR LF"},
      {"99999999999,", "record length too long"},
      {"2,ab\r\n\x1a" "1,a\r\n", "data after the end-of-file byte"},
  };
  for (const auto& [content, expected] : cases) {
    tools::SequentialReader reader(content);
    std::vector<uint8_t> record;
    while (reader.Next(record)) {
    }
    EXPECT_NE(reader.Error().find(expected), std::string::npos) << content << " -> " << reader.Error();
  }
}

}  // namespace
