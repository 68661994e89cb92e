// libFuzzer harness: arbitrary bytes (seeded with the genuine sample files)
// decoded as a genuine file and, when accepted, walked through every read
// operation. Nothing may read outside the input, hang or crash.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/recman/genuine/format_error.h"
#include "platform/recman/genuine/genuine_backend.h"
#include "platform/recman/genuine/genuine_reader.h"

namespace {

void Walk(recman::genuine::GenuineBackend& b) {
  recman::Currency cur;
  std::vector<uint8_t> record;
  for (int rc = b.Step(recman::SeekOp::First, cur); rc == 0; rc = b.Step(recman::SeekOp::Next, cur)) {
    b.Read(cur.position, record);
  }
  for (int key = 0; key < static_cast<int>(b.Keys().size()); ++key) {
    for (int rc = b.Seek(key, recman::SeekOp::Last, {}, cur); rc == 0;
         rc = b.Seek(key, recman::SeekOp::Previous, {}, cur)) {
      const std::vector<uint8_t> value = cur.keyValue;
      recman::Currency probe;
      b.Seek(key, recman::SeekOp::GreaterOrEqual, value, probe);
      uint32_t percentage = 0;
      b.FindPercentage(cur, percentage);
    }
    b.SeekPercentage(key, 5000, cur);
  }
  std::vector<uint8_t> stat;
  b.Stat(stat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    recman::genuine::GenuineBackend backend(
        recman::genuine::DecodeGenuine(std::vector<uint8_t>(data, data + size)));
    Walk(backend);
  } catch (const recman::genuine::FormatError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
