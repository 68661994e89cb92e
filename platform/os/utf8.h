#pragma once
// UTF-8 encoding and decoding, one character at a time.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

void AppendUtf8(std::string& out, char32_t c);

// Decodes the character at text[pos] and advances pos past it. A malformed or
// truncated sequence, an over-long form, a surrogate or a value beyond
// U+10FFFF gives kInvalidUtf8 and advances by one byte.
inline constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view text, size_t& pos);

// UTF-16 LE bytes (without the byte-order mark) as UTF-8; unpaired surrogates
// become U+FFFD. An odd trailing byte is ignored.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace platform
