#include "btrieve/btr_conversions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "btrieve/btr_conversion_errors.h"
#include "btrieve/btr_conversions_datetime.h"
#include "btrieve/btr_conversions_external.h"
#include "btrieve/btr_conversions_numeric.h"
#include "btrieve/btr_conversions_text.h"
#include "btrieve/conversion_options.h"
#include "btrieve/field_types.h"

namespace korel {

namespace {

constexpr std::size_t kDoubleSize = sizeof(double);
constexpr long double kMillisPerDayL = kMillisPerDay;
constexpr long double kInt64Limit = 9223372036854775808.0L;  // 2^63

template <class T>
void Put(void* destination, T value) {
  if (destination != nullptr) std::memcpy(destination, &value, sizeof(T));
}

template <class T>
T Get(const void* source) {
  T value{};
  std::memcpy(&value, source, sizeof(T));
  return value;
}

void PutBytes(void* destination, std::span<const uint8_t> bytes) {
  if (destination != nullptr) std::memcpy(destination, bytes.data(), bytes.size());
}

// Copies up to `limit` characters, stopping at a NUL; returns the count.
std::size_t TextLength(const uint8_t* text, std::size_t limit) {
  const auto* end = std::find(text, text + limit, uint8_t{0});
  return static_cast<std::size_t>(end - text);
}

void PutText(void* destination, const uint8_t* text, std::size_t length) {
  if (destination == nullptr) return;
  auto* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, text, length);
  out[length] = 0;
}

// Which all-zero rule the type follows on reading.
enum class TZeroRule { None, Blank, ReadsAsZero };

TZeroRule ZeroRule(uint16_t typeCode) {
  switch (typeCode) {
    case btrSTRING:
    case btrDATE:
    case btrTIME:
    case btrLSTRING:
    case btrZSTRING:
    case btrCURRENCY:
    case btrTIMESTAMP:
    case btrFLOATDATETIME:
    case btrLONGYMD:
    case btrMAGICDATE:
    case btrCTIME:
    case btrTASPROTIME:
    case btrMAGICTIME:
    case btrMAGICDATE367:
    case btrYMD:
    case btrYYMMDD:
    case btrYYYYMMDD:
    case btrTASPRODATE:
      return TZeroRule::Blank;
    case btrDECIMAL:
    case btrMONEY:
    case btrNUMERIC:
    case btrNUMERICX:
    case btrBFLOAT:
    case btrNUMERICSTS:
    case btrNUMERICSA:
    case btrDECFLOAT10:
    case btrREAL6:
    case btrMAGICNUM100:
    case btrMAGICNUM100B:
    case btrTASPRONUM:
    case btrTASPRONUMB:
    case btrUDECIMAL:
    case btrVBCURRENCY:
      return TZeroRule::ReadsAsZero;
    default:
      return TZeroRule::None;
  }
}

int DecimalsOf(uint16_t typeCode, uint16_t decimals) { return typeCode == btrMONEY ? 2 : decimals; }

TNumericSign NumericForm(uint16_t typeCode) {
  if (typeCode == btrNUMERICSTS) return TNumericSign::TrailingSign;
  if (typeCode == btrNUMERICSA) return TNumericSign::SignedAscii;
  return TNumericSign::Overpunch;
}

void PutDouble(void* destination, std::optional<double> value) {
  if (value) {
    Put<double>(destination, *value);
  } else {
    ReadFailure(destination, kDoubleSize);
  }
}

// --- reading -------------------------------------------------------------------

void ReadString(std::span<const uint8_t> field, void* destination) {
  std::size_t length = TextLength(field.data(), field.size());
  while (length > 0 && field[length - 1] == ' ') --length;
  PutText(destination, field.data(), length);
}

void ReadInteger(uint16_t typeCode, std::span<const uint8_t> field, void* destination, bool& blank) {
  const TConversionOptions& options = ConversionOptions();
  bool zero = false;
  switch (field.size()) {
    case 1: {
      const auto value = options.SmallIntAsByte ? static_cast<int16_t>(field[0])
                                                : static_cast<int16_t>(static_cast<int8_t>(field[0]));
      zero = value == 0;
      if (!zero || options.IntegersShowAsZero) Put<int16_t>(destination, value);
      break;
    }
    case 2:
    case 4:
    case 8:
      zero = IsAllZero(field);
      if (!zero || options.IntegersShowAsZero) PutBytes(destination, field);
      break;
    case 6:
      if (typeCode == btrAUTOINCREMENT) {  // logical fldBYTES: the bytes as they are
        zero = IsAllZero(field);
        if (!zero || options.IntegersShowAsZero) PutBytes(destination, field);
        break;
      }
      [[fallthrough]];
    default:
      ReadFailure(destination, field.size());
      return;
  }
  blank = zero && !options.IntegersShowAsZero;
}

void ReadFloat(std::span<const uint8_t> field, void* destination) {
  switch (field.size()) {
    case 4:
      Put<double>(destination, static_cast<double>(LoadLE<float>(field)));
      break;
    case 8:
      PutBytes(destination, field);
      break;
    case 10:
      PutDouble(destination, ReadExtended10(field.first<10>()));
      break;
    default:
      ReadFailure(destination, kDoubleSize);
  }
}

// DATE and TIME: four bytes to a 32-bit logical value.
void ReadFourByteForm(std::span<const uint8_t> field, void* destination, int32_t (*decode)(const std::array<uint8_t, 4>&)) {
  if (field.size() != 4) {
    ReadFailure(destination, sizeof(int32_t));
    return;
  }
  Put<int32_t>(destination, decode({field[0], field[1], field[2], field[3]}));
}

void ReadUnsigned(std::span<const uint8_t> field, void* destination) {
  switch (field.size()) {
    case 1:
      Put<uint16_t>(destination, field[0]);
      break;
    case 2:
    case 4:
    case 6:
    case 8:
      PutBytes(destination, field);
      break;
    default:
      ReadFailure(destination, field.size());
  }
}

std::optional<double> ReadTimestamp(std::span<const uint8_t> field) {
  const auto ticks = LoadLE<int64_t>(field);
  if (ticks == 0) return 0.0;
  // Milliseconds since 1 January of year 1, local time.
  const auto t = static_cast<double>(ticks / 10'000.0L - TimeZoneBias() * 60'000.0L);
  if (t < 0) return 0.0;
  auto days = std::floor(t / kMillisPerDay);
  auto millis = std::nearbyint(t - days * kMillisPerDay);
  if (millis >= kMillisPerDay) {  // a remainder of 999.5 ms or more carries into the next day
    days += 1;
    millis -= kMillisPerDay;
  }
  return (days + 1) * kMillisPerDay + millis;
}

std::optional<double> ReadFloatDateTime(std::span<const uint8_t> field) {
  const auto value = static_cast<long double>(LoadLE<double>(field));
  if (!std::isfinite(value) || std::fabs(value) > 1e9L) return std::nullopt;
  const auto total = static_cast<int64_t>(std::nearbyint(std::fabs(value) * kMillisPerDayL));
  const int64_t days = total / kMillisPerDay;
  const int64_t millis = total % kMillisPerDay;
  const int64_t dayNumber = value >= 0 ? kDayNumber18991230 + days : kDayNumber18991230 - days;
  return static_cast<double>(static_cast<long double>(dayNumber) * kMillisPerDayL + millis);
}

// --- writing -------------------------------------------------------------------

void WriteString(const uint8_t* text, std::span<uint8_t> field) {
  const std::size_t length = TextLength(text, field.size());
  std::memcpy(field.data(), text, length);
  const uint8_t pad = ConversionOptions().StringPaddedSpaces ? ' ' : 0;
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(length), field.end(), pad);
}

