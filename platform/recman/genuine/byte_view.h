#pragma once
// Bounds-checked reads of the integer forms used in genuine files. Every read
// outside the viewed bytes raises FormatError instead of touching memory.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/recman/bytes.h"
#include "platform/recman/genuine/format_error.h"

namespace recman::genuine {

// "None" in every pointer of the format.
inline constexpr uint32_t kNoPointer = 0xFFFFFFFFu;

class ByteView {
 public:
  ByteView() = default;
  explicit ByteView(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const noexcept { return bytes_.size(); }
  std::span<const uint8_t> bytes() const noexcept { return bytes_; }

  bool Contains(std::size_t offset, std::size_t length) const noexcept {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

  std::span<const uint8_t> Sub(std::size_t offset, std::size_t length) const {
    Require(offset, length);
    return bytes_.subspan(offset, length);
  }

  uint8_t U8(std::size_t offset) const {
    Require(offset, 1);
    return bytes_[offset];
  }

  // Little-endian 16-bit value.
  uint16_t Le16(std::size_t offset) const {
    Require(offset, 2);
    return Get16(bytes_.data() + offset);
  }

  // Little-endian 32-bit value.
  uint32_t Le32(std::size_t offset) const {
    Require(offset, 4);
    return Get32(bytes_.data() + offset);
  }

  // 32-bit value stored high word first, each word little-endian.
  uint32_t Swapped32(std::size_t offset) const {
    return (static_cast<uint32_t>(Le16(offset)) << 16) | Le16(offset + 2);
  }

 private:
  void Require(std::size_t offset, std::size_t length) const {
    if (!Contains(offset, length)) Damaged("read outside the file");
  }

  std::span<const uint8_t> bytes_;
};

}  // namespace recman::genuine
