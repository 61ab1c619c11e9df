// The page the build made, read the way `man` shows it: every command of the table with
// its usage line, and under OPTIONS exactly the options the plug-in lists for it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/plugin_env.h"
#include "vpn/commands.h"

namespace {

// The page as text. A very long line keeps every paragraph on one line, so a usage line
// can be found whole.
std::string renderedPage(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-man", "-Tascii", "-P-bu", "-rLL=2000n"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(testsupport::manualPage());
  auto result = testsupport::runProcess("/usr/bin/groff", args, {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}});
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string collapsedSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool space = c == ' ' || c == '\t' || c == '\n';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool listsCommand(const std::string& heading, const std::string& command) {
  std::istringstream in(heading);
  for (std::string item; std::getline(in, item, ',');) {
    if (collapsedSpaces(item) == command) return true;
  }
  return false;
}

// The lines of the OPTIONS subsection whose heading names the command: subsection
// headings are indented by three spaces, section headings not at all.
std::vector<std::string> optionSectionOf(const std::vector<std::string>& page, const std::string& command) {
  bool inOptions = false;
  std::vector<std::string> section;
  bool found = false;
  for (const auto& line : page) {
    if (!line.empty() && line[0] != ' ') {
      if (found) break;
      inOptions = line == "OPTIONS";
      continue;
    }
    if (!inOptions) continue;
    if (line.rfind("   ", 0) == 0 && line.size() > 3 && line[3] != ' ') {
      if (found) break;
      found = listsCommand(line, command);
      continue;
    }
    if (found) section.push_back(line);
  }
  return section;
}

// Each option of a print-defaults listing, its lines joined.
std::vector<std::string> entriesOf(const std::string& listing) {
  std::vector<std::string> entries;
  for (const auto& line : linesOf(listing)) {
    if (line.rfind("  -", 0) == 0) {
      entries.push_back(line);
    } else if (!entries.empty()) {
      entries.back() += "\n" + line;
    }
  }
  return entries;
}

TEST(GeneratedPageTest, EveryCommandAppearsWithItsUsageLine) {
  const std::vector<std::string> page = linesOf(renderedPage());
  for (const auto& command : vpn::commandTable()) {
    SCOPED_TRACE(command.name);
    bool named = false;
    bool usage = false;
    for (size_t i = 0; i < page.size(); ++i) {
      // A short command name shares its line with the description.
      if (collapsedSpaces(page[i]).rfind(std::string(command.name) + " ", 0) == 0 ||
          collapsedSpaces(page[i]) == command.name) {
        named = true;
      }
      if (page[i] == "              Usage: " + std::string(command.usage)) usage = true;
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(usage) << command.usage;
  }
}

TEST(GeneratedPageTest, EachCommandsOptionsAreExactlyWhatItPrintsForPrintDefaults) {
  const std::vector<std::string> page = linesOf(renderedPage());
  testsupport::PluginEnv world;
  // The page shows the endpoint default for an API at this address.
  world.writeSession("space-guid-1", "dev", "https://api.DOMAIN");
  for (const auto& command : vpn::commandTable()) {
    SCOPED_TRACE(command.name);
    std::vector<std::string> args = {command.name};
    if (std::string(command.usage).find(" NAME") != std::string::npos) args.push_back("NAME");
    args.push_back("-pd");
    auto printed = world.run(args);
    ASSERT_EQ(printed.status, 0) << printed.err;

    const std::vector<std::string> section = optionSectionOf(page, command.name);
    ASSERT_FALSE(section.empty()) << "no list of options names " << command.name;
    std::string sectionText;
    size_t optionsShown = 0;
    for (const auto& line : section) {
      sectionText += line + "\n";
      if (line.rfind("       -", 0) == 0) ++optionsShown;
    }
    const std::string shown = collapsedSpaces(sectionText);
    const std::vector<std::string> entries = entriesOf(printed.out);
    ASSERT_GE(entries.size(), 5u) << "every command has the five common options";
    for (const auto& entry : entries) {
      EXPECT_NE(shown.find(collapsedSpaces(entry)), std::string::npos) << entry;
    }
    EXPECT_EQ(optionsShown, entries.size()) << "no option more than the plug-in lists";
  }
}

TEST(GeneratedPageTest, FormatsWithoutWarningsAtTheWidthLintianChecks) {
  auto result =
      testsupport::runProcess("/usr/bin/groff", {"-man", "-ww", "-z", "-Tutf8", "-rLL=80n", testsupport::manualPage()},
                              {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

TEST(GeneratedPageTest, TakesEnvironmentFilesAndExitStatusFromTheReadme) {
  const std::string page = collapsedSpaces(renderedPage());
  for (const auto& [heading, entry] : std::vector<std::pair<std::string, std::string>>{
           {"ENVIRONMENT", "CF_VPN_ENDPOINT base URL of the VPN service"},
           {"ENVIRONMENT", "SSL_CERT_FILE, SSL_CERT_DIR trust store"},
           {"FILES", "$CIRRANE_HOME/.cirrane/plugins/vpn/config.json the plug-in's own key/value store"},
           {"EXIT STATUS", "1 any failure"},
       }) {
    size_t section = page.find(" " + heading + " ");
    ASSERT_NE(section, std::string::npos) << heading;
    EXPECT_NE(page.find(entry, section), std::string::npos) << entry;
  }
}

}  // namespace
