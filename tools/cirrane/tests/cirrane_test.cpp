// The cirrane stand-in against a small plug-in script that answers the metadata
// request and otherwise reports what it was started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Made to exercise the help: a command of another namespace that must be left out, names of 10 and
// 17 characters to show the alignment, and escaped quotes in a usage text. It must hold no single
// quote, because pluginScript puts it between single quotes.
const char* const metadata =
    R"({"Name":"vpn","Version":{"Major":1,"Minor":5,"Build":2},"MinCliVersion":{"Major":0,"Minor":2,"Build":0},)"
    R"("Namespaces":[{"Name":"vpn","Description":"Cirrane CLI plugin for VPN as a service."}],)"
    R"("Commands":[{"Namespace":"vpn","Name":"ike-create","Alias":"","Description":"Create a ike policy",)"
    R"("Usage":"cirrane vpn ike-create NAME -g GATEWAY","Flags":null},)"
    R"({"Namespace":"other","Name":"elsewhere","Alias":"","Description":"Not ours","Usage":"x","Flags":null},)"
    R"({"Namespace":"vpn","Name":"connection-create","Alias":"","Description":"Create a connection",)"
    R"("Usage":"cirrane vpn connection-create NAME -subnets [\"192.168.10.0/24\",\"1.1.1.0/24\"]","Flags":null}]})";

// The answer stands in single quotes and is printed through '%s', so the shell leaves the
// backslashes of the JSON alone. The FAKE_ variables are read when the script runs, which lets a
// test change its ending without writing a new script. The signal is sent to the script's own
// shell, before the normal exit.
std::string pluginScript(const std::string& metadataAnswer) {
  return "#!/bin/sh\n"
         "if [ \"$#\" -eq 1 ] && [ \"$1\" = SendMetadata ]; then\n"
         "  printf '%s' '" +
         metadataAnswer +
         "'\n"
         "  exit \"${FAKE_METADATA_STATUS:-0}\"\n"
         "fi\n"
         "printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'\n"
         "if read line; then printf 'stdin: %s\\n' \"$line\"; fi\n"
         "printf 'from the plug-in\\n' >&2\n"
         "if [ -n \"$FAKE_SIGNAL\" ]; then kill -\"$FAKE_SIGNAL\" $$; fi\n"
         "exit \"${FAKE_STATUS:-0}\"\n";
}

class CirraneTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // The stand-in's whole environment.
  std::map<std::string, std::string> environment{
      {"CIRRANE_VPN_PLUGIN", dir.at("plugin.sh")},
      {"PATH", "/usr/bin:/bin"},
      {"CF_HOME", dir.path()},
  };

  // Runs before each test, so a test may overwrite the script without affecting the others.
  void SetUp() override { testsupport::writeFile(dir.at("plugin.sh"), pluginScript(metadata), 0755); }

  // With the default empty input the script's read finds the end of the file and prints no stdin
  // line. `program` lets a test start a copy from another folder.
  testsupport::ProcessResult cirrane(const std::vector<std::string>& arguments, const std::string& input = "",
                                     const std::string& program = CIRRANE_PATH) const {
    return testsupport::runProcess(program, arguments, environment, input);
  }
};

