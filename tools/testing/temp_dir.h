#pragma once

#include <filesystem>
#include <string_view>

namespace test_support {

// A fresh folder below the system's temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `path` and gives it the permission bits `mode`.
void writeFile(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

}  // namespace test_support
