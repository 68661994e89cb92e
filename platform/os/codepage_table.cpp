#include "platform/os/codepage_table.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// Windows-1252, bytes 0x80..0x9F; 0xA0..0xFF equal Latin-1. The five bytes
// the code page leaves undefined map to the C1 controls of the same value,
// as the other system's own conversion does, so that they survive a round
// trip through Unicode.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code page 437, bytes 0x80..0xFF.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::array<char32_t, 256> AsciiBase() {
  std::array<char32_t, 256> table{};
  for (size_t i = 0; i < 256; ++i) table[i] = i < 0x80 ? static_cast<char32_t>(i) : CodePageTable::kNone;
  return table;
}

class Iconv {
public:
  Iconv(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) ::iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

private:
  iconv_t handle_;
};

// The table of any other code page from iconv; nullopt when iconv does not
// know it or when it is not a single-byte code page with ASCII in its lower half.
std::optional<std::array<char32_t, 256>> TableFromIconv(int codePage) {
  const std::string names[] = {"CP" + std::to_string(codePage), "IBM" + std::to_string(codePage)};
  for (const std::string& name : names) {
    Iconv cd("UTF-32LE", name.c_str());
    if (!cd.ok()) continue;
    std::array<char32_t, 256> table = AsciiBase();
    for (int b = 0; b < 256; ++b) {
      ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(b);
      unsigned char out[8] = {};
      char* inPtr = &in;
      char* outPtr = reinterpret_cast<char*>(out);
      size_t inLeft = 1;
      size_t outLeft = sizeof out;
      size_t rc = ::iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
      if (rc == static_cast<size_t>(-1)) {
        if (errno == EINVAL) return std::nullopt;  // a lead byte: multi-byte code page
        table[b] = CodePageTable::kNone;
        continue;
      }
      if (sizeof out - outLeft != 4) return std::nullopt;
      char32_t c = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
      if (b < 0x80 && c != static_cast<char32_t>(b)) return std::nullopt;
      table[b] = c;
    }
    return table;
  }
  return std::nullopt;
}

}  // namespace

CodePageTable::CodePageTable(int codePage, const std::array<char32_t, 256>& toUnicode)
    : codePage_(codePage), toUnicode_(toUnicode) {
  // Walk downwards so that where two bytes share a character the lower byte wins.
  for (int b = 255; b >= 0; --b) {
    if (toUnicode_[b] != kNone) fromUnicode_[toUnicode_[b]] = static_cast<uint8_t>(b);
  }
}

std::optional<CodePageTable> CodePageTable::ForCodePage(int codePage) {
  std::array<char32_t, 256> table = AsciiBase();
  if (codePage == 1252) {
    for (size_t i = 0; i < 32; ++i) table[0x80 + i] = kCp1252High[i];
    for (size_t i = 0xA0; i < 256; ++i) table[i] = static_cast<char32_t>(i);
    return CodePageTable(codePage, table);
  }
  if (codePage == 437) {
    for (size_t i = 0; i < 128; ++i) table[0x80 + i] = kCp437High[i];
    return CodePageTable(codePage, table);
  }
  if (codePage <= 0) return std::nullopt;
  if (auto fromIconv = TableFromIconv(codePage)) return CodePageTable(codePage, *fromIconv);
  return std::nullopt;
}

std::optional<uint8_t> CodePageTable::FromUnicode(char32_t c) const {
  auto it = fromUnicode_.find(c);
  if (it == fromUnicode_.end()) return std::nullopt;
  return it->second;
}

std::array<uint8_t, 256> TranslationTable(const CodePageTable& from, const CodePageTable& to) {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    char32_t c = from.ToUnicode(static_cast<uint8_t>(b));
    std::optional<uint8_t> mapped = c == CodePageTable::kNone ? std::nullopt : to.FromUnicode(c);
    table[b] = mapped ? *mapped : static_cast<uint8_t>('?');
  }
  return table;
}

}  // namespace platform
