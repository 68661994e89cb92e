#pragma once
// A generated field value before it is stored in a field of some type: the
// same value is stored into the old and the new layout of a table, each
// field encoding it in its own Btrieve type.
#include <cstdint>
#include <string>

namespace samplegen {

struct Value {
  enum class Kind : uint8_t {
    Blank,     // all zero bytes
    Integer,   // i
    Real,      // r
    Text,      // text: OEM (code page 437) bytes
    Date,      // year, month, day
    Time,      // hour, minute, second, hundredth
    DateTime,  // both
    Boolean,   // i != 0
    Max,       // the largest value the field's type and size can hold
    Min,       // the most negative one (0 where the type has no sign)
  };
  Kind kind = Kind::Blank;
  int64_t i = 0;
  double r = 0;
  std::string text;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredth = 0;

  static Value Blank() { return {}; }
  static Value Int(int64_t v) { Value x; x.kind = Kind::Integer; x.i = v; return x; }
  static Value Real(double v) { Value x; x.kind = Kind::Real; x.r = v; return x; }
  static Value Text(std::string v) { Value x; x.kind = Kind::Text; x.text = std::move(v); return x; }
  static Value Bool(bool v) { Value x; x.kind = Kind::Boolean; x.i = v ? 1 : 0; return x; }
  static Value Max() { Value x; x.kind = Kind::Max; return x; }
  static Value Min() { Value x; x.kind = Kind::Min; return x; }
  static Value Date(int y, int m, int d) {
    Value x; x.kind = Kind::Date; x.year = y; x.month = m; x.day = d; return x;
  }
  static Value Time(int h, int mi, int s, int c) {
    Value x; x.kind = Kind::Time; x.hour = h; x.minute = mi; x.second = s; x.hundredth = c; return x;
  }
  static Value DateTime(int y, int m, int d, int h, int mi, int s, int c) {
    Value x = Date(y, m, d); x.kind = Kind::DateTime; x.hour = h; x.minute = mi; x.second = s; x.hundredth = c; return x;
  }
};

}  // namespace samplegen
