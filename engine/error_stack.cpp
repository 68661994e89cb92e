#include "engine/error_stack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/text_format.h"

namespace korel {
namespace {

// Copies text into a zero-terminated field of `size` bytes, cut to size - 1.
void CopyText(char* field, std::size_t size, std::string_view text) noexcept {
  const std::size_t n = std::min(text.size(), size - 1);
  std::copy_n(text.data(), n, field);
  field[n] = '\0';
}

// A zero-terminated text inside a field that is not guaranteed to be terminated.
std::string_view FieldText(const char* field, std::size_t size) noexcept {
  return std::string_view(field, strnlen(field, size));
}

void AppendLine(std::string& text, std::string_view line) {
  if (line.empty()) return;
  if (!text.empty()) text += "\r\n";
  text += line;
}

}  // namespace

TErrorStack::TErrorStack(int capacity) : capacity_(std::clamp(capacity, 1, kErrorStackMaxCapacity)) {}

void TErrorStack::Clear() noexcept { count_ = 0; }

void TErrorStack::Push(const EKorelEngineError& error) noexcept {
  TErrorEntry entry{};
  try {
    entry.Code = error.Code();
    std::string errorText = ErrorName(entry.Code);
    if (errorText.find("DBIERR_") == std::string::npos) {
      errorText = FormatInt(error.GetErrorFormat(), error.NativeError());
    }
    CopyText(entry.ErrorText, sizeof entry.ErrorText, errorText);
    entry.NativeError = error.NativeError();
    const std::string context = error.GetContextText();
    if (!context.empty()) CopyText(entry.Context, sizeof entry.Context, context);
    if (!error.Message().empty()) CopyText(entry.MessageLines, sizeof entry.MessageLines, error.Message());
    if (!entries_) entries_ = std::make_unique<TErrorEntry[]>(static_cast<std::size_t>(capacity_));
  } catch (...) {
    // Recording a failure never raises; an entry that could not be built
    // keeps what was filled in so far.
  }
  if (!entries_) return;
  const int kept = std::min(count_, capacity_ - 1);
  std::memmove(&entries_[1], &entries_[0], static_cast<std::size_t>(kept) * sizeof(TErrorEntry));
  entries_[0] = entry;
  count_ = std::min(count_ + 1, capacity_);
}

bool TErrorStack::GetEntry(int number, TErrorEntry& entry) const noexcept {
  if (number < 1 || number > count_ || !entries_) return false;
  entry = entries_[static_cast<std::size_t>(number - 1)];
  return true;
}

uint16_t GetErrorEntry(const TErrorStack& stack, int number, int32_t& nativeError, std::string& text) {
  TErrorEntry entry;
  if (!stack.GetEntry(number, entry)) return 0;
  nativeError = entry.NativeError;
  std::string out;
  if (entry.NativeError != 0) AppendLine(out, FieldText(entry.Context, sizeof entry.Context));
  if (entry.Code != 0) {
    const std::string_view errorText = FieldText(entry.ErrorText, sizeof entry.ErrorText);
    if (std::llabs(static_cast<long long>(entry.NativeError)) == entry.Code) {
      AppendLine(out, "DBI Error Code = " + std::string(errorText));
    } else {
      AppendLine(out, errorText);
    }
  }
  for (std::size_t line = 0; line < kErrorLineCount; ++line) {
    const std::size_t start = line * kErrorLineSize;
    AppendLine(out, FieldText(entry.MessageLines + start, sizeof entry.MessageLines - start));
  }
  if (out.size() > kErrorEntryTextMax) out.resize(kErrorEntryTextMax);
  text = std::move(out);
  return entry.Code;
}

uint16_t GetErrorString(const TErrorStack& stack, uint16_t code, std::string& text) {
  text.clear();
  for (int number = 1; number <= kErrorStackMaxCapacity; ++number) {
    int32_t nativeError = 0;
    std::string entryText;
    if (GetErrorEntry(stack, number, nativeError, entryText) == code) {
      text = std::move(entryText);
      return 0;
    }
  }
  return code;
}

}  // namespace korel
