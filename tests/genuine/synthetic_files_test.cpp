// Small pre-6 files built by the tests: the layouts the sample files do not
// exercise (compressed records, deleted chains, encryption, pre-formatted
// pages) and damaged files that must be refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/recman/genuine/format_error.h"
#include "platform/recman/genuine/genuine_backend.h"
#include "platform/recman/genuine/genuine_reader.h"
#include "pre6_builder.h"

namespace {

using genuine_test::BuilderKey;
using genuine_test::BuilderRecord;
using genuine_test::Pre6Builder;
using recman::Currency;
using recman::SeekOp;
using recman::genuine::FormatError;
using recman::genuine::GenuineBackend;

std::vector<uint8_t> Text(const std::string& s, std::size_t length) {
  std::vector<uint8_t> v(s.begin(), s.end());
  v.resize(length, ' ');
  return v;
}

// Twelve 40-byte records: an 8-byte name, a number, and long runs that the
// compressed form stores as run tokens.
std::vector<BuilderRecord> SampleRecords(std::size_t deletedEvery = 0) {
  std::vector<BuilderRecord> records;
  for (int i = 0; i < 12; ++i) {
    BuilderRecord r;
    r.data = Text("NAME" + std::to_string(11 - i), 8);
    r.data.push_back(static_cast<uint8_t>(i));
    r.data.resize(40, static_cast<uint8_t>('a' + i));
    r.deleted = deletedEvery != 0 && i % deletedEvery == 1;
    records.push_back(r);
  }
  return records;
}

const std::vector<BuilderKey> kNameKey = {{0, 8, 0x0100, 0}};

std::vector<std::vector<uint8_t>> Live(const std::vector<BuilderRecord>& records) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& r : records) {
    if (!r.deleted) out.push_back(r.data);
  }
  return out;
}

std::vector<std::vector<uint8_t>> Decoded(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& r : recman::genuine::DecodeGenuine(bytes).records) out.push_back(r.data);
  return out;
}

struct LayoutCase {
  const char* name;
  std::function<Pre6Builder()> builder;
  std::size_t deletedEvery;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, RecoversEveryLiveRecordInPhysicalOrder) {
  const auto records = SampleRecords(GetParam().deletedEvery);
  const auto bytes = GetParam().builder().Build(records);
  EXPECT_EQ(Decoded(bytes), Live(records));
}

const std::vector<uint8_t> kOwner = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(
        LayoutCase{"Fixed", [] { return Pre6Builder(512, 40, kNameKey); }, 0},
        LayoutCase{"FixedWithDeleted", [] { return Pre6Builder(512, 40, kNameKey); }, 3},
        LayoutCase{"PreformattedTrailingPage",
                   [] { return Pre6Builder(512, 40, kNameKey).TrailingPreformattedPage(); }, 0},
        LayoutCase{"CompressedOneFragment", [] { return Pre6Builder(512, 40, kNameKey).Compressed(1); }, 0},
        LayoutCase{"CompressedChainedFragments",
                   [] { return Pre6Builder(512, 40, kNameKey).Compressed(3); }, 4},
        LayoutCase{"EncryptedFixed", [] { return Pre6Builder(1024, 40, kNameKey).Encrypted(kOwner); }, 5},
        LayoutCase{"EncryptedCompressed",
                   [] { return Pre6Builder(1024, 40, kNameKey).Compressed(2).Encrypted(kOwner); }, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(GenuineEncryption, NoOwnerNameNeededAndReportedReadOnly) {
  GenuineBackend b(recman::genuine::DecodeGenuine(
      Pre6Builder(1024, 40, kNameKey).Encrypted(kOwner).Build(SampleRecords())));
  EXPECT_TRUE(b.image().encrypted);
  EXPECT_TRUE(b.image().ownerProtected);
  bool readOnly = false;
  EXPECT_EQ(b.Authorize("", readOnly), 0);
  EXPECT_TRUE(readOnly);
}

// Damage applied to a good file; each must be refused, with status 2 unless
// the file no longer looks like a genuine file at all (30).
struct DamageCase {
  const char* name;
  bool compressed;
  std::function<void(std::vector<uint8_t>&)> damage;
  int status = recman::status::kIoError;
};

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, Refused) {
  Pre6Builder builder(512, 40, kNameKey);
  if (GetParam().compressed) builder.Compressed(2);
  auto bytes = builder.Build(SampleRecords(3));
  GetParam().damage(bytes);
  try {
    recman::genuine::DecodeGenuine(bytes);
    ADD_FAILURE() << "damaged file accepted";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.status(), GetParam().status) << e.what();
  }
}

