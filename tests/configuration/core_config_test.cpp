/*
 * Checks the configuration object that answers from two JSON files: the host's settings file and
 * the cloud session file. The fixture points the environment at a temporary directory and collects
 * reported errors in errors_. A typical test writes a file, asks an object from config() for
 * values, and compares the answers, the file and the errors with what is expected. A file is
 * loaded at the first question about it and the result is kept, so seeing a later state of the
 * disk takes a new object.
 */
#include "configuration/core_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/waiting_fifo.h"
#include "util/environment.h"

namespace {

using configuration::CoreConfig;
using testsupport::TempDir;
using Names = std::vector<std::string>;

// The exact text of a newly created host file, without a newline at the end. The default plugin
// repository is stored in it, but the two endpoint defaults are not: their members are empty and
// the addresses are filled in when asked for.
const char kCreatedHostFile[] =
    "{\n"
    "  \"CliInfoEndpoint\": \"\",\n"
    "  \"CliDownloadPage\": \"\",\n"
    "  \"CliLatestVersion\": \"\",\n"
    "  \"MinCliVersion\": \"\",\n"
    "  \"MinRecommendedCliVersion\": \"\",\n"
    "  \"PluginRepos\": [\n"
    "    {\n"
    "      \"Name\": \"Cirrane\",\n"
    "      \"Url\": \"https://plugins.cirrane.example/repo\"\n"
    "    }\n"
    "  ],\n"
    "  \"Locale\": \"\",\n"
    "  \"Trace\": \"\",\n"
    "  \"ColorEnabled\": \"\",\n"
    "  \"HTTPTimeout\": 0\n"
    "}";

// A host settings file and a cloud session file inside a temporary home; the error
// handler records what it is given.
class CoreConfigTest : public ::testing::Test {
 protected:
  // Sets paths without creating the directories, because some tests need the home to be missing at
  // first. With the three variables set, the tests stay away from the real files of the user who
  // runs them.
  CoreConfigTest() {
    environment_.set("HOME", dir_.at("home")).set("CIRRANE_HOME", dir_.at("home")).set("CF_HOME", dir_.at("cf"));
  }

  std::string hostPath() const { return dir_.at("home/.cirrane/config.json"); }
  std::string hostFile() const { return dir_.read("home/.cirrane/config.json"); }
  void writeHost(const std::string& content) { dir_.write("home/.cirrane/config.json", content); }
  void writeSession(const std::string& content) { dir_.write("cf/.cf/config.json", content); }

  // Each call gives an object that has loaded nothing yet, so a second call shows what was saved.
  // The handler captures the fixture, so the object must not outlive it.
  std::unique_ptr<CoreConfig> config() {
    return configuration::NewCoreConfigFromPath(
        hostPath(), [this](const util::Error& e) { errors_.push_back(e.text()); }, environment_);
  }

