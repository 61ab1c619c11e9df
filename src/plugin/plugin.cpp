/*
 * Runs a plugin from its command line and encodes its metadata as JSON. Start either writes the
 * encoded metadata and returns, or creates a context from the plugin's name and the environment
 * and passes control to Run. The encoders work from the inside out: each inner object is finished
 * as a string, then placed in the enclosing one through raw.
 */
#include "plugin/plugin.h"

#include <string>
#include <vector>

#include "json/object_writer.h"
#include "plugin/plugin_context.h"
#include "util/format.h"

namespace plugin {
namespace {

std::string encodeVersion(const VersionType& v) {
  return json::ObjectWriter().number("Major", v.Major).number("Minor", v.Minor).number("Build", v.Build).finish();
}

std::string encodeCommand(const Command& c) {
  json::ObjectWriter w;
  w.text("Namespace", c.Namespace).text("Name", c.Name).text("Alias", c.Alias);
  w.text("Description", c.Description).text("Usage", c.Usage);
  // An absent flag list is written as null, which keeps it distinct from a list that is present
  // but empty.
  if (!c.Flags) return w.raw("Flags", "null").finish();
  std::vector<std::string> flags;
  for (const auto& f : *c.Flags) {
    flags.push_back(json::ObjectWriter()
                        .text("Name", f.Name)
                        .text("Description", f.Description)
                        .boolean("HasValue", f.HasValue)
                        .finish());
  }
  return w.raw("Flags", json::listOf(flags)).finish();
}

}  // namespace

std::string VersionType::String() const { return util::Sprintf("%d.%d.%d", {Major, Minor, Build}); }

std::string encodeMetadata(const PluginMetadata& m) {
  std::vector<std::string> namespaces;
  for (const auto& n : m.Namespaces) {
    namespaces.push_back(json::ObjectWriter().text("Name", n.Name).text("Description", n.Description).finish());
  }
  std::vector<std::string> commands;
  for (const auto& c : m.Commands) commands.push_back(encodeCommand(c));
  return json::ObjectWriter()
      .text("Name", m.Name)
      .raw("Version", encodeVersion(m.Version))
      .raw("MinCliVersion", encodeVersion(m.MinCliVersion))
      .raw("Namespaces", json::listOf(namespaces))
      .raw("Commands", json::listOf(commands))
      .finish();
}

int Start(Plugin& plugin, const std::vector<std::string>& argv, const util::Environment& environment,
          terminal::OutputStream& standardOutput) {
  // The request must be the sole argument after the program name; with anything following it, the
  // command line goes to Run like any other.
  if (argv.size() == 2 && argv[1] == "SendMetadata") {
    standardOutput.write(encodeMetadata(plugin.GetMetadata()));
    standardOutput.flush();
    // Checked after the flush, so that a failure which shows only when buffered output is written
    // still gives exit code 1.
    return standardOutput.failed() ? 1 : 0;
  }
  std::unique_ptr<PluginContext> context = NewPluginContext(plugin.GetMetadata().Name, environment);
  std::vector<std::string> args;
  // Drops the program name: {"p", "login", "-a"} gives {"login", "-a"}. An empty argv has no
  // begin() + 1 to start from, so args stays empty.
  if (!argv.empty()) args.assign(argv.begin() + 1, argv.end());
  return plugin.Run(*context, args);
}

}  // namespace plugin
