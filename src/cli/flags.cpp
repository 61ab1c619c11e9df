/*
 * Parses command-line arguments straight into variables the caller owns. StringVar and BoolVar
 * record a pointer to the holder in options_; Parse looks names up there, stores values as it goes
 * and leaves the remainder in rest_. The holders must therefore stay alive while the set is in
 * use, and values stored before a failure stay stored. The listings walk options_, a sorted map,
 * which gives them their order by name.
 */
#include "cli/flags.h"

#include "util/format.h"
#include "util/strings.h"

namespace cli {

std::optional<bool> parseBool(const std::string& text) {
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* y : yes) {
    if (text == y) return true;
  }
  for (const char* n : no) {
    if (text == n) return false;
  }
  return std::nullopt;
}

// The default goes into the holder at registration, so when two names share a holder the one
// registered last decides its starting value.
void FlagSet::StringVar(std::string* holder, const std::string& name, const std::string& defaultValue,
                        const std::string& usage) {
  *holder = defaultValue;
  Option o;
  o.usage = usage;
  o.defaultText = defaultValue;
  o.text = holder;
  options_[name] = o;
}

void FlagSet::BoolVar(bool* holder, const std::string& name, bool defaultValue, const std::string& usage) {
  *holder = defaultValue;
  Option o;
  o.usage = usage;
  o.defaultText = defaultValue ? "true" : "false";
  o.isBool = true;
  o.flag = holder;
  options_[name] = o;
}

void FlagSet::write(const std::string& text) { output_->write(text); }

util::Error FlagSet::fail(const std::string& text) {
  write(text + "\n");
  PrintUsage();
  return util::Error(text);
}

void FlagSet::PrintUsage() {
  write(util::Sprintf("Usage of %s:\n", {name_}));
  PrintDefaults();
}

std::vector<FlagSet::OptionView> FlagSet::VisitAll() const {
  std::vector<OptionView> out;
  for (const auto& [name, o] : options_) {
    std::string value = o.isBool ? (*o.flag ? "true" : "false") : *o.text;
    out.push_back({name, o.usage, value, o.isBool});
  }
  return out;
}

void FlagSet::PrintDefaults() {
  std::string listing;
  for (const auto& [name, o] : options_) {
    std::string entry = "  -" + name;
    if (!o.isBool) entry += " string";
    // Two spaces, the dash and one letter make 4 characters, so "  -v" takes the tab and "  -ab"
    // with 5 takes a new line.
    if (entry.size() <= 4) {
      entry += "\t";
    } else {
      entry += "\n    \t";
    }
    entry += util::replaceAll(o.usage, "\n", "\n    \t");
    if (o.defaultText != "" && o.defaultText != "false" && o.defaultText != "0") {
      if (o.isBool) {
        entry += util::Sprintf(" (default %v)", {o.defaultText});
      } else {
        entry += util::Sprintf(" (default %q)", {o.defaultText});
      }
    }
    listing += entry + "\n";
  }
  write(listing);
}

util::Error FlagSet::Parse(const std::vector<std::string>& arguments) {
  size_t i = 0;
  rest_.clear();
  while (i < arguments.size()) {
    const std::string& s = arguments[i];
    if (s.size() < 2 || s[0] != '-') break;
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" ends the options
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      // Here i still points at the malformed argument, so it is the first one left in rest_; the
      // failures after ++i leave the offending option out.
      rest_.assign(arguments.begin() + static_cast<long>(i), arguments.end());
      return fail(util::Sprintf("bad flag syntax: %s", {s}));
    }
    ++i;
    bool hasValue = false;
    std::string value;
    // Only the first equals sign splits: "-filter=a=b" gives the name "filter" and the value
    // "a=b".
    size_t eq = name.find('=', 1);
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      hasValue = true;
      name.resize(eq);
    }
    auto it = options_.find(name);
    if (it == options_.end()) {
      rest_.assign(arguments.begin() + static_cast<long>(i), arguments.end());
      // Help counts as a request only when no option is registered under that name; the usage is
      // printed without an error line.
      if (name == "help" || name == "h") {
        PrintUsage();
        return util::Error(kErrHelp);
      }
      return fail(util::Sprintf("flag provided but not defined: -%s", {name}));
    }
    Option& o = it->second;
    if (o.isBool) {
      if (hasValue) {
        std::optional<bool> b = parseBool(value);
        if (!b) {
          rest_.assign(arguments.begin() + static_cast<long>(i), arguments.end());
          return fail(util::Sprintf("invalid boolean value %q for -%s: %v", {value, name, "parse error"}));
        }
        *o.flag = *b;
      } else {
        *o.flag = true;
      }
    } else {
      if (!hasValue && i < arguments.size()) {
        value = arguments[i];
        hasValue = true;
        ++i;
      }
      if (!hasValue) {
        rest_.clear();
        return fail(util::Sprintf("flag needs an argument: -%s", {name}));
      }
      *o.text = value;
    }
    // Recorded under the name as typed, so wasSet tells a shorthand from its long form even when
    // both write one holder.
    set_[name] = true;
  }
  rest_.assign(arguments.begin() + static_cast<long>(i), arguments.end());
  return {};
}

}  // namespace cli
