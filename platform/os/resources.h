#pragma once
// Raw-data resources compiled into the program from files under resources/,
// looked up by name (case-insensitive).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

std::optional<std::span<const uint8_t>> FindResource(std::string_view name);

}  // namespace platform
