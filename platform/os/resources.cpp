#include "platform/os/resources.h"

#include "platform/os/resources_data.h"
#include "platform/os/text_case.h"

namespace platform {

std::optional<std::span<const uint8_t>> FindResource(std::string_view name) {
  // A name with a folder is looked up by its last component.
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty()) return std::nullopt;
  const ResourceEntry* byStem = nullptr;
  for (size_t i = 0; i < kResourceCount; ++i) {
    std::string_view file = kResources[i].name;
    if (EqualsIgnoringCase(file, name)) return std::span<const uint8_t>(kResources[i].data, kResources[i].size);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && EqualsIgnoringCase(file.substr(0, dot), name)) {
      byStem = &kResources[i];
    }
  }
  if (byStem) return std::span<const uint8_t>(byStem->data, byStem->size);
  return std::nullopt;
}

}  // namespace platform
