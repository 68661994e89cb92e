#include <gtest/gtest.h>

#include <set>
#include <string>

#include "btrieve/btrieve_errors.h"
#include "engine/error_stack.h"

namespace korel {
namespace {

struct MappingCase {
  int32_t status;
  uint16_t code;
};

class StatusMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(StatusMapping, GivesTheEngineCode) {
  EXPECT_EQ(BtrStatusToResultCode(GetParam().status), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StatusMapping,
    ::testing::Values(MappingCase{0, 0}, MappingCase{1, 0x2702}, MappingCase{3, 0x2401}, MappingCase{4, 0x2206},
                      MappingCase{9, 0x2202},  // the first of the two rows for 9
                      MappingCase{12, 0x2704}, MappingCase{14, 0x2708}, MappingCase{20, 0x2A06},
                      MappingCase{82, 0x2205}, MappingCase{85, 0x2803}, MappingCase{204, 0x2728},
                      MappingCase{2120, 0x250E}, MappingCase{-101, 0}, MappingCase{-116, 0},
                      MappingCase{-109, 0x2202},
                      // no row: the status itself
                      MappingCase{70, 70}, MappingCase{2999, 2999}, MappingCase{-108, 0xFF94},
                      // only the low 16 bits count
                      MappingCase{0x10004, 0x2206}));

TEST(StatusMapping, TableHasTheRowsInOrder) {
  EXPECT_EQ(kBtrStatusMappings.front().Status, 0);
  EXPECT_EQ(kBtrStatusMappings.back().Status, -109);
  EXPECT_EQ(kBtrStatusMappings[9].Status, 9);
  EXPECT_EQ(kBtrStatusMappings[10].Status, 9);
  EXPECT_EQ(kBtrStatusMappings[10].Code, 0x2201);
  std::set<int> negatives;
  for (const auto& row : kBtrStatusMappings) {
    if (row.Status < 0 && row.Code == 0) negatives.insert(row.Status);
  }
  EXPECT_EQ(negatives.size(), 14u);
  EXPECT_EQ(negatives.count(-108), 0u);
  EXPECT_EQ(negatives.count(-109), 0u);
}

TEST(BtrieveError, StatusNineRaisesEndOfFileOnly) {
  EXPECT_THROW(RaiseStatus(9), EKorelEOFError);
  EXPECT_THROW(RaiseStatusWithKey(9, "C:\\X.DAT"), EKorelEOFError);
  try {
    RaiseStatus(9);
  } catch (const EBtrieveEngineError&) {
    FAIL() << "status 9 surfaced as a Btrieve error";
  } catch (const EKorelEngineError& e) {
    EXPECT_EQ(e.Code(), DBIERR_EOF);
  }
}

TEST(BtrieveError, RaisedErrorCarriesStatusCodeAndKey) {
  try {
    RaiseStatusWithKey(12, "C:\\DATA\\X.DAT");
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), 12);
    EXPECT_EQ(e.NativeError(), 12);
    EXPECT_EQ(e.Code(), DBIERR_NOSUCHFILE);
    EXPECT_EQ(e.KeyText(), "C:\\DATA\\X.DAT");
    EXPECT_EQ(e.KeyLength(), 13);
    EXPECT_EQ(e.Message(), "");
  }
  try {
    RaiseStatus(-109);
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), -109);
    EXPECT_EQ(e.Code(), DBIERR_EOF);
    EXPECT_EQ(e.KeyLength(), 0);
  }
  // sign extension from 16 bits
  EXPECT_EQ(EBtrieveEngineError(0xFFFF).Status(), -1);
  // a key text is cut at 255 characters
  const EBtrieveEngineError longKey(12, std::string(300, 'k'));
  EXPECT_EQ(longKey.KeyLength(), 255);
  EXPECT_EQ(longKey.KeyText(), std::string(255, 'k'));
}

struct DetailCase {
  const char* what;
  int32_t status;
  std::string key;
  std::string expected;
};

class DetailText : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailText, IsBuiltFromStatusTextAndKey) {
  const EBtrieveEngineError e(GetParam().status, GetParam().key);
  EXPECT_EQ(e.GetDetailText(), GetParam().expected);
  EXPECT_EQ(e.GetContextText(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetailText,
    ::testing::Values(
        DetailCase{"with key", 12, "C:\\DATA\\X.DAT",
                   "Btrieve Status 12 - The MicroKernel cannot find the specified file.\r\nKey=[C:\\DATA\\X.DAT]"},
        DetailCase{"without key", 3, "", "Btrieve Status 3 - The file is not open."},
        DetailCase{"dictionary", 204, "CUSTOMER",
                   "Btrieve Status 204 - The table is not defined in the dictionary.\r\nKey=[CUSTOMER]"},
        DetailCase{"no text", 2999, "", "Btrieve Error 2999."},
        // no key line for a status without text, even with a key
        DetailCase{"no text with key", 2999, "FIELD", "Btrieve Error 2999."},
        DetailCase{"no row no text", 70, "", "Btrieve Error 70."},
        DetailCase{"percent in key", 12, "a%sb%d", 
                   "Btrieve Status 12 - The MicroKernel cannot find the specified file.\r\nKey=[a%sb%d]"},
        DetailCase{"negative", -101, "", "Btrieve Status -101 - The SET statement completed successfully."}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

TEST(BtrieveError, DetailTextIsCutAt255Characters) {
  const EBtrieveEngineError e(12, std::string(250, 'p'));
  const std::string prefix = "Btrieve Status 12 - The MicroKernel cannot find the specified file.\r\nKey=[";
  const std::string text = e.GetDetailText();
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text.back(), 'p');
}

TEST(BtrieveError, ErrorStackShowsTheDetailTextAsContext) {
  TErrorStack stack(10);
  stack.Push(EBtrieveEngineError(4, "1"));
  int32_t native = 0;
  std::string text;
  EXPECT_EQ(GetErrorEntry(stack, 1, native, text), DBIERR_RECNOTFOUND);
  EXPECT_EQ(native, 4);
  EXPECT_EQ(text, "Btrieve Status 4 - The application cannot find the key value.\r\nKey=[1]\r\nDBIERR_RECNOTFOUND");
}

}  // namespace
}  // namespace korel
