#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"

namespace platform {

NativeHandle standardHandle(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      return STDERR_FILENO;
  }
  return kNoHandle;
}

bool isTerminal(NativeHandle handle) { return ::isatty(static_cast<int>(handle)) == 1; }

bool isTerminal(StandardStream stream) { return isTerminal(standardHandle(stream)); }

bool consoleUnderstandsEscapes() { return true; }

bool writeStandard(StandardStream stream, std::string_view text) {
  return writeAll(standardHandle(stream), text.data(), text.size());
}

void enlargePipeBuffer(StandardStream stream) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(static_cast<int>(standardHandle(stream)), F_SETPIPE_SZ, 1 << 20);
#else
  (void)stream;
#endif
}

struct EchoSwitch::State {
  termios saved{};
  bool changed = false;
};

EchoSwitch::EchoSwitch(NativeHandle input) : input_(input) {
  termios current{};
  if (::tcgetattr(static_cast<int>(input_), &current) != 0) return;
  state_ = new State;
  state_->saved = current;
}

EchoSwitch::~EchoSwitch() {
  restore();
  delete state_;
}

bool EchoSwitch::isTerminal() const { return state_ != nullptr; }

bool EchoSwitch::turnOff() {
  if (!state_) return false;
  termios quiet = state_->saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // Counted as changed even when the call fails: it may have changed some of the mode.
  state_->changed = true;
  return ::tcsetattr(static_cast<int>(input_), TCSAFLUSH, &quiet) == 0;
}

void EchoSwitch::restore() {
  if (!state_ || !state_->changed) return;
  state_->changed = false;
  ::tcsetattr(static_cast<int>(input_), TCSAFLUSH, &state_->saved);
}

}  // namespace platform
