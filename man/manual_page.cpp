/*
 * Turns command facts, README tables and a roff template into the finished page. Commands are
 * first grouped by identical option listing; the command section and the option section both work
 * from these groups, so a cross-reference in one names the command that opens a heading in the
 * other. The sections then go into a copy of the template, followed by version and date. A failing
 * step returns its error with an empty page.
 */
#include "manual_page.h"

#include <algorithm>
#include <utility>

#include "option_listing.h"
#include "readme_tables.h"
#include "roff.h"

namespace manual {
namespace {

// Roff text whose words are never hyphenated: a usage line or an option must read the
// same wherever a line breaks.
std::string wholeWords(const std::string& text) {
  // In roff, \% at the start of a word keeps it from being hyphenated. The marks are added after
  // roffText has run, so the conversion never sees them.
  std::string roff = "\\%";
  for (char c : roffText(text)) {
    roff += c;
    if (c == ' ') roff += "\\%";
  }
  return roff;
}

struct OptionGroup {
  std::string listing;
  std::vector<std::string> commands;
};

// Groups stand in the order their listings first appear and names keep table order, so front() is
// the earliest command with that listing. Listings are compared as exact text: one differing blank
// makes a second group.
std::vector<OptionGroup> groupsOf(const std::vector<CommandFacts>& commands) {
  std::vector<OptionGroup> groups;
  for (const auto& command : commands) {
    auto same = std::find_if(groups.begin(), groups.end(),
                             [&](const OptionGroup& g) { return g.listing == command.optionListing; });
    // Inserting may move the vector's storage, so the iterator has to come from insert itself.
    if (same == groups.end()) same = groups.insert(groups.end(), OptionGroup{command.optionListing, {}});
    same->commands.push_back(command.name);
  }
  return groups;
}

std::string groupTitle(const OptionGroup& group) {
  std::string title;
  for (const auto& name : group.commands) title += (title.empty() ? "" : ", ") + name;
  return title;
}

std::string commandsSection(const std::vector<CommandFacts>& commands, const std::vector<OptionGroup>& groups) {
  std::string roff;
  for (const auto& command : commands) {
    // The groups were built from these same commands, so the search finds one and the result is
    // used without a check.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const OptionGroup& g) {
      return std::find(g.commands.begin(), g.commands.end(), command.name) != g.commands.end();
    });
    roff += ".TP\n\\fB" + roffText(command.name) + "\\fR\n" + roffText(command.description) + "\n.br\n";
    roff += "\\fBUsage:\\fR " + wholeWords(command.usage) + "\n.br\n";
    // Each list of options is printed once, under the first command that has it.
    const std::string& first = group->commands.front();
    roff += first == command.name ? "Options: listed under OPTIONS.\n"
                                  : "Options: as for \\fB" + roffText(first) + "\\fR, listed under OPTIONS.\n";
  }
  return roff;
}

util::Result<std::string> optionsSection(const std::vector<OptionGroup>& groups) {
  std::string roff;
  for (const auto& group : groups) {
    auto entries = parseOptionListing(group.listing);
    if (entries.err) return {{}, util::Error("the options of " + group.commands.front() + ": " + entries.err.text())};
    roff += ".SS " + roffText(groupTitle(group)) + "\n.PD 0\n";
    for (const auto& entry : entries.value) {
      std::string flag = entry.flag;
      std::string kind;
      // "-name string" is cut at its first blank into a bold "-name" and an italic " string"; the
      // kind keeps the blank that separates the two on the page.
      if (size_t space = flag.find(' '); space != std::string::npos) {
        kind = flag.substr(space);
        flag.resize(space);
      }
      std::string help = roffText(entry.help);
      // The replacement is five characters long and holds line ends itself, so the search resumes
      // behind it; otherwise the loop would keep finding its own insertion. In "a\nb" the break
      // goes in at 1 and the search continues at 6.
      for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 5)) {
        help.replace(at, 1, "\n.br\n");
      }
      roff += ".TP\n\\fB" + wholeWords(flag) + "\\fR" + (kind.empty() ? "" : "\\fI" + roffText(kind) + "\\fR") + "\n" +
              help + "\n";
    }
    roff += ".PD\n";
  }
  return {std::move(roff), {}};
}

util::Result<std::string> tableSection(const std::string& readme, const std::string& heading) {
  auto rows = readmeTable(readme, heading);
  if (rows.err) return {{}, util::Error("README: " + rows.err.text())};
  std::string roff;
  for (const auto& cells : rows.value) {
    if (cells.size() != 2) return {{}, util::Error("README: a row under \"" + heading + "\" does not have two cells")};
    roff += ".TP\n" + roffFromMarkdown(cells[0]) + "\n" + roffFromMarkdown(cells[1]) + "\n";
  }
  return {std::move(roff), {}};
}

// Replaces the line that holds only `placeholder`; fails when there is none.
util::Error replaceLine(std::string& page, const std::string& placeholder, const std::string& content) {
  const std::string line = "\n" + placeholder + "\n";
  size_t at = page.find(line);
  if (at == std::string::npos) return util::Error("the template has no line " + placeholder);
  // The line end before the placeholder stays, but the one after it is replaced too, so the
  // content has to bring its own final line end.
  page.replace(at + 1, line.size() - 1, content);
  return {};
}

util::Error replaceAll(std::string& page, const std::string& placeholder, const std::string& content) {
  size_t at = page.find(placeholder);
  if (at == std::string::npos) return util::Error("the template has no " + placeholder);
  // Continuing behind the inserted content keeps a value that contains the placeholder from being
  // expanded again without end.
  for (; at != std::string::npos; at = page.find(placeholder, at + content.size())) {
    page.replace(at, placeholder.size(), content);
  }
  return {};
}

}  // namespace

util::Result<std::string> manualPage(const PageSources& sources) {
  const std::vector<OptionGroup> groups = groupsOf(sources.commands);
  auto options = optionsSection(groups);
  if (options.err) return {{}, options.err};

  std::vector<std::pair<std::string, std::string>> lines = {
      {"@COMMANDS@", commandsSection(sources.commands, groups)},
      {"@OPTIONS@", options.value},
  };
  for (const auto& [placeholder, heading] :
       {std::pair{"@ENVIRONMENT@", "## Environment"}, std::pair{"@FILES@", "## Files"},
        std::pair{"@EXIT_STATUS@", "## Exit status"}}) {
    auto section = tableSection(sources.readme, heading);
    if (section.err) return {{}, section.err};
    lines.emplace_back(placeholder, section.value);
  }

  std::string page = sources.pageTemplate;
  for (const auto& [placeholder, content] : lines) {
    if (util::Error err = replaceLine(page, placeholder, content)) return {{}, err};
  }
  if (util::Error err = replaceAll(page, "@VERSION@", roffText(sources.version))) return {{}, err};
  if (util::Error err = replaceAll(page, "@DATE@", roffText(sources.date))) return {{}, err};
  return {std::move(page), {}};
}

}  // namespace manual
