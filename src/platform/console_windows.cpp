#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/text_windows.h"
#include "platform/windows_api.h"

namespace platform {
namespace {

// WriteConsoleW of older systems refuses buffers beyond about 64 KiB; smaller pieces also
// let a long text appear while it is still being written.
constexpr std::size_t kConsolePiece = 8192;

bool consoleMode(NativeHandle handle, DWORD& mode) {
  return handle != kNoHandle && ::GetConsoleMode(toHandle(handle), &mode) != 0;
}

bool writeConsole(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    std::size_t piece = std::min(text.size(), kConsolePiece);
    // A surrogate pair stays in one piece, or each half would show as a box.
    if (piece < text.size() && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(piece), &written, nullptr) || written == 0) {
      return false;
    }
    text.remove_prefix(std::min<std::size_t>(written, text.size()));
  }
  return true;
}

}  // namespace

NativeHandle standardHandle(StandardStream stream) {
  DWORD which = STD_INPUT_HANDLE;
  switch (stream) {
    case StandardStream::Input:
      which = STD_INPUT_HANDLE;
      break;
    case StandardStream::Output:
      which = STD_OUTPUT_HANDLE;
      break;
    case StandardStream::Error:
      which = STD_ERROR_HANDLE;
      break;
  }
  HANDLE handle = ::GetStdHandle(which);
  // A process started without a standard stream has NULL there, not INVALID_HANDLE_VALUE.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return kNoHandle;
  return reinterpret_cast<NativeHandle>(handle);
}

bool isTerminal(NativeHandle handle) {
  DWORD mode = 0;
  return consoleMode(handle, mode);
}

bool isTerminal(StandardStream stream) { return isTerminal(standardHandle(stream)); }

// The Windows console build counts on no escape sequence being understood: an older
// console prints them as text, and a newer one only after a mode switch this program does
// not make.
bool consoleUnderstandsEscapes() { return false; }

// The system has no request for it: the size of a pipe is set by whoever makes it.
void enlargePipeBuffer(StandardStream) {}

bool writeStandard(StandardStream stream, std::string_view text) {
  const NativeHandle handle = standardHandle(stream);
  if (handle == kNoHandle) return false;
  DWORD mode = 0;
  // A console shows UTF-16 as it is, whatever its code page; bytes written to it would be
  // read in that code page and show every non-ASCII character wrongly. Each call is
  // converted on its own, so an invalid sequence shows as U+FFFD.
  if (consoleMode(handle, mode)) return writeConsole(toHandle(handle), widen(text));
  return writeAll(handle, text.data(), text.size());
}

struct EchoSwitch::State {
  DWORD saved = 0;
  bool changed = false;
};

EchoSwitch::EchoSwitch(NativeHandle input) : input_(input) {
  DWORD current = 0;
  if (!consoleMode(input_, current)) return;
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
  // Counted as changed even when the call fails: the mode is put back either way.
  state_->changed = true;
  // What was typed ahead, before the prompt, is dropped as a terminal flush drops it: it
  // was shown while echo was still on and is no answer to the question.
  ::FlushConsoleInputBuffer(toHandle(input_));
  return ::SetConsoleMode(toHandle(input_), state_->saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

void EchoSwitch::restore() {
  if (!state_ || !state_->changed) return;
  state_->changed = false;
  ::FlushConsoleInputBuffer(toHandle(input_));
  ::SetConsoleMode(toHandle(input_), state_->saved);
}

}  // namespace platform
