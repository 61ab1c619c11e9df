#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// How paths are written. The rules are plain text work, kept apart from the system they
// serve so that both are tested on every system; `nativePathStyle` picks the one of the
// build.
enum class PathStyle {
  Posix,    // "/" separates; a leading "/" is the root
  Windows,  // "\" separates and "/" is accepted as one; a drive ("C:") and a root "\"
            // are kept at the front, as is the "\\server\share" of a network path
};
PathStyle nativePathStyle();

// Cleans a path: repeated separators collapse to one, "." elements vanish, ".." removes
// the element before it (and is dropped right after a root, kept at the front of a
// relative path). "" stays ""; a path that cleans to nothing is ".". Windows style writes
// every separator as "\" and keeps a drive ("C:..\a" stays relative to the drive, "C:\.."
// is "C:\").
std::string cleanPath(std::string_view path, PathStyle style = nativePathStyle());

// Joins the non-empty elements with the style's separator and cleans the result; all
// elements empty gives "".
std::string joinPath(std::initializer_list<std::string_view> elements, PathStyle style = nativePathStyle());

// Reads an environment variable for the functions below: the value, or "" when unset.
using VariableLookup = std::function<std::string(std::string_view name)>;

// The user's home directory, possibly empty. POSIX: HOME when set and not empty, else the
// password database entry of the effective user. Windows: HOMEDRIVE followed directly by
// HOMEPATH when that text is not empty, else USERPROFILE.
std::string homeDirectory(const VariableLookup& variable);

}  // namespace platform
