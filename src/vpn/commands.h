#pragma once

#include <string>
#include <vector>

#include "plugin/plugin.h"

namespace vpn {

// One row of the command table: the name the user types, the message naming its
// description, and its usage line (never translated).
struct CommandEntry {
  const char* name;
  const char* description;
  const char* usage;
};

const std::vector<CommandEntry>& commandTable();

// The plug-in's self-description, built afresh (translations included) on every call.
plugin::PluginMetadata buildMetadata();

}  // namespace vpn
