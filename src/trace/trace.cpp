/*
 * Turns a trace setting into a silent, console or file printer and writes the lines of the last
 * two. A file that cannot be opened falls back to the console stream, with the reason as first
 * output. Once a logger is closed, its later text is dropped.
 */
#include "trace/trace.h"

#include <mutex>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "util/format.h"
#include "util/strings.h"

namespace trace {
namespace {
// One mutex for the whole process, not one per logger, so two loggers that share a file or stream
// do not mix their lines.
std::mutex& writeLock() {
  static std::mutex m;
  return m;
}
}  // namespace

void LoggerImpl::Print(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  // Runs before the lock is taken, so the hook's own output does not hold up other loggers.
  if (console_.beforeWrite) console_.beforeWrite();
  std::lock_guard guard(writeLock());
  if (closed_) return;
  if (file_.valid()) {
    platform::writeAll(file_.get(), line.data(), line.size());
  } else {
    platform::writeStandard(console_.stream, line);
  }
}

util::Error LoggerImpl::Close() {
  if (closed_) return {};
  // Set before the handle is closed, so a second call returns no error even if the first close
  // failed.
  closed_ = true;
  platform::OwnedHandle handle =
      file_.valid() ? std::move(file_) : platform::OwnedHandle(platform::standardHandle(console_.stream));
  return handle.close();
}

bool LoggerImpl::isTerminal() const {
  if (closed_) return false;
  return file_.valid() ? platform::isTerminal(file_.get()) : platform::isTerminal(console_.stream);
}

std::shared_ptr<Printer> NewConsoleLogger(const Console& console) { return std::make_shared<LoggerImpl>(console); }

std::shared_ptr<Printer> NewFileLogger(const std::string& path, const Console& console) {
  auto file = platform::openForAppend(path);
  if (!file.err) return std::make_shared<LoggerImpl>(std::move(file.value), console);
  auto printer = NewConsoleLogger(console);
  printer->Print(util::Sprintf("An error occurred when creating log file '%s':\n%v\n\n", {path, file.err.text()}));
  return printer;
}

std::shared_ptr<Printer> NewLogger(std::string_view setting, const Console& console) {
  std::string lowered = util::toLowerAscii(setting);
  if (lowered == "true") return NewConsoleLogger(console);
  if (lowered.empty() || lowered == "false") return std::make_shared<NullLogger>();
  // The path comes from the setting as given, not from the lowered copy, so "Logs/A.txt" keeps its
  // capitals.
  return NewFileLogger(std::string(setting), console);
}

}  // namespace trace