constexpr std::size_t kFirstSlot = 512 + 6;

INSTANTIATE_TEST_SUITE_P(
    Damage, DamageTest,
    ::testing::Values(
        DamageCase{"RecordCountTooHigh", false,
                   [](auto& b) {
                     genuine_test::PutSwapped32(b, Pre6Builder::kRecordCountAt,
                                                genuine_test::GetSwapped32(b, Pre6Builder::kRecordCountAt) + 1);
                   }},
        DamageCase{"RecordCountTooLow", false,
                   [](auto& b) {
                     genuine_test::PutSwapped32(b, Pre6Builder::kRecordCountAt,
                                                genuine_test::GetSwapped32(b, Pre6Builder::kRecordCountAt) - 1);
                   }},
        DamageCase{"DeletedChainLoops", false,
                   [](auto& b) {
                     const uint32_t head = genuine_test::GetSwapped32(b, Pre6Builder::kDeletedHeadAt);
                     genuine_test::PutSwapped32(b, head, head);
                   }},
        DamageCase{"DeletedChainLeavesFile", false,
                   [](auto& b) { genuine_test::PutSwapped32(b, Pre6Builder::kDeletedHeadAt, 0x7FFFFFF0); }},
        DamageCase{"PageCountBeyondFile", false,
                   [](auto& b) { genuine_test::PutSwapped32(b, Pre6Builder::kPageCountAt, 1000); }},
        DamageCase{"PageSizeNotAPageSize", false, [](auto& b) { b[8] = 0x10; },
                   recman::status::kNotRecordManagerFile},
        DamageCase{"SlotSizeDisagreesWithKeys", false, [](auto& b) { b[0x18] = 41; }},
        DamageCase{"KeyOutsideRecord", false, [](auto& b) { b[0x110 + 20] = 39; }},
        DamageCase{"UncompressedVariableLength", false, [](auto& b) { b[0x106] = 0x01; }},
        DamageCase{"DataPageLosesItsFlag", false, [](auto& b) { b[512 + 5] = 0; }},
        DamageCase{"FragmentChainLoops", true,
                   [](auto& b) {
                     // The first record's page: its first fragment continues to itself.
                     const std::size_t page = (std::size_t{b[kFirstSlot]} << 16) | b[kFirstSlot + 1] |
                                              (std::size_t{b[kFirstSlot + 2]} << 8);
                     b[page * 512 + 12 + 3] = 0;
                   }},
        DamageCase{"FragmentOffsetOutsidePage", true,
                   [](auto& b) {
                     const std::size_t page = (std::size_t{b[kFirstSlot]} << 16) | b[kFirstSlot + 1] |
                                              (std::size_t{b[kFirstSlot + 2]} << 8);
                     b[page * 512 + 510] = 0xF0;
                     b[page * 512 + 511] = 0x7F;
                   }},
        DamageCase{"CompressedTokenOverruns", true,
                   [](auto& b) {
                     const std::size_t page = (std::size_t{b[kFirstSlot]} << 16) | b[kFirstSlot + 1] |
                                              (std::size_t{b[kFirstSlot + 2]} << 8);
                     b[page * 512 + 12 + 4] = 0xFF;  // first literal count after the VRP
                     b[page * 512 + 12 + 5] = 0x7F;
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(GenuineEncryption, LargerPagesWithUnknownKeyZonesAreRefused) {
  auto bytes = Pre6Builder(2048, 40, kNameKey).Encrypted(kOwner).Build(SampleRecords());
  try {
    recman::genuine::DecodeGenuine(bytes);
    ADD_FAILURE() << "accepted";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.status(), recman::status::kIoError);
  }
}

// Key orders on built files: the walk of key 0 lists the records' names.
struct OrderCase {
  const char* name;
  BuilderKey key;
  std::vector<std::string> names;     // stored in this physical order
  std::vector<std::string> expected;  // key order
};

class KeyFlagOrderTest : public ::testing::TestWithParam<OrderCase> {};

uint8_t kReversedLetters[256];

TEST_P(KeyFlagOrderTest, WalksInTheKeysOrder) {
  for (int i = 0; i < 256; ++i) kReversedLetters[i] = static_cast<uint8_t>(i);
  for (int c = 'A'; c <= 'Z'; ++c) kReversedLetters[c] = static_cast<uint8_t>('Z' - (c - 'A'));
  std::vector<BuilderRecord> records;
  for (const auto& n : GetParam().names) records.push_back({Text(n, 16), false});
  Pre6Builder builder(512, 16, {GetParam().key});
  if (GetParam().key.flags & recman::kKeyAlternateCollation) builder.WithAcs(kReversedLetters);
  GenuineBackend b(recman::genuine::DecodeGenuine(builder.Build(records)));
  std::vector<std::string> walked;
  Currency cur;
  for (int rc = b.Seek(0, SeekOp::First, {}, cur); rc == 0; rc = b.Seek(0, SeekOp::Next, {}, cur)) {
    std::vector<uint8_t> record;
    ASSERT_EQ(b.Read(cur.position, record), 0);
    std::string name(record.begin(), record.begin() + 8);
    walked.push_back(name.substr(0, name.find(' ')));
  }
  EXPECT_EQ(walked, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, KeyFlagOrderTest,
    ::testing::Values(
        OrderCase{"Ascending", {0, 8, 0x0100, 0}, {"b", "A", "c", "B"}, {"A", "B", "b", "c"}},
        OrderCase{"Descending", {0, 8, 0x0140, 0}, {"b", "A", "c", "B"}, {"c", "b", "B", "A"}},
        OrderCase{"CaseInsensitiveDuplicates", {0, 8, 0x0501, 0}, {"b", "A", "c", "B"}, {"A", "b", "B", "c"}},
        OrderCase{"AlternateCollation", {0, 8, 0x0120, 0}, {"AB", "ZA", "MM", "ZZ"}, {"ZZ", "ZA", "MM", "AB"}},
        OrderCase{"NullKeyLeftOut", {0, 8, 0x0109, 0, ' '}, {"b", "", "a", ""}, {"a", "b"}},
        OrderCase{"OldStyleBinary", {0, 8, 0x0004, 0}, {"b", "a"}, {"a", "b"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(GenuineDuplicates, StoredChainOrderWinsOverPhysicalOrder) {
  std::vector<BuilderRecord> records;
  for (const char* n : {"dup", "dup", "dup", "one"}) records.push_back({Text(n, 16), false});
  Pre6Builder builder(512, 16, {{0, 8, 0x0101, 0}});
  builder.DuplicateChain(0, {{2, 0, 1}, {3}});
  const auto bytes = builder.Build(records);
  GenuineBackend b(recman::genuine::DecodeGenuine(bytes));
  ASSERT_TRUE(b.keyOrder(0).UsesStoredChains());
  std::vector<uint32_t> walked;
  Currency cur;
  for (int rc = b.Seek(0, SeekOp::First, {}, cur); rc == 0; rc = b.Seek(0, SeekOp::Next, {}, cur)) {
    walked.push_back(cur.position);
  }
  const auto& r = b.image().records;
  EXPECT_EQ(walked, (std::vector<uint32_t>{r[2].address, r[0].address, r[1].address, r[3].address}));
}

TEST(GenuineDuplicates, BrokenChainFallsBackToPhysicalOrder) {
  std::vector<BuilderRecord> records;
  for (const char* n : {"dup", "dup", "dup"}) records.push_back({Text(n, 16), false});
  Pre6Builder builder(512, 16, {{0, 8, 0x0101, 0}});
  builder.DuplicateChain(0, {{2, 0}, {1}});  // two chains for one value
  GenuineBackend b(recman::genuine::DecodeGenuine(builder.Build(records)));
  EXPECT_FALSE(b.keyOrder(0).UsesStoredChains());
  std::vector<uint32_t> walked;
  Currency cur;
  for (int rc = b.Seek(0, SeekOp::First, {}, cur); rc == 0; rc = b.Seek(0, SeekOp::Next, {}, cur)) {
    walked.push_back(cur.position);
  }
  const auto& r = b.image().records;
  EXPECT_EQ(walked, (std::vector<uint32_t>{r[0].address, r[1].address, r[2].address}));
}

}  // namespace
