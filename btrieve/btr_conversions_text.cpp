#include "btrieve/btr_conversions_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace korel {

static_assert(std::endian::native == std::endian::little, "field forms are little-endian");

namespace {

std::string ToChars(long double value, std::chars_format format, int precision) {
  char buffer[6000];  // fixed notation of the largest extended values
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

// Skips the leading blanks and checks the plain decimal grammar; returns the
// text to hand to from_chars (without a leading '+'), or nullopt.
std::optional<std::string_view> NumericBody(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  std::string_view body = text;
  std::size_t p = 0;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    if (text[p] == '+') body.remove_prefix(1);
    ++p;
  }
  bool digits = false;
  bool point = false;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    const std::size_t start = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    if (p == start) return std::nullopt;
  }
  if (p != text.size()) return std::nullopt;
  return body;
}

template <class T>
std::optional<T> ParseAs(std::string_view text) {
  const auto body = NumericBody(text);
  if (!body) return std::nullopt;
  T value{};
  const auto result = std::from_chars(body->data(), body->data() + body->size(), value);
  if (result.ec == std::errc() && result.ptr == body->data() + body->size()) return value;
  if (result.ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: too large is a failure; too small rounds towards zero.
  long double wide = 0;
  const auto retry = std::from_chars(body->data(), body->data() + body->size(), wide);
  if (retry.ec == std::errc::result_out_of_range) {
    // Beyond even the extended range: a negative exponent means a tiny value.
    const auto e = body->find_first_of("eE");
    if (e != std::string_view::npos && body->find('-', e) != std::string_view::npos) {
      return (*body)[0] == '-' ? -T(0) : T(0);
    }
    return std::nullopt;
  }
  if (retry.ec != std::errc() || !std::isfinite(wide) ||
      std::fabs(wide) > static_cast<long double>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(wide);
}

}  // namespace

std::string FormatFixed(long double value, int decimals) {
  return ToChars(value, std::chars_format::fixed, std::max(decimals, 0));
}

std::string FormatScientific(long double value, int significant) {
  return ToChars(value, std::chars_format::scientific, std::max(significant - 1, 0));
}

std::optional<double> ParseDouble(std::string_view text) { return ParseAs<double>(text); }
std::optional<float> ParseFloat(std::string_view text) { return ParseAs<float>(text); }
std::optional<long double> ParseExtended(std::string_view text) { return ParseAs<long double>(text); }

bool IsAllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace korel
