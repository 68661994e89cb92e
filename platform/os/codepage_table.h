#pragma once
// One single-byte code page as a table of 256 Unicode characters, with the
// reverse lookup. Windows-1252 and code page 437 are built in; any other
// single-byte code page comes from the C library's iconv.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace platform {

class CodePageTable {
public:
  // Marks a byte that has no character in the code page.
  static constexpr char32_t kNone = 0xFFFFFFFF;

  // nullopt when the code page is unknown or not a single-byte one.
  static std::optional<CodePageTable> ForCodePage(int codePage);

  int CodePage() const { return codePage_; }
  char32_t ToUnicode(uint8_t byte) const { return toUnicode_[byte]; }
  std::optional<uint8_t> FromUnicode(char32_t c) const;

private:
  CodePageTable(int codePage, const std::array<char32_t, 256>& toUnicode);

  int codePage_;
  std::array<char32_t, 256> toUnicode_;
  std::unordered_map<char32_t, uint8_t> fromUnicode_;
};

// A 256-byte translation from one code page to another; bytes without a
// counterpart become '?'.
std::array<uint8_t, 256> TranslationTable(const CodePageTable& from, const CodePageTable& to);

}  // namespace platform
