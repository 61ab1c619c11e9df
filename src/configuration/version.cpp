/*
 * Orders dotted version texts by their first differing segment, or by the leftover segments when
 * one list begins with the other.
 */
#include "configuration/version.h"

#include <string>
#include <vector>

#include "util/strings.h"

namespace configuration {

int CompareVersion(std::string_view left, std::string_view right) {
  std::vector<std::string> l = util::split(left, '.');
  std::vector<std::string> r = util::split(right, '.');
  size_t i = 0;
  while (i < l.size() && i < r.size() && l[i] == r[i]) ++i;
  if (i < l.size() && i < r.size()) return l[i] < r[i] ? -1 : 1;
  // At most one of these loops runs: "1.2" equals "1.2.0" but sorts before "1.2.1".
  for (size_t k = i; k < r.size(); ++k) {
    if (r[k] != "0") return -1;
  }
  for (size_t k = i; k < l.size(); ++k) {
    if (l[k] != "0") return 1;
  }
  return 0;
}

}  // namespace configuration
