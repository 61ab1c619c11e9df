#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "terminal/color.h"
#include "util/environment.h"

namespace terminal {

// How text meets standard output, decided once at start-up and handed as a value to the
// UI and to the code that shapes what the service sent. The value made by `{}` is the
// plain one that a pipe or a file gets: no colours, every byte as it is.
struct Presentation {
  // Whether colour sequences are written.
  bool colors = false;
  // Whether text that came from the service has its control characters made visible
  // before it reaches standard output: true when standard output is a terminal. The
  // colour settings never change it, so CIRRANE_COLOR cannot let a service's escape
  // sequences through to a screen.
  bool escapeServiceText = false;

  // The colouring (color.cpp): the text in bold and `color` with colours, else unchanged.
  std::string ColorizeBold(std::string_view text, Color color) const;
  std::string HeaderColor(std::string_view text) const;
  std::string CommandColor(std::string_view text) const;
  std::string FailureColor(std::string_view text) const;
  std::string SuccessColor(std::string_view text) const;
  std::string EntityNameColor(std::string_view text) const;
  std::string PromptColor(std::string_view text) const;
  std::string TableContentHeaderColor(std::string_view text) const;
  // What TableContentHeaderColor puts before and after a text (both empty without
  // colours), for a text too long to copy.
  std::pair<std::string, std::string> TableContentHeaderColorAround() const;
  std::string WarningColor(std::string_view text) const;

  // Text that came from the service (a message, a listed or shown value), as it may be
  // written to standard output (control_chars.cpp): with escapeServiceText, its control
  // characters made visible; otherwise returned as it is, without a copy, so a pipe or a
  // file receives every byte the service sent.
  std::string serviceText(std::string text) const;
};

// The presentation of a run: colours when ColorsEnabled says so at this moment, and the
// escaping of service text exactly when standard output is a terminal.
Presentation InitColorSupport(const ColorSupport& support, const util::Environment& environment);

}  // namespace terminal