  TempDir dir_;
  util::Environment environment_;
  std::vector<std::string> errors_;
};

TEST_F(CoreConfigTest, BuildTimeDefaults) {
  EXPECT_EQ(configuration::DefaultPluginRepoURL(), "https://plugins.cirrane.example/repo");
  EXPECT_EQ(configuration::DefaultCliInfoEndpoint(), "https://clis.cirrane.example/info");
  EXPECT_EQ(configuration::DefaultCliDownloadPage(), "https://clis.cirrane.example/download");
}

TEST_F(CoreConfigTest, MissingHostFileIsCreatedWithDefaults) {
  auto c = config();
  // Has to stand before the first question, because Locale() below starts the load that creates
  // the file.
  EXPECT_FALSE(dir_.exists("home")) << "creating the object touches nothing";
  EXPECT_EQ(c->Locale(), "");
  EXPECT_EQ(hostFile(), kCreatedHostFile);
  EXPECT_EQ(dir_.mode("home/.cirrane"), 0700u);
  EXPECT_EQ(dir_.mode("home/.cirrane/config.json"), 0600u);
  // A single entry also shows that saving leaves no temporary file beside the settings.
  EXPECT_EQ(dir_.list("home/.cirrane"), Names{"config.json"});
  EXPECT_TRUE(errors_.empty());

  // The object that created the file answers with the stored defaults itself; it need not be built
  // anew.
  ASSERT_EQ(c->PluginRepos().size(), 1u);
  EXPECT_EQ(c->PluginRepos()[0].Name, "Cirrane");
  EXPECT_EQ(c->PluginRepos()[0].Url, "https://plugins.cirrane.example/repo");
  EXPECT_EQ(c->HTTPTimeout(), 0);
}

// Callers racing for the first question all wait for one load that creates the file.
TEST_F(CoreConfigTest, ConcurrentFirstQuestionsShareOneLoad) {
  auto c = config();
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards, so each thread writes an element of
  // its own and no lock is needed here.
  std::vector<size_t> seen(8);
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = c->PluginRepos().size(); });
  }
  for (auto& t : threads) t.join();
  // A thread answered before the load had finished would record 0 instead of 1, and a default
  // added twice would give 2.
  EXPECT_EQ(seen, std::vector<size_t>(8, 1));
  EXPECT_EQ(hostFile(), kCreatedHostFile);
  EXPECT_EQ(dir_.list("home/.cirrane"), Names{"config.json"});
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, NewCoreConfigUsesTheConfigurationLocation) {
  // Takes no path: the location follows from CIRRANE_HOME in the environment, and the file has to
  // appear where hostFile() looks for it.
  auto c = configuration::NewCoreConfig([this](const util::Error& e) { errors_.push_back(e.text()); }, environment_);
  EXPECT_EQ(c->Trace(), "");
  EXPECT_EQ(hostFile(), kCreatedHostFile);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, ExistingValuesAreReadAndNotRewritten) {
  // Written without spaces and with an unknown member, so a rewrite by the object would change the
  // text and fail the comparison at the end.
  const std::string content =
      R"({"CliInfoEndpoint":"https://info","CliDownloadPage":"https://dl","CliLatestVersion":"2.0",)"
      R"("MinCliVersion":"1.5","MinRecommendedCliVersion":"1.8","Locale":"fr_FR","Trace":"true",)"
      R"("ColorEnabled":"false","HTTPTimeout":30,"Unknown":{"x":1}})";
  writeHost(content);
  auto c = config();
  EXPECT_EQ(c->CliInfoEndpoint(), "https://info");
  EXPECT_EQ(c->CliDownloadPage(), "https://dl");
  EXPECT_EQ(c->CliLatestVersion(), "2.0");
  EXPECT_EQ(c->MinCliVersion(), "1.5");
  EXPECT_EQ(c->MinRecommendedCliVersion(), "1.8");
  EXPECT_EQ(c->Locale(), "fr_FR");
  EXPECT_EQ(c->Trace(), "true");
  EXPECT_EQ(c->ColorEnabled(), "false");
  EXPECT_EQ(c->HTTPTimeout(), 30);
  EXPECT_EQ(hostFile(), content);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, FileWithOnlyLocale) {
  writeHost(R"({"Locale":"de_DE"})");
  auto c = config();
  EXPECT_EQ(c->Locale(), "de_DE");
  // Members that the file lacks read as empty or 0 and are not reported as errors.
  EXPECT_EQ(c->Trace(), "");
  EXPECT_EQ(c->MinCliVersion(), "");
  EXPECT_EQ(c->HTTPTimeout(), 0);
  EXPECT_TRUE(c->PluginRepos().empty()) << "no default repository is added to an existing file";
  EXPECT_EQ(hostFile(), R"({"Locale":"de_DE"})") << "reading never rewrites the file";
  EXPECT_EQ(dir_.list("home/.cirrane"), Names{"config.json"});
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, KeysMatchIgnoringLetterCase) {
  struct Case {
    const char* name;
    const char* content;
    const char* want;
  };
  // Keys that differ in letter case name the same member. With both "Locale" and "locale" present,
  // the second value b overwrites a.
  const Case cases[] = {
      {"lower case", R"({"locale":"de_DE"})", "de_DE"},
      {"upper case", R"({"LOCALE":"it_IT"})", "it_IT"},
      {"later key wins", R"({"Locale":"a","locale":"b"})", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeHost(c.content);
    // A new object for each row, since one that has loaded would go on answering with the text of
    // the first row.
    EXPECT_EQ(config()->Locale(), c.want);
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, EmptyPluginRepoListStaysEmpty) {
  // An existing file with an empty list gets no default repository, neither on reading nor when
  // SetTrace saves the whole record.
  writeHost(R"({"PluginRepos":[]})");
  auto c = config();
  EXPECT_TRUE(c->PluginRepos().empty());
  EXPECT_FALSE(c->PluginRepo("Cirrane").second);
  c->SetTrace("x");
  EXPECT_NE(hostFile().find("\"PluginRepos\": [],"), std::string::npos) << hostFile();
  EXPECT_EQ(config()->PluginRepos().size(), 0u);
}

TEST_F(CoreConfigTest, PluginRepoMatchesCaseInsensitivelyAndTakesTheFirst) {
  writeHost(
      R"({"PluginRepos":[{"Name":"Cirrane","Url":"u1"},{"Name":"Other","Url":"u2"},{"Name":"cirrane","Url":"u3"}]})");
  auto c = config();
  struct Case {
    const char* ask;
    bool found;
    const char* name;
    const char* url;
  };
  // The whole name has to match, so Cirrane2 finds nothing. CIRRANE fits the first and the third
  // entry and gets u1 from the first, with the name spelled as stored and not as asked. A miss
  // gives an empty record beside false.
  const Case cases[] = {
      {"Cirrane", true, "Cirrane", "u1"},
      {"CIRRANE", true, "Cirrane", "u1"},
      {"other", true, "Other", "u2"},
      {"Cirrane2", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ask);
    auto [repo, found] = c->PluginRepo(k.ask);
    EXPECT_EQ(found, k.found);
    EXPECT_EQ(repo.Name, k.name);
    EXPECT_EQ(repo.Url, k.url);
  }
}

TEST_F(CoreConfigTest, UnSetPluginRepoRemovesTheFirstMatchAndAlwaysSaves) {
  const std::string compact =
      R"({"PluginRepos":[{"Name":"A","Url":"a"},{"Name":"B","Url":"b"},{"Name":"C","Url":"c"}]})";
  writeHost(compact);
  auto c = config();
  c->UnSetPluginRepo("absent");
  ASSERT_EQ(c->PluginRepos().size(), 3u);
  EXPECT_NE(hostFile(), compact) << "the file is rewritten even when nothing was removed";
  // The text written above had no HTTPTimeout; finding it now shows that the whole record was
  // saved, unset members included.
  EXPECT_NE(hostFile().find("\"HTTPTimeout\": 0"), std::string::npos);

  // Removal ignores letter case as the lookup does, so b takes out the entry B and leaves the
  // order of the others alone.
  c->UnSetPluginRepo("b");
  auto repos = c->PluginRepos();
  ASSERT_EQ(repos.size(), 2u);
  EXPECT_EQ(repos[0].Name, "A");
  EXPECT_EQ(repos[1].Name, "C");
  EXPECT_EQ(config()->PluginRepos().size(), 2u) << "the removal is saved";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, SetPluginRepoAppendsEvenADuplicate) {
  auto c = config();
  // There is no host file yet, so the setter has to load first, which adds the default repository.
  // The new entry then comes second, at index 1.
  c->SetPluginRepo({"Cirrane", "https://mirror"});
  auto repos = config()->PluginRepos();
  ASSERT_EQ(repos.size(), 2u);
  EXPECT_EQ(repos[1].Url, "https://mirror");
  // The lookup stops at the first match, so the appended entry of the same name is stored but not
  // returned.
  EXPECT_EQ(c->PluginRepo("cirrane").first.Url, "https://plugins.cirrane.example/repo");
}

TEST_F(CoreConfigTest, SettersSaveTheWholeRecord) {
  auto c = config();
  c->SetLocale("en_US");
  c->SetHTTPTimeout(45);
  c->SetMinCliVersion("1.2.3");
  // Reads the file afresh: the save made by the last setter must still contain what the two before
  // it stored.
  auto again = config();
  EXPECT_EQ(again->Locale(), "en_US");
  EXPECT_EQ(again->HTTPTimeout(), 45);
  EXPECT_EQ(again->MinCliVersion(), "1.2.3");
  EXPECT_EQ(again->PluginRepos().size(), 1u);
  const std::string file = hostFile();
  // HTTPTimeout is the last member, so a newline and the closing brace follow its value and there
  // is no comma.
  EXPECT_NE(file.find("\"HTTPTimeout\": 45\n}"), std::string::npos) << file;
  EXPECT_EQ(file.back(), '}');
}

TEST_F(CoreConfigTest, EndpointDefaultsAreReturnedButNotStored) {
  // Covers both ways to have no endpoint: CliInfoEndpoint is present but empty, and
  // CliDownloadPage is absent.
  writeHost(R"({"CliInfoEndpoint":"","Trace":"t"})");
  auto c = config();
  EXPECT_EQ(c->CliInfoEndpoint(), "https://clis.cirrane.example/info");
  EXPECT_EQ(c->CliDownloadPage(), "https://clis.cirrane.example/download");
  c->SetTrace("u");
  // A default stored here would stay in the file and win over a different built-in address later,
  // so saving must write the empty values.
  EXPECT_NE(hostFile().find("\"CliInfoEndpoint\": \"\","), std::string::npos) << hostFile();
  EXPECT_NE(hostFile().find("\"CliDownloadPage\": \"\","), std::string::npos) << hostFile();
}

TEST_F(CoreConfigTest, MalformedHostFileIsReportedOnce) {
  writeHost("{");
  auto c = config();
  EXPECT_EQ(c->Locale(), "");
  EXPECT_EQ(c->Trace(), "");
  EXPECT_TRUE(c->PluginRepos().empty());
  EXPECT_EQ(c->HTTPTimeout(), 0);
  EXPECT_EQ(c->CliInfoEndpoint(), "https://clis.cirrane.example/info");
  // One message after five questions: the failed load is remembered, not repeated. The endpoint
  // above still gets its built-in address, because that is filled in when asked for and does not
  // depend on the load.
  EXPECT_EQ(errors_, Names{"unexpected end of JSON input"});
  EXPECT_EQ(hostFile(), "{") << "a broken file is not replaced by reading";
}

TEST_F(CoreConfigTest, MemberOfTheWrongTypeIsReportedAndTheRestRead) {
  // Locale is a number and HTTPTimeout has a fraction, so both keep their empty values, while
  // Trace between them is still read.
  writeHost(R"({"Locale":5,"Trace":"t","HTTPTimeout":1.5})");
  auto c = config();
  EXPECT_EQ(c->Trace(), "t");
  EXPECT_EQ(c->Locale(), "");
  EXPECT_EQ(c->HTTPTimeout(), 0);
  EXPECT_EQ(errors_, Names{"cannot decode number 5 into CirraneConfigData.Locale of type string"})
      << "the first mismatch is reported, once";
}

TEST_F(CoreConfigTest, UnreadableHostFileIsReportedAndNotReplaced) {
  if (testsupport::runningAsRoot()) GTEST_SKIP() << "root reads files whatever their permissions";
  writeHost(R"({"Locale":"de_DE"})");
  ::chmod(hostPath().c_str(), 0);
  auto c = config();
  EXPECT_EQ(c->Locale(), "");
  // Asked a second time because a repeated load would add a second message to errors_.
  EXPECT_EQ(c->Locale(), "");
  EXPECT_EQ(errors_, Names{"open " + hostPath() + ": permission denied"});
  ::chmod(hostPath().c_str(), 0600);
  // The mode was restored just above so that hostFile() can read the text again.
  EXPECT_EQ(hostFile(), R"({"Locale":"de_DE"})");
}

// Something in the place of a settings file that is not a regular file (a FIFO, which must
// not keep the load waiting; a link to an endless device) is reported at once like an
// unreadable file. It is no missing file: nothing is written over it.
TEST_F(CoreConfigTest, PlacesHoldingNoRegularFileAreReportedAndKept) {
  struct Case {
    const char* name;
    bool fifo;  // else a link to /dev/zero
  };
  for (const Case& kind : {Case{"fifo", true}, Case{"endless device", false}}) {
    SCOPED_TRACE(kind.name);
    std::filesystem::create_directories(dir_.at("home/.cirrane"));
    std::filesystem::create_directories(dir_.at("cf/.cf"));
    // Lives for one round of the loop, so the FIFOs are still there while the questions below are
    // asked and are destroyed before the next kind starts.
    std::vector<std::unique_ptr<testsupport::WaitingFifo>> fifos;
    // Both settings files are replaced, so the host's load and the session's load are tested in
    // one round. Whatever the previous kind left at the path is unlinked first, as symlink fails
    // on an existing name.
    for (const std::string& path : {hostPath(), dir_.at("cf/.cf/config.json")}) {
      ::unlink(path.c_str());
      if (kind.fifo) {
        fifos.push_back(std::make_unique<testsupport::WaitingFifo>(path));
      } else {
        ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
      }
    }
    // The two kinds share errors_; without this the second round would find four messages instead
    // of two.
    errors_.clear();
    auto c = config();
    EXPECT_EQ(c->Locale(), "");
    EXPECT_TRUE(c->PluginRepos().empty()) << "no defaults: the file is not known to be missing";
    EXPECT_FALSE(c->IsLoggedIn());
    EXPECT_EQ(c->ApiEndpoint(), "");
    // The order follows the questions: Locale() loads the host's file first and IsLoggedIn() then
    // loads the session. The later questions add no further message.
    EXPECT_EQ(errors_, (Names{"read " + hostPath() + ": not a regular file",
                              "read " + dir_.at("cf/.cf/config.json") + ": not a regular file"}));
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so it sees what stands at the
    // path and not the device behind it.
    ASSERT_EQ(::lstat(hostPath().c_str(), &st), 0);
    EXPECT_EQ(kind.fifo, S_ISFIFO(st.st_mode));
  }
}

TEST_F(CoreConfigTest, FailedCreationIsReportedAndDefaultsStayInMemory) {
  // The settings directory is a link to a place that cannot be created: the file does
  // not exist, and saving the defaults fails.
  ::mkdir(dir_.at("home").c_str(), 0700);
  ASSERT_EQ(::symlink(dir_.at("gone/deeper").c_str(), dir_.at("home/.cirrane").c_str()), 0);
  auto c = config();
  ASSERT_EQ(c->PluginRepos().size(), 1u);
  EXPECT_EQ(c->PluginRepos()[0].Name, "Cirrane");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("no such file or directory"), std::string::npos) << errors_[0];
  // The failed save must not have created the target of the link, nor a part of it.
  EXPECT_FALSE(dir_.exists("gone"));
}

TEST_F(CoreConfigTest, PathBelowAFileIsAnErrorNotAMissingFile) {
  dir_.write("home/.cirrane", "a file where the directory should be");
  auto c = config();
  EXPECT_TRUE(c->PluginRepos().empty()) << "no defaults: the file is not known to be missing";
  // The system reports "not a directory" here and not "no such file", so the load ends with an
  // error instead of creating defaults.
  EXPECT_EQ(errors_, Names{"open " + hostPath() + ": not a directory"});
  EXPECT_EQ(dir_.read("home/.cirrane"), "a file where the directory should be");
}

TEST_F(CoreConfigTest, FailedSaveAfterASetterIsReportedAndTheValueKept) {
  if (testsupport::runningAsRoot()) GTEST_SKIP() << "root writes into read-only directories";
  auto c = config();
  // Creates the file while the directory is still writable, so that the one error counted below
  // comes from the setter.
  EXPECT_EQ(c->Locale(), "");
  ::chmod(dir_.at("home/.cirrane").c_str(), 0500);
  // Mode 0500 forbids new entries in the directory but not writing to the file already in it. The
  // expected failure therefore rests on saving through a new file; a save that wrote config.json
  // in place would succeed.
  c->SetLocale("fr_FR");
  ::chmod(dir_.at("home/.cirrane").c_str(), 0700);
  EXPECT_EQ(c->Locale(), "fr_FR");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("permission denied"), std::string::npos) << errors_[0];
}

