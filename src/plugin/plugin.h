#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/output.h"
#include "util/environment.h"

namespace plugin {

class PluginContext;

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;
  std::string String() const;
};

struct Namespace {
  std::string Name;
  std::string Description;
};

struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
};

struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::string Description;
  std::string Usage;
  std::optional<std::vector<Flag>> Flags;  // absent: written as null
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<Namespace> Namespaces;
  std::vector<Command> Commands;
};

// What the host starts: asked for its metadata, or asked to run one command.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // Runs one command; `args` is the command name followed by the user's arguments.
  // Returns the process's exit status.
  virtual int Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

// The metadata answer: one compact JSON object, members in declared order.
std::string encodeMetadata(const PluginMetadata& metadata);

// Answers a metadata request (exactly one argument, "SendMetadata") on `standardOutput`,
// or runs a command with a context made from `environment`. `argv` includes the program
// name. Returns the exit status: 1 when the metadata answer could not be written.
int Start(Plugin& plugin, const std::vector<std::string>& argv, const util::Environment& environment,
          terminal::OutputStream& standardOutput);

}  // namespace plugin
