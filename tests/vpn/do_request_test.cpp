// One exchange with the service, and whole runs, in process: the token source, the
// transport, the streams and the trace printer are fakes, so every outcome of the status
// handling is reached without a child process or a network, the request that would have
// been sent can be looked at directly, and everything a run writes is seen where it went.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalogue.h"
#include "plugin/plugin_context.h"
#include "support/fd_capture.h"
#include "support/temp_dir.h"
#include "terminal/output.h"
#include "terminal/ui.h"
#include "trace/trace.h"
#include "util/environment.h"
#include "vpn/commands.h"
#include "vpn/front_end.h"
#include "vpn/multi_cmd.h"
#include "vpn/resource_kinds.h"

namespace {

using testsupport::TempDir;

constexpr const char* kBase = "https://vpn-api.example.test:443";

class FakeTokenSource : public vpn::TokenSource {
 public:
  util::Result<std::string> oauthToken(const std::function<void()>& whileWaiting) override {
    ++calls;
    if (whileWaiting) whileWaiting();
    if (failure) return {{}, util::Error(*failure)};
    return {output, {}};
  }
  std::string output = "\nbearer tok-123\n";
  std::optional<std::string> failure;
  int calls = 0;
};

class FakeTransport : public net::Transport {
 public:
  void prepare() override { ++prepared; }
  util::Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    sent.push_back(request);
    if (failure) return {{}, util::Error(*failure)};
    net::HttpResponse response = answerFor ? answerFor(request) : answer;
    // As the real transport does, a 200 answer's body goes to the sink, in small pieces
    // here, so that a reader that needs the whole body at once would show it.
    if (request.bodySink && response.status == 200) {
      std::string_view body = response.body;
      for (size_t at = 0; at < body.size(); at += 5) request.bodySink->take(body.substr(at, 5));
      response.body.clear();
      response.bodyToSink = true;
      ++streamed;
    }
    return {response, {}};
  }
  net::HttpResponse answer;
  std::function<net::HttpResponse(const net::HttpRequest&)> answerFor;  // when set, instead of `answer`
  std::optional<std::string> failure;
  std::vector<net::HttpRequest> sent;
  int prepared = 0;
  int streamed = 0;  // answers whose body went to the request's sink
};

net::HttpResponse reply(int status, std::string body) {
  net::HttpResponse r;
  r.status = status;
  r.statusLine = "HTTP/1.1 " + std::to_string(status);
  r.body = std::move(body);
  return r;
}