// The whole output is compared, so the command of the namespace "other" would be noticed if it
// slipped in.
TEST_F(CirraneTest, VpnHelpShowsTheNamespaceAndEachCommandOfIt) {
  auto outcome = cirrane({"vpn", "help"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "Cirrane CLI plugin for VPN as a service.\n"
            "\n"
            "Commands:\n"
            "   ike-create          Create a ike policy\n"
            "                       Usage: cirrane vpn ike-create NAME -g GATEWAY\n"
            "   connection-create   Create a connection\n"
            "                       Usage: cirrane vpn connection-create NAME -subnets "
            "[\"192.168.10.0/24\",\"1.1.1.0/24\"]\n"
            "\n"
            "Plug-in vpn 1.5.2\n");
}

TEST_F(CirraneTest, CommandsReachThePluginWithTheTerminalsStreams) {
  // The argument with a space and the empty one show that the list is passed on item by item:
  // joining and splitting it again would break the first and lose the second.
  auto outcome = cirrane({"vpn", "ike-create", "my ike", "-g", "gw1", ""}, "typed by the user\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "args: [ike-create] [my ike] [-g] [gw1] []\nstdin: typed by the user\n");
  EXPECT_EQ(outcome.err, "from the plug-in\n");

  EXPECT_EQ(cirrane({"vpn"}).out, "args:\n") << "no command: the plug-in gets no arguments";
}

// The plug-in's status must come back unchanged, and not be reduced to 0 or 1. A signal has no
// exit status, so it is reported as 128 plus its number: KILL is 9, which gives 137.
TEST_F(CirraneTest, ThePluginsExitStatusIsPassedOn) {
  struct Case {
    std::string label;
    std::string variable;
    std::string value;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"success", "FAKE_STATUS", "0", 0},
           {"failure", "FAKE_STATUS", "1", 1},
           {"any other status", "FAKE_STATUS", "3", 3},
           {"killed by a signal", "FAKE_SIGNAL", "KILL", 128 + 9},
       }) {
    SCOPED_TRACE(c.label);
    environment[c.variable] = c.value;
    EXPECT_EQ(cirrane({"vpn", "ikes"}).status, c.status);
    // Each row sets a different variable or value; a FAKE_SIGNAL left behind would end the script
    // in any later row.
    environment.erase(c.variable);
  }
}

TEST_F(CirraneTest, ThePluginIsFoundBesideThenOnPath) {
  // /proc/self/exe names the real file, so "beside" needs a copy rather than a link.
  testsupport::writeFile(dir.at("bin/cirrane-vpn"), pluginScript(metadata) + "# beside\n", 0755);
  // Prints something else than the common script, so the output tells when this one was run.
  testsupport::writeFile(dir.at("path/cirrane-vpn"), "#!/bin/sh\necho 'the one on PATH'\n", 0755);
  const std::string copy = dir.at("bin/cirrane");
  std::filesystem::copy_file(CIRRANE_PATH, copy);
  // The plug-in on PATH is in place from the start, so the earlier checks also show that it is
  // passed over while a better choice exists.
  environment["PATH"] = dir.at("path") + ":/usr/bin:/bin";

  EXPECT_EQ(cirrane({"vpn", "x"}, "", copy).out, "args: [x]\n") << "the variable comes first";
  environment.erase("CIRRANE_VPN_PLUGIN");
  EXPECT_EQ(cirrane({"vpn", "x"}, "", copy).out, "args: [x]\n") << "then the plug-in beside cirrane";
  // Starts the program at CIRRANE_PATH instead of the copy, so the folder beside it is a different
  // one. The check needs that folder to hold no cirrane-vpn.
  EXPECT_EQ(cirrane({"vpn", "x"}).out, "the one on PATH\n") << "then PATH";

  // With the test's own folder gone from PATH no candidate is left, provided the system folders
  // hold none either.
  environment["PATH"] = "/usr/bin:/bin";
  auto missing = cirrane({"vpn", "x"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("the vpn plug-in (cirrane-vpn) was not found"), std::string::npos) << missing.err;
}

// Each row breaks one step: starting the plug-in, its exit status, the form of its answer, or the
// contents of the answer. The metadata in the row without usage has no version either, but a
// version is optional, so the message is about "Usage".
TEST_F(CirraneTest, APluginThatCannotStartOrAnswerIsReported) {
  struct Case {
    std::string label;
    std::optional<std::string> script;  // nothing: the plug-in file is not executable
    std::string metadataStatus;
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"not executable", std::nullopt, "0", {"vpn", "ikes"}, "cannot run"},
           {"not executable, help", std::nullopt, "0", {"vpn", "help"}, "cannot run"},
           {"metadata not JSON", pluginScript("Usage: something"), "0", {"vpn", "help"}, "is not understood"},
           {"metadata without the namespace",
            pluginScript(R"({"Name":"x","Namespaces":[{"Name":"db","Description":"d"}],"Commands":[]})"),
            "0",
            {"vpn", "help"},
            "it has no namespace \"vpn\""},
           {"a command without usage",
            pluginScript(R"({"Name":"vpn","Namespaces":[{"Name":"vpn","Description":"d"}],)"
                         R"("Commands":[{"Namespace":"vpn","Name":"c","Description":"d"}]})"),
            "0",
            {"vpn", "help"},
            "\"Usage\" is missing"},
           {"metadata request failing", pluginScript(metadata), "2", {"vpn", "help"}, "ended with status 2"},
       }) {
    SCOPED_TRACE(c.label);
    if (c.script) {
      testsupport::writeFile(dir.at("plugin.sh"), *c.script, 0755);
    } else {
      // The content is sound but the file has no execute permission. findPlugin does not check a
      // path from the variable, so the failure appears only at the start of the program.
      testsupport::writeFile(dir.at("plugin.sh"), pluginScript(metadata), 0644);
    }
    environment["FAKE_METADATA_STATUS"] = c.metadataStatus;
    auto outcome = cirrane(c.arguments);
    EXPECT_EQ(outcome.status, 1);
    // Stdout stays empty even when the plug-in did answer, because the help is printed only after
    // the whole answer was accepted.
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
}

