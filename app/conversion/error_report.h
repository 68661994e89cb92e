#pragma once
// The application's error report: what an error that escapes the run shows.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

// The message of an error; none for the silent errors that are never shown.
std::optional<std::string> ErrorMessage(const std::exception_ptr& error);

// The message as the report shows it: a full stop is appended when the message
// is not empty and its last character sorts after the full stop.
std::string ErrorReportText(std::string_view message);

}  // namespace conversion