// A command in space "dev" (GUID space-guid) of a session that targets api.example.test,
// with a terminal UI that writes into memory.
class DoRequestTest : public ::testing::Test {
 protected:
  DoRequestTest() {
    environment_.set("HOME", dir_.at("home"));
    environment_.set("CIRRANE_HOME", dir_.at("home"));
    environment_.set("CF_HOME", dir_.at("home"));
    dir_.write("home/.cf/config.json", R"({"ConfigVersion":3,"Target":"https://api.example.test"})");
    context_ = plugin::NewPluginContext("vpn", environment_);
  }

  void SetUp() override { ASSERT_FALSE(i18n::initWithLocale("en_US")); }

  struct Outcome {
    std::optional<int> status;  // the status the exchange reports, if any
    std::string err;            // the error it returns
    bool aborted = false;       // it ended the command through the UI instead
    std::string shown;          // what the UI wrote
  };

  Outcome exchange(const std::string& method, const std::string& path, std::optional<std::string> body,
                   int listFlag = 0, const char* kind = "gateway", bool traced = false) {
    Outcome o;
    vpn::Invocation run{.context = *context_, .originalCmd = kind, .args = {"vpn-show", kind}};
    run.commandLine.space.Guid = "space-guid";
    run.commandLine.verbose = traced;
    try {
      auto status = cmd_.doRequest(run, method, path, body, listFlag, *vpn::findKind(kind));
      if (!status.err) o.status = status.value;
      o.err = status.err ? status.err.text() : "";
    } catch (const util::CommandAbort&) {
      o.aborted = true;
    }
    o.shown = out_.text();
    return o;
  }

  TempDir dir_;
  util::Environment environment_;
  std::unique_ptr<plugin::PluginContext> context_;
  std::istringstream input_;
  terminal::StringOutput out_;  // standard output, which the UI writes to as well
  terminal::StringOutput err_;  // standard error
  trace::NullLogger libraryTrace_;
  std::shared_ptr<trace::Printer> trace_ =
      trace::NewFileLogger(dir_.at("trace.log"), {.stream = platform::StandardStream::Error});
  terminal::TerminalUI ui_{input_, -1, out_, {}, libraryTrace_};
  FakeTokenSource tokens_;
  FakeTransport transport_;
  vpn::MultiCmd cmd_{{.ui = ui_,
                      .standardOutput = out_,
                      .standardError = err_,
                      .presentation = {},
                      .trace = *trace_,
                      .closeTraceAtEnd = false,
                      .environment = environment_,
                      .tokenSource = tokens_,
                      .transport = transport_,
                      .localHostConfigPath = dir_.at("no-hostconfig.json")}};
};

TEST_F(DoRequestTest, SendsTheRequestWithTheTokenAndTheSpace) {
  transport_.answer = reply(201, R"({"gateway":{}})");
  exchange("POST", "/gateways", R"({"name":"g"})");

  ASSERT_EQ(transport_.sent.size(), 1u);
  const net::HttpRequest& r = transport_.sent[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, std::string(kBase) + "/v3/vpns/gateways");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(r.headers, (Headers{{"Accept", "application/json"},
                                {"X-Auth-Token", "tok-123"},
                                {"X-Auth-Project-Id", "space-guid"},
                                {"Content-Type", "application/json"}}));
  EXPECT_EQ(r.body, std::optional<std::string>(R"({"name":"g"})"));
  // The transport got ready while the token source was busy.
  EXPECT_EQ(tokens_.calls, 1);
  EXPECT_EQ(transport_.prepared, 1);
}

TEST_F(DoRequestTest, ARequestWithoutBodyHasNoContentType) {
  transport_.answer = reply(200, "{}");
  exchange("DELETE", "/gateways?name=g", std::nullopt);
  ASSERT_EQ(transport_.sent.size(), 1u);
  for (const auto& [name, value] : transport_.sent[0].headers) EXPECT_NE(name, "Content-Type");
  EXPECT_FALSE(transport_.sent[0].body);
}

// Every class of answer: what the exchange returns and what it shows. A failing answer is
// the action's error, whatever its status.
TEST_F(DoRequestTest, OutcomeOfEachKindOfAnswer) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* method;
    std::optional<int> wantStatus;
    const char* wantErr;
  };
  const Case cases[] = {
      {"created", 201, R"({"gateway":{"name":"g"}})", "POST", 201, ""},
      {"deleted", 200, "{}", "DELETE", 200, ""},
      {"service message", 400, R"({"message":"Invalid type 'x'."})", "POST", std::nullopt, "Invalid type 'x'."},
      {"description when there is no message", 404, R"({"description":"No such gateway"})", "DELETE", std::nullopt,
       "No such gateway"},
      {"message wins over description", 409, R"({"message":"in use","description":"other"})", "DELETE", std::nullopt,
       "in use"},
      {"unauthorized adds the hint", 401, R"({"message":"Token expired. "})", "DELETE", std::nullopt,
       "Token expired. UNAUTHORIZED. Containers are not ready or the container network may be down."},
      {"unauthorized without message", 401, "{}", "DELETE", std::nullopt,
       "UNAUTHORIZED. Containers are not ready or the container network may be down."},
      {"body that is no JSON", 502, "<html>Bad gateway</html>", "DELETE", std::nullopt,
       "Unexpected response using service endpoint https://vpn-api.example.test:443, error code = 502, message = "
       "<html>Bad gateway</html>"},
      {"member that is no text", 500, R"({"message":42})", "DELETE", std::nullopt,
       "Unexpected response using service endpoint https://vpn-api.example.test:443, error code = 500, message = "
       R"({"message":42})"},
      {"empty error body", 503, "", "DELETE", std::nullopt,
       "Unexpected response using service endpoint https://vpn-api.example.test:443, error code = 503, message = "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.clear();
    transport_.answer = reply(c.status, c.body);
    Outcome o = exchange(c.method, "/gateways", std::nullopt);
    EXPECT_FALSE(o.aborted) << o.shown;
    EXPECT_EQ(o.status, c.wantStatus);
    EXPECT_EQ(o.err, c.wantErr);
  }
}