void WriteInteger(uint16_t typeCode, const void* source, std::span<uint8_t> field) {
  switch (field.size()) {
    case 1:
      field[0] = static_cast<uint8_t>(Get<uint16_t>(source));
      break;
    case 2:
    case 4:
    case 8:
      std::memcpy(field.data(), source, field.size());
      break;
    case 6:
      if (typeCode == btrINTEGER) {
        ClearAndFail(field);
      } else {
        std::memcpy(field.data(), source, field.size());
      }
      break;
    default:
      ClearAndFail(field);
  }
}

void WriteFloat(double value, std::span<uint8_t> field) {
  switch (field.size()) {
    case 4:
      if (!WriteSingle7(value, field.first<4>())) WriteFailure();
      break;
    case 8:
      StoreLE<double>(field, value);
      break;
    case 10:
      if (!WriteExtended10(value, field.first<10>())) ClearAndFail(field);
      break;
    default:
      ClearAndFail(field);
  }
}

// DATE and TIME: the encoded four bytes, or clear and fail when there are none.
void WriteFourByteForm(const std::optional<std::array<uint8_t, 4>>& encoded, std::span<uint8_t> field) {
  if (encoded) {
    std::copy(encoded->begin(), encoded->end(), field.begin());
  } else {
    ClearAndFail(field);
  }
}

