/*
 * Turns the JSON that a plug-in prints about itself into the data of one namespace, and that data
 * into help text. A wrong structure ends parseMetadata at once, while a missing text is only noted
 * in a shared `problem` string and reported at the end. formatHelp works on the parsed result
 * alone and lays the commands out in two columns.
 */
#include "plugin_metadata.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace host {
namespace {

using Json = nlohmann::json;

// Only the first problem is kept. The empty result lets the caller go on, so the caller must look
// at `problem` before it uses the data.
std::string textMember(const Json& object, const char* key, std::string& problem) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    if (problem.empty()) problem = std::string("\"") + key + "\" is missing or not a text";
    return "";
  }
  return found->get<std::string>();
}

// All or nothing: 1, 5 and 2 give "1.5.2", but one part missing or not an integer gives an empty
// text. That is no error; formatHelp then leaves out its last line.
std::string versionText(const Json& version) {
  if (!version.is_object()) return "";
  std::string text;
  for (const char* part : {"Major", "Minor", "Build"}) {
    auto found = version.find(part);
    if (found == version.end() || !found->is_number_integer()) return "";
    text += (text.empty() ? "" : ".") + std::to_string(found->get<long long>());
  }
  return text;
}

}  // namespace

util::Result<PluginMetadata> parseMetadata(const std::string& text, const std::string& namespaceName) {
  // Plug-ins are programs of others: nothing of theirs is nested deeper than this.
  Json::parser_callback_t shallow = [](int depth, Json::parse_event_t, Json&) { return depth <= 16; };
  Json document = Json::parse(text, shallow, false);
  if (document.is_discarded() || !document.is_object()) return {{}, util::Error("it is not a JSON object")};

  std::string problem;
  PluginMetadata metadata;
  metadata.name = textMember(document, "Name", problem);
  // A missing version becomes a null value, which versionText turns into an empty text.
  metadata.version = versionText(document.value("Version", Json()));

  auto namespaces = document.find("Namespaces");
  if (namespaces == document.end() || !namespaces->is_array()) return {{}, util::Error("\"Namespaces\" is not a list")};
  for (const auto& entry : *namespaces) {
    if (!entry.is_object()) return {{}, util::Error("a namespace is not an object")};
    if (textMember(entry, "Name", problem) == namespaceName) {
      metadata.namespaceName = namespaceName;
      metadata.namespaceDescription = textMember(entry, "Description", problem);
    }
  }
  // The name is set only on a match, so empty means that no entry matched.
  if (metadata.namespaceName.empty()) return {{}, util::Error("it has no namespace \"" + namespaceName + "\"")};

  auto commands = document.find("Commands");
  if (commands == document.end() || !commands->is_array()) return {{}, util::Error("\"Commands\" is not a list")};
  for (const auto& entry : *commands) {
    if (!entry.is_object()) return {{}, util::Error("a command is not an object")};
    // Braces evaluate from left to right, so the first missing member in this order is the one
    // reported. All four are read before the namespace is compared, so commands of other
    // namespaces must be complete too.
    PluginCommand command{textMember(entry, "Namespace", problem), textMember(entry, "Name", problem),
                          textMember(entry, "Description", problem), textMember(entry, "Usage", problem)};
    if (command.nameSpace == namespaceName) metadata.commands.push_back(std::move(command));
  }
  if (!problem.empty()) return {{}, util::Error(problem)};
  return {std::move(metadata), {}};
}

std::string formatHelp(const PluginMetadata& metadata) {
  size_t width = 0;
  for (const auto& command : metadata.commands) width = std::max(width, command.name.size());
  // The column where descriptions start. With "connection-create" (17 characters) as the longest
  // name it is 3 + 17 + 3 = 23; "ike-create" (10) is then followed by 17 - 10 + 3 = 10 spaces.
  const std::string indent(3 + width + 3, ' ');

  std::string help = metadata.namespaceDescription + "\n\nCommands:\n";
  for (const auto& command : metadata.commands) {
    help += "   " + command.name + std::string(width - command.name.size() + 3, ' ') + command.description + "\n";
    help += indent + "Usage: " + command.usage + "\n";
  }
  if (!metadata.version.empty()) help += "\nPlug-in " + metadata.name + " " + metadata.version + "\n";
  return help;
}

}  // namespace host
