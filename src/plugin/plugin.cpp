#include "plugin/plugin.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "json/encode.h"
#include "plugin/plugin_context.h"
#include "terminal/output.h"
#include "util/format.h"

namespace plugin {
namespace {

void appendMember(std::string& out, const char* key, bool first) {
  if (!first) out += ',';
  json::appendQuoted(out, key);
  out += ':';
}

void appendVersion(std::string& out, const VersionType& v) {
  out += "{\"Major\":" + std::to_string(v.Major) + ",\"Minor\":" + std::to_string(v.Minor) +
         ",\"Build\":" + std::to_string(v.Build) + "}";
}

void appendCommand(std::string& out, const Command& c) {
  out += '{';
  appendMember(out, "Namespace", true);
  json::appendQuoted(out, c.Namespace);
  appendMember(out, "Name", false);
  json::appendQuoted(out, c.Name);
  appendMember(out, "Alias", false);
  json::appendQuoted(out, c.Alias);
  appendMember(out, "Description", false);
  json::appendQuoted(out, c.Description);
  appendMember(out, "Usage", false);
  json::appendQuoted(out, c.Usage);
  appendMember(out, "Flags", false);
  if (!c.Flags) {
    out += "null";
  } else {
    out += '[';
    bool first = true;
    for (const auto& f : *c.Flags) {
      if (!first) out += ',';
      first = false;
      out += '{';
      appendMember(out, "Name", true);
      json::appendQuoted(out, f.Name);
      appendMember(out, "Description", false);
      json::appendQuoted(out, f.Description);
      appendMember(out, "HasValue", false);
      out += f.HasValue ? "true" : "false";
      out += '}';
    }
    out += ']';
  }
  out += '}';
}

}  // namespace

std::string VersionType::String() const { return util::Sprintf("%d.%d.%d", {Major, Minor, Build}); }

std::string encodeMetadata(const PluginMetadata& m) {
  std::string out = "{";
  appendMember(out, "Name", true);
  json::appendQuoted(out, m.Name);
  appendMember(out, "Version", false);
  appendVersion(out, m.Version);
  appendMember(out, "MinCliVersion", false);
  appendVersion(out, m.MinCliVersion);
  appendMember(out, "Namespaces", false);
  out += '[';
  for (size_t i = 0; i < m.Namespaces.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    appendMember(out, "Name", true);
    json::appendQuoted(out, m.Namespaces[i].Name);
    appendMember(out, "Description", false);
    json::appendQuoted(out, m.Namespaces[i].Description);
    out += '}';
  }
  out += ']';
  appendMember(out, "Commands", false);
  out += '[';
  for (size_t i = 0; i < m.Commands.size(); ++i) {
    if (i > 0) out += ',';
    appendCommand(out, m.Commands[i]);
  }
  out += "]}";
  return out;
}

int Start(Plugin& plugin, const std::vector<std::string>& argv) {
  if (argv.size() == 2 && argv[1] == "SendMetadata") {
    std::string answer = encodeMetadata(plugin.GetMetadata());
    terminal::flushStdout();
    size_t done = 0;
    while (done < answer.size()) {
      ssize_t n = ::write(STDOUT_FILENO, answer.data() + done, answer.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return 1;
      }
      done += static_cast<size_t>(n);
    }
    return 0;
  }
  std::unique_ptr<PluginContext> context = NewPluginContext(plugin.GetMetadata().Name);
  std::vector<std::string> args;
  if (!argv.empty()) args.assign(argv.begin() + 1, argv.end());
  return plugin.Run(*context, args);
}

}  // namespace plugin
