#pragma once
// The one error a genuine-file reader raises while decoding: the file is not
// what its header claims (or not readable by us). It carries the record
// manager status the caller answers with.

#include <stdexcept>
#include <string>

#include "platform/recman/status.h"

namespace recman::genuine {

// Statuses a refusal maps to.
inline constexpr int kStatusIoError = status::kIoError;                  // damaged, checks failed
inline constexpr int kStatusNotRecordFile = status::kNotRecordManagerFile;  // no genuine file at all
inline constexpr int kStatusFileNotFound = status::kFileNotFound;
inline constexpr int kStatusAccessDenied = status::kAccessDenied;        // writes on a genuine file

class FormatError : public std::runtime_error {
 public:
  FormatError(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// Shorthand for the common refusal: a damaged or inconsistent file.
[[noreturn]] inline void Damaged(const std::string& what) { throw FormatError(kStatusIoError, what); }

}  // namespace recman::genuine
