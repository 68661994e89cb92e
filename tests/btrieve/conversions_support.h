#pragma once
// Helpers shared by the field conversion tests: option guards, byte literals
// and typed logical values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "btrieve/btr_conversions.h"
#include "btrieve/conversion_options.h"

namespace korel::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Restores the process-wide options and time-zone bias after each test.
class ConversionTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = ConversionOptions();
    savedBias_ = TimeZoneBias();
    ConversionOptions() = TConversionOptions{};
    SetTimeZoneBias(0);
  }
  void TearDown() override {
    ConversionOptions() = saved_;
    SetTimeZoneBias(savedBias_);
  }

private:
  TConversionOptions saved_;
  int32_t savedBias_ = 0;
};

// A logical value in the form its logical type stores.
struct Raw {
  Bytes bytes;
  bool operator==(const Raw&) const = default;
};
using Logical = std::variant<std::string, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t, double, Raw>;

inline std::string Describe(const Logical& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return "\"" + v + "\"";
        } else if constexpr (std::is_same_v<T, Raw>) {
          std::string out = "bytes[";
          for (uint8_t b : v.bytes) out += std::to_string(b) + " ";
          return out + "]";
        } else {
          return std::to_string(v);
        }
      },
      value);
}

// Serialises a logical value into a source buffer for LogicalToBtrieve.
inline Bytes LogicalBytes(const Logical& value) {
  return std::visit(
      [](const auto& v) -> Bytes {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          Bytes out(v.begin(), v.end());
          out.push_back(0);
          return out;
        } else if constexpr (std::is_same_v<T, Raw>) {
          return v.bytes;
        } else {
          Bytes out(sizeof(T));
          std::memcpy(out.data(), &v, sizeof(T));
          return out;
        }
      },
      value);
}

constexpr uint8_t kUntouched = 0xCC;

// Reads a field into a fresh destination filled with kUntouched and decodes it
// in the form of `like`.
struct ReadResult {
  Logical value;
  bool blank = false;
  Bytes destination;
};

inline ReadResult ReadField(uint16_t type, uint16_t decimals, const Bytes& field, const Logical& like) {
  ReadResult result;
  result.destination.assign(field.size() + 64, kUntouched);
  BtrieveToLogical(type, decimals, field, result.destination.data(), result.blank);
  const uint8_t* d = result.destination.data();
  result.value = std::visit(
      [&](const auto& v) -> Logical {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return std::string(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), field.size() + 1));
        } else if constexpr (std::is_same_v<T, Raw>) {
          return Raw{Bytes(d, d + v.bytes.size())};
        } else {
          T out{};
          std::memcpy(&out, d, sizeof(T));
          return out;
        }
      },
      like);
  return result;
}

// Writes a logical value into a field of `size` bytes that starts as `fill`.
inline Bytes WriteField(uint16_t type, uint16_t decimals, const Logical& value, std::size_t size,
                        uint8_t fill = 0) {
  Bytes field(size, fill);
  const Bytes source = LogicalBytes(value);
  LogicalToBtrieve(type, decimals, source.data(), field);
  return field;
}

}  // namespace korel::testing
