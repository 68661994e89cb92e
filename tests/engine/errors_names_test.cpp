#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/korel_errors.h"
#include "engine/result_codes.h"
#include "platform/os/string_table.h"

namespace korel {
namespace {

struct NameCase {
  uint16_t code;
  const char* name;
};

class ErrorNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ErrorNameTest, GivesNameOrFallback) {
  EXPECT_EQ(ErrorName(GetParam().code), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorNameTest,
    ::testing::Values(NameCase{0x2202, "DBIERR_EOF"}, NameCase{0x2201, "DBIERR_BOF"},
                      // the duplicated code gives its first name
                      NameCase{0x2204, "DBIERR_RECDELETED"}, NameCase{0x0000, "DBIERR_NONE"},
                      NameCase{0x3001, "DBIERR_NOTSUPPORTED"}, NameCase{0x2D02, "DBIERR_INVALIDOPTPARAM"},
                      NameCase{0x2E7B, "DBIERR_SQLG_MDIST"}, NameCase{0x2B65, "DBIERR_OSNETERR"},
                      NameCase{0x1234, "Korel (BDE) Error 4660."}, NameCase{0x2B0E, "Korel (BDE) Error 11022."},
                      NameCase{0xFFFF, "Korel (BDE) Error 65535."}));

TEST(ErrorNameTable, CutsToMaximumLength) {
  EXPECT_EQ(ErrorName(DBIERR_EOF, 9), "DBIERR_EO");
  EXPECT_EQ(ErrorName(0x1234, 5), "Korel");
  EXPECT_EQ(ErrorName(DBIERR_EOF, 0), "");
}

TEST(ErrorNameTable, EveryEntryNamesItsFirstCode) {
  std::set<uint16_t> seen;
  for (int i = 0; i < kResultCodeCount; ++i) {
    const TResultCodeEntry& e = kResultCodeTable[static_cast<std::size_t>(i)];
    if (!seen.insert(e.Code).second) {
      EXPECT_EQ(e.Code, DBIERR_KEYORRECDELETED) << "unexpected duplicate at " << i;
      continue;
    }
    EXPECT_EQ(ResultCodeIndex(e.Code), i);
    EXPECT_EQ(ErrorName(e.Code), std::string("DBIERR_") + e.Name);
  }
  EXPECT_EQ(seen.size(), 470u);
}

TEST(ErrorNameTable, ConstantsMatchTheCategoryLayout) {
  EXPECT_EQ(DBIERR_INVALIDPARAM, 0x2702);
  EXPECT_EQ(DBIERR_INVALIDHNDL, 0x2706);
  EXPECT_EQ(DBIERR_KEYVIOL, 0x2601);
  EXPECT_EQ(DBIERR_VENDINITFAIL, 0x3E07);
  EXPECT_EQ(DBIERR_OSUNKNOWNSRVERR, 0x2B66);
  EXPECT_EQ(ResultCodeIndex(DBIERR_NONE), 0);
  EXPECT_EQ(ResultCodeIndex(DBIERR_INVALIDOPTPARAM), 470);
  EXPECT_EQ(ResultCodeIndex(0x1234), -1);
}

// The string table carries the names from the tsv; it must list the compiled
// table's names under the same identifiers.
TEST(ErrorNameTable, StringTableSourceMatchesCompiledTable) {
  std::ifstream in(std::string(KOREL_SOURCE_DIR) + "/platform/os/strings/engine-error-names.tsv");
  ASSERT_TRUE(in) << "engine-error-names.tsv missing";
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "id\ttext");
  int row = 0;
  while (std::getline(in, line)) {
    ASSERT_LT(row, kResultCodeCount);
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(std::stoi(line.substr(0, tab)), kErrorNameStringBase + row);
    EXPECT_EQ(line.substr(tab + 1), kResultCodeTable[static_cast<std::size_t>(row)].Name);
    ++row;
  }
  EXPECT_EQ(row, kResultCodeCount);
}

TEST(ErrorNameTable, StringTableHoldsEveryName) {
  for (int i = 0; i < kResultCodeCount; ++i) {
    EXPECT_EQ(platform::LoadStr(kErrorNameStringBase + i), kResultCodeTable[static_cast<std::size_t>(i)].Name) << i;
  }
  EXPECT_FALSE(platform::HasStr(kErrorNameStringBase + kResultCodeCount));
}

}  // namespace
}  // namespace korel
