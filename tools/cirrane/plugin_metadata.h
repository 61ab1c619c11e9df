#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace host {

struct PluginCommand {
  std::string nameSpace;
  std::string name;
  std::string description;
  std::string usage;
};

struct PluginMetadata {
  std::string name;
  std::string version;  // "1.5.2"
  std::string namespaceName;
  std::string namespaceDescription;
  std::vector<PluginCommand> commands;
};

// Reads the JSON object a plug-in writes when started with "SendMetadata".
util::Result<PluginMetadata> parseMetadata(const std::string& text, const std::string& namespaceName);

// The help of a namespace: its description, then name, description and usage of each
// of its commands.
std::string formatHelp(const PluginMetadata& metadata);

}  // namespace host
