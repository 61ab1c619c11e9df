#pragma once

#include <string_view>

#include "platform/handle.h"

namespace platform {

enum class StandardStream { Input, Output, Error };

// The handle of one of this process's standard streams (POSIX descriptors 0, 1, 2;
// Windows GetStdHandle). kNoHandle when the process has none.
NativeHandle standardHandle(StandardStream stream);

// Whether `handle` is an interactive terminal: POSIX isatty; Windows a console, found by
// GetConsoleMode succeeding (so the NUL device, a pipe or a file is not one).
bool isTerminal(NativeHandle handle);
bool isTerminal(StandardStream stream);

// Whether a terminal of this system shows ANSI colour sequences as colours: true on POSIX,
// false in the Windows console build (the colour rule's OsSupportsColors).
bool consoleUnderstandsEscapes();

// Writes UTF-8 text to a standard stream, all of it, going on after interruptions and
// partial writes. To a file or a pipe the bytes go out exactly as given in every build (no
// "\r\n" added). Windows: to a console the text is turned into UTF-16 and written with
// WriteConsoleW, so that every character shows as itself; an invalid UTF-8 sequence shows
// as U+FFFD there. False when a write fails or the stream is missing.
bool writeStandard(StandardStream stream, std::string_view text);

// Asks for a larger buffer behind a standard stream that is a pipe, so that a long output
// goes to its reader in fewer turns. Only Linux takes such a request (F_SETPIPE_SZ, up to
// its limit for every user, 1 MiB); elsewhere, or when refused, nothing changes.
void enlargePipeBuffer(StandardStream stream);

// Switches the echo of typed characters on a terminal off and back on, for asking a
// password. Made over an input handle, it reads the terminal's mode at once (POSIX
// tcgetattr; Windows GetConsoleMode).
class EchoSwitch {
 public:
  explicit EchoSwitch(NativeHandle input);
  // Restores the mode when echo is still switched off.
  ~EchoSwitch();
  EchoSwitch(const EchoSwitch&) = delete;
  EchoSwitch& operator=(const EchoSwitch&) = delete;

  // Whether the mode could be read: false for anything that is not a terminal, and then
  // nothing else here does anything.
  bool isTerminal() const;
  // Switches echo off (POSIX: the ECHO flag cleared with TCSAFLUSH; Windows: the mode
  // without ENABLE_ECHO_INPUT); false when the change failed. Call restore() after it
  // either way.
  bool turnOff();
  // Puts back the mode read at construction; does nothing when it was not read or was
  // already put back.
  void restore();

 private:
  struct State;
  NativeHandle input_;
  // Owned; a raw pointer because the strict POSIX build of this folder cannot include
  // <memory> (the C++ library's own header needs more than POSIX declares).
  State* state_ = nullptr;
};

}  // namespace platform
