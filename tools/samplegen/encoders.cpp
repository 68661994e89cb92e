#include "tools/samplegen/encoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "tools/common/btrieve_types.h"

namespace samplegen {
namespace {

using tools::SchemaField;
using Kind = Value::Kind;

void PutLe(std::span<uint8_t> out, uint64_t v) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0;
}

int64_t SignedMax(size_t n) { return n >= 8 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (8 * n - 1)) - 1; }
int64_t SignedMin(size_t n) { return n >= 8 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (8 * n - 1)); }

int64_t AsInteger(const Value& v) {
  switch (v.kind) {
    case Kind::Integer:
    case Kind::Boolean: return v.i;
    case Kind::Real: return static_cast<int64_t>(std::llround(v.r));
    default: return 0;
  }
}

long double AsReal(const Value& v) {
  switch (v.kind) {
    case Kind::Integer:
    case Kind::Boolean: return static_cast<long double>(v.i);
    case Kind::Real: return v.r;
    default: return 0;
  }
}

// The value's magnitude as digits with `decimals` of them after the (left
// out) point, at least `width` digits long (left-padded with '0'); Max is
// `width` nines. A value too wide for the field becomes all nines.
std::string Digits(const Value& v, int decimals, size_t width, bool& negative) {
  negative = false;
  if (v.kind == Kind::Max || v.kind == Kind::Min) {
    negative = v.kind == Kind::Min;
    return std::string(width, '9');
  }
  long double x = AsReal(v);
  negative = x < 0;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.0Lf", std::fabs(x) * std::pow(10.0L, decimals));
  std::string digits = buffer;
  if (digits.size() > width) return std::string(width, '9');
  if (digits == "0") negative = false;
  return std::string(width - digits.size(), '0') + digits;
}

void EncodeText(uint8_t type, const Value& v, std::span<uint8_t> f) {
  std::string text;
  if (v.kind == Kind::Text) text = v.text;
  else if (v.kind == Kind::Integer) text = std::to_string(v.i);
  else if (v.kind == Kind::Max) text.assign(f.size(), 'Z');
  std::fill(f.begin(), f.end(), uint8_t{0});
  switch (type) {
    case tools::kString:
      std::fill(f.begin(), f.end(), uint8_t{' '});
      std::memcpy(f.data(), text.data(), std::min(text.size(), f.size()));
      break;
    case tools::kLstring: {
      size_t n = std::min(text.size(), f.size() - 1);
      f[0] = static_cast<uint8_t>(n);
      std::memcpy(f.data() + 1, text.data(), n);
      break;
    }
    case tools::kLvar:
      std::memcpy(f.data(), text.data(), std::min(text.size(), f.size()));
      break;
    default:  // zstring, note: NUL-terminated
      std::memcpy(f.data(), text.data(), std::min(text.size(), f.size() - 1));
      break;
  }
}

void EncodeDecimal(const Value& v, int decimals, std::span<uint8_t> f) {
  bool negative = false;
  std::string d = Digits(v, decimals, 2 * f.size() - 1, negative);
  std::fill(f.begin(), f.end(), uint8_t{0});
  f[f.size() - 1] = static_cast<uint8_t>(((d.back() - '0') << 4) | (negative ? 0xD : 0xF));
  for (size_t i = 0; i + 1 < d.size(); i += 2)
    f[i / 2] = static_cast<uint8_t>(((d[i] - '0') << 4) | (d[i + 1] - '0'));
}

void EncodeNumeric(uint8_t type, const Value& v, int decimals, std::span<uint8_t> f) {
  bool negative = false;
  const size_t width = type == tools::kNumericSts ? f.size() - 1 : f.size();
  std::string d = Digits(v, decimals, width, negative);
  if (type == tools::kNumericSts) {
    d += negative ? '-' : '+';
  } else if (type == tools::kNumericSa) {
    if (negative) d.back() = static_cast<char>(d.back() + 64);
  } else {
    char& last = d.back();
    if (negative) last = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
    else if (last != '0') last = static_cast<char>('A' + (last - '1'));
  }
  std::memcpy(f.data(), d.data(), f.size());
}

void EncodeFloat(uint8_t type, const Value& v, std::span<uint8_t> f) {
  long double x = AsReal(v);
  const bool isBfloat = type == tools::kBfloat;
  if (v.kind == Kind::Max || v.kind == Kind::Min) {
    long double m = isBfloat ? 1.0e38L
                    : f.size() == 4 ? std::numeric_limits<float>::max()
                    : f.size() == 8 ? std::numeric_limits<double>::max()
                                    : std::numeric_limits<long double>::max();
    x = v.kind == Kind::Max ? m : -m;
  }
  std::fill(f.begin(), f.end(), uint8_t{0});
  if (!isBfloat) {
    if (f.size() == 4) {
      float s = static_cast<float>(x);
      std::memcpy(f.data(), &s, 4);
    } else if (f.size() == 8) {
      double s = static_cast<double>(x);
      std::memcpy(f.data(), &s, 8);
    } else {
      std::memcpy(f.data(), &x, std::min<size_t>(10, f.size()));
    }
    return;
  }
  if (f.size() == 4) {
    float s = static_cast<float>(x);
    uint32_t bits = 0;
    std::memcpy(&bits, &s, 4);
    uint32_t exponent = (bits >> 23) & 0xFF;
    if (exponent == 0) return;
    uint32_t out = (bits & 0x7FFFFF) | ((bits >> 31) << 23) | ((exponent + 2) << 24);
    PutLe(f, out);
  } else {
    double s = static_cast<double>(x);
    uint64_t bits = 0;
    std::memcpy(&bits, &s, 8);
    int64_t exponent = static_cast<int64_t>((bits >> 52) & 0x7FF);
    if (exponent == 0) return;
    uint64_t out = ((bits & 0xFFFFFFFFFFFFFull) << 3) | ((bits >> 63) << 55) |
                   (static_cast<uint64_t>(exponent - 894) << 56);
    PutLe(f, out);
  }
}

