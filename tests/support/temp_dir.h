#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh directory under /tmp whose name starts with "cirrane-vpn-test-", left in place:
// for a test that removes it itself.
std::string makeTempDir();

// A whole file read by path; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes `content` to `path` exactly (no line end is added), creating missing parent
// directories; a file that cannot be written throws.
void writeFile(const std::string& path, std::string_view content);
// The same, and gives the file the permission bits `mode`.
void writeFile(const std::string& path, std::string_view content, mode_t mode);

// A fresh directory (see makeTempDir), removed with everything in it when the object goes
// away (permissions a test took away are given back first, so removal cannot fail).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `path()` joined with a relative name.
  std::string at(std::string_view relative) const;

  // Writes a file below the directory as writeFile does.
  void write(std::string_view relative, std::string_view content) const;
  std::string read(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The names in a directory below this one ("" for the directory itself), sorted.
  std::vector<std::string> list(std::string_view relative = "") const;
  // The permission bits of a file or directory (the link itself is not followed).
  mode_t mode(std::string_view relative) const;

 private:
  std::string path_;
};

// True when the process can read files whatever their permissions say; tests of
// "permission denied" cannot work then.
bool runningAsRoot();

}  // namespace testsupport
