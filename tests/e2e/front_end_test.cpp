// The command front end seen from outside: dispatch, the option grammar, print-defaults
// and the checks that refuse a command line before anything is sent.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::TestServer;

namespace {

struct RefusedCase {
  std::string label;
  std::vector<std::string> args;
  std::string out;  // whole standard output
};

class RefusedCommandLines : public ::testing::TestWithParam<RefusedCase> {};

// The whole output is compared, so a refusal also means that no progress line such as `Getting ike
// ...` was printed. The service has no answer registered; it is there to count requests, and none
// may arrive.
TEST_P(RefusedCommandLines, EndWithStatusOneAndSendNothing) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  auto r = world.run(c.args, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(service.count(), 0u);
}

// The name is taken first and options are parsed after it, which explains several rows. In
// `ike-create -g gw1 office` the word `-g` becomes the name and `gw1` is then a stray positional;
// in `ike office -v false` the switch takes no value, so `false` is left over. A word such as
// `ike-show` passes dispatch and fails for want of a usage, while `vpn-ikes` is refused by
// dispatch itself. Empty names pass the parser and are refused afterwards, with different words
// for update and delete.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, RefusedCommandLines,
    ::testing::Values(
        RefusedCase{"no_arguments", {}, "No command given. Use 'cirrane vpn help' to see the commands.\n"},
        RefusedCase{
            "unknown_action",
            {"connection-create-x"},
            "FAILED\nUnexpected subcommand 'connection-create-x', try 'cirrane vpn help' to see subcommands.\n\n"},
        RefusedCase{"namespace_as_command",
                    {"vpn-ikes"},
                    "FAILED\nUnexpected subcommand 'vpn-ikes', try 'cirrane vpn help' to see subcommands.\n\n"},
        RefusedCase{
            "dash_h", {"-h"}, "FAILED\nUnexpected subcommand '-h', try 'cirrane vpn help' to see subcommands.\n\n"},
        RefusedCase{"percent_in_command",
                    {"ike-%s%d"},
                    "FAILED\nUnexpected subcommand 'ike-%s%d', try 'cirrane vpn help' to see subcommands.\n\n"},
        RefusedCase{"help_word",
                    {"help"},
                    "FAILED\nError: Error occurred on parsing command line. Could not find usage for command 'help': "
                    "Could not find usage for command 'help'.\n\n\n\n"},
        RefusedCase{"show_spelled_out",
                    {"ike-show", "x"},
                    "FAILED\nError: Error occurred on parsing command line. Could not find usage for command "
                    "'ike-show': Could not find usage for command 'ike-show'.\n\n\n\n"},
        RefusedCase{"missing_name",
                    {"ike"},
                    "FAILED\nError: Error occurred on parsing command line. 1 argument(s) were expected.\n\nUsage:\n\n"
                    "cirrane vpn ike NAME\n\n\n"},
        RefusedCase{"listing_with_word",
                    {"ikes", "extra"},
                    "FAILED\nError: Error occurred on parsing command line. Positional argument(s) were unexpected.\n\n"
                    "USAGE:\ncirrane vpn ikes\n\n\n"},
        RefusedCase{"boolean_never_takes_next",
                    {"ike", "office", "-v", "false"},
                    "FAILED\nError: Error occurred on parsing command line. Positional argument(s) were unexpected.\n\n"
                    "USAGE:\ncirrane vpn ike NAME\n\n\n"},
        RefusedCase{"options_before_name",
                    {"ike-create", "-g", "gw1", "office"},
                    "FAILED\nError: Error occurred on parsing command line. Positional argument(s) were unexpected.\n\n"
                    "USAGE:\ncirrane vpn ike-create NAME -g GATEWAY [-d DESCRIPTION] [-pfs PFS] [-e ENCRYPTION] "
                    "[-lv LIFETIME(SECONDS)]\n\n\n"},
        RefusedCase{"value_missing_at_end",
                    {"ike-create", "office", "-g"},
                    "FAILED\nError: Error occurred on parsing command line: flag needs an argument: -g\n\nUSAGE:\n"
                    "cirrane vpn ike-create NAME -g GATEWAY [-d DESCRIPTION] [-pfs PFS] [-e ENCRYPTION] "
                    "[-lv LIFETIME(SECONDS)]\n\n\n"},
        RefusedCase{"gateway_ip_is_no_option",
                    {"gateway-create", "gw1", "-gateway_ip", "1.2.3.4"},
                    "FAILED\nError: Error occurred on parsing command line: flag provided but not defined: -gateway_ip"
                    "\n\nUSAGE:\ncirrane vpn gateway-create NAME -t TYPE [-gateway_ip GATEWAY_IP] [-subnets SUBNETS]"
                    "\n\n\n"},
        RefusedCase{"delete_takes_no_description",
                    {"ike-delete", "office", "-d", "x"},
                    "FAILED\nError: Error occurred on parsing command line: flag provided but not defined: -d\n\n"
                    "USAGE:\ncirrane vpn ike-delete NAME\n\n\n"},
        RefusedCase{"bad_boolean",
                    {"ike", "office", "--verbose=maybe"},
                    "FAILED\nError: Error occurred on parsing command line: invalid boolean value \"maybe\" for "
                    "-verbose: parse error\n\nUSAGE:\ncirrane vpn ike NAME\n\n\n"},
        RefusedCase{"empty_name_on_update", {"ike-update", ""}, "FAILED\nError: missing name\n\n"},
        RefusedCase{"empty_name_on_delete", {"gateway-delete", ""}, "FAILED\nError: missing ID\n\n"}),
    [](const auto& info) { return info.param.label; });

