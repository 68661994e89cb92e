#pragma once
// Raw-data resources compiled into the program from files under resources/,
// looked up by name (case-insensitive).
//
// A resource is found by its file name, with or without its extension, and
// without its folder: resources/tables/LETALLSN.res is "letallsn.res" or
// "LetAllSn" (names compare ignoring case; a folder given in the name is
// ignored). Two files with the same name, or the same name before the
// extension, stop the build. The folder's README.md is not a resource.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

std::optional<std::span<const uint8_t>> FindResource(std::string_view name);

}  // namespace platform
