#pragma once
// The generated resource list: file names sorted ignoring case, with their bytes.
#include <cstddef>
#include <cstdint>

namespace platform {

struct ResourceEntry {
  const char* name;
  const uint8_t* data;
  size_t size;
};

extern const ResourceEntry kResources[];
extern const size_t kResourceCount;

}  // namespace platform
