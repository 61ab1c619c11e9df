/*
 * Builds a manual page from small made-up sources and looks for exact pieces of roff in the
 * result. Each test starts from a fresh sources() value, so the failure cases can damage their own
 * copy without touching another. The sources are chosen so that two of the three commands have the
 * same option listing, which the test of shared lists depends on.
 */
#include "manual_page.h"

#include <gtest/gtest.h>

#include <string>

namespace manual {
namespace {

// Exit status is the last section and its table the last text, so a test can cut the section off
// with resize() or add a row by appending.
const std::string kReadme =
    "## Environment\n\n| Variable | Meaning |\n|---|---|\n| `CIRRANE_TRACE` | where the trace goes |\n\n"
    "## Files\n\n| File | Use |\n|---|---|\n| `config.json` | settings |\n\n"
    "## Exit status\n\n| Status | When |\n|---|---|\n| 0 | success |\n";

const std::string kTemplate =
    ".TH CIRRANE\\-VPN 1 \"@DATE@\" \"cirrane\\-vpn @VERSION@\"\n.SH COMMANDS\n@COMMANDS@\n.SH OPTIONS\n@OPTIONS@\n"
    ".SH ENVIRONMENT\n@ENVIRONMENT@\n.SH FILES\n@FILES@\n.SH EXIT STATUS\n@EXIT_STATUS@\n";

PageSources sources() {
  PageSources s;
  s.pageTemplate = kTemplate;
  s.readme = kReadme;
  s.version = "1.5.2";
  s.date = "2026-12-15";
  const std::string common = "  -pd\tprint defaults (shorthand)\n";
  // The two commands with equal listings are kept apart by `ikes`, so grouping cannot rely on
  // neighbours. The test of failures also reaches `ikes` by its index, 1.
  s.commands = {
      {"ike-create", "Create a ike policy", "cirrane vpn ike-create NAME -g GATEWAY",
       "  -g string\n    \tgateway\n" + common},
      {"ikes", "List all ike policies", "cirrane vpn ikes", common},
      {"gateway-create", "Create a gateway", "cirrane vpn gateway-create NAME -t TYPE",
       "  -g string\n    \tgateway\n" + common},
  };
  return s;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ManualPageTest, FillsEveryPlaceholder) {
  auto page = manualPage(sources());
  ASSERT_FALSE(page.err) << page.err.text();
  // No source text holds an @, so one found here is left over from a placeholder.
  EXPECT_EQ(page.value.find('@'), std::string::npos) << page.value;
  // The hyphens of the date come out escaped, while the dots of the version stay as they are.
  EXPECT_NE(page.value.find(".TH CIRRANE\\-VPN 1 \"2026\\-12\\-15\" \"cirrane\\-vpn 1.5.2\"\n"), std::string::npos);
  EXPECT_NE(page.value.find(".TP\n\\fBCIRRANE_TRACE\\fR\nwhere the trace goes\n"), std::string::npos);
  EXPECT_NE(page.value.find(".TP\n\\fBconfig.json\\fR\nsettings\n"), std::string::npos);
  // The 0 is not bold because its README cell has no backticks, unlike the two names above.
  EXPECT_TRUE(page.value.ends_with(".SH EXIT STATUS\n.TP\n0\nsuccess\n")) << page.value;
}

TEST(ManualPageTest, CommandsWithTheSameOptionsShareOneList) {
  auto page = manualPage(sources());
  ASSERT_FALSE(page.err) << page.err.text();
  const std::string& p = page.value;
  EXPECT_NE(p.find(".SS ike\\-create, gateway\\-create\n"), std::string::npos) << p;
  EXPECT_NE(p.find(".SS ikes\n"), std::string::npos) << p;
  // The -g entry belongs only to the shared list, so a second copy would mean that the list was
  // printed for each command. The -pd entry is in both distinct listings and so is expected twice.
  EXPECT_EQ(count(p, "\\fB\\%\\-g\\fR\\fI string\\fR\ngateway\n"), 1u) << "the shared list is printed once";
  EXPECT_EQ(count(p, "\\fB\\%\\-pd\\fR\nprint defaults (shorthand)\n"), 2u) << "once in each of the two lists";
  // The later command of a group points to the first one by name; the first one, checked below,
  // only points to OPTIONS.
  EXPECT_NE(p.find("\\fBgateway\\-create\\fR\nCreate a gateway\n.br\n"
                   "\\fBUsage:\\fR \\%cirrane \\%vpn \\%gateway\\-create \\%NAME \\%\\-t \\%TYPE\n.br\n"
                   "Options: as for \\fBike\\-create\\fR, listed under OPTIONS.\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find("\\fBike\\-create\\fR\nCreate a ike policy\n.br\n\\fBUsage:\\fR \\%cirrane \\%vpn \\%ike\\-create "
                   "\\%NAME \\%\\-g \\%GATEWAY\n.br\nOptions: listed under OPTIONS.\n"),
            std::string::npos)
      << p;
}

TEST(ManualPageTest, WhatCannotBeFilledIsAnError) {
  struct Case {
    const char* label;
    PageSources sources;
    std::string messagePart;
  };
  std::vector<Case> cases;
  cases.push_back({"a section missing from the template", sources(), "no line @FILES@"});
  // Eight characters are the seven of @FILES@ and its line end, so the whole line goes.
  cases.back().sources.pageTemplate.erase(cases.back().sources.pageTemplate.find("@FILES@\n"), 8);
  cases.push_back({"a table missing from the README", sources(), "no heading \"## Exit status\""});
  cases.back().sources.readme.resize(cases.back().sources.readme.find("## Exit status"));
  cases.push_back({"a table row of three cells", sources(), "does not have two cells"});
  // The row joins the Exit status table, which ends the README, and gives it three cells where two
  // are expected.
  cases.back().sources.readme += "| 1 | failure | extra |\n";
  cases.push_back({"an option listing of another form", sources(), "the options of ikes: line 1"});
  cases.back().sources.commands[1].optionListing = "Usage of ikes:\n";
  for (const auto& c : cases) {
    auto page = manualPage(c.sources);
    ASSERT_TRUE(page.err) << c.label;
    EXPECT_NE(page.err.text().find(c.messagePart), std::string::npos) << c.label << ": " << page.err.text();
  }
}

}  // namespace
}  // namespace manual