void WriteLogical(int16_t value, std::span<uint8_t> field) {
  if (value == 0) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    return;
  }
  switch (field.size()) {
    case 1:
      field[0] = 1;
      break;
    case 2:
      StoreLE<int16_t>(field, 1);
      break;
    case 4:
      StoreLE<int32_t>(field, 1);
      break;
    default:
      ClearAndFail(field);
  }
}

void WriteBit(int16_t value, uint16_t mask, std::span<uint8_t> field) {
  if (field.empty()) return;
  if (value != 0) {
    if (mask > 0xFF) throw ERangeError();
    field[0] = static_cast<uint8_t>(field[0] | mask);
  } else {
    field[0] = static_cast<uint8_t>(field[0] & ~mask);
  }
}

void WriteLString(const uint8_t* text, std::span<uint8_t> field) {
  if (field.empty()) return;
  const std::size_t length = TextLength(text, std::min<std::size_t>(field.size() - 1, 255));
  field[0] = static_cast<uint8_t>(length);
  std::memcpy(field.data() + 1, text, length);
  std::fill(field.begin() + 1 + static_cast<std::ptrdiff_t>(length), field.end(), uint8_t{0});
}

void WriteZString(const uint8_t* text, std::span<uint8_t> field) {
  if (field.empty()) return;
  const std::size_t length = TextLength(text, field.size() - 1);
  std::memcpy(field.data(), text, length);
  field[length] = 0;
}

