#include "platform/recman/genuine/open_genuine.h"

#include <new>

#include "platform/recman/backend.h"
#include "platform/recman/genuine/format_error.h"
#include "platform/recman/genuine/genuine_backend.h"
#include "platform/recman/genuine/genuine_reader.h"

namespace recman::genuine {

bool LooksGenuine(std::span<const uint8_t> firstBytes) { return LooksGenuineBytes(firstBytes); }

std::unique_ptr<recman::FileBackend> Open(const std::string& path, int& status) {
  try {
    auto backend = std::make_unique<GenuineBackend>(ReadGenuineFile(path));
    status = 0;
    return backend;
  } catch (const FormatError& e) {
    status = e.status();
  } catch (const std::bad_alloc&) {
    status = kStatusIoError;
  } catch (const std::length_error&) {
    status = kStatusIoError;
  }
  return nullptr;
}

}  // namespace recman::genuine
