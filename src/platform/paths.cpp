/*
 * Cleans and joins paths as text, without asking the file system, so ".." after a symbolic link is
 * resolved by name alone. joinPath only puts separators between the elements and leaves the rest
 * to cleanPath, which sets a Windows prefix aside, reduces the remaining elements on a stack and
 * writes them out again.
 */
#include "platform/paths.h"

#include <vector>

namespace platform {
namespace {

bool isSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

char separatorOf(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

bool isDrive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The part of a Windows path that cleaning leaves alone: a drive ("C:") or the server and
// share of a network path ("\\server\share"). Returns its length in `path`.
size_t windowsPrefixLength(std::string_view path, std::string& prefix) {
  // For "\\srv\share\a" the loop stops at 5 after the server, steps over the separator and stops
  // at 11 after the share, so "\a" is left to clean.
  if (path.size() >= 2 && isSeparator(path[0], PathStyle::Windows) && isSeparator(path[1], PathStyle::Windows)) {
    size_t at = 2;
    for (int element = 0; element < 2; ++element) {
      while (at < path.size() && !isSeparator(path[at], PathStyle::Windows)) ++at;
      if (element == 0 && at < path.size()) ++at;
    }
    prefix = "\\\\";
    for (char c : path.substr(2, at - 2)) prefix += isSeparator(c, PathStyle::Windows) ? '\\' : c;
    return at;
  }
  if (isDrive(path)) {
    prefix = std::string(path.substr(0, 2));
    return 2;
  }
  return 0;
}

}  // namespace

std::string cleanPath(std::string_view path, PathStyle style) {
  if (path.empty()) return "";
  std::string prefix;
  size_t start = style == PathStyle::Windows ? windowsPrefixLength(path, prefix) : 0;
  // A drive prefix has two characters, so a longer one is a network path, which is rooted even
  // with nothing after the share.
  const bool network = prefix.size() > 2;
  const bool rooted = network || (start < path.size() && isSeparator(path[start], style));
  std::vector<std::string_view> parts;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !isSeparator(path[end], style)) ++end;
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      // A kept ".." cannot be cancelled by another: "a/../../b" gives "../b", while the rooted
      // "/../b" gives "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  const char separator = separatorOf(style);
  std::string out = prefix;
  if (rooted) out += separator;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  // "a/.." comes out as "." and a bare "C:" as "C:.", the drive's current folder.
  if (out.empty() || (!rooted && out == prefix)) out += '.';
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements, PathStyle style) {
  std::string joined;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    // A drive alone ("C:") stays relative to that drive's current folder.
    bool driveOnly = style == PathStyle::Windows && joined.size() == 2 && isDrive(joined);
    // "C:" and "a" give "C:a", not "C:\a"; a separator doubled here is collapsed by cleanPath.
    if (!joined.empty() && !driveOnly) joined += separatorOf(style);
    joined += element;
  }
  if (joined.empty()) return "";
  return cleanPath(joined, style);
}

}  // namespace platform
