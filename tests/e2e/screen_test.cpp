// What reaches the user's screen: standard output and the trace in the order they were
// written when both share one stream, the progress line visible while the plug-in
// waits, and control characters from the service made harmless on a terminal.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/live_process.h"
#include "support/plugin_env.h"
#include "support/raw_server.h"
#include "support/test_server.h"

using testsupport::LiveProcess;
using testsupport::PluginEnv;
using testsupport::Screen;
using testsupport::TestServer;

namespace {

// Copies the world's variables and lays the extra ones over them, so a key present in both takes
// the value from `extra`. The world itself stays unchanged.
std::map<std::string, std::string> environment(const PluginEnv& world,
                                               const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = world.env;
  for (const auto& [k, v] : extra) env[k] = v;
  return env;
}

// Checks that the texts occur in `output` in this order, the first one at the start.
void expectInOrder(const std::string& output, const std::vector<std::string>& texts) {
  // `from` stands just past the previous match, so one stretch of output can never satisfy two
  // texts, even when they are equal.
  size_t from = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Other output may lie between two matches. Where two pieces must be adjacent, a case has to
    // join them in a single text.
    size_t at = output.find(texts[i], from);
    // The assertion leaves only this helper, and the calling test goes on to its next check. It
    // also keeps `npos` out of the addition below, which would wrap round to a small offset.
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << texts[i] << "\nin:\n" << output;
    // Nothing may come before the first text: a trace line written ahead of the progress line
    // fails here even if all texts occur in order.
    if (i == 0) {
      EXPECT_EQ(at, 0u) << output;
    }
    from = at + texts[i].size();
  }
}

// One run of the plug-in: the service answers `method` and `path` with `status` and `body`, and
// the output must then contain the `inOrder` texts one after another. `label` becomes part of the
// test name, so it must be unique and made of letters, digits and underscores.
struct OrderCase {
  std::string label;
  std::vector<std::string> args;
  std::string method;
  std::string path;
  int status;
  std::string body;
  int exitStatus;
  std::vector<std::string> inOrder;
};

class OneStream : public ::testing::TestWithParam<OrderCase> {};

// As with "2>&1": the trace comes exactly where it happened among the lines on standard
// output, not all before them.
TEST_P(OneStream, KeepsTheOrderInWhichOutputAndTraceWereWritten) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  service.respond(c.method, c.path, testsupport::reply(c.status, c.body));
  LiveProcess run(CIRRANE_VPN_EXE, c.args,
                  environment(world, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}}),
                  Screen::SharedPipe);
  // The exit status comes from finish(), so the output searched below is that of a process that
  // has ended.
  EXPECT_EQ(run.finish(), c.exitStatus) << run.output();
  expectInOrder(run.output(), c.inOrder);
  // Tracing is on, so this covers the dumped request as well as the ordinary output.
  EXPECT_EQ(run.output().find(PluginEnv::kToken), std::string::npos);
}

