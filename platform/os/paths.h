#pragma once
// Path helpers. Names coming from the data files and the dialogs use either
// '\' or '/' as the separator; the file system wants '/'.
#include <string>
#include <string_view>

namespace platform {

// True when the name contains ':' , '\' or '/': it names a file or folder
// rather than an alias or a dictionary table name.
bool IsPath(std::string_view name);

// True when the path is complete: it carries a drive (':') or starts at the root ('/' or '\').
bool IsCompletePath(std::string_view path);

// '\' turned into '/'.
std::string ToNativeSeparators(std::string_view path);

// The folder part, without the trailing separator ("" when there is none).
std::string DirectoryPart(std::string_view path);
// The last component, with its extension.
std::string FileNamePart(std::string_view path);
// The extension with its dot ("" when there is none).
std::string ExtensionPart(std::string_view path);

// Joins a folder and a name with the given separator, unless the folder
// already ends with a separator.
std::string JoinPath(std::string_view folder, std::string_view name, char separator = '\\');

// The file-system path for a name: separators turned to '/', and when the
// exact name does not exist, each missing component replaced by the one entry
// of its folder whose name matches ignoring case (the first in byte order when
// several do). From the first component without any match on, the rest is
// kept as given, so that a file still to be created lands in the folder that
// exists under another case; a name with no match at all comes back with its
// separators turned and nothing else changed.
std::string ResolvePath(std::string_view path);

bool FileExists(std::string_view path);       // after ResolvePath; regular files
bool DirectoryExists(std::string_view path);  // after ResolvePath

}  // namespace platform
