#include "tools/common/sequential.h"

namespace tools {

void AppendSequentialRecord(std::span<const uint8_t> record, std::string& out) {
  out += std::to_string(record.size());
  out += ',';
  out.append(reinterpret_cast<const char*>(record.data()), record.size());
  out += "\r\n";
}

bool SequentialReader::Fail(const std::string& what) {
  error_ = "record " + std::to_string(count_ + 1) + " at byte " + std::to_string(at_) + ": " + what;
  return false;
}

bool SequentialReader::Next(std::vector<uint8_t>& record) {
  if (!error_.empty()) return false;
  if (at_ >= content_.size()) return false;
  if (content_[at_] == kSequentialEof) {
    for (size_t i = at_ + 1; i < content_.size(); ++i)
      if (content_[i] != '\r' && content_[i] != '\n') {
        at_ = i;
        return Fail("data after the end-of-file byte");
      }
    at_ = content_.size();
    return false;
  }
  uint64_t length = 0;
  size_t digits = 0;
  while (at_ < content_.size() && content_[at_] >= '0' && content_[at_] <= '9') {
    length = length * 10 + static_cast<uint64_t>(content_[at_] - '0');
    ++at_;
    if (++digits > 9) return Fail("record length too long");
  }
  if (digits == 0) return Fail("expected the record length");
  if (at_ >= content_.size() || content_[at_] != ',') return Fail("expected a comma after the record length");
  ++at_;
  if (length > content_.size() - at_) return Fail("the file ends inside the record");
  record.assign(content_.begin() + static_cast<std::ptrdiff_t>(at_),
                content_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
  at_ += length;
  if (content_.substr(at_, 2) != "\r\n") return Fail("expected CR LF after the record");
  at_ += 2;
  ++count_;
  return true;
}

}  // namespace tools