TEST_F(CirraneTest, LoginWritesTheSessionThroughCf) {
  std::filesystem::create_directories(dir.at("path"));
  // cirrane looks for a program called "cf" on PATH. The link gives the built program that name in
  // a folder of the test's own, placed first on PATH below.
  std::filesystem::create_symlink(CF_PATH, dir.at("path/cf"));
  environment["PATH"] = dir.at("path") + ":/usr/bin:/bin";

  auto login =
      cirrane({"login", "--api", "http://127.0.0.1:4000", "--token", "demo-token", "--org", "demo", "--space", "dev"});
  EXPECT_EQ(login.status, 0) << login.err;
  EXPECT_NE(login.out.find("Targeted space dev"), std::string::npos) << login.out;
  // Asked of cf directly, as cirrane has no verb for the token. Both programs get the same
  // CF_HOME, so this reads the session that the login above wrote.
  auto token = testsupport::runProcess(CF_PATH, {"oauth-token"}, environment);
  EXPECT_EQ(token.out, "bearer demo-token\n");

  auto incomplete = cirrane({"login", "--api", "http://127.0.0.1:4000"});
  EXPECT_EQ(incomplete.status, 1) << "cf's failure is passed on";
  EXPECT_NE(incomplete.err.find("Missing --token."), std::string::npos) << incomplete.err;

  EXPECT_EQ(cirrane({"logout"}).status, 0);
  // The same question as before the logout now fails, which shows that the verb reached cf and
  // changed the shared session.
  EXPECT_EQ(testsupport::runProcess(CF_PATH, {"oauth-token"}, environment).status, 1);

  // Takes the folder with the link off PATH. The check relies on the system folders having no cf
  // of their own.
  environment["PATH"] = "/usr/bin:/bin";
  auto noCf = cirrane({"login", "--api", "x"});
  EXPECT_EQ(noCf.status, 1);
  EXPECT_NE(noCf.err.find("the cf program was not found on PATH"), std::string::npos) << noCf.err;
}

TEST_F(CirraneTest, UnknownCommandsAreRefused) {
  auto outcome = cirrane({"plugins"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("'plugins' is not a command of this stand-in"), std::string::npos);
  // No command at all is a mistake with status 1, while asking for help succeeds, although run()
  // prints the same text for both.
  EXPECT_EQ(cirrane({}).status, 1);
  EXPECT_EQ(cirrane({"help"}).status, 0);
}

}  // namespace
