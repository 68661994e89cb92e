#pragma once
// The engine's internal exceptions and the operations that raise them.
// Every failure inside the engine is an EKorelEngineError (or a subclass)
// carrying a 16-bit result code; the call layer turns it into that code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/result_codes.h"
#include "engine/silent_exception.h"

namespace korel {

// Longest message an engine error keeps.
constexpr std::size_t kEngineMessageMax = 255;

class EKorelEngineError : public ESilentException {
public:
  explicit EKorelEngineError(uint16_t code, std::string_view message = {}, int32_t nativeError = 0) noexcept;
  ~EKorelEngineError() override = default;

  uint16_t Code() const noexcept { return code_; }
  // The message given at creation, cut to 255 characters; "" when none.
  std::string_view Message() const noexcept { return std::string_view(message_, messageLength_); }
  int32_t NativeError() const noexcept { return nativeError_; }

  // Extra text that describes the failure; "" for a plain engine error.
  virtual std::string GetContextText() const;
  // printf format that shows the native error when the code has no name.
  virtual std::string GetErrorFormat() const;

protected:
  void SetNativeError(int32_t nativeError) noexcept { nativeError_ = nativeError; }

private:
  uint16_t code_;
  char message_[kEngineMessageMax + 1];
  uint16_t messageLength_;
  int32_t nativeError_;
};

// The cursor ran off one end of the data.
class EKorelBoundryError : public EKorelEngineError {
public:
  using EKorelEngineError::EKorelEngineError;
};

class EKorelEOFError : public EKorelBoundryError {
public:
  EKorelEOFError() noexcept : EKorelBoundryError(DBIERR_EOF) {}
};

class EKorelBOFError : public EKorelBoundryError {
public:
  EKorelBOFError() noexcept : EKorelBoundryError(DBIERR_BOF) {}
};

[[noreturn]] void RaiseEngineError(uint16_t code);
[[noreturn]] void RaiseEngineErrorMsg(uint16_t code, std::string_view text);
[[noreturn]] void RaiseEOF();
[[noreturn]] void RaiseBOF();
[[noreturn]] void RaiseNotSupported();
// Raises `code` when the condition is false.
void Check(bool condition, uint16_t code);
// DBIERR_INVALIDPARAM when the object is absent.
void CheckObject(const void* object);
// DBIERR_INVALIDHNDL when the handle is absent.
void CheckHandle(const void* handle);

// "DBIERR_" + the code's name (first table entry with that code), or
// "Korel (BDE) Error %d." for an unknown code; cut to maxLength characters.
std::string ErrorName(uint16_t code, std::size_t maxLength = kEngineMessageMax);

// Position of the first table entry with this code, or -1.
int ResultCodeIndex(uint16_t code);

}  // namespace korel
