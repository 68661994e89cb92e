#pragma once
// The error stack: one entry per recorded engine failure, newest first, and the
// texts that callers read back from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/korel_errors.h"

namespace korel {

constexpr std::size_t kErrorContextSize = 261;
constexpr std::size_t kErrorTextSize = 128;
constexpr std::size_t kErrorLineSize = 128;
constexpr std::size_t kErrorLineCount = 4;
constexpr int kErrorStackMaxCapacity = 20;
// Longest text GetErrorEntry hands out.
constexpr std::size_t kErrorEntryTextMax = 260;

#pragma pack(push, 1)
struct TErrorEntry {
  int32_t NativeError;
  char Context[kErrorContextSize];
  uint16_t Code;
  char ErrorText[kErrorTextSize];
  // Four 128-character lines and a terminating byte; a message longer than
  // one line runs on into the next.
  char MessageLines[kErrorLineCount * kErrorLineSize + 1];
};
#pragma pack(pop)
static_assert(sizeof(TErrorEntry) == 908, "error entry layout");

class TErrorStack {
public:
  // Capacity is cut to 1..20 entries.
  explicit TErrorStack(int capacity);

  void Clear() noexcept;
  // Records the exception as entry 1; the oldest entry drops off a full stack.
  void Push(const EKorelEngineError& error) noexcept;
  // Entry 1 is the newest; false for a number outside 1..Count().
  bool GetEntry(int number, TErrorEntry& entry) const noexcept;
  bool IsEmpty() const noexcept { return count_ == 0; }
  int Count() const noexcept { return count_; }
  int Capacity() const noexcept { return capacity_; }

private:
  int capacity_;
  int count_ = 0;
  std::unique_ptr<TErrorEntry[]> entries_;  // allocated at the first push
};

// Builds the lines of entry `number` (joined with CR LF, empty lines left out,
// cut to 260 characters) into text and returns the entry's code; returns 0 and
// writes nothing when there is no such entry.
uint16_t GetErrorEntry(const TErrorStack& stack, int number, int32_t& nativeError, std::string& text);

// Looks through entries 1..20 for one whose code equals `code`: its text goes
// to `text` and the result is 0. Otherwise text is "" and the result is the code.
uint16_t GetErrorString(const TErrorStack& stack, uint16_t code, std::string& text);

}  // namespace korel
