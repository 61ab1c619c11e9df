#pragma once

#include <string>

#include "terminal/color.h"
#include "util/environment.h"

namespace testsupport {

// Fixes the colouring of the terminal functions for one test: on or off, decided the
// way start-up decides it (InitColorSupport given an environment whose CIRRANE_COLOR says
// so). Afterwards the colour settings are put back and colouring is switched off, so no
// later test inherits escape sequences.
class ScopedColors {
 public:
  explicit ScopedColors(bool on)
      : terminal_(terminal::TerminalSupportsColors),
        os_(terminal::OsSupportsColors),
        userAsked_(terminal::UserAskedForColors) {
    set(on);
  }
  ~ScopedColors() {
    set(false);
    terminal::TerminalSupportsColors = terminal_;
    terminal::OsSupportsColors = os_;
    terminal::UserAskedForColors = userAsked_;
  }
  ScopedColors(const ScopedColors&) = delete;
  ScopedColors& operator=(const ScopedColors&) = delete;

  void set(bool on) { terminal::InitColorSupport(util::Environment().set("CIRRANE_COLOR", on ? "true" : "false")); }

 private:
  bool terminal_;
  bool os_;
  std::string userAsked_;
};

}  // namespace testsupport