TEST_F(DoRequestTest, NoAnswerReportsTheTransportErrorWithoutTheToken) {
  transport_.failure = "Get \"https://vpn-api.example.test:443/v3/vpns/gateways\": refused (sent tok-123)";
  Outcome o = exchange("GET", "/gateways", std::nullopt, 1);
  EXPECT_FALSE(o.status);
  EXPECT_EQ(o.err, "Get \"https://vpn-api.example.test:443/v3/vpns/gateways\": refused (sent [PRIVATE DATA HIDDEN])");
}

TEST_F(DoRequestTest, AnAnswerThatBrokeOffIsAReadError) {
  transport_.answer = reply(200, R"({"gateways":[)");
  transport_.answer.bodyComplete = false;
  transport_.answer.bodyError = "connection reset by peer";
  Outcome o = exchange("GET", "/gateways", std::nullopt, 1);
  EXPECT_FALSE(o.status);
  EXPECT_EQ(o.err, "Error on reading response body: connection reset by peer");
}

TEST_F(DoRequestTest, ListingIsShownAsATable) {
  transport_.answer = reply(200, R"({"gateways":[]})");
  Outcome o = exchange("GET", "/gateways", std::nullopt, 1);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.shown, "No resources were found.\n\n");
}

// A listing is read as it arrives whether the run is traced or not, and the trace still
// dumps the whole body; the body of a success other than 200, which the transport keeps
// whole, reaches the same reader at once. The table is the same every way.
TEST_F(DoRequestTest, AListingIsReadAsItArrivesTracedOrNot) {
  const std::string body =
      R"({"gateways":[{"name":"g1","type":"static","subnets":{"allSingleContainers":["a"]}},{"name":"g2"}]})";
  std::optional<std::string> table;
  for (int status : {200, 203}) {
    for (bool traced : {false, true}) {
      SCOPED_TRACE(std::to_string(status) + (traced ? " traced" : ""));
      out_.clear();
      transport_.streamed = 0;
      transport_.answer = reply(status, body);
      const size_t tracedBefore = dir_.read("trace.log").size();
      Outcome o = exchange("GET", "/gateways", std::nullopt, 1, "gateway", traced);
      std::string trace = dir_.read("trace.log").substr(tracedBefore);
      EXPECT_EQ(o.status, status);
      EXPECT_EQ(transport_.streamed, status == 200 ? 1 : 0);
      EXPECT_EQ(trace.find(body) != std::string::npos, traced) << trace;
      EXPECT_NE(o.shown.find("g2"), std::string::npos) << o.shown;
      if (!table) table = o.shown;
      EXPECT_EQ(o.shown, *table);
    }
  }
}

