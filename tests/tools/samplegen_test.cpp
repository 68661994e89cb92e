#include <set>

#include "tests/tools/tools_test_support.h"
#include "tools/common/btrieve_types.h"
#include "tools/samplegen/company.h"
#include "tools/samplegen/encoders.h"
#include "tools/samplegen/layouts.h"
#include "tools/samplegen/rows.h"

namespace {

using samplegen::Value;
using tools_test::ToolsTest;

std::vector<uint8_t> Encode(uint8_t type, uint16_t size, uint8_t decimals, const Value& v, uint8_t fill = 0) {
  tools::SchemaField f{"F", type, 0, size, decimals, 0, 0};
  std::vector<uint8_t> record(size, fill);
  samplegen::EncodeField(f, v, record);
  return record;
}

std::vector<uint8_t> B(std::initializer_list<int> bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<uint8_t> S(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SampleEncodersTest, FieldsGetTheStorageFormOfTheirType) {
  struct Case {
    const char* name;
    std::vector<uint8_t> got;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"decimal", Encode(tools::kDecimal, 3, 1, Value::Real(1234.5)), B({0x12, 0x34, 0x5F})},
      {"decimal negative", Encode(tools::kDecimal, 3, 1, Value::Real(-1234.5)), B({0x12, 0x34, 0x5D})},
      {"decimal max", Encode(tools::kDecimal, 2, 0, Value::Max()), B({0x99, 0x9F})},
      {"money", Encode(tools::kMoney, 2, 2, Value::Real(1.5)), B({0x15, 0x0F})},
      {"numeric 10", Encode(tools::kNumeric, 4, 0, Value::Int(10)), S("0010")},
      {"numeric 11", Encode(tools::kNumeric, 4, 0, Value::Int(11)), S("001A")},
      {"numeric -10", Encode(tools::kNumeric, 4, 0, Value::Int(-10)), S("001}")},
      {"numeric -11", Encode(tools::kNumeric, 4, 0, Value::Int(-11)), S("001J")},
      {"numericsa -5", Encode(tools::kNumericSa, 3, 0, Value::Int(-5)), S("00u")},
      {"numericsts -5", Encode(tools::kNumericSts, 4, 0, Value::Int(-5)), S("005-")},
      {"numericsts 1.25", Encode(tools::kNumericSts, 5, 2, Value::Real(1.25)), S("0125+")},
      {"currency", Encode(tools::kCurrency, 8, 0, Value::Real(1.23456)), B({0x3A, 0x30, 0, 0, 0, 0, 0, 0})},
      {"bfloat 1", Encode(tools::kBfloat, 4, 0, Value::Real(1.0)), B({0, 0, 0, 0x81})},
      {"bfloat -1", Encode(tools::kBfloat, 4, 0, Value::Real(-1.0)), B({0, 0, 0x80, 0x81})},
      {"bfloat8 1", Encode(tools::kBfloat, 8, 0, Value::Real(1.0)), B({0, 0, 0, 0, 0, 0, 0, 0x81})},
      {"bfloat 0", Encode(tools::kBfloat, 4, 0, Value::Real(0.0)), B({0, 0, 0, 0})},
      {"date", Encode(tools::kDate, 4, 0, Value::Date(2000, 2, 29)), B({29, 2, 0xD0, 0x07})},
      {"time", Encode(tools::kTime, 4, 0, Value::Time(12, 34, 56, 78)), B({78, 56, 34, 12})},
      {"timestamp", Encode(tools::kTimestamp, 8, 0, Value::Date(1, 1, 2)),
       B({0x00, 0xC0, 0x69, 0x2A, 0xC9, 0x00, 0x00, 0x00})},  // 864,000,000,000
      {"integer max", Encode(tools::kInteger, 2, 0, Value::Max()), B({0xFF, 0x7F})},
      {"integer min", Encode(tools::kInteger, 1, 0, Value::Min()), B({0x80})},
      {"integer -2", Encode(tools::kInteger, 4, 0, Value::Int(-2)), B({0xFE, 0xFF, 0xFF, 0xFF})},
      {"unsigned max", Encode(tools::kUnsigned, 2, 0, Value::Max()), B({0xFF, 0xFF})},
      {"unsigned clamps", Encode(tools::kUnsigned, 1, 0, Value::Int(300)), B({0xFF})},
      {"logical", Encode(tools::kLogical, 2, 0, Value::Bool(true)), B({1, 0})},
      {"bit sets its mask only", Encode(tools::kBit, 1, 0x04, Value::Bool(true), 0x01), B({0x05})},
      {"bit clears its mask only", Encode(tools::kBit, 1, 0x04, Value::Bool(false), 0x05), B({0x01})},
      {"string pads with blanks", Encode(tools::kString, 5, 0, Value::Text("ab")), S("ab   ")},
      {"string cut", Encode(tools::kString, 3, 0, Value::Text("abcdef")), S("abc")},
      {"string blank", Encode(tools::kString, 3, 0, Value::Blank(), 'x'), B({0, 0, 0})},
      {"lstring", Encode(tools::kLstring, 5, 0, Value::Text("abcdef")), B({4, 'a', 'b', 'c', 'd'})},
      {"zstring", Encode(tools::kZstring, 4, 0, Value::Text("abcdef")), B({'a', 'b', 'c', 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(SampleEncodersTest, DayNumbersCountFromTheFirstOfJanuaryOfYearOne) {
  EXPECT_EQ(samplegen::DayNumber(1, 1, 1), 1);
  EXPECT_EQ(samplegen::DayNumber(1899, 12, 30), 693594);
  EXPECT_EQ(samplegen::DayNumber(2000, 3, 1) - samplegen::DayNumber(2000, 2, 28), 2);
  EXPECT_EQ(samplegen::DayNumber(9999, 12, 31), 3652059);
}

TEST(SampleLayoutsTest, TwelveValidLayoutsUseEveryTypeAndDifferLikeAnUpgrade) {
  tools::Schema schema = samplegen::WorkingSchema();
  ASSERT_EQ(schema.tables.size(), 12u);
  for (const auto& p : tools::CheckSchema(schema)) ADD_FAILURE() << p.message;
  std::set<int> types;
  for (const auto& t : schema.tables)
    for (const auto& f : t.fields) types.insert(f.type);
  for (int code = 0; code <= 20; ++code) EXPECT_TRUE(types.count(code)) << "type " << code << " is not used";

  int added = 0, dropped = 0, widened = 0, narrowed = 0, retyped = 0, reordered = 0;
  for (const auto& t : samplegen::CompanyLayouts()) {
    EXPECT_EQ(t.oldLayout.location, t.base + ".dat");
    EXPECT_EQ(t.newLayout.location, t.base + ".skn");
    std::vector<std::string> oldOrder, newOrder;
    for (const auto& f : t.oldLayout.fields) {
      const tools::SchemaField* n = t.newLayout.Field(f.name);
      if (!n) {
        ++dropped;
        continue;
      }
      oldOrder.push_back(f.name);
      if (n->type != f.type) ++retyped;
      else if (n->size > f.size) ++widened;
      else if (n->size < f.size) ++narrowed;
    }
    for (const auto& f : t.newLayout.fields) {
      if (!t.oldLayout.Field(f.name)) ++added;
      else newOrder.push_back(f.name);
    }
    if (oldOrder != newOrder) ++reordered;
  }
  EXPECT_GT(added, 0);
  EXPECT_GT(dropped, 0);
  EXPECT_GT(widened, 0);
  EXPECT_GT(narrowed, 0);
  EXPECT_GT(retyped, 0);
  EXPECT_GT(reordered, 0);
}

TEST(SampleRowsTest, EdgeRowsAndOemTextAreAmongTheValues) {
  std::set<Value::Kind> kinds;
  bool oem = false, negative = false;
  for (const auto& t : samplegen::CompanyLayouts()) {
    samplegen::Rng rng(1);
    for (uint64_t i = 0; i < 46; ++i)
      for (const auto& [name, v] : samplegen::MakeRow(t.base, i, rng)) {
        kinds.insert(v.kind);
        for (char c : v.text) oem |= static_cast<unsigned char>(c) >= 0x80;
        negative |= (v.kind == Value::Kind::Real && v.r < 0) || (v.kind == Value::Kind::Integer && v.i < 0);
      }
  }
  for (auto k : {Value::Kind::Blank, Value::Kind::Max, Value::Kind::Min, Value::Kind::Text, Value::Kind::Date})
    EXPECT_TRUE(kinds.count(k)) << static_cast<int>(k);
  EXPECT_TRUE(oem);
  EXPECT_TRUE(negative);
}

class SampleCompanyTest : public ToolsTest {
protected:
  samplegen::CompanyOptions Options(const std::string& root, uint64_t records, uint64_t seed) {
    return {Path(root + "/work"), Path(root + "/old"), Path(root + "/new"), records, seed};
  }
  uint32_t Count(const std::string& path) {
    tools::BtrFile f(manager(), path);
    f.Open(B_OPEN_READ_ONLY);
    return f.RecordCount();
  }
};

TEST_F(SampleCompanyTest, FilesOpenWithTheRecordCountsAsked) {
  for (uint64_t records : {0, 1, 30}) {
    std::string root = "c" + std::to_string(records);
    samplegen::WriteCompany(manager(), Options(root, records, 3));
    for (const auto& t : samplegen::CompanyLayouts()) {
      const uint64_t expected = t.base == "letparam" ? std::min<uint64_t>(records, 1)
                                : t.base == "synparam" ? std::min<uint64_t>(records, 3)
                                                       : records;
      EXPECT_EQ(Count(Path(root + "/old/" + t.base + ".dat")), expected) << t.base;
      EXPECT_EQ(Count(Path(root + "/work/" + t.base + ".skn")), 0u) << t.base;
      EXPECT_EQ(Count(Path(root + "/new/" + t.base + ".dat")), std::min(expected, samplegen::kOutdatedRows)) << t.base;
      // The old file has the old layout's record length.
      tools::BtrFile f(manager(), Path(root + "/old/" + t.base + ".dat"));
      f.Open(B_OPEN_READ_ONLY);
      tools::FileSpec spec;
      std::string error;
      ASSERT_TRUE(tools::ParseStatBuffer(f.Stat(), spec, error));
      EXPECT_EQ(spec.recordLength, t.oldLayout.RecordLength());
    }
    tools::BtrFile dictionary(manager(), Path(root + "/work/FILE.DDF"));
    dictionary.Open(B_OPEN_READ_ONLY, "..QX....");
    EXPECT_EQ(dictionary.RecordCount(), 3u + 12u);
  }
}

TEST_F(SampleCompanyTest, SameSeedGivesTheSameFilesAnotherSeedOthers) {
  std::string out;
  ASSERT_EQ(RunTool("samplegen " + Path("a") + " --records=40 --seed=11", out), 0) << out;
  ASSERT_EQ(RunTool("samplegen " + Path("b") + " --records=40 --seed=11", out), 0) << out;
  ASSERT_EQ(RunTool("samplegen " + Path("c") + " --records=40 --seed=12", out), 0) << out;
  int compared = 0, differing = 0;
  for (const char* folder : {"work", "old", "new"})
    for (const auto& entry : std::filesystem::directory_iterator(Path(std::string("a/") + folder))) {
      std::string name = entry.path().filename().string();
      if (name.find("-journal") != std::string::npos) continue;  // the record manager's rollback journals
      std::string relative = std::string(folder) + "/" + name;
      EXPECT_EQ(Read("a/" + relative), Read("b/" + relative)) << relative;
      differing += Read("a/" + relative) != Read("c/" + relative);
      ++compared;
    }
  EXPECT_EQ(compared, 3 + 6 + 6 + 6);
  EXPECT_GT(differing, 6);
}

}  // namespace
