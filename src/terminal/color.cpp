/*
 * Decides whether output is coloured, wraps text in bold colour sequences, and removes such
 * sequences to measure what a reader sees. InitColorSupport stores the decision in a Presentation,
 * whose colouring methods return plain results when it is off. Decolorize and visibleWidth ignore
 * that decision and strip whatever sequences the text holds.
 */
#include "terminal/color.h"

#include "terminal/presentation.h"
#include "util/format.h"
#include "util/strings.h"

namespace terminal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isEnd(char c) { return c == 'm' || c == '|' || c == 'K'; }

// Counts at most two digits; a start at or past the end gives 0.
size_t digitsAt(std::string_view s, size_t i) {
  size_t n = 0;
  while (n < 2 && i + n < s.size() && isDigit(s[i + n])) ++n;
  return n;
}

// Length of a colour sequence starting at s[i] (which holds ESC), or 0. Tries the
// longest reading first, as a greedy pattern would.
size_t sequenceLength(std::string_view s, size_t i) {
  if (i + 1 >= s.size() || s[i + 1] != '[') return 0;
  size_t p = i + 2;
  size_t avail1 = digitsAt(s, p);
  // Worked example: in ESC "[1;36m" p is 2, the ";" is at 3, two digits follow and "m" is at 6, so
  // the length is 7. Counting down to 1 keeps the unsigned counter from wrapping.
  for (size_t n1 = avail1; n1 >= 1; --n1) {
    size_t q = p + n1;
    if (q < s.size() && s[q] == ';') {
      size_t avail2 = digitsAt(s, q + 1);
      for (size_t n2 = avail2; n2 >= 1; --n2) {
        size_t r = q + 1 + n2;
        if (r < s.size() && isEnd(s[r])) return r + 1 - i;
      }
    }
    if (q < s.size() && isEnd(s[q])) return q + 1 - i;
  }
  // The form without numbers, such as ESC "[K", has length 3.
  if (p < s.size() && isEnd(s[p])) return p + 1 - i;
  return 0;
}
}  // namespace

// CIRRANE_COLOR outranks the override: "true" gives colours even when the override is "false".
// Matching is exact, so any other spelling counts as unset.
bool ColorSupport::ColorsEnabled(const util::Environment& environment) const {
  std::string setting = environment.get("CIRRANE_COLOR");
  if (setting == "false") return false;
  if (UserAskedForColors == "false") return setting == "true";
  if (UserAskedForColors == "true" || setting == "true") return true;
  return TerminalSupportsColors && OsSupportsColors;
}

Presentation InitColorSupport(const ColorSupport& support, const util::Environment& environment) {
  return {.colors = support.ColorsEnabled(environment), .escapeServiceText = support.TerminalSupportsColors};
}

std::string Presentation::ColorizeBold(std::string_view text, Color color) const {
  if (!colors) return std::string(text);
  // The closing reset ends all styling, so a coloured text nested inside `text` leaves the rest of
  // it uncoloured.
  return util::Sprintf("\33[%d;%dm%s\33[0m", {1, static_cast<int>(color), text});
}

std::string Presentation::HeaderColor(std::string_view text) const { return ColorizeBold(text, 38); }
std::string Presentation::CommandColor(std::string_view text) const { return ColorizeBold(text, 33); }
std::string Presentation::FailureColor(std::string_view text) const { return ColorizeBold(text, 31); }
std::string Presentation::SuccessColor(std::string_view text) const { return ColorizeBold(text, 32); }
std::string Presentation::EntityNameColor(std::string_view text) const { return ColorizeBold(text, 36); }
std::string Presentation::PromptColor(std::string_view text) const { return ColorizeBold(text, 36); }
std::string Presentation::TableContentHeaderColor(std::string_view text) const { return ColorizeBold(text, 36); }
std::pair<std::string, std::string> Presentation::TableContentHeaderColorAround() const {
  if (!colors) return {};
  // Must stay the same bold 36 pair that TableContentHeaderColor writes.
  return {util::Sprintf("\33[%d;%dm", {1, 36}), "\33[0m"};
}
std::string Presentation::WarningColor(std::string_view text) const { return ColorizeBold(text, 35); }

std::string Decolorize(std::string_view text) {
  if (text.find('\x1b') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      size_t len = sequenceLength(text, i);
      if (len > 0) {
        i += len;
        continue;
      }
    }
    // An ESC that starts no recognised sequence is kept like any other byte, and visibleWidth then
    // counts it.
    out += text[i++];
  }
  return out;
}

size_t visibleWidth(std::string_view text) {
  if (text.find('\x1b') == std::string_view::npos) return util::countCodePoints(text);
  return util::countCodePoints(Decolorize(text));
}

}  // namespace terminal
