#pragma once
#include <string>

namespace conversion {

// The process's current directory, as the file system's bytes; "" when it
// cannot be read.
std::string CurrentDirectory();

}  // namespace conversion