TEST(Options, UnknownOptionListsTheSetOnStandardError) {
  PluginEnv world;
  auto r = world.run({"ike-create", "office", "-x"}, {{"CF_VPN_ENDPOINT", "http://127.0.0.1:9"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err.rfind("flag provided but not defined: -x\nUsage of ike-create:\n  -admin_state string\n    \tAdmin State\n",
                  0),
      0u)
      << r.err;
  // A one-letter switch has its text on the same line after a tab; a longer name puts it on the
  // next line.
  EXPECT_NE(r.err.find("  -v\tShow REST communication"), std::string::npos);
  EXPECT_NE(r.err.find("  -verbose\n    \tShow REST communication"), std::string::npos);
}

// Asking for help still ends with status 1, but standard error starts with the listing, without
// the reason line that an unknown option puts first. As the first word, `-h` is taken for a
// command name instead, as the dash_h row shows.
TEST(Options, HelpShowsOnlyTheListing) {
  PluginEnv world;
  auto r = world.run({"ike-create", "office", "-h"}, {{"CF_VPN_ENDPOINT", "http://127.0.0.1:9"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Usage of ike-create:\n", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("Error occurred on parsing command line: flag: help requested\n"), std::string::npos);
}

TEST(Options, PrintDefaultsListsTheCommonOptionsAndEnds) {
  PluginEnv world;
  TestServer service;
  auto r = world.run({"ike", "office", "-pd"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  // Names are in alphabetical order. The endpoint's default is what CF_VPN_ENDPOINT holds, in
  // quotes; the switches show no default because theirs is false.
  EXPECT_EQ(r.out,
            "  -pd\n    \tprint the default flag values and exit without executing the command (shorthand)\n"
            "  -print-defaults\n    \tprint the default flag values and exit without executing the command\n"
            "  -service-endpoint string\n    \tOverride $CF_VPN_ENDPOINT with scheme://hostname:port of the vpn "
            "service. (default \"" +
                service.url() +
                "\")\n"
                "  -v\tShow REST communication with service as it is performed. Defaults to value of "
                "'CIRRANE_TRACE' environment variable. (shorthand)\n"
                "  -verbose\n    \tShow REST communication with service as it is performed. Defaults to value of "
                "'CIRRANE_TRACE' environment variable.\n");
  EXPECT_EQ(service.count(), 0u);
}

// Tracing turned on through the environment becomes the default of the verbose options, and a
// default of true is listed. A path counts as on, as the word `true` does.
TEST(Options, VerboseDefaultShowsWhenTraceIsOn) {
  PluginEnv world;
  std::string listing = world.run({"ikes", "--print-defaults"}, {{"CIRRANE_TRACE", "/dev/null"}}).out;
  EXPECT_NE(listing.find("environment variable. (shorthand) (default true)\n"), std::string::npos) << listing;
}

// An endpoint given as empty is an error rather than a reason to fall back on a default. The
// message reuses the option's help text, without the default that the listing adds.
TEST(Options, EmptyEndpointIsAMissingValue) {
  PluginEnv world;
  auto r = world.run({"ike", "office", "--service-endpoint="});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "FAILED\nMissing value for argument 'service-endpoint': Override $CF_VPN_ENDPOINT with "
            "scheme://hostname:port of the vpn service.\n\n");
}

TEST(Options, LaterOfLongNameAndShorthandWins) {
  PluginEnv world;
  TestServer service;
  service.respond("POST", "/v3/vpns/ikepolicies", testsupport::reply(201, R"({"name":"office"})"));
  // The long name and the shorthand set the same value, so the later one on the line stays:
  // `second` replaces `first`. ike-create accepts `-k` and `-mtu`, but they do not reach its
  // request.
  auto r = world.run({"ike-create", "office", "--description=first", "-d", "second", "-k", "ignored", "-mtu", "9"},
                     {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0) << r.out;
  // The body is compared as text, so the order of members counts. Options not given are left out,
  // except that `lifetime` is sent as an empty object.
  EXPECT_EQ(service.last().body, R"({"name":"office","description":"second","lifetime":{}})");
}

// For a command that takes a name, the first word after it is the name whatever it looks like.
// `ike -pd` therefore asks for a policy called `-pd`, while `ike office -pd` prints the defaults.
TEST(Options, PositionalArgumentIsTakenEvenWithADash) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"name":"-pd"})"));
  auto r = world.run({"ike", "-pd"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(service.last().target, "/v3/vpns/ikepolicies?name=-pd");
}

TEST(Options, UserTextIsPrintedAsItIs) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"name":"x"})"));
  std::string name = "50% \"off\" %s %d 名前";
  auto r = world.run({"ike", name}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Getting ike '" + name + "' in space dev...");
  // The query is percent-encoded while the progress line shows the name unchanged. `50% ` becomes
  // `50%25%20`, with the blank as `%20` and not as a plus sign, and `名` becomes its three UTF-8
  // bytes, `%E5%90%8D`.
  EXPECT_EQ(service.last().target, "/v3/vpns/ikepolicies?name=50%25%20%22off%22%20%25s%20%25d%20%E5%90%8D%E5%89%8D");
}

// An empty name is accepted on show, whereas update and delete refuse it. The progress line drops
// the quoted name, but the request keeps `?name=`, which sets it apart from the listing's request
// without a query.
TEST(Options, EmptyNameOnShowAsksForOneObject) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"name":"x"})"));
  auto r = world.run({"ike", ""}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Getting ike in space dev...");
  EXPECT_EQ(service.last().target, "/v3/vpns/ikepolicies?name=");
}

TEST(Metadata, AnswerIsOneCompactObjectAndNothingElse) {
  PluginEnv world;
  auto r = world.run({"SendMetadata"});
  EXPECT_EQ(r.status, 0);
  // front and back have undefined behaviour on an empty string, so the test has to stop here if
  // nothing was printed.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.front(), '{');
  EXPECT_EQ(r.out.back(), '}');
  // Matching from position 0 fixes the order of the members and the absence of blanks between
  // them, from the plug-in's name up to the first command.
  EXPECT_EQ(
      r.out.rfind(
          R"({"Name":"vpn","Version":{"Major":1,"Minor":5,"Build":2},"MinCliVersion":{"Major":0,"Minor":2,"Build":0},)"
          R"("Namespaces":[{"Name":"vpn","Description":"Cirrane CLI plugin for VPN as a service."}],)"
          R"("Commands":[{"Namespace":"vpn","Name":"ike-create","Alias":"","Description":"Create a ike policy",)",
          0),
      0u);
  // In a raw literal the backslashes count: the quotes inside the usage text must arrive escaped
  // for JSON.
  EXPECT_NE(r.out.find(R"(-subnets [\"192.168.10.0/24\",\"1.1.1.0/24\"] -cip)"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// The metadata request is recognised by its exact spelling and when it stands alone. In lower
// case, or with a word after it, it is looked up as a command and fails for want of a usage.
TEST(Metadata, OtherSpellingsAreCommandNames) {
  PluginEnv world;
  auto lower = world.run({"sendmetadata"});
  EXPECT_EQ(lower.status, 1);
  EXPECT_NE(lower.out.find("Could not find usage for command 'sendmetadata'"), std::string::npos) << lower.out;
  auto extra = world.run({"SendMetadata", "x"});
  EXPECT_EQ(extra.status, 1);
  EXPECT_NE(extra.out.find("Could not find usage for command 'SendMetadata'"), std::string::npos);
}

TEST(HostConfiguration, FirstRunCreatesTheFileWithDefaults) {
  PluginEnv world;
  world.run({"ikes", "-pd"});
  // The text is compared byte for byte: members in this order, two blanks per level, and no line
  // end after the last brace.
  EXPECT_EQ(testsupport::readFile(world.home + "/.cirrane/config.json"),
            "{\n  \"CliInfoEndpoint\": \"\",\n  \"CliDownloadPage\": \"\",\n  \"CliLatestVersion\": \"\",\n"
            "  \"MinCliVersion\": \"\",\n  \"MinRecommendedCliVersion\": \"\",\n  \"PluginRepos\": [\n    {\n"
            "      \"Name\": \"Cirrane\",\n      \"Url\": \"https://plugins.cirrane.example/repo\"\n    }\n  ],\n"
            "  \"Locale\": \"\",\n  \"Trace\": \"\",\n  \"ColorEnabled\": \"\",\n  \"HTTPTimeout\": 0\n}");
}

TEST(HostConfiguration, UnreadableSessionIsAConfigurationError) {
  PluginEnv world;
  // The session file has to go first, because create_directories would fail on a path held by a
  // regular file. A directory in its place makes reading fail whatever the user's permissions.
  std::filesystem::remove(world.home + "/.cf/config.json");
  std::filesystem::create_directories(world.home + "/.cf/config.json");
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", "http://127.0.0.1:9"}});
  EXPECT_EQ(r.status, 1);
  // The session is loaded before the command starts, so neither the progress line nor the `FAILED`
  // banner appears.
  EXPECT_EQ(r.out, "Configuration error: read " + world.home + "/.cf/config.json: is a directory\n");
}

}  // namespace
