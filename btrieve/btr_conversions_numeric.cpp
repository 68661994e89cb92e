#include "btrieve/btr_conversions_numeric.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "btrieve/btr_conversion_errors.h"
#include "btrieve/btr_conversions_text.h"

namespace korel {

namespace {

constexpr uint64_t kExtendedIntegerBit = uint64_t{1} << 63;

// Puts a '.' before the last `decimals` digits, padding with '0' on the left
// so that at least one digit stays before the point.
void InsertPoint(std::string& digits, int decimals) {
  if (decimals <= 0) return;
  const auto d = static_cast<std::size_t>(decimals);
  if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
  digits.insert(digits.size() - d, 1, '.');
}

// Digit characters followed by one sign character: the digits are parsed as a
// decimal number and negated unless the sign is '+'.
std::optional<double> SignedText(std::string digits, char sign, int decimals) {
  if (digits.size() > kMaxNumericDigits) return std::nullopt;
  InsertPoint(digits, decimals);
  const auto value = ParseDouble(digits);
  if (!value) return std::nullopt;
  return sign == '+' ? *value : -*value;
}

// The digits of the value rounded to `decimals` decimals, without sign, point
// or leading zeros ("" for zero); nullopt when the text cannot be formed.
std::optional<std::string> SignificantDigits(double value, int decimals) {
  std::string text = FormatFixed(std::fabs(static_cast<long double>(value)), decimals);
  if (text.empty()) return std::nullopt;
  std::erase(text, '.');
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

// --- IEEE forms --------------------------------------------------------------

std::optional<double> ReadExtended10(std::span<const uint8_t, 10> field) {
  const auto mantissa = LoadLE<uint64_t>(field, 0);
  const auto exponent = static_cast<uint16_t>(LoadLE<uint16_t>(field, 8) & 0x7FFF);
  // Encodings the processor itself rejects: unnormals and pseudo-denormals.
  const bool integerBit = (mantissa & kExtendedIntegerBit) != 0;
  if (exponent != 0 && !integerBit) return std::nullopt;
  if (exponent == 0 && integerBit) return std::nullopt;
  long double value = 0;
  std::memcpy(&value, field.data(), field.size());
  if (!std::isfinite(value)) return std::nullopt;
  return ParseDouble(FormatScientific(value, 15));
}

bool WriteExtended10(double value, std::span<uint8_t, 10> field) {
  if (!std::isfinite(value)) return false;
  const auto extended = ParseExtended(FormatScientific(value, 15));
  if (!extended) return false;
  std::memcpy(field.data(), &*extended, field.size());
  return true;
}

bool WriteSingle7(double value, std::span<uint8_t, 4> field) {
  std::optional<float> single;
  if (std::isfinite(value)) single = ParseFloat(FormatScientific(value, 7));
  StoreLE<float>(field, single.value_or(0.0f));
  return single.has_value();
}

// --- Packed decimal ----------------------------------------------------------

std::optional<double> ReadPackedDecimal(std::span<const uint8_t> field, int decimals) {
  const std::size_t n = field.size();
  if (n == 0) return 0.0;
  std::string digits;
  digits.reserve(2 * n);
  auto add = [&digits](uint8_t nibble) {
    if (nibble > 9) return false;
    digits.push_back(static_cast<char>('0' + nibble));
    return true;
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!add(field[i] >> 4) || !add(field[i] & 0x0F)) return std::nullopt;
  }
  if (!add(field[n - 1] >> 4)) return std::nullopt;
  InsertPoint(digits, decimals);
  const auto value = ParseDouble(digits);
  if (!value) return std::nullopt;
  return (field[n - 1] & 0x0F) == 0x0D ? -*value : *value;
}

bool WritePackedDecimal(double value, int decimals, std::span<uint8_t> field) {
  const std::size_t n = field.size();
  if (n == 0) return true;
  if (!std::isfinite(value)) return false;
  std::string digits = FormatFixed(std::fabs(static_cast<long double>(value)), decimals);
  if (digits.empty()) return false;  // no text for so many decimals
  std::erase(digits, '.');
  std::fill(field.begin(), field.end(), uint8_t{0});
  const std::size_t width = 2 * n - 1;
  if (digits.size() > width) throw ERangeError();
  digits.insert(0, width - digits.size(), '0');
  for (std::size_t i = 0; i + 1 < n; ++i) {
    field[i] = static_cast<uint8_t>(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
  }
  const uint8_t sign = value < 0 ? 0x0D : 0x0F;
  field[n - 1] = static_cast<uint8_t>(((digits[width - 1] - '0') << 4) | sign);
  return true;
}

// --- ASCII digit forms -------------------------------------------------------

std::optional<double> ReadNumeric(TNumericSign form, std::span<const uint8_t> field, int decimals) {
  const std::size_t n = field.size();
  if (n == 0) return std::nullopt;
  std::string digits(field.begin(), field.end() - 1);
  const char last = static_cast<char>(field[n - 1]);
  switch (form) {
    case TNumericSign::TrailingSign:
      return SignedText(std::move(digits), last, decimals);
    case TNumericSign::Overpunch: {
      char digit = last;
      char sign = '+';
      if (last >= 'A' && last <= 'I') {
        digit = static_cast<char>('1' + (last - 'A'));
      } else if (last == '{') {
        digit = '0';
      } else if (last >= 'J' && last <= 'R') {
        digit = static_cast<char>('1' + (last - 'J'));
        sign = '-';
      } else if (last == '}') {
        digit = '0';
        sign = '-';
      }
      digits.push_back(digit);
      return SignedText(std::move(digits), sign, decimals);
    }
    case TNumericSign::SignedAscii: {
      char digit = last;
      char sign = '+';
      if (last >= 'p' && last <= 'y') {
        digit = static_cast<char>(last - 64);
        sign = '-';
      }
      digits.push_back(digit);
      return SignedText(std::move(digits), sign, decimals);
    }
  }
  return std::nullopt;
}

bool WriteNumeric(TNumericSign form, double value, int decimals, std::span<uint8_t> field) {
  const std::size_t n = field.size();
  if (n > kMaxNumericWrite || !std::isfinite(value)) return false;
  if (n == 0) return true;
  const bool negative = value < 0;
  const std::size_t positions = form == TNumericSign::TrailingSign ? n - 1 : n;
  const auto digits = SignificantDigits(value, decimals);
  // Digits that do not fit would silently change the value: refuse instead.
  if (!digits || digits->size() > positions) return false;
  std::string text(positions - digits->size(), '0');
  text += *digits;
  switch (form) {
    case TNumericSign::TrailingSign:
      text.push_back(negative ? '-' : '+');
      break;
    case TNumericSign::Overpunch: {
      char& last = text.back();
      if (negative) {
        last = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
      } else if (last != '0') {
        last = static_cast<char>('A' + (last - '1'));
      }
      break;
    }
    case TNumericSign::SignedAscii:
      if (negative) text.back() = static_cast<char>(text.back() + 64);
      break;
  }
  std::copy(text.begin(), text.end(), field.begin());
  return true;
}

// --- Microsoft binary floating point -----------------------------------------

double ReadBFloat4(std::span<const uint8_t, 4> field) {
  const int exponent = field[3];
  if (exponent == 0) return 0.0;
  if (exponent == 1) throw ERangeError();
  // 1.f x 2^(E - 129), formed exactly: E = 2 lies below the normal singles.
  const uint32_t fraction = (static_cast<uint32_t>(field[2] & 0x7F) << 16) | (field[1] << 8) | field[0];
  const double value = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -23), exponent - 129);
  return (field[2] & 0x80) ? -value : value;
}

double ReadBFloat8(std::span<const uint8_t, 8> field) {
  const uint64_t exponent = field[7];
  if (exponent == 0) return 0.0;
  const uint64_t sign = field[6] >> 7;
  uint64_t fraction = field[6] & 0x7F;  // 55 bits, most significant first
  for (int i = 5; i >= 0; --i) fraction = (fraction << 8) | field[static_cast<std::size_t>(i)];
  const uint64_t bits = (sign << 63) | ((exponent + 894) << 52) | (fraction >> 3);
  return std::bit_cast<double>(bits);
}

void WriteBFloat4(double value, std::span<uint8_t, 4> field) {
  if (!std::isfinite(value)) throw ERangeError();
  const auto extended = ParseExtended(FormatScientific(value, 15));
  if (!extended) throw ERangeError();
  const auto bits = std::bit_cast<uint32_t>(static_cast<float>(*extended));
  const uint32_t exponent = (bits >> 23) & 0xFF;
  if (exponent == 0) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    return;
  }
  if (exponent > 253) throw ERangeError();
  field[0] = static_cast<uint8_t>(bits);
  field[1] = static_cast<uint8_t>(bits >> 8);
  field[2] = static_cast<uint8_t>(((bits >> 16) & 0x7F) | ((bits >> 31) << 7));
  field[3] = static_cast<uint8_t>(exponent + 2);
}

