/*
 * Gives tests a scratch folder with a unique name and lets them write files with exact permission
 * bits.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace test_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cirrane-tools-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view content, unsigned mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // Setting the bits after creation keeps the umask out of it, which at 022 would turn 0666 into
  // 0644.
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

}  // namespace test_support
