#include "configuration/persistor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "configuration/config_locations.h"
#include "json/encode.h"

namespace configuration {

bool isNotExist(const util::Error& err) { return err && err.sysErrno() == ENOENT; }

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

namespace {

// Creates `dir` and every missing ancestor with mode 0700.
util::Error makeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return {};
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return pathError("mkdir", dir, ENOTDIR);
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (util::Error err = makeDirs(dir.substr(0, slash))) return err;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return pathError("mkdir", dir, errno);
  return {};
}

std::string parentDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the file that a save must replace; a dangling link names
// the file to create.
std::string resolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return current;
    std::string link(buf.data(), static_cast<size_t>(n));
    current = (!link.empty() && link[0] == '/') ? link : parentDir(current) + "/" + link;
  }
  return current;
}

bool writeAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

util::Error writeFileAtomically(const std::string& path, const std::string& content) {
  const std::string target = resolveTarget(path);
  mode_t mode = 0600;
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else if (util::Error err = makeDirs(parentDir(target))) {
    return err;
  }
  std::string base = target.substr(target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/') + 1);
  std::string tmpl = parentDir(target) + "/." + base + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return pathError("open", tmpl, errno);
  const std::string tmpPath(name.data());
  auto fail = [&](const char* op, int e) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    return pathError(op, target, e);
  };
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (!writeAll(fd, content)) return fail("write", errno);
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpPath.c_str());
    return pathError("close", target, e);
  }
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpPath.c_str());
    return pathError("rename", target, e);
  }
  return {};
}

namespace {
template <typename J>
util::Error loadInto(const std::string& path, J& out) {
  auto file = readWholeFile(path);
  if (file.err) return file.err;
  J doc;
  if (util::Error err = json::decode(file.value, doc)) return err;
  out = std::move(doc);
  return {};
}
}  // namespace

util::Error DiskPersistor::Load(json::OrderedValue& out) { return loadInto(filePath_, out); }
util::Error DiskPersistor::Load(json::Value& out) { return loadInto(filePath_, out); }
util::Error DiskPersistor::Save(const json::OrderedValue& doc) { return saveText(json::encodeIndented(doc)); }
util::Error DiskPersistor::Save(const json::Value& doc) { return saveText(json::encodeIndented(doc)); }
util::Error DiskPersistor::saveText(const std::string& text) { return writeFileAtomically(filePath_, text); }

}  // namespace configuration
