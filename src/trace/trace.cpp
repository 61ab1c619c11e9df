#include "trace/trace.h"

#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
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

void LoggerImpl::Print(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  if (beforeWrite) beforeWrite();
  std::lock_guard guard(writeLock());
  if (closed_) return;
  if (file_.valid()) {
    platform::writeAll(file_.get(), line.data(), line.size());
  } else {
    platform::writeStandard(platform::StandardStream::Error, line);
  }
}

util::Error LoggerImpl::Close() {
  if (closed_) return {};
  closed_ = true;
  platform::OwnedHandle handle = file_.valid()
                                     ? std::move(file_)
                                     : platform::OwnedHandle(platform::standardHandle(platform::StandardStream::Error));
  return handle.close();
}

bool LoggerImpl::isTerminal() const {
  if (closed_) return false;
  return file_.valid() ? platform::isTerminal(file_.get()) : platform::isTerminal(platform::StandardStream::Error);
}

std::shared_ptr<Printer> NewStderrLogger() { return std::make_shared<LoggerImpl>(); }

std::shared_ptr<Printer> NewFileLogger(const std::string& path) {
  auto file = platform::openForAppend(path);
  if (!file.err) return std::make_shared<LoggerImpl>(std::move(file.value));
  auto printer = NewStderrLogger();
  printer->Print(util::Sprintf("An error occurred when creating log file '%s':\n%v\n\n", {path, file.err.text()}));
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