// Failures before anything is sent are the action's error; nothing is shown yet.
TEST_F(DoRequestTest, FailuresBeforeSendingAreTheActionsError) {
  struct Case {
    const char* name;
    std::optional<std::string> tokenFailure;
    std::string tokenOutput;
    const char* err;
  };
  const Case cases[] = {
      {"token source fails", "exit status 1", "",
       "Error on creating request: UNAUTHORIZED. Use 'cirrane login' to login."},
      {"no bearer token in the output", std::nullopt, "Not logged in.\n",
       "Error on creating request: UNAUTHORIZED. Use 'cirrane login' to login."},
      {"a line break in the token", std::nullopt, "bearer tok\r\nX-Injected: yes\n",
       "Error on creating request: header \"X-Auth-Token\" holds a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.clear();
    tokens_.failure = c.tokenFailure;
    tokens_.output = c.tokenOutput;
    Outcome o = exchange("GET", "/gateways", std::nullopt, 1);
    EXPECT_FALSE(o.aborted);
    EXPECT_FALSE(o.status);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.shown, "");
    EXPECT_TRUE(transport_.sent.empty());
  }
}

TEST_F(DoRequestTest, TheEndpointOfTheEnvironmentIsTheBase) {
  environment_.set("CF_VPN_ENDPOINT", "http://127.0.0.1:9/");
  transport_.answer = reply(200, "{}");
  exchange("DELETE", "/ikepolicies?name=a", std::nullopt);
  ASSERT_EQ(transport_.sent.size(), 1u);
  EXPECT_EQ(transport_.sent[0].url, "http://127.0.0.1:9/v3/vpns/ikepolicies?name=a");
}

// The whole run in process: the command object with the fakes it was handed, its exit
// status and what it printed through the UI it was given.
class RunTest : public DoRequestTest {
 protected:
  void SetUp() override {
    DoRequestTest::SetUp();
    vpn::initFrontEnd(environment_, {});
  }
  struct Ran {
    int status;
    std::string shown;
  };
  Ran run(const std::vector<std::string>& arguments) {
    out_.clear();
    int status = cmd_.Run(*context_, arguments);
    return {status, out_.text()};
  }
};

TEST_F(RunTest, AListingEndsWithStatusZero) {
  transport_.answer = reply(200, R"({"gateways":[{"name":"g1","type":"static"}]})");
  Ran r = run({"gateways"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.shown.rfind("Getting gateways in space ", 0), 0u) << r.shown;
  EXPECT_NE(r.shown.find("g1"), std::string::npos) << r.shown;
  ASSERT_EQ(transport_.sent.size(), 1u);
  EXPECT_EQ(transport_.sent[0].url, std::string(kBase) + "/v3/vpns/gateways");
}

TEST_F(RunTest, EveryFailureGoesThroughTheGivenUiWithStatusOne) {
  struct Case {
    std::vector<std::string> arguments;
    bool tokenFails;
    const char* shownEnd;  // the end of what the UI shows
  };
  const Case cases[] = {
      {{"gateway-frob"},
       false,
       "FAILED\nUnexpected subcommand 'gateway-frob', try 'cirrane vpn help' to see subcommands.\n\n"},
      {{"gateway-update", ""}, false, "FAILED\nError: missing name\n\n"},
      {{"gateway-create", "g", "--service-endpoint", ""},
       false,
       "FAILED\nMissing value for argument 'service-endpoint': Override $CF_VPN_ENDPOINT with "
       "scheme://hostname:port of the vpn service.\n\n"},
      {{"gateway", "g"}, true, "FAILED\nError on creating request: UNAUTHORIZED. Use 'cirrane login' to login.\n\n"},
      {{"gateway", "g"}, false, "FAILED\nError on getting gateway: 204\n\n\n"},
  };
  transport_.answer = reply(204, R"({"gateway":{"name":"g"}})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    tokens_.failure = c.tokenFails ? std::optional<std::string>("exit status 1") : std::nullopt;
    Ran r = run(c.arguments);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.shown.size(), std::string(c.shownEnd).size()) << r.shown;
    EXPECT_EQ(r.shown.substr(r.shown.size() - std::string(c.shownEnd).size()), c.shownEnd);
  }
}

