#pragma once
// Builds small pre-6 genuine files for tests, laid out as the format notes
// describe: header page, optional collating-sequence page, data pages and,
// for compressed files, variable pages.

#include <cstdint>
#include <optional>
#include <vector>

namespace genuine_test {

struct BuilderKey {
  uint16_t position = 0;  // 0-based
  uint16_t length = 0;
  uint16_t flags = 0x0100;  // extended type
  uint8_t type = 0;
  uint8_t nullValue = 0;
};

struct BuilderRecord {
  std::vector<uint8_t> data;
  bool deleted = false;  // slot on the deleted chain
};

class Pre6Builder {
 public:
  Pre6Builder(uint16_t pageSize, uint16_t recordLength, std::vector<BuilderKey> keys);

  // Compressed files keep records on variable pages; each record is stored
  // as literal/run tokens split into `fragmentsPerRecord` chained fragments.
  Pre6Builder& Compressed(int fragmentsPerRecord);
  Pre6Builder& Encrypted(std::vector<uint8_t> ownerBlock);  // 10 bytes
  Pre6Builder& WithAcs(const uint8_t (&table)[256]);
  // An extra page flagged as data past the header's page count, its slots
  // chained to each other (pre-formatted, never used).
  Pre6Builder& TrailingPreformattedPage();
  // Per duplicate key: the chain order of equal values as indices into the
  // records (default: physical order).
  Pre6Builder& DuplicateChain(std::size_t key, std::vector<std::vector<std::size_t>> chains);

  std::vector<uint8_t> Build(const std::vector<BuilderRecord>& records) const;

  // Offsets in the header page, for tests that damage it.
  static constexpr std::size_t kDeletedHeadAt = 0x10;
  static constexpr std::size_t kRecordCountAt = 0x1A;
  static constexpr std::size_t kPageCountAt = 0x26;

 private:
  uint16_t pageSize_;
  uint16_t recordLength_;
  std::vector<BuilderKey> keys_;
  int fragments_ = 0;
  std::optional<std::vector<uint8_t>> owner_;
  std::optional<std::vector<uint8_t>> acs_;
  bool trailingPage_ = false;
  std::vector<std::vector<std::vector<std::size_t>>> chains_;
};

void PutSwapped32(std::vector<uint8_t>& b, std::size_t at, uint32_t v);
uint32_t GetSwapped32(const std::vector<uint8_t>& b, std::size_t at);

}  // namespace genuine_test
