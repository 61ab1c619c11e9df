// cirrane-vpn-manpage: writes the manual page cirrane-vpn(1) at build time. Commands,
// usage lines and descriptions come from the plug-in's own command table; each option
// list is what the built plug-in prints for print-defaults; environment, files and exit
// status are the README's tables. So the page says what the program does.
//
//   cirrane-vpn-manpage PLUGIN TEMPLATE README VERSION DATE OUTPUT
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manual_page.h"
#include "plugin_sandbox.h"
#include "vpn/commands.h"

namespace {

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  text = content.str();
  return static_cast<bool>(in);
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "cirrane-vpn-manpage: %s\n", problem.c_str());
  return 1;
}

// A command that names one object wants a NAME before its options, or it fails on the
// count of positional arguments before it would print anything.
std::vector<std::string> printDefaultsArguments(const vpn::CommandEntry& command) {
  const std::string prefix = std::string("cirrane vpn ") + command.name + " NAME";
  std::string usage = command.usage;
  bool named =
      usage.compare(0, prefix.size(), prefix) == 0 && (usage.size() == prefix.size() || usage[prefix.size()] == ' ');
  if (named) return {command.name, "NAME", "-pd"};
  return {command.name, "-pd"};
}

int run(const std::vector<std::string>& args) {
  if (args.size() != 6) return fail("usage: cirrane-vpn-manpage PLUGIN TEMPLATE README VERSION DATE OUTPUT");
  const std::string& plugin = args[0];
  const std::string& output = args[5];

  manual::PageSources sources;
  if (!readFile(args[1], sources.pageTemplate)) return fail("cannot read " + args[1]);
  if (!readFile(args[2], sources.readme)) return fail("cannot read " + args[2]);
  sources.version = args[3];
  sources.date = args[4];

  manual::PluginSandbox sandbox(plugin);
  for (const auto& command : vpn::commandTable()) {
    auto listing = sandbox.run(printDefaultsArguments(command));
    if (listing.err) return fail(listing.err.text());
    sources.commands.push_back({command.name, command.description, command.usage, listing.value});
  }

  auto page = manual::manualPage(sources);
  if (page.err) return fail(page.err.text());
  // Written under another name first, so a failed run never leaves a page that make
  // would take as up to date.
  const std::string partial = output + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << page.value;
    if (!out.flush()) return fail("cannot write " + partial);
  }
  if (std::rename(partial.c_str(), output.c_str()) != 0) return fail("cannot rename " + partial + " to " + output);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    return fail(std::string("internal error: ") + e.what());
  }
}
