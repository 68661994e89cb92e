#pragma once
// Base of the exceptions that the application's error report never shows:
// they carry their own information and an empty framework message.
#include <exception>

namespace korel {

class ESilentException : public std::exception {
public:
  const char* what() const noexcept override { return ""; }
};

}  // namespace korel
