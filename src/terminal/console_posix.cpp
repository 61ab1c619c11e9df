#include <termios.h>
#include <unistd.h>

#include "terminal/ui.h"

namespace terminal {

// Echo off for a terminal. On success `savedState` holds the previous mode. When the
// mode was read but could not be changed, false is returned with the state kept, so the
// caller still restores it.
bool consoleEchoOff(int fd, void** savedState) {
  *savedState = nullptr;
  termios current{};
  if (::tcgetattr(fd, &current) != 0) return false;
  auto* saved = new termios(current);
  *savedState = saved;
  termios quiet = current;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  return ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
}

void consoleRestore(int fd, void* savedState) {
  auto* saved = static_cast<termios*>(savedState);
  if (saved == nullptr) return;
  ::tcsetattr(fd, TCSAFLUSH, saved);
  delete saved;
}

}  // namespace terminal
