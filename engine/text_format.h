#pragma once
// Filling printf-like formats whose text comes from tables or from virtual
// operations, without handing such text to printf itself.
#include <cstdint>
#include <string>
#include <string_view>

namespace korel {

// Replaces the first "%d" of the format with the value in decimal and
// "%%" with "%"; every other character is copied as it is.
std::string FormatInt(std::string_view format, int64_t value);
// Replaces the first "%d" with the value and the first "%s" with the text.
std::string FormatIntText(std::string_view format, int64_t value, std::string_view text);

}  // namespace korel
