/*
 * Gives tests files and directories of their own under /tmp. A TempDir makes its directory on
 * construction, turns relative names into full paths through at(), leaves reading and writing to
 * the free functions, and removes the tree on destruction. Failed writes throw, while the queries
 * report a missing entry through their return value.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

std::string makeTempDir() {
  std::string tmpl = "/tmp/cirrane-vpn-test-XXXXXX";
  // mkdtemp fills in the X's in place, so the string itself then holds the final name.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, std::string_view content) {
  fs::path p(path);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, std::string_view content, mode_t mode) {
  writeFile(path, content);
  // The mode comes after the content, so one without write permission, such as 0400, does not
  // block this write. chmod also ignores the umask.
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot change the mode of " + path);
}

TempDir::TempDir() : path_(makeTempDir()) {}

TempDir::~TempDir() {
  std::error_code ec;
  // Give back what a test took away so that every entry can be listed and removed.
  ::chmod(path_.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // chmod follows links, so links are skipped to spare directories outside the tree. The
    // iterator enters a directory only on the next increment, when its mode is already 0700.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::at(std::string_view relative) const {
  if (relative.empty()) return path_;
  return path_ + "/" + std::string(relative);
}

void TempDir::write(std::string_view relative, std::string_view content) const { writeFile(at(relative), content); }

std::string TempDir::read(std::string_view relative) const { return readFile(at(relative)); }

bool TempDir::exists(std::string_view relative) const {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(at(relative).c_str(), &st) == 0;
}

std::vector<std::string> TempDir::list(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(at(relative), ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t TempDir::mode(std::string_view relative) const {
  struct stat st {};
  // No real result can equal this value, as those stop at 07777.
  if (::lstat(at(relative).c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace testsupport