void WriteBFloat8(double value, std::span<uint8_t, 8> field) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint64_t exponent = (bits >> 52) & 0x7FF;
  if (exponent == 0) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    return;
  }
  if (exponent < 895 || exponent > 894 + 255) throw ERangeError();
  const uint64_t fraction = (bits & ((uint64_t{1} << 52) - 1)) << 3;
  for (std::size_t i = 0; i < 6; ++i) field[i] = static_cast<uint8_t>(fraction >> (8 * i));
  field[6] = static_cast<uint8_t>(((fraction >> 48) & 0x7F) | ((bits >> 63) << 7));
  field[7] = static_cast<uint8_t>(exponent - 894);
}

// --- 6-byte real ---------------------------------------------------------------

double ReadReal6(std::span<const uint8_t, 6> field) {
  const int exponent = field[0];
  if (exponent == 0) return 0.0;
  uint64_t fraction = field[5] & 0x7F;  // 39 bits
  for (std::size_t i = 4; i >= 1; --i) fraction = (fraction << 8) | field[i];
  const long double mantissa = 1.0L + std::ldexp(static_cast<long double>(fraction), -39);
  const long double value = std::ldexp(mantissa, exponent - 129);
  return static_cast<double>((field[5] & 0x80) ? -value : value);
}

bool WriteReal6(double value, std::span<uint8_t, 6> field) {
  std::fill(field.begin(), field.end(), uint8_t{0});
  if (!std::isfinite(value)) return false;
  const auto extended = ParseExtended(FormatScientific(value, 15));
  if (!extended) return false;
  if (*extended == 0) return true;
  int binaryExponent = 0;
  const long double half = std::frexp(std::fabs(*extended), &binaryExponent);  // [0.5, 1)
  long double mantissa = std::nearbyint(std::ldexp(half, 40));                // [2^39, 2^40]
  int exponentByte = binaryExponent + 128;
  if (mantissa >= std::ldexp(1.0L, 40)) {
    mantissa = std::ldexp(1.0L, 39);
    ++exponentByte;
  }
  if (exponentByte < 1) return true;  // too small for the format: zero
  if (exponentByte > 255) throw EOverflow();
  const auto fraction = static_cast<uint64_t>(mantissa) - (uint64_t{1} << 39);
  field[0] = static_cast<uint8_t>(exponentByte);
  for (std::size_t i = 1; i <= 4; ++i) field[i] = static_cast<uint8_t>(fraction >> (8 * (i - 1)));
  field[5] = static_cast<uint8_t>(((fraction >> 32) & 0x7F) | (*extended < 0 ? 0x80 : 0));
  return true;
}