void WriteCurrency(double value, std::span<uint8_t> field) {
  const long double scaled = std::nearbyint(static_cast<long double>(value) * 10'000.0L);
  if (field.size() != 8 || !std::isfinite(scaled) || std::fabs(scaled) >= kInt64Limit) {
    ClearAndFail(field);
    return;
  }
  StoreLE<int64_t>(field, static_cast<int64_t>(scaled));
}

void WriteTimestamp(double value, std::span<uint8_t> field) {
  const long double x = std::nearbyint(static_cast<long double>(value));
  if (field.size() != 8 || !std::isfinite(x) || std::fabs(x) * 10'000.0L >= kInt64Limit / 2) {
    ClearAndFail(field);
    return;
  }
  const auto millis = static_cast<int64_t>(x);
  const int64_t dayNumber = millis / kMillisPerDay;
  if (dayNumber < 1) {  // no day: stored as the empty timestamp
    std::fill(field.begin(), field.end(), uint8_t{0});
    return;
  }
  const int64_t ofDay = millis % kMillisPerDay;
  const int64_t utc = (dayNumber - 1) * kMillisPerDay + ofDay + int64_t{TimeZoneBias()} * 60'000;
  StoreLE<int64_t>(field, utc * 10'000);
}

void WriteFloatDateTime(double value, std::span<uint8_t> field) {
  const long double x = std::nearbyint(static_cast<long double>(value));
  if (field.size() != 8 || !std::isfinite(x) || std::fabs(x) >= kInt64Limit) {
    ClearAndFail(field);
    return;
  }
  const auto millis = static_cast<int64_t>(x);
  const int64_t dayNumber = millis / kMillisPerDay;
  const long double fraction = static_cast<long double>(millis % kMillisPerDay) / kMillisPerDayL;
  const long double days = static_cast<long double>(dayNumber - kDayNumber18991230);
  const long double stored = dayNumber >= kDayNumber18991230 ? days + fraction : days - fraction;
  StoreLE<double>(field, static_cast<double>(stored));
}

}  // namespace

void BtrieveToLogical(uint16_t typeCode, uint16_t decimals, std::span<const uint8_t> field, void* destination,
                      bool& blank) {
  blank = false;
  const std::size_t n = field.size();
  const TZeroRule zeroRule = ZeroRule(typeCode);
  if (zeroRule != TZeroRule::None && IsAllZero(field)) {
    if (zeroRule == TZeroRule::Blank) {
      blank = true;
    } else {
      Put<double>(destination, 0.0);
    }
    return;
  }

  switch (typeCode) {
    case btrSTRING:
      ReadString(field, destination);
      break;
    case btrINTEGER:
    case btrAUTOINCREMENT:
      ReadInteger(typeCode, field, destination, blank);
      break;
    case btrFLOAT:
      ReadFloat(field, destination);
      break;
    case btrDATE:
      ReadFourByteForm(field, destination, BtrieveDateToDayNumber);
      break;
    case btrTIME:
      ReadFourByteForm(field, destination, BtrieveTimeToMillis);
      break;
    case btrDECIMAL:
    case btrMONEY:
      PutDouble(destination, ReadPackedDecimal(field, DecimalsOf(typeCode, decimals)));
      break;
    case btrLOGICAL:
      Put<int16_t>(destination, IsAllZero(field) ? 0 : -1);
      break;
    case btrNUMERIC:
    case btrNUMERICX:
    case btrNUMERICSTS:
    case btrNUMERICSA:
      PutDouble(destination, ReadNumeric(NumericForm(typeCode), field, decimals));
      break;
    case btrBFLOAT:
      if (n == 4) {
        Put<double>(destination, ReadBFloat4(field.first<4>()));
      } else if (n == 8) {
        Put<double>(destination, ReadBFloat8(field.first<8>()));
      } else {
        ReadFailure(destination, kDoubleSize);
      }
      break;
    case btrLSTRING:
      PutText(destination, field.data() + 1, std::min<std::size_t>(field[0], n - 1));
      break;
    case btrZSTRING:
      PutText(destination, field.data(), TextLength(field.data(), n - 1));
      break;
    case btrNOTE: {
      const std::size_t m = std::min<std::size_t>(n, 255);
      blank = IsAllZero(field.first(m));
      PutText(destination, field.data(), m == 0 ? 0 : TextLength(field.data(), m - 1));
      break;
    }
    case btrLVAR:
      PutBytes(destination, field);
      break;
    case btrUNSIGNED:
      ReadUnsigned(field, destination);
      break;
    case btrBIT:
      Put<int16_t>(destination, (n > 0 && (field[0] & decimals) != 0) ? -1 : 0);
      break;
    case btrCURRENCY:
      if (n != 8) {
        ReadFailure(destination, kDoubleSize);
      } else {
        Put<double>(destination, static_cast<double>(LoadLE<int64_t>(field) / 10'000.0L));
      }
      break;
    case btrTIMESTAMP:
      PutDouble(destination, n == 8 ? ReadTimestamp(field) : std::nullopt);
      break;
    case btrDECFLOAT10:
      PutDouble(destination, n == 10 ? ReadDecFloat10(field.first<10>()) : std::nullopt);
      break;
    case btrFLOATDATETIME:
      PutDouble(destination, n == 8 ? ReadFloatDateTime(field) : std::nullopt);
      break;
    case btrREAL6:
      PutDouble(destination, n == 6 ? std::optional<double>(ReadReal6(field.first<6>())) : std::nullopt);
      break;
    default:
      if (IsExternalConversionType(typeCode)) ExternalToLogical(typeCode, decimals, field, destination);
      break;  // codes without a logical form convert nothing
  }
}

void LogicalToBtrieve(uint16_t typeCode, uint16_t decimals, const void* source, std::span<uint8_t> field) {
  const bool converts = typeCode <= btrTIMESTAMP || typeCode >= btrLONGYMD;
  const bool unused = typeCode >= 248 && typeCode <= 252;
  if (!converts || unused || typeCode > 255) return;
  if (source == nullptr) {
    // A BIT field shares its byte with other BIT fields: only its own bits clear.
    if (typeCode == btrBIT) {
      WriteBit(0, decimals, field);
    } else {
      std::fill(field.begin(), field.end(), uint8_t{0});
    }
    return;
  }
  const auto* text = static_cast<const uint8_t*>(source);
  const std::size_t n = field.size();

  switch (typeCode) {
    case btrSTRING:
      WriteString(text, field);
      break;
    case btrINTEGER:
    case btrAUTOINCREMENT:
      WriteInteger(typeCode, source, field);
      break;
    case btrFLOAT:
      WriteFloat(Get<double>(source), field);
      break;
    case btrDATE:
      WriteFourByteForm(n == 4 ? DayNumberToBtrieveDate(Get<int32_t>(source)) : std::nullopt, field);
      break;
    case btrTIME:
      WriteFourByteForm(n == 4 ? MillisToBtrieveTime(Get<int32_t>(source)) : std::nullopt, field);
      break;
    case btrDECIMAL:
    case btrMONEY:
      if (!WritePackedDecimal(Get<double>(source), DecimalsOf(typeCode, decimals), field)) ClearAndFail(field);
      break;
    case btrLOGICAL:
      WriteLogical(Get<int16_t>(source), field);
      break;
    case btrNUMERIC:
    case btrNUMERICX:
    case btrNUMERICSTS:
    case btrNUMERICSA:
      if (!WriteNumeric(NumericForm(typeCode), Get<double>(source), decimals, field)) WriteFailure();
      break;
    case btrBFLOAT:
      if (n == 4) {
        WriteBFloat4(Get<double>(source), field.first<4>());
      } else if (n == 8) {
        WriteBFloat8(Get<double>(source), field.first<8>());
      } else {
        ClearAndFail(field);
      }
      break;
    case btrLSTRING:
      WriteLString(text, field);
      break;
    case btrZSTRING:
      WriteZString(text, field);
      break;
    case btrNOTE:
      ClearAndFail(field);
      break;
    case btrLVAR:
      std::memcpy(field.data(), source, n);
      break;
    case btrUNSIGNED:
      if (n == 1) {
        field[0] = static_cast<uint8_t>(Get<uint16_t>(source));
      } else if (n == 2 || n == 4 || n == 6 || n == 8) {
        std::memcpy(field.data(), source, n);
      } else {
        ClearAndFail(field);
      }
      break;
    case btrBIT:
      WriteBit(Get<int16_t>(source), decimals, field);
      break;
    case btrCURRENCY:
      WriteCurrency(Get<double>(source), field);
      break;
    case btrTIMESTAMP:
      WriteTimestamp(Get<double>(source), field);
      break;
    case btrDECFLOAT10:
      if (n != 10 || !WriteDecFloat10(Get<double>(source), field.first<10>())) ClearAndFail(field);
      break;
    case btrFLOATDATETIME:
      WriteFloatDateTime(Get<double>(source), field);
      break;
    case btrREAL6:
      if (n != 6) {
        ClearAndFail(field);
      } else if (!WriteReal6(Get<double>(source), field.first<6>())) {
        WriteFailure();
      }
      break;
    default:
      if (IsExternalConversionType(typeCode)) LogicalToExternal(typeCode, decimals, source, field);
      break;
  }
}

}  // namespace korel