// A failure raised below the command object (a session that cannot be read) is printed
// through the same UI, on a line of its own.
TEST_F(RunTest, AConfigurationErrorIsPrintedThroughTheGivenUi) {
  std::filesystem::remove(dir_.at("home/.cf/config.json"));
  std::filesystem::create_directory(dir_.at("home/.cf/config.json"));
  context_ = plugin::NewPluginContext("vpn", environment_);
  Ran r = run({"ikes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.shown, "Configuration error: read " + dir_.at("home/.cf/config.json") + ": is a directory\n");
  EXPECT_TRUE(transport_.sent.empty());
}

TEST_F(RunTest, PrintDefaultsEndsWithStatusZeroBeforeAnythingIsSent) {
  Ran r = run({"ike", "x", "-pd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.shown.find("  -print-defaults\n"), std::string::npos) << r.shown;
  EXPECT_EQ(err_.text(), "");
  EXPECT_EQ(tokens_.calls, 0);
  EXPECT_TRUE(transport_.sent.empty());
}

// The command line of a run is its own: a second run of the same object starts afresh.
TEST_F(RunTest, EachRunHasItsOwnCommandLine) {
  transport_.answer = reply(200, R"({"gateways":[]})");
  EXPECT_EQ(run({"gateways", "-v"}).status, 0);
  const std::string traced = dir_.read("trace.log");
  EXPECT_NE(traced.find("GET"), std::string::npos) << "-v traces the first run";
  EXPECT_EQ(run({"gateways"}).status, 0);
  EXPECT_EQ(dir_.read("trace.log"), traced) << "the second run is not traced";
}

// Every command, with every kind of output a run makes (the UI's lines, tables, the
// print-defaults listing, the option parser's complaint, the note on a refused local host
// configuration file, a trace): nothing reaches the process's real standard output or
// standard error. All of it arrives in the streams and the printer the command object was
// handed.
TEST_F(RunTest, EveryCommandWritesOnlyThroughWhatItWasHanded) {
  std::filesystem::create_symlink(dir_.at("elsewhere.json"), dir_.at("no-hostconfig.json"));
  transport_.answerFor = [](const net::HttpRequest& request) {
    if (request.method == "POST") return reply(201, "{}");
    if (request.method != "GET") return reply(200, "{}");
    if (request.url.find("?name=") != std::string::npos) return reply(200, R"({"name":"x","id":"1"})");
    return reply(200, R"({"members":[{"name":"x","id":"1"}]})");
  };
  std::vector<std::vector<std::string>> runs = {{}, {"gateway-frob"}, {"frob-create", "x"}, {"ike", "x", "-q"}};
  for (const auto& command : vpn::commandTable()) {
    std::vector<std::string> arguments = {command.name};
    if (!vpn::findListing(command.name)) arguments.push_back("x");
    runs.push_back(arguments);
    arguments.push_back("-v");
    runs.push_back(arguments);
    arguments.back() = "-pd";
    runs.push_back(arguments);
  }

  testsupport::FdCapture realOut(1);
  testsupport::FdCapture realErr(2);
  std::string shown;
  for (const auto& arguments : runs) shown += run(arguments).shown;
  EXPECT_EQ(realOut.finish(), "");
  EXPECT_EQ(realErr.finish(), "");

  EXPECT_EQ(transport_.sent.size(), vpn::commandTable().size() * 2);
  for (const char* expected : {"Getting ikes in space ", "OK\n", "  -print-defaults\n", "No command given."}) {
    EXPECT_NE(shown.find(expected), std::string::npos) << expected;
  }
  for (const char* expected : {"flag provided but not defined: -q\n", "Ignoring " /* the local host file */}) {
    EXPECT_NE(err_.text().find(expected), std::string::npos) << expected << "\n" << err_.text();
  }
  EXPECT_NE(dir_.read("trace.log").find("User-Agent: "), std::string::npos) << "the traced runs";
}

}  // namespace
