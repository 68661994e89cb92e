#pragma once
// Description files: the key=value text that describes a file to create.
//
//   record=100 variable=n key=2 page=4096 replace=n
//   position=1 length=10 duplicates=n modifiable=n type=string segment=y
//   position=11 length=4 duplicates=n modifiable=n type=integer segment=n
//   position=15 length=20 duplicates=y modifiable=y type=zstring caseinsensitive=y segment=n
//
// Elements are separated by blanks, tabs or line ends; /* ... */ is a
// comment. The file elements come first; each key segment starts with
// position=; segment=y says that another segment of the same key follows.
// tools/README.md lists every element.
#include <string>
#include <string_view>

#include "tools/common/file_spec.h"

namespace tools {

struct Description {
  FileSpec spec;
  bool replace = false;  // replace=y: an existing file is overwritten
};

// Reads ACS tables named by name=; relative names are taken from folder.
struct DescriptionContext {
  std::string folder;
};

// False with "line N: reason" in error when the text is not a valid description.
bool ParseDescription(std::string_view text, const DescriptionContext& context, Description& out,
                      std::string& error);

// The description of a file specification, in the same syntax (alternate
// collating sequences are written as name=acsN.alt, which the caller writes).
std::string WriteDescription(const FileSpec& spec);

}  // namespace tools