// --- 10-byte decimal floating point ----------------------------------------------

std::optional<double> ReadDecFloat10(std::span<const uint8_t, 10> field) {
  if (IsAllZero(field)) return 0.0;
  std::string text;
  if (field[0] & 0x80) text.push_back('-');
  // d1 = byte 9 high, d2 = byte 9 low, ..., d17 = byte 1 high.
  for (std::size_t k = 0; k < 17; ++k) {
    const uint8_t byte = field[9 - k / 2];
    const uint8_t nibble = (k % 2 == 0) ? byte >> 4 : byte & 0x0F;
    if (nibble > 9) return std::nullopt;
    text.push_back(static_cast<char>('0' + nibble));
    if (k == 0) text.push_back('.');
  }
  const int exponent = (field[0] & 0x7F) - 64;
  text.push_back('E');
  text.push_back(exponent < 0 ? '-' : '+');
  const std::string digits = std::to_string(std::abs(exponent));
  text.append(4 - digits.size(), '0');
  text += digits;
  return ParseDouble(text);
}

bool WriteDecFloat10(double value, std::span<uint8_t, 10> field) {
  if (!std::isfinite(value)) return false;
  if (std::fabs(value) < 1e-16) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    return true;
  }
  // "d.dddddddddddddddde+xx": 17 significant digits and the decimal exponent.
  const std::string text = FormatScientific(std::fabs(static_cast<long double>(value)), 17);
  const auto e = text.find('e');
  if (e != 18) return false;
  const auto exponent = ParseDouble(std::string_view(text).substr(e + 1));
  if (!exponent || *exponent >= 64 || *exponent < -64) return false;
  std::string digits = text.substr(0, 1) + text.substr(2, 16);
  field[0] = static_cast<uint8_t>((static_cast<int>(*exponent) + 64) | (value < 0 ? 0x80 : 0));
  for (std::size_t pair = 0; pair < 8; ++pair) {
    field[9 - pair] = static_cast<uint8_t>(((digits[2 * pair] - '0') << 4) | (digits[2 * pair + 1] - '0'));
  }
  field[1] = static_cast<uint8_t>((digits[16] - '0') << 4);
  return true;
}

}  // namespace korel
