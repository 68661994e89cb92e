#include "engine/session_records.h"

#include "platform/os/paths.h"

namespace korel {

bool LooksLikePath(std::string_view name) {
  return platform::IsPath(name) || name.find('.') != std::string_view::npos;
}

std::string TParamList::Value(std::size_t k) const {
  const FLDDesc& d = descriptors[k];
  if (d.offset >= values.size()) return {};
  const std::size_t room = std::min<std::size_t>(values.size() - d.offset, d.length);
  const char* start = values.data() + d.offset;
  return std::string(start, strnlen(start, room));
}

}  // namespace korel
