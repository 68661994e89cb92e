#pragma once
// The final copy of a filled skeleton over a data file of the new company folder.
#include <stdexcept>
#include <string_view>

namespace conversion {

class FileCopyError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Copies the source, byte for byte, to the destination. Both names may use '\'
// and may differ in case from the names on disk.
//
// The source is opened for reading and must not be open in another program. An existing destination must not be open in another program
// (nobody may hold a lock on it). The bytes go to a new file in the destination
// folder, which is flushed to disk and then renamed over the destination, so
// that the destination is either the old file, whole, or the complete copy.
// Raises FileCopyError on any failure; the destination is then unchanged.
void CopyFile(std::string_view source, std::string_view destination);

}  // namespace conversion
