#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "util/environment.h"

namespace terminal {

using Color = unsigned;

// Whether standard output is a terminal, fixed at start-up.
extern bool TerminalSupportsColors;
// Whether the platform's console understands colour sequences.
extern bool OsSupportsColors;
// A host override, "true" or "false"; empty when unset.
extern std::string UserAskedForColors;

// Decided afresh at each call from CIRRANE_COLOR of `environment`, the override and the
// terminal.
bool ColorsEnabled(const util::Environment& environment);
// Fixes the colouring used from now on, from ColorsEnabled(environment) at this moment.
void InitColorSupport(const util::Environment& environment);

std::string ColorizeBold(std::string_view text, Color color);
std::string HeaderColor(std::string_view text);
std::string CommandColor(std::string_view text);
std::string FailureColor(std::string_view text);
std::string SuccessColor(std::string_view text);
std::string EntityNameColor(std::string_view text);
std::string PromptColor(std::string_view text);
std::string TableContentHeaderColor(std::string_view text);
// What TableContentHeaderColor puts before and after a text (both empty without colours),
// for a text too long to copy.
std::pair<std::string, std::string> TableContentHeaderColorAround();
std::string WarningColor(std::string_view text);

// Removes colour sequences (ESC "[" with up to two numbers, then "m", "|" or "K").
std::string Decolorize(std::string_view text);
// Code points left after removing colour sequences.
size_t visibleWidth(std::string_view text);

}  // namespace terminal
