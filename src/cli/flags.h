#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/output.h"
#include "util/error.h"

namespace cli {

// The text of the "help" parse failure; the caller tells it from other errors by text.
inline constexpr const char* kErrHelp = "flag: help requested";

// A set of command-line options with the usual single-dash grammar: "-name value",
// "-name=value", "--name" the same as "-name", booleans never take the next argument,
// text options take it whatever it looks like, "--" ends the options and the first
// argument that is not an option (or a lone "-") stops parsing. Several names may share
// one value holder, so the later of a long name and its shorthand wins.
class FlagSet {
 public:
  // Failures and listings are written to `output`.
  FlagSet(std::string name, terminal::OutputStream& output) : name_(std::move(name)), output_(&output) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Registers an option and stores its default in `*holder`.
  void StringVar(std::string* holder, const std::string& name, const std::string& defaultValue,
                 const std::string& usage);
  void BoolVar(bool* holder, const std::string& name, bool defaultValue, const std::string& usage);

  // Parses the arguments. On a failure the error text and the usage listing are written
  // to the output first.
  util::Error Parse(const std::vector<std::string>& arguments);
  // What parsing left over.
  const std::vector<std::string>& Args() const { return rest_; }
  // Whether the option was given on the command line (under this exact name).
  bool wasSet(const std::string& name) const { return set_.count(name) > 0; }

  void SetOutput(terminal::OutputStream& out) { output_ = &out; }
  // One entry per option, by name: "  -name string", the help on the same line after a
  // tab for one-letter booleans, else on the next line after four spaces and a tab, and
  // the default unless it is "", "false" or "0".
  void PrintDefaults();
  // "Usage of NAME:" and the listing.
  void PrintUsage();

  const std::string& name() const { return name_; }

  struct OptionView {
    std::string name;
    std::string usage;
    std::string value;  // current value in text form
    bool isBool;
  };
  // Every option in ascending byte order of name.
  std::vector<OptionView> VisitAll() const;

 private:
  struct Option {
    std::string usage;
    std::string defaultText;
    bool isBool = false;
    std::string* text = nullptr;
    bool* flag = nullptr;
  };

  util::Error fail(const std::string& text);
  void write(const std::string& text);

  std::string name_;
  std::map<std::string, Option> options_;
  std::map<std::string, bool> set_;
  std::vector<std::string> rest_;
  terminal::OutputStream* output_;
};

// Reads a boolean spelling: 1 t T TRUE true True / 0 f F FALSE false False.
std::optional<bool> parseBool(const std::string& text);

}  // namespace cli