// The last text of "listing" joins the traced body to the message after it, which proves that
// nothing comes between them. In "create", `office` also occurs in the progress line and the
// traced JSON, but the search has by then moved past `Name:`, so only the value printed after that
// label counts. In "failure", the 409 answer leads to exit status 1, and FAILED must follow the
// response dump directly.
INSTANTIATE_TEST_SUITE_P(
    Commands, OneStream,
    ::testing::Values(OrderCase{"listing",
                                {"ikes"},
                                "GET",
                                "/v3/vpns/ikepolicies",
                                200,
                                R"({"ikepolicies":[]})",
                                0,
                                {"Getting ikes in space dev...\n", "curl -s -L -X GET ",
                                 "GET /v3/vpns/ikepolicies HTTP/1.1\r\n", "HTTP/1.1 200 OK\r\n",
                                 "{\"ikepolicies\":[]}\n\nNo resources were found.\n\n"}},
                      OrderCase{"create",
                                {"ike-create", "office", "-g", "gw1"},
                                "POST",
                                "/v3/vpns/ikepolicies",
                                201,
                                R"({"name":"office"})",
                                0,
                                {"Creating ike 'office' in space dev...\n", "curl -s -L -X POST ",
                                 "POST /v3/vpns/ikepolicies HTTP/1.1\r\n", "HTTP/1.1 201 Created\r\n",
                                 "{\"name\":\"office\"}\n\n", "Name:", "office", "OK\n", "IKE was created.\n"}},
                      OrderCase{"failure",
                                {"ike", "x"},
                                "GET",
                                "/v3/vpns/ikepolicies",
                                409,
                                R"({"message":"busy"})",
                                1,
                                {"Getting ike 'x' in space dev...\n", "curl -s -L -X GET ", "HTTP/1.1 409 Conflict\r\n",
                                 "{\"message\":\"busy\"}\n\nFAILED\nbusy\n\n"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

// Holds the service's answer until the test lets it go.
class Gate {
 public:
  // Covers an early return from a failed ASSERT, where the explicit open() is never reached.
  ~Gate() { open(); }
  void wait() {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping and after each wake-up, so a request that arrives
    // once the gate is open passes at once, and a spurious wake-up does not release the answer.
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      // The flag changes under the mutex, so the change cannot slip in between a waiter's test of
      // it and its going to sleep, which would lose the notification.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Sent after the lock is released, so a woken thread need not block on the mutex again.
    // Calling open() twice does no harm.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by `mutex_`. It goes from false to true and never back, so a gate serves one hold
  // only.
  bool open_ = false;
};

// `trace` is handed over as CIRRANE_TRACE, and `visibleBeforeAnswer` is the text that must arrive
// while the service is still silent.
struct WaitingCase {
  std::string label;
  std::string trace;
  std::string visibleBeforeAnswer;
};

class WhileTheServiceHoldsItsAnswer : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(WhileTheServiceHoldsItsAnswer, TheProgressLineIsAlreadyOnScreen) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  // Declared after `service`, so it is destroyed first, and its destructor runs open() before the
  // server's own destructor begins.
  Gate gate;  // opened before the server stops, whatever happens below
  // The handler blocks before it fills in the response, so the plug-in has sent its request but
  // has nothing to read. The gate is captured by reference and must outlive any request still
  // being handled.
  service.setHandler([&gate](const httplib::Request&, httplib::Response& res) {
    gate.wait();
    res.set_content(R"({"ikepolicies":[]})", "application/json");
  });
  LiveProcess run(CIRRANE_VPN_EXE, {"ikes"},
                  environment(world, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", c.trace}}),
                  Screen::SharedPipe);
  // Output to a pipe is normally buffered in blocks, so the text gets here only if the plug-in
  // pushes it out before it starts waiting.
  ASSERT_TRUE(run.readUntil(c.visibleBeforeAnswer)) << "seen before the answer:\n" << run.output();
  // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
  // with" test.
  EXPECT_EQ(run.output().rfind("Getting ikes in space dev...\n", 0), 0u) << run.output();
  // Has to stand before open(): afterwards the message may rightly appear at any moment.
  EXPECT_EQ(run.output().find("No resources were found."), std::string::npos) << "the answer is still held";
  // Must precede finish(), since the process cannot complete its listing while the answer is held.
  gate.open();
  EXPECT_EQ(run.finish(), 0);
  EXPECT_NE(run.output().find("No resources were found.\n\n"), std::string::npos) << run.output();
}

// The traced case waits for the end of the request dump: the last header, the blank line that
// closes the headers, and two more newlines. So the whole request must be visible, not just the
// progress line.
INSTANTIATE_TEST_SUITE_P(Tracing, WhileTheServiceHoldsItsAnswer,
                         ::testing::Values(WaitingCase{"untraced", "", "Getting ikes in space dev...\n"},
                                           WaitingCase{"traced", "true",
                                                       "X-Auth-Project-Id: space-guid-1\r\n\r\n\n\n"}),
                         [](const ::testing::TestParamInfo<WaitingCase>& info) { return info.param.label; });

// --- Control characters from the service -------------------------------------------------

const std::string kTitle = "\x1b]0;pwned\x07";  // retitles the window
const std::string kClear = "\x1b[2J";           // clears the screen
// U+009B in UTF-8 is the two bytes C2 9B. The literal is split because a \x escape takes in every
// hex digit that follows, so `31` would otherwise become part of the escape.
const std::string kCsi =
    "\xc2\x9b"
    "31m";  // C1 control sequence introducer

// One GET answer and the two forms its text must take. `raw` is searched for in the pipe run and
// `shown` in the terminal run; each text may occur anywhere, in any order.
struct ControlCase {
  std::string label;
  std::vector<std::string> args;
  std::string path;
  int status;
  std::string body;
  std::string contentType;
  std::vector<std::string> raw;    // as sent, seen in a pipe
  std::vector<std::string> shown;  // seen on a terminal
};

class ServiceControls : public ::testing::TestWithParam<ControlCase> {
 protected:
  // Builds a new world and service for each call, so the terminal run and the pipe run of one test
  // share no state. The exit status is not checked here, as the cases include both successful and
  // failing answers.
  std::string runOn(Screen screen, const std::string& color) {
    const auto& c = GetParam();
    PluginEnv world;
    TestServer service;
    service.respond("GET", c.path, testsupport::reply(c.status, c.body, c.contentType));
    LiveProcess run(CIRRANE_VPN_EXE, c.args,
                    environment(world, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_COLOR", color}}), screen);
    run.finish();
    return run.output();
  }
};

// Colours are switched off on the terminal, so any escape character there would be the
// service's; in the pipe they are forced on, and the service's bytes still pass untouched:
// what decides is whether standard output is a terminal, not the colour setting.
TEST_P(ServiceControls, AreVisibleEscapesOnATerminalAndUntouchedInAPipe) {
  const auto& c = GetParam();
  const std::string screen = runOn(Screen::Terminal, "false");
  for (const auto& text : c.shown) EXPECT_NE(screen.find(text), std::string::npos) << text << " in:\n" << screen;
  // The 9B is searched for as a single byte, so it catches a lone one as well as the second byte
  // of C2 9B. Carriage returns are banned too, so the captured screen text must have plain newline
  // line ends.
  for (const std::string control : {"\x1b", "\x07", "\x9b", "\r"}) {
    EXPECT_EQ(screen.find(control), std::string::npos) << "raw control on the terminal:\n" << screen;
  }
  // The ü is the bytes C3 BC, both above 7F: escaping every non-ASCII byte would remove the
  // controls but fail here.
  EXPECT_NE(screen.find("Zürich"), std::string::npos) << "letters stay as they are:\n" << screen;

  const std::string piped = runOn(Screen::SharedPipe, "true");
  for (const auto& text : c.raw) EXPECT_NE(piped.find(text), std::string::npos) << "in:\n" << piped;
  // None of the answers contains a backslash followed by x, so finding one in the pipe means that
  // something was escaped.
  EXPECT_EQ(piped.find("\\x"), std::string::npos) << piped;
}

// In the JSON bodies the controls are written as JSON escapes, so they become real control
// characters only when the plug-in parses the answer; the HTML bodies carry them as raw bytes.
// Both the encoded U+009B, bytes C2 9B, and the lone byte 9B must show as \x9b. The cases differ
// in where the text surfaces: table cells, single values, an error message, an unparsed body and a
// member name.
INSTANTIATE_TEST_SUITE_P(
    WhereServiceTextIsShown, ServiceControls,
    ::testing::Values(ControlCase{"listed_names",
                                  {"ikes"},
                                  "/v3/vpns/ikepolicies",
                                  200,
                                  R"({"ikepolicies":[{"name":"\u001b]0;pwned\u0007","description":"Zürich"},)"
                                  R"({"name":"\u001b[2J","pfs":"\u009b31m"}]})",
                                  "application/json",
                                  {kTitle, kClear, kCsi},
                                  {"\\x1b]0;pwned\\x07", "\\x1b[2J", "\\x9b31m"}},
                      ControlCase{
                          "shown_values",
                          {"ike", "x"},
                          "/v3/vpns/ikepolicies",
                          200,
                          R"({"name":"Zürich\u001b[2J","description":"ok\rFAILED","lifetime":{"value":"\u009b31m"}})",
                          "application/json",
                          {"Zürich" + kClear, "ok\rFAILED", kCsi},
                          {"Zürich\\x1b[2J", "ok\\x0dFAILED", "\\x9b31m"}},
                      ControlCase{"service_message",
                                  {"ike", "x"},
                                  "/v3/vpns/ikepolicies",
                                  409,
                                  R"({"message":"Zürich busy\u001b]0;pwned\u0007"})",
                                  "application/json",
                                  {"Zürich busy" + kTitle},
                                  {"FAILED\nZürich busy\\x1b]0;pwned\\x07\n"}},
                      ControlCase{"unexpected_answer",
                                  {"ike", "x"},
                                  "/v3/vpns/ikepolicies",
                                  502,
                                  "<p>Zürich\x1b]52;c;cHduZWQ=\x07</p>",
                                  "text/html",
                                  {"<p>Zürich\x1b]52;c;cHduZWQ=\x07</p>"},
                                  {"error code = 502, message = <p>Zürich\\x1b]52;c;cHduZWQ=\\x07</p>\n"}},
                      ControlCase{"lone_c1_byte",
                                  {"ike", "x"},
                                  "/v3/vpns/ikepolicies",
                                  502,
                                  "<p>Zürich\x9b"
                                  "31m</p>",
                                  "text/html",
                                  {"<p>Zürich\x9b"
                                   "31m</p>"},
                                  {"error code = 502, message = <p>Zürich\\x9b31m</p>\n"}},
                      ControlCase{"listing_member_key",
                                  {"ikes"},
                                  "/v3/vpns/ikepolicies",
                                  200,
                                  R"({"Zürich\u001b[2J":7})",
                                  "application/json",
                                  {"Zürich" + kClear + " is of a type"},
                                  {"Zürich\\x1b[2J is of a type I don't know how to handle.\n"}}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.label; });

// --- The trace on a terminal --------------------------------------------------------------

// A service answer with controls in the status line, a header and the body. The plug-in's
// own colours are off, so any escape character on the terminal would be the service's.
void answerWithControls(int fd) {
  // The ü is spelled as bytes next to a lone 9B, so the body mixes valid UTF-8 with a byte that is
  // not. The carriage return before the closing tag is content, not a line end.
  const std::string body =
      "<p>Z\xC3\xBCrich\x1b]52;c;cHduZWQ=\x07\x9b"
      "31m\r</p>";
  // Written straight to the socket, so the controls in the status line and the header go out
  // exactly as spelled. Content-Length is taken from the string and counts bytes, with ü as two; a
  // wrong count would cut the body short or leave the client waiting.
  testsupport::sendAll(fd,
                       "HTTP/1.1 502 Bad\x1b[2J Gateway\r\nContent-Type: text/html\r\nX-Title: \x1b]0;pwned\x07\r\n"
                       "Content-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body);
}

// `screen` is where standard output goes, `toFile` sends the trace to a file instead, and
// `escaped` says which form the trace must have. That depends on where the trace itself lands, not
// on `screen` alone.
struct TraceScreenCase {
  std::string label;
  Screen screen;
  bool toFile;
  bool escaped;
};

class TraceOfControls : public ::testing::TestWithParam<TraceScreenCase> {};

// Where the trace lands on a terminal, the service's controls in the response dump are
// visible escapes, as they are on standard output; the dump's own line ends stay. A
// trace in a pipe or a file keeps every byte.
TEST_P(TraceOfControls, VisibleOnATerminalEveryByteElsewhere) {
  const auto& c = GetParam();
  PluginEnv world;
  testsupport::RawServer service([](int fd, const std::string&) { answerWithControls(fd); });
  const std::string file = world.root + "/trace.log";
  LiveProcess run(CIRRANE_VPN_EXE, {"ikes"},
                  environment(world, {{"CF_VPN_ENDPOINT", service.url()},
                                      {"CIRRANE_TRACE", c.toFile ? file : "true"},
                                      {"CIRRANE_COLOR", "false"}}),
                  c.screen);
  // A 502 makes the command exit with 1. Waiting for the end first also means the trace file is
  // read only after its writer has gone.
  EXPECT_EQ(run.finish(), 1) << run.output();
  const std::string trace = c.toFile ? testsupport::readFile(file) : run.output();
  // Both forms keep the CRLF after each header line; only the controls inside the lines differ.
  const std::string dump = c.escaped ? "HTTP/1.1 502 Bad\\x1b[2J Gateway\r\nContent-Type: text/html\r\n"
                                       "X-Title: \\x1b]0;pwned\\x07\r\n"
                                     : "HTTP/1.1 502 Bad\x1b[2J Gateway\r\nContent-Type: text/html\r\n"
                                       "X-Title: \x1b]0;pwned\x07\r\n";
  // Checked apart from the headers because the Content-Length line stands between the two. The
  // leading CRLF pair ties the text to the end of the headers. On a terminal the carriage return
  // inside the body turns into \x0d, while those of the header lines stay.
  const std::string body = c.escaped ? "\r\n\r\n<p>Z\xC3\xBCrich\\x1b]52;c;cHduZWQ=\\x07\\x9b31m\\x0d</p>\n\n"
                                     : "\r\n\r\n<p>Z\xC3\xBCrich\x1b]52;c;cHduZWQ=\x07\x9b"
                                       "31m\r</p>\n\n";
  EXPECT_NE(trace.find(dump), std::string::npos) << trace;
  EXPECT_NE(trace.find(body), std::string::npos) << trace;
  // Also applies when the trace goes to a file: the file keeps the raw bytes, yet the screen must
  // show none. The carriage return is left out of this list because the dump's own line ends
  // contain it.
  if (c.screen == Screen::Terminal) {
    for (const std::string control : {"\x1b", "\x07", "\x9b"}) {
      EXPECT_EQ(run.output().find(control), std::string::npos) << "raw control on the terminal:\n" << run.output();
    }
  }
}

// The third case tells the two rules apart: standard output is a terminal, but the trace is in a
// file and so must stay unescaped.
INSTANTIATE_TEST_SUITE_P(Destinations, TraceOfControls,
                         ::testing::Values(TraceScreenCase{"terminal", Screen::Terminal, false, true},
                                           TraceScreenCase{"pipe", Screen::SharedPipe, false, false},
                                           TraceScreenCase{"file_beside_a_terminal", Screen::Terminal, true, false}),
                         [](const ::testing::TestParamInfo<TraceScreenCase>& info) { return info.param.label; });

}  // namespace
