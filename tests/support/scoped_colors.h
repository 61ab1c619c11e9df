#pragma once

#include <string>

#include "support/scoped_env.h"
#include "terminal/color.h"

namespace testsupport {

// Fixes the colouring of the terminal functions for one test: on or off, decided the
// way start-up decides it (through CIRRANE_COLOR and InitColorSupport). Afterwards the
// colour settings and CIRRANE_COLOR are put back and colouring is switched off, so no
// later test inherits escape sequences.
class ScopedColors {
 public:
  explicit ScopedColors(bool on)
      : terminal_(terminal::TerminalSupportsColors),
        os_(terminal::OsSupportsColors),
        userAsked_(terminal::UserAskedForColors),
        env_("CIRRANE_COLOR", std::nullopt) {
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

  void set(bool on) {
    env_.set(on ? "true" : "false");
    terminal::InitColorSupport();
    env_.set(std::nullopt);
  }

 private:
  bool terminal_;
  bool os_;
  std::string userAsked_;
  ScopedEnv env_;
};

}  // namespace testsupport