TEST_F(CoreConfigTest, IsMinCliVersion) {
  struct Case {
    const char* min;
    const char* version;
    bool want;
  };
  // An empty minimum accepts whatever is given. Otherwise the segments between the dots are
  // compared from the left: against 6.10, 6.2 passes because "2" sorts after "10", and 6.1 fails
  // because "1" is the shorter start of "10". When the shared segments are equal, an additional
  // one passes, as in 6.10.0.
  const Case cases[] = {
      {"", "", true},         {"", "0", true},          {"", "1.0", true},     {"", "anything", true},
      {"6.10", "6.10", true}, {"6.10", "6.10.0", true}, {"6.10", "6.2", true},  // segments compare as texts
      {"6.10", "6.1", false}, {"6.10", "5.99", false},  {"6.10", "7", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.min) + " / " + k.version);
    writeHost(std::string(R"({"MinCliVersion":")") + k.min + "\"}");
    EXPECT_EQ(config()->IsMinCliVersion(k.version), k.want);
  }
}

// A complete session of version 3. Two members are there to be ignored: DopplerEndPoint, whose
// address must not be returned, and Locale, which is answered from the host's file.
const char kFullSession[] = R"({
  "ConfigVersion": 3,
  "Target": "https://api.example.test",
  "ApiVersion": "2.150.0",
  "AuthorizationEndpoint": "https://login.example.test",
  "LoggregatorEndPoint": "wss://loggregator.example.test:443",
  "DopplerEndPoint": "wss://not-read.example.test",
  "UaaEndpoint": "https://uaa.example.test",
  "AccessToken": "bearer aGVhZGVy.eyJ1c2VyX25hbWUiOiJhbGljZSIsImVtYWlsIjoiYUBleC50ZXN0IiwidXNlcl9pZCI6InUtMSJ9.c2ln",
  "RefreshToken": "refresh-1",
  "OrganizationFields": {"Guid": "org-1", "Name": "acme",
    "QuotaDefinition": {"guid": "q-1", "name": "default", "memory_limit": 10240, "instance_memory_limit": -1,
                        "total_routes": 1000, "total_services": 100, "non_basic_services_allowed": true}},
  "SpaceFields": {"Guid": "space-1", "Name": "dev", "AllowSSH": true},
  "Locale": "de_DE"
})";