void EncodeDate(const Value& v, std::span<uint8_t> f) {
  std::fill(f.begin(), f.end(), uint8_t{0});
  int y = v.year, m = v.month, d = v.day;
  if (v.kind == Kind::Max) y = 9999, m = 12, d = 31;
  else if (v.kind == Kind::Min) y = 1, m = 1, d = 1;
  else if (v.kind != Kind::Date && v.kind != Kind::DateTime) return;
  f[0] = static_cast<uint8_t>(d);
  f[1] = static_cast<uint8_t>(m);
  PutLe(f.subspan(2, 2), static_cast<uint64_t>(y));
}

void EncodeTime(const Value& v, std::span<uint8_t> f) {
  std::fill(f.begin(), f.end(), uint8_t{0});
  int h = v.hour, m = v.minute, s = v.second, c = v.hundredth;
  if (v.kind == Kind::Max) h = 23, m = 59, s = 59, c = 99;
  else if (v.kind != Kind::Time && v.kind != Kind::DateTime) return;
  f[0] = static_cast<uint8_t>(c);
  f[1] = static_cast<uint8_t>(s);
  f[2] = static_cast<uint8_t>(m);
  f[3] = static_cast<uint8_t>(h);
}

void EncodeTimestamp(const Value& v, std::span<uint8_t> f) {
  constexpr int64_t kTicksPerSecond = 10'000'000;
  constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
  int64_t ticks = 0;
  if (v.kind == Kind::Max) {
    ticks = (DayNumber(9999, 12, 31) - 1) * kTicksPerDay + kTicksPerDay - 1;
  } else if (v.kind == Kind::Min) {
    ticks = 1;
  } else if (v.kind == Kind::Date || v.kind == Kind::DateTime) {
    ticks = (DayNumber(v.year, v.month, v.day) - 1) * kTicksPerDay +
            ((v.hour * 60 + v.minute) * 60 + v.second) * kTicksPerSecond + v.hundredth * 100'000;
  }
  PutLe(f, static_cast<uint64_t>(ticks));
}

void EncodeInteger(uint8_t type, const Value& v, std::span<uint8_t> f) {
  const size_t n = f.size();
  const bool isUnsigned = type == tools::kUnsigned;
  if (isUnsigned) {
    uint64_t value = v.kind == Kind::Max ? ~uint64_t{0} : v.kind == Kind::Min ? 0 : static_cast<uint64_t>(std::max<int64_t>(0, AsInteger(v)));
    if (n < 8 && v.kind != Kind::Max) value = std::min(value, (uint64_t{1} << (8 * n)) - 1);
    PutLe(f, value);
    return;
  }
  int64_t value = v.kind == Kind::Max ? SignedMax(n) : v.kind == Kind::Min ? SignedMin(n) : AsInteger(v);
  value = std::clamp(value, SignedMin(n), SignedMax(n));
  PutLe(f, static_cast<uint64_t>(value));
}

}  // namespace

int64_t DayNumber(int year, int month, int day) {
  // Days from 1 March of year 0 of the proleptic Gregorian calendar, shifted
  // so that 1 January of year 1 is day 1.
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 305;
}

void EncodeField(const SchemaField& field, const Value& value, std::span<uint8_t> record) {
  if (size_t{field.offset} + field.size > record.size()) return;
  std::span<uint8_t> f = record.subspan(field.offset, field.size);
  if (value.kind == Kind::Blank && field.type != tools::kBit) {
    std::fill(f.begin(), f.end(), uint8_t{0});
    return;
  }
  switch (field.type) {
    case tools::kString:
    case tools::kLstring:
    case tools::kZstring:
    case tools::kNote:
    case tools::kLvar:
      EncodeText(field.type, value, f);
      break;
    case tools::kInteger:
    case tools::kAutoIncrement:
    case tools::kUnsigned:
      EncodeInteger(field.type, value, f);
      break;
    case tools::kLogical:
      PutLe(f, value.kind == Kind::Max || AsInteger(value) != 0 ? 1 : 0);
      break;
    case tools::kBit:
      if (value.kind == Kind::Max || AsInteger(value) != 0) f[0] = static_cast<uint8_t>(f[0] | field.decimals);
      else f[0] = static_cast<uint8_t>(f[0] & ~field.decimals);
      break;
    case tools::kFloat:
    case tools::kBfloat:
      EncodeFloat(field.type, value, f);
      break;
    case tools::kDecimal:
      EncodeDecimal(value, field.decimals, f);
      break;
    case tools::kMoney:
      EncodeDecimal(value, 2, f);
      break;
    case tools::kNumeric:
    case tools::kNumericSts:
    case tools::kNumericSa:
      EncodeNumeric(field.type, value, field.decimals, f);
      break;
    case tools::kCurrency: {
      int64_t units = value.kind == Kind::Max   ? std::numeric_limits<int64_t>::max()
                      : value.kind == Kind::Min ? std::numeric_limits<int64_t>::min() + 1
                                                : static_cast<int64_t>(std::llround(AsReal(value) * 10000.0L));
      PutLe(f, static_cast<uint64_t>(units));
      break;
    }
    case tools::kDate:
      EncodeDate(value, f);
      break;
    case tools::kTime:
      EncodeTime(value, f);
      break;
    case tools::kTimestamp:
      EncodeTimestamp(value, f);
      break;
    default:
      break;
  }
}

}  // namespace samplegen
