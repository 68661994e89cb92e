#include "engine/korel_errors.h"

#include <algorithm>
#include <cstring>

#include "engine/text_format.h"
#include "platform/os/string_table.h"

namespace korel {

EKorelEngineError::EKorelEngineError(uint16_t code, std::string_view message, int32_t nativeError) noexcept
    : code_(code), message_{}, messageLength_(0), nativeError_(nativeError) {
  const std::size_t n = std::min(message.size(), kEngineMessageMax);
  std::copy_n(message.data(), n, message_);
  message_[n] = '\0';
  messageLength_ = static_cast<uint16_t>(n);
}

std::string EKorelEngineError::GetContextText() const { return {}; }

std::string EKorelEngineError::GetErrorFormat() const { return "Korel (BDE) Error %d."; }

void RaiseEngineError(uint16_t code) { throw EKorelEngineError(code); }

void RaiseEngineErrorMsg(uint16_t code, std::string_view text) { throw EKorelEngineError(code, text); }

void RaiseEOF() { throw EKorelEOFError(); }

void RaiseBOF() { throw EKorelBOFError(); }

void RaiseNotSupported() { throw EKorelEngineError(DBIERR_NOTSUPPORTED); }

void Check(bool condition, uint16_t code) {
  if (!condition) RaiseEngineError(code);
}

void CheckObject(const void* object) { Check(object != nullptr, DBIERR_INVALIDPARAM); }

void CheckHandle(const void* handle) { Check(handle != nullptr, DBIERR_INVALIDHNDL); }

int ResultCodeIndex(uint16_t code) {
  for (int i = 0; i < kResultCodeCount; ++i) {
    if (kResultCodeTable[static_cast<std::size_t>(i)].Code == code) return i;
  }
  return -1;
}

std::string ErrorName(uint16_t code, std::size_t maxLength) {
  std::string text;
  const int index = ResultCodeIndex(code);
  if (index >= 0) {
    // The string table carries the names; the compiled table stands in
    // should the string table lack an entry.
    std::string name = platform::LoadStr(kErrorNameStringBase + index);
    if (name.empty()) name = kResultCodeTable[static_cast<std::size_t>(index)].Name;
    text = "DBIERR_" + name;
  } else {
    text = FormatInt("Korel (BDE) Error %d.", code);
  }
  if (text.size() > maxLength) text.resize(maxLength);
  return text;
}

}  // namespace korel