TEST_F(CoreConfigTest, SessionValuesComeFromTheCloudSessionFile) {
  writeSession(kFullSession);
  auto c = config();
  EXPECT_EQ(c->ApiEndpoint(), "https://api.example.test");
  EXPECT_EQ(c->ApiVersion(), "2.150.0");
  EXPECT_EQ(c->AuthenticationEndpoint(), "https://login.example.test");
  EXPECT_EQ(c->LoggregatorEndpoint(), "wss://loggregator.example.test:443");
  // Derived from LoggregatorEndPoint by replacing loggregator with doppler; the port and the rest
  // of the address stay.
  EXPECT_EQ(c->DopplerEndpoint(), "wss://doppler.example.test:443");
  EXPECT_EQ(c->UaaEndpoint(), "https://uaa.example.test");
  EXPECT_EQ(c->RefreshToken(), "refresh-1");
  // rfind with position 0 tests for a prefix: the word bearer is part of the stored token and is
  // returned with it.
  EXPECT_EQ(c->AccessToken().rfind("bearer aGVhZGVy.", 0), 0u);
  EXPECT_TRUE(c->IsLoggedIn());
  EXPECT_TRUE(c->HasAPIEndpoint());
  EXPECT_TRUE(c->HasOrganization());
  EXPECT_TRUE(c->HasSpace());
  // The name, the email and the id have no members of their own in the session text; they have to
  // be taken from the access token.
  EXPECT_EQ(c->Username(), "alice");
  EXPECT_EQ(c->UserEmail(), "a@ex.test");
  EXPECT_EQ(c->UserGuid(), "u-1");
  auto org = c->OrganizationFields();
  EXPECT_EQ(org.Guid, "org-1");
  EXPECT_EQ(org.Name, "acme");
  EXPECT_EQ(org.QuotaDefinition.Guid, "q-1");
  EXPECT_EQ(org.QuotaDefinition.MemoryLimit, 10240);
  EXPECT_EQ(org.QuotaDefinition.InstanceMemoryLimit, -1);
  EXPECT_EQ(org.QuotaDefinition.RoutesLimit, 1000);
  EXPECT_EQ(org.QuotaDefinition.ServicesLimit, 100);
  EXPECT_TRUE(org.QuotaDefinition.NonBasicServicesAllowed);
  auto space = c->SpaceFields();
  EXPECT_EQ(space.Guid, "space-1");
  EXPECT_EQ(space.Name, "dev");
  EXPECT_TRUE(space.AllowSSH);
  EXPECT_EQ(c->Locale(), "") << "the host's locale never comes from the session file";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, SessionOfAnotherFormatVersionReadsAsEmpty) {
  for (const char* version : {"2", "4", "0"}) {
    SCOPED_TRACE(version);
    std::string content = kFullSession;
    // The text searched for is 18 characters long, quotes and number included, so the comma after
    // it stays and the document remains valid JSON.
    content.replace(content.find("\"ConfigVersion\": 3"), 18, std::string("\"ConfigVersion\": ") + version);
    writeSession(content);
    auto c = config();
    EXPECT_FALSE(c->IsLoggedIn());
    EXPECT_EQ(c->AccessToken(), "");
    EXPECT_EQ(c->ApiEndpoint(), "");
    EXPECT_FALSE(c->HasAPIEndpoint());
    EXPECT_FALSE(c->HasOrganization());
    EXPECT_FALSE(c->HasSpace());
    EXPECT_EQ(c->SpaceFields().Name, "");
    EXPECT_EQ(c->Username(), "");
  }
  // A session of another version is treated as no session, not as a failure, so the handler hears
  // nothing.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, MissingOrBrokenSessionReadsAsEmpty) {
  // The null pointer stands for a missing file and has to come first, because later rows leave a
  // file behind. Its cast gives the list one element type. The last row is valid JSON without a
  // ConfigVersion, so its token does not count as a login.
  for (const char* content : {static_cast<const char*>(nullptr), "", "{", "[]", R"({"AccessToken":"bearer x"})"}) {
    SCOPED_TRACE(content ? content : "no file");
    if (content) writeSession(content);
    auto c = config();
    EXPECT_FALSE(c->IsLoggedIn());
    EXPECT_EQ(c->ApiEndpoint(), "");
  }
  // Unlike in the host's file, where "{" is reported, text that cannot be decoded is passed over
  // silently here.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, UnreadableSessionIsReported) {
  if (testsupport::runningAsRoot()) GTEST_SKIP() << "root reads files whatever their permissions";
  writeSession(kFullSession);
  ::chmod(dir_.at("cf/.cf/config.json").c_str(), 0);
  auto c = config();
  EXPECT_FALSE(c->IsLoggedIn());
  EXPECT_EQ(c->ApiEndpoint(), "");
  ASSERT_EQ(errors_.size(), 1u) << "the session is read once";
  // The file exists but cannot be opened, which is reported, while a missing or malformed session
  // is not.
  EXPECT_EQ(errors_[0], "open " + dir_.at("cf/.cf/config.json") + ": permission denied");
}

