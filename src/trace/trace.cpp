#include "trace/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "util/files.h"
#include "util/format.h"
#include "util/strings.h"

namespace trace {
namespace {
std::mutex& writeLock() {
  static std::mutex m;
  return m;
}

void (*beforeWrite)() = nullptr;
}  // namespace

void setBeforeWrite(void (*hook)()) { beforeWrite = hook; }

LoggerImpl::~LoggerImpl() {
  if (ownsFd_ && !closed_) ::close(fd_);
}

void LoggerImpl::Print(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  if (beforeWrite) beforeWrite();
  std::lock_guard guard(writeLock());
  if (closed_) return;
  util::writeAll(fd_, line);
}

util::Error LoggerImpl::Close() {
  if (closed_) return {};
  closed_ = true;
  if (::close(fd_) != 0) return util::Error("close: " + std::string(std::strerror(errno)));
  return {};
}

bool LoggerImpl::isTerminal() const { return !closed_ && ::isatty(fd_) == 1; }

std::shared_ptr<Printer> NewStderrLogger() { return std::make_shared<LoggerImpl>(STDERR_FILENO, false); }

std::shared_ptr<Printer> NewFileLogger(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) return std::make_shared<LoggerImpl>(fd, true);
  util::Error err = util::pathError("open", path, errno);
  auto printer = NewStderrLogger();
  printer->Print(util::Sprintf("An error occurred when creating log file '%s':\n%v\n\n", {path, err.text()}));
  return printer;
}

std::shared_ptr<Printer> NewLogger(std::string_view setting) {
  std::string lowered = util::toLowerAscii(setting);
  if (lowered == "true") return NewStderrLogger();
  if (lowered.empty() || lowered == "false") return std::make_shared<NullLogger>();
  return NewFileLogger(std::string(setting));
}

std::shared_ptr<Printer>& Logger() {
  static std::shared_ptr<Printer> logger = std::make_shared<NullLogger>();
  return logger;
}

}  // namespace trace
