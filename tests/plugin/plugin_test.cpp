#include "plugin/plugin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plugin/plugin_context.h"
#include "support/temp_dir.h"
#include "terminal/output.h"
#include "util/environment.h"

namespace {

// Remembers what it was run with.
class RecordingPlugin : public plugin::Plugin {
 public:
  plugin::PluginMetadata GetMetadata() override {
    plugin::PluginMetadata metadata;
    metadata.Name = "recorder";
    return metadata;
  }
  int Run(plugin::PluginContext& context, const std::vector<std::string>& args) override {
    pluginDirectory = context.PluginDirectory();
    apiEndpoint = context.ApiEndpoint();
    this->args = args;
    return 7;
  }

  std::string pluginDirectory;
  std::string apiEndpoint;
  std::vector<std::string> args;
};

// A command run gets a context made from the environment Start is given, the arguments
// after the program name, and its status is Start's.
TEST(StartTest, RunsThePluginWithAContextFromTheGivenEnvironment) {
  testsupport::TempDir dir;
  dir.write("cf/.cf/config.json", R"({"ConfigVersion":3,"Target":"https://api.example.test"})");
  util::Environment environment;
  environment.set("CIRRANE_HOME", dir.at("ch")).set("CF_HOME", dir.at("cf"));

  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a command with its arguments", {"cirrane-vpn", "vpn-show", "gw1"}, {"vpn-show", "gw1"}},
      {"only the program name", {"cirrane-vpn"}, {}},
      {"SendMetadata among other arguments is a command", {"cirrane-vpn", "SendMetadata", "x"}, {"SendMetadata", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlugin recorder;
    terminal::StringOutput out;
    EXPECT_EQ(plugin::Start(recorder, c.argv, environment, out), 7);
    EXPECT_EQ(out.text(), "") << "a command writes through its own outside world";
    EXPECT_EQ(recorder.args, c.args);
    EXPECT_EQ(recorder.pluginDirectory, dir.at("ch/.cirrane/plugins/recorder"));
    EXPECT_EQ(recorder.apiEndpoint, "https://api.example.test");
  }
}

// The metadata answer goes to the standard output Start is given, and a write that does not
// arrive ends with status 1.
TEST(StartTest, MetadataGoesToTheGivenStandardOutput) {
  testsupport::TempDir dir;
  util::Environment environment;
  RecordingPlugin recorder;
  terminal::StringOutput out;
  EXPECT_EQ(plugin::Start(recorder, {"cirrane-vpn", "SendMetadata"}, environment, out), 0);
  EXPECT_EQ(out.text(), plugin::encodeMetadata(recorder.GetMetadata()));
  EXPECT_TRUE(recorder.args.empty()) << "nothing ran";

  dir.write("answer", "");
  int readOnly = ::open(dir.at("answer").c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  terminal::FdOutput unwritable(readOnly);
  EXPECT_EQ(plugin::Start(recorder, {"cirrane-vpn", "SendMetadata"}, environment, unwritable), 1);
  ::close(readOnly);
}

}  // namespace
