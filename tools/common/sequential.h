#pragma once
// The unformatted sequential record format: each record as its length in
// decimal, a comma, the record's bytes, CR LF; after the last record one
// end-of-file byte 0x1A.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr char kSequentialEof = 0x1A;

// Appends one record to out.
void AppendSequentialRecord(std::span<const uint8_t> record, std::string& out);

// Reads records one by one from the whole content of a sequential file.
// The end-of-file byte is optional; nothing may follow it but line ends.
class SequentialReader {
public:
  explicit SequentialReader(std::string_view content) : content_(content) {}

  // True and the record, or false at the end (Error() empty) or on a
  // malformed record (Error() says what and at which record and byte).
  bool Next(std::vector<uint8_t>& record);
  const std::string& Error() const { return error_; }
  uint64_t RecordsRead() const { return count_; }

private:
  bool Fail(const std::string& what);

  std::string_view content_;
  size_t at_ = 0;
  uint64_t count_ = 0;
  std::string error_;
};

}  // namespace tools
