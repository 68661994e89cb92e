#pragma once
// Locale-independent decimal text for the conversions that go through text:
// '.' is always the decimal separator, whatever the user's settings.
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace korel {

static_assert(std::numeric_limits<long double>::digits == 64, "80-bit extended precision expected");

// Fixed-point text of the value rounded to `decimals` digits after the point;
// "" when the text would be too long to form (thousands of digits).
std::string FormatFixed(long double value, int decimals);
// Scientific text with `significant` digits: "d.ddd...e+xx".
std::string FormatScientific(long double value, int significant);

// Parses a plain decimal number: optional leading blanks, an optional sign,
// digits with at most one '.', an optional exponent. Anything else, or no
// digit at all, is nullopt. Values too small for T become 0 or denormal;
// values too large for T are nullopt.
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<long double> ParseExtended(std::string_view text);

// Little-endian loads and stores inside a field.
template <class T>
T LoadLE(std::span<const uint8_t> field, std::size_t offset = 0) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  std::memcpy(&value, field.data() + offset, sizeof(T));
  return value;
}

template <class T>
void StoreLE(std::span<uint8_t> field, T value, std::size_t offset = 0) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(field.data() + offset, &value, sizeof(T));
}

bool IsAllZero(std::span<const uint8_t> bytes);

}  // namespace korel
