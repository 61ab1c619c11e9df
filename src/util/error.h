#pragma once

#include <string>
#include <utility>

// Every folder, the platform layer included, reports failures with these values, so this
// header includes nothing of the project and nothing but what the strict POSIX build of
// the platform layer compiles (no <memory>).
namespace util {

// The few reasons for a failure that a caller acts on, named the same on every system.
// The platform layer maps the system's error numbers onto them at its edge; nothing above
// it sees a system error number.
enum class Cause {
  Other,           // nothing a caller tells apart: the text says it all
  NotFound,        // no such file, program or member
  LinkRefused,     // a symbolic link (Windows: a reparse point) where links are refused
  NotRegularFile,  // a directory, FIFO, socket or device where a regular file is needed
  TooLarge,        // a file above the bound of what the program reads
  CannotStart,     // a program that could not be started (missing, not executable)
  InvalidPath,     // a path expression that cannot be read
  WrongType,       // a value of another type than the one asked for
  // An exchange through the system's HTTP client (Windows):
  CertificateUntrusted,  // no trusted authority vouches for the server, or it is revoked
  CertificateName,       // the certificate names another host
  CertificateDate,       // the certificate has expired or is not valid yet
  NameNotResolved,
  CannotConnect,
  ConnectionBroken,  // reset or closed while sending or receiving
  InvalidResponse,   // an answer the client cannot read
  HeadTooLarge,
  OutOfMemory,
};

// An error is a value with a text and a cause. A default-constructed Error means "no
// error". Callers tell failures apart by cause, never by text.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text, Cause cause = Cause::Other) : text_(std::move(text)), cause_(cause), failed_(true) {}

  explicit operator bool() const { return failed_; }
  const std::string& text() const { return text_; }
  Cause cause() const { return cause_; }
  // The same failure: the same cause and the same words. An error made to look like a
  // well-known one ("path not found" of Cause::Other) is not that one.
  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string text_;
  Cause cause_ = Cause::Other;
  bool failed_ = false;
};

template <typename T>
struct Result {
  T value{};
  Error err;
};

}  // namespace util