TEST_F(CoreConfigTest, SessionIsReadOnce) {
  writeSession(kFullSession);
  auto c = config();
  EXPECT_EQ(c->SpaceFields().Name, "dev");
  // Changes the file after c has loaded it; c goes on answering dev, and a new object is needed to
  // see prod.
  writeSession(R"({"ConfigVersion":3,"SpaceFields":{"Guid":"s2","Name":"prod"}})");
  EXPECT_EQ(c->SpaceFields().Name, "dev");
  EXPECT_EQ(config()->SpaceFields().Name, "prod");
}

TEST_F(CoreConfigTest, SessionPresenceNeedsBothValues) {
  writeSession(
      R"({"ConfigVersion":3,"Target":"https://api","OrganizationFields":{"Guid":"g"},"SpaceFields":{"Name":"n"}})");
  // Each record in the file is one half: Target stands without ApiVersion, the organization has a
  // Guid but no Name, and the space a Name but no Guid.
  auto c = config();
  EXPECT_FALSE(c->HasAPIEndpoint());
  EXPECT_FALSE(c->HasOrganization());
  EXPECT_FALSE(c->HasSpace());
}

TEST_F(CoreConfigTest, DopplerEndpointReplacesTheFirstLoggregatorOnly) {
  struct Case {
    const char* stored;
    const char* want;
  };
  // The word occurs twice in the first address: the leading label becomes doppler and the domain
  // loggregator.test stays. An address without the word is returned unchanged, and an empty one
  // stays empty.
  const Case cases[] = {
      {"wss://loggregator.x.loggregator.test:443", "wss://doppler.x.loggregator.test:443"},
      {"wss://logs.example.test", "wss://logs.example.test"},
      {"", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    writeSession(std::string(R"({"ConfigVersion":3,"LoggregatorEndPoint":")") + k.stored + "\"}");
    EXPECT_EQ(config()->DopplerEndpoint(), k.want);
  }
}

TEST_F(CoreConfigTest, SessionWritersSaveAPrivateFileOfVersionThree) {
  // Starts without a session file, so the first setter has to create it together with its
  // directory.
  auto c = config();
  c->SetApiEndpoint("https://api.new");
  c->SetAccessToken("bearer a.b.c");
  EXPECT_EQ(c->ApiEndpoint(), "https://api.new");
  EXPECT_EQ(dir_.mode("cf/.cf/config.json"), 0600u);
  auto again = config();
  EXPECT_EQ(again->ApiEndpoint(), "https://api.new");
  // The access token is enough for this; no refresh token or space has been set.
  EXPECT_TRUE(again->IsLoggedIn());

  // Replaces the file that the setters wrote. The two older objects have already loaded theirs, so
  // a new one is made to clear this session.
  writeSession(kFullSession);
  auto full = config();
  full->ClearSession();
  EXPECT_FALSE(full->IsLoggedIn());
  // Read from disk again, because the check on full alone would pass if clearing had changed just
  // its memory.
  auto cleared = config();
  EXPECT_FALSE(cleared->IsLoggedIn());
  EXPECT_FALSE(cleared->HasSpace());
  EXPECT_EQ(cleared->RefreshToken(), "");
  EXPECT_EQ(cleared->ApiEndpoint(), "https://api.example.test") << "clearing keeps the target";
  EXPECT_NE(dir_.read("cf/.cf/config.json").find("\"Locale\": \"de_DE\""), std::string::npos)
      << "keys the reader does not know are kept";
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
