// A hostile service: answers that are huge, endless, absurdly nested, malformed on the wire
// or cut off. Whatever arrives, the plug-in ends with status 0 or 1 and says what happened;
// it never crashes, hangs or runs out of memory. Also line breaks smuggled into header
// values through the token or the session. Redirect loops, redirects to another port or
// from https to http, and untrusted certificates are covered with the transport tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/emulator.h"
#include "support/plugin_env.h"
#include "support/raw_server.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::ProcessResult;
using testsupport::RawServer;
using testsupport::TestServer;

namespace {

// A bounded run (see PluginEnv::runBounded) in which running out of memory would surface
// as an escaped exception; a test of a memory bound sets the address-space cap to that
// bound.
ProcessResult runBounded(PluginEnv& world, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& extraEnv,
                         unsigned long long addressSpace = 2ull << 30,
                         const testsupport::ProcessControl& control = {}) {
  ProcessResult r = world.runBounded(args, extraEnv, addressSpace, control);
  EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
  return r;
}

std::string head(const std::string& statusLine, const std::vector<std::string>& headers) {
  std::string out = statusLine + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  return out + "\r\n";
}

// --- Answers cut short or framed oddly on the wire --------------------------------------

struct WireCase {
  std::string label;
  std::function<void(int fd)> answer;
  int exitStatus;
  std::string message;  // expected within standard output
};

class BrokenWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(BrokenWire, EndsWithAStatusAndAMessage) {
  const auto& c = GetParam();
  RawServer service([&](int fd, const std::string&) { c.answer(fd); });
  PluginEnv world;
  auto r = runBounded(world, {"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(service.requests().size(), 1u);
}

const std::string kListing = R"({"ikepolicies":[{"name":"office","description":"d"}]})";

// The listing's body in chunks of three bytes, each cut anywhere in a value; without the
// last chunk when `cut`.
std::string inSmallChunks(const std::string& body, bool cut) {
  std::string out = head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Transfer-Encoding: chunked"});
  for (size_t at = 0; at < body.size(); at += 3) out += "3\r\n" + body.substr(at, 3) + "\r\n";
  if (!cut) out += "0\r\n\r\n";
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BrokenWire,
    ::testing::Values(
        WireCase{"body_shorter_than_its_length",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Content-Length: 500"}) +
                               R"({"ikepolicies":[)");
                 },
                 1, "FAILED\nError on reading response body: "},
        WireCase{"connection_closed_inside_a_chunk",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
                               "40\r\n{\"ikepolicies\":[{\"name\":");
                 },
                 1, "FAILED\nError on reading response body: "},
        WireCase{"connection_reset_mid_body",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Content-Length: 100000"}) +
                               std::string(5000, ' '));
                   testsupport::resetOnClose(fd);
                 },
                 1, "FAILED\n"},
        WireCase{"closed_before_any_answer", [](int) {}, 1, "FAILED\nGet \"http://127.0.0.1:"},
        // A fault in the part that arrived is not told when the body did not arrive whole.
        WireCase{"malformed_body_shorter_than_its_length",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Content-Length: 500"}) +
                               R"({"ikepolicies":[{"name":"a"},x,{"name":"b","desc)");
                 },
                 1, "FAILED\nError on reading response body: "},
        WireCase{"listing_in_small_chunks", [](int fd) { testsupport::sendAll(fd, inSmallChunks(kListing, false)); }, 0,
                 "\noffice   d"},
        WireCase{"listing_in_small_chunks_cut_in_a_value",
                 [](int fd) { testsupport::sendAll(fd, inSmallChunks(kListing.substr(0, 30), true)); }, 1,
                 "FAILED\nError on reading response body: "},
        WireCase{"malformed_listing_in_small_chunks",
                 [](int fd) {
                   testsupport::sendAll(fd, inSmallChunks(R"({"ikepolicies":[{"name":"a"},{"name":"b"} x])", false));
                 },
                 1, "FAILED\nError on umarshalling response body: invalid character 'x' after array element\n"},
        WireCase{"http10_answer_without_length",
                 [](int fd) {
                   testsupport::sendAll(fd, head("HTTP/1.0 200 OK", {"Content-Type: application/json"}) + kListing);
                 },
                 0, "\noffice   d"},
        WireCase{"http10_answer_cut_by_the_close",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.0 200 OK", {"Content-Type: application/json"}) + R"({"ikepolicies":[{"name")");
                 },
                 1, "FAILED\nError on umarshalling response body: unexpected end of JSON input"},
        WireCase{"not_http_at_all", [](int fd) { testsupport::sendAll(fd, "SSH-2.0-hello\r\n\r\n"); }, 1,
                 "FAILED\nGet \"http://127.0.0.1:"},
        WireCase{"header_line_of_a_megabyte",
                 [](int fd) {
                   testsupport::sendAll(
                       fd,
                       head("HTTP/1.1 200 OK", {"X-Filler: " + std::string(1 << 20, 'h'), "Content-Length: 2"}) + "{}");
                 },
                 1, "FAILED\n"}),
    [](const auto& info) { return info.param.label; });

// --- Answers of absurd size or shape ---------------------------------------------------

TEST(HugeAnswer, HundredMegabyteBodyIsReadAndShown) {
  const size_t padding = size_t{100} << 20;
  RawServer service([&](int fd, const std::string&) {
    const std::string before = R"({"ikepolicies":[{"name":"big","description":")";
    const std::string after = R"("}]})";
    std::string answer =
        head("HTTP/1.1 200 OK", {"Content-Type: application/json",
                                 "Content-Length: " + std::to_string(before.size() + padding + after.size())});
    if (!testsupport::sendAll(fd, answer + before)) return;
    const std::string chunk(1 << 20, 'x');
    for (size_t sent = 0; sent < padding; sent += chunk.size()) {
      if (!testsupport::sendAll(fd, chunk)) return;
    }
    testsupport::sendAll(fd, after);
  });
  PluginEnv world;
  auto r = runBounded(world, {"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The listing shortens the description, so the output stays small.
  EXPECT_NE(r.out.find("\nbig    xxxxxxxxxxxxxxx..."), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_LT(r.out.size(), 4096u);
}

// The body limit is 1 GiB, and memory must stay below half as much again whatever arrives:
// the body's buffer may not double past the limit, nor may the trace copy the body.
constexpr unsigned long long kBodyLimit = 1ull << 30;
constexpr unsigned long long kMemoryBound = kBodyLimit + kBodyLimit / 2;

// Under an emulator (the ARM build's suite under qemu) the tests of this bound skip: the
// cap would count qemu's own mappings as much as the plug-in's, and what the plug-in holds
// does not depend on the processor, while pushing a gigabyte through translated code takes
// minutes. They run on every native build.
bool emulated() { return !testsupport::emulator().empty(); }
constexpr const char* kBoundShownNatively = "the memory bound is shown natively, not under an emulator";

// Chunks of a megabyte of blanks, without end, sent from one buffer as fast as they are
// read, until the plug-in hangs up.
void sendEndlessChunks(int fd) {
  if (!testsupport::sendAll(
          fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Transfer-Encoding: chunked"}))) {
    return;
  }
  const std::string chunk = "100000\r\n" + std::string(1 << 20, ' ') + "\r\n";
  while (testsupport::sendAll(fd, chunk)) {
  }
}

struct EndlessCase {
  std::string label;
  std::vector<std::string> args;
  bool traced;
};

class EndlessBody : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessBody, EndsAtTheBodyLimitWithinTheMemoryBound) {
  if (emulated()) GTEST_SKIP() << kBoundShownNatively;
  const auto& c = GetParam();
  RawServer service([](int fd, const std::string&) { sendEndlessChunks(fd); });
  PluginEnv world;
  auto r = runBounded(world, c.args, {{"CF_VPN_ENDPOINT", service.url()}}, kMemoryBound);
  EXPECT_EQ(r.status, 1) << r.out << r.err.substr(0, 2000);
  EXPECT_NE(r.out.find("FAILED\nError on reading response body: response body too large\n"), std::string::npos)
      << r.out;
  if (c.traced) {
    // The dump shows the start of the body and says how much it left out.
    EXPECT_NE(r.err.find(" more bytes not shown]\n\n"), std::string::npos)
        << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    EXPECT_LT(r.err.size(), size_t{2} << 20);
  } else {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, EndlessBody,
                         ::testing::Values(EndlessCase{"untraced", {"ikes"}, false},
                                           EndlessCase{"traced", {"ikes", "-v"}, true}),
                         [](const auto& info) { return info.param.label; });

// --- Memory under answers of odd shapes --------------------------------------------

// Many listing members, each with one empty resource: each member once cost a block of
// rows of its own, 16 KiB, whatever it held.
TEST(ManyListingMembers, CostMemoryInProportionToTheAnswer) {
  if (emulated()) GTEST_SKIP() << kBoundShownNatively;
  constexpr size_t kMembers = 700000;
  std::string body = "{";
  for (size_t i = 0; i < kMembers; ++i) body += (i ? ",\"" : "\"") + std::to_string(i) + "\":[{}]";
  body += "}";
  RawServer service([&](int fd, const std::string&) {
    testsupport::sendAll(fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json",
                                                      "Content-Length: " + std::to_string(body.size())}) +
                                 body);
  });
  PluginEnv world;
  auto r = runBounded(world, {"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}}, kMemoryBound);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000) << r.err;
  // The progress line, the header, then a row per member.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(kMembers + 2));
  EXPECT_EQ(r.err, "");
}

// An answer that is mostly `count` copies of `unit`, between `before` and `after`.
struct BulkAnswer {
  int status;
  std::string before;
  std::string unit;
  size_t count;
  std::string after;
};

void sendBulk(int fd, const BulkAnswer& a) {
  const size_t length = a.before.size() + a.unit.size() * a.count + a.after.size();
  if (!testsupport::sendAll(fd, head("HTTP/1.1 " + std::to_string(a.status) + " X",
                                     {"Content-Type: application/json", "Content-Length: " + std::to_string(length)}) +
                                    a.before)) {
    return;
  }
  const size_t perChunk = (size_t{1} << 20) / a.unit.size();
  std::string chunk;
  for (size_t i = 0; i < perChunk; ++i) chunk += a.unit;
  for (size_t sent = 0; sent < a.count; sent += perChunk) {
    if (!testsupport::sendAll(fd,
                              a.count - sent >= perChunk ? chunk : chunk.substr(0, (a.count - sent) * a.unit.size()))) {
      return;
    }
  }
  testsupport::sendAll(fd, a.after);
}

struct ShownCase {
  std::string label;
  std::vector<std::string> args;
  BulkAnswer answer;
  int exitStatus;
  std::string startsWith;  // standard output from the failure banner or the first title on
  std::string endsWith;
  size_t around;  // how much longer than the repeated part standard output is, at least
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.label; }

class ShownInFull : public ::testing::TestWithParam<ShownCase> {};

// An answer whose bulk is written out whole: a failing answer's body or message, a long
// cell, a long list in a single view. Each step on the way (decoding, the message, the
// table, the line) once made a copy of it, or a tree many times its size; a body near
// the limit must still fit in the memory bound.
TEST_P(ShownInFull, WithinTheMemoryBound) {
  if (emulated()) GTEST_SKIP() << kBoundShownNatively;
  const auto& c = GetParam();
  RawServer service([&](int fd, const std::string&) { sendBulk(fd, c.answer); });
  PluginEnv world;
  testsupport::ProcessControl control;
  control.keepOutput = 4096;
  auto r = runBounded(world, c.args, {{"CF_VPN_ENDPOINT", service.url()}}, kMemoryBound, control);
  EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err.substr(0, 2000);
  const size_t start = r.out.find(c.startsWith);
  EXPECT_NE(start, std::string::npos) << r.out.substr(0, 1000);
  EXPECT_EQ(r.outTail.substr(r.outTail.size() - std::min(r.outTail.size(), c.endsWith.size())), c.endsWith);
  EXPECT_GE(r.outSize, c.answer.count * c.answer.unit.size() + c.around);
}

constexpr size_t kMiB = size_t{1} << 20;
const std::string kUnexpected = "FAILED\nUnexpected response using service endpoint http://127.0.0.1:";

INSTANTIATE_TEST_SUITE_P(
    Answers, ShownInFull,
    ::testing::Values(ShownCase{"failing_answer_that_is_no_json",
                                {"ikes"},
                                {500, "", "not json ", 400 * kMiB / 9, ""},
                                1,
                                kUnexpected,
                                "not json \n\n",
                                kUnexpected.size()},
                      ShownCase{"failing_answer_that_is_no_json_traced",
                                {"ikes", "-v"},
                                {500, "", "not json ", 400 * kMiB / 9, ""},
                                1,
                                kUnexpected,
                                "not json \n\n",
                                kUnexpected.size()},
                      ShownCase{"service_message",
                                {"ikes"},
                                {500, R"({"message":")", "m", 400 * kMiB, R"("})"},
                                1,
                                "FAILED\nmmmm",
                                "mmmm\n\n",
                                9},
                      ShownCase{"long_text_in_a_single_view",
                                {"ike", "office"},
                                {200, R"({"id":"1","name":")", "n", 384 * kMiB, R"("})"},
                                0,
                                "\nName:                   nnnn",
                                "\nLifetime(Sec):             \n",
                                0},
                      ShownCase{"long_list_in_a_single_view",
                                {"ike", "office", "-v"},
                                {200, R"({"name":"office","description":[)", "{},", 20 * kMiB, R"({}]})"},
                                0,
                                "\nDescription:            [map[] map[] ",
                                "\nLifetime(Sec):             \n",
                                0},
                      ShownCase{"long_cell_in_a_listing",
                                {"ikes"},
                                {200, R"({"ikepolicies":[{"name":"office","pfs":")", "p", 384 * kMiB, R"("}]})"},
                                0,
                                "\nName     Description   Encryption Algorithm   PFS     ",
                                "ppp" + std::string(56, ' ') + "\n",
                                0},
                      ShownCase{"long_name_in_a_listing",
                                {"ikes"},
                                {200, R"({"ikepolicies":[{"name":")", "n", 384 * kMiB, R"("}]})"},
                                0,
                                "\nName     ",
                                "nnn" + std::string(99, ' ') + "\n",
                                0},
                      // The name decoded (an escape comes first) becomes its cell as it is.
                      ShownCase{"long_escaped_name_in_a_listing",
                                {"ikes"},
                                {200, R"({"ikepolicies":[{"name":"\/)", "n", 384 * kMiB, R"("}]})"},
                                0,
                                "\nName     ",
                                "nnn" + std::string(99, ' ') + "\n",
                                0},
                      ShownCase{"long_list_in_a_listing",
                                {"ipsecs"},
                                {200, R"({"ipsecpolicies":[{"name":"office","pfs":[)", "[],", 20 * kMiB, R"([]]}]})"},
                                0,
                                "\nName     Description   Encryption Algorithm   PFS     ",
                                " [] []]" + std::string(23, ' ') + "\n",
                                0}),
    [](const auto& info) { return info.param.label; });

// A listed description nearly as long as an answer may be. While it arrives it is held and
// read again from its start as more comes, and a text with an escape or a letter beyond
// ASCII is decoded: no reading that stops short may leave a copy of it behind, and a text
// that the listing shortens is never decoded whole. Traced, the trace keeps only the start
// that its dump shows.
struct LongDescriptionCase {
  std::string label;
  bool traced;
  std::string start;  // the description's first characters, as JSON
  size_t answer;      // the answer's length
  std::string cell;   // the description's cell
};

void PrintTo(const LongDescriptionCase& c, std::ostream* os) { *os << c.label; }

class LongDescription : public ::testing::TestWithParam<LongDescriptionCase> {};

TEST_P(LongDescription, IsHeldOnceWithinTheMemoryBound) {
  if (emulated()) GTEST_SKIP() << kBoundShownNatively;
  const auto& c = GetParam();
  const std::string before = R"({"ikepolicies":[{"name":"office","description":")" + c.start;
  const std::string after = R"("}]})";
  const BulkAnswer answer{200, before, "d", c.answer - before.size() - after.size(), after};
  RawServer service([&](int fd, const std::string&) { sendBulk(fd, answer); });
  PluginEnv world;
  std::vector<std::string> args = {"ikes"};
  if (c.traced) args.push_back("-v");
  auto r = runBounded(world, args, {{"CF_VPN_ENDPOINT", service.url()}}, kMemoryBound);
  EXPECT_EQ(r.status, 0) << r.out << r.err.substr(0, 2000);
  EXPECT_NE(r.out.find("\noffice   " + c.cell + "   "), std::string::npos) << r.out;
  if (!c.traced) {
    EXPECT_EQ(r.err, "");
  }
}

const std::string kDescribed = "dddddddddddddd...";

INSTANTIATE_TEST_SUITE_P(
    Answers, LongDescription,
    ::testing::Values(
        LongDescriptionCase{"ascii_answer_just_below_the_limit", false, "", kBodyLimit - 1, "d" + kDescribed},
        LongDescriptionCase{"ascii_answer_just_below_the_limit_traced", true, "", kBodyLimit - 1, "d" + kDescribed},
        LongDescriptionCase{"escape_first", false, R"(\/)", 640 * kMiB, "/" + kDescribed},
        LongDescriptionCase{"escape_first_traced", true, R"(\/)", 640 * kMiB, "/" + kDescribed},
        LongDescriptionCase{"accented_letter_first", false, "\xC3\xA9", 640 * kMiB, "\xC3\xA9" + kDescribed},
        LongDescriptionCase{"accented_letter_first_traced", true, "\xC3\xA9", 640 * kMiB, "\xC3\xA9" + kDescribed}),
    [](const auto& info) { return info.param.label; });

struct DeepCase {
  std::string label;
  std::vector<std::string> args;
  int status;
  std::string message;
};

class MillionDeep : public ::testing::TestWithParam<DeepCase> {};

// A million opening brackets: the decoder refuses the document long before the end, and
// nothing on the way (the trace's masking included) recurses over it.
TEST_P(MillionDeep, IsRefusedAsADecodingError) {
  const auto& c = GetParam();
  const std::string deep = R"({"ikepolicies":)" + std::string(1000000, '[');
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(c.status, deep));
  PluginEnv world;
  auto r = runBounded(world, c.args, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MillionDeep,
    ::testing::Values(
        DeepCase{"listing", {"ikes"}, 200, "FAILED\nError on umarshalling response body: exceeded max depth"},
        DeepCase{
            "listing_traced", {"ikes", "-v"}, 200, "FAILED\nError on umarshalling response body: exceeded max depth"},
        DeepCase{"error_answer", {"ikes"}, 500, "FAILED\nUnexpected response using service endpoint "}),
    [](const auto& info) { return info.param.label; });

// --- Invalid UTF-8 wherever names are shown --------------------------------------------

struct Utf8Case {
  std::string label;
  std::vector<std::string> args;
  std::string path;
  int status;
  std::string body;
  int exitStatus;
  std::string shown;  // expected within standard output
};

class InvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidUtf8, IsReplacedNotFatal) {
  const auto& c = GetParam();
  TestServer service;
  service.respond("GET", c.path, testsupport::reply(c.status, c.body));
  PluginEnv world;
  auto r = runBounded(world, c.args, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, c.exitStatus) << r.out;
  EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(Names, InvalidUtf8,
                         ::testing::Values(Utf8Case{"truncated_sequence_in_a_shown_name",
                                                    {"ike", "x"},
                                                    "/v3/vpns/ikepolicies",
                                                    200,
                                                    "{\"name\":\"site\xE2\x82\"}",
                                                    0,
                                                    "Name:                   site" + kReplacement},
                                           Utf8Case{"overlong_slash_in_a_listed_name",
                                                    {"ipsecs"},
                                                    "/v3/vpns/ipsecpolicies",
                                                    200,
                                                    "{\"ipsecpolicies\":[{\"name\":\"a\xC0\xAF\"}]}",
                                                    0,
                                                    "\na" + kReplacement + kReplacement},
                                           Utf8Case{"encoded_surrogate_in_a_gateway_name",
                                                    {"gateways"},
                                                    "/v3/vpns/gateways",
                                                    200,
                                                    "{\"gateways\":[{\"name\":\"\xED\xA0\x80gw\"}]}",
                                                    0,
                                                    "\n" + kReplacement + kReplacement + kReplacement + "gw"},
                                           Utf8Case{"invalid_bytes_in_a_member_name",
                                                    {"connections"},
                                                    "/v3/vpns/connections",
                                                    200,
                                                    "{\"connections\":[{\"name\":\"c\",\"\xFF\xFE\":1}]}",
                                                    0,
                                                    "\nc "},
                                           Utf8Case{"invalid_bytes_in_the_listing_name",
                                                    {"ikes"},
                                                    "/v3/vpns/ikepolicies",
                                                    200,
                                                    "{\"ike\xFFpolicies\":3}",
                                                    1,
                                                    "FAILED\nike" + kReplacement +
                                                        "policies is of a type I don't know how to handle."},
                                           Utf8Case{"invalid_bytes_in_an_error_message",
                                                    {"ikes"},
                                                    "/v3/vpns/ikepolicies",
                                                    404,
                                                    "{\"message\":\"no \xF8\x88\x80\x80\x80 such\"}",
                                                    1,
                                                    "FAILED\nno "}),
                         [](const auto& info) { return info.param.label; });

// --- Line breaks smuggled into header values --------------------------------------------

struct SmuggledCase {
  std::string label;
  std::string cfPrints;       // printf pattern for the stand-in `cf`'s token output; empty: the usual
  std::string spaceGuid;      // as written in the session file (JSON text); empty: the usual
  std::string refusedHeader;  // empty: the request is sent
};

class SmuggledHeader : public ::testing::TestWithParam<SmuggledCase> {};

// A line end inside a header value would end the header and send the rest as one of its
// own. Such a request is neither sent nor traced, and the message names the header only.
TEST_P(SmuggledHeader, IsRefusedBeforeAnythingIsSentOrTraced) {
  const auto& c = GetParam();
  TestServer service;
  service.respond("POST", "/v3/vpns/gateways", testsupport::reply(201, R"({"name":"gw1"})"));
  PluginEnv world;
  if (!c.cfPrints.empty()) {
    world.writeCf("if [ \"$1\" = oauth-token ]; then printf '" + c.cfPrints + "'; exit 0; fi\nexit 1\n");
  }
  if (!c.spaceGuid.empty()) world.writeSession(c.spaceGuid, "dev");
  auto r = world.run({"gateway-create", "gw1", "-v"}, {{"CF_VPN_ENDPOINT", service.url()}});
  if (c.refusedHeader.empty()) {
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(service.count(), 1u);
    EXPECT_EQ(service.last().header("X-Auth-Token"), PluginEnv::kToken);
    return;
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find("FAILED\nError on creating request: header \"" + c.refusedHeader + "\" holds a control character\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("X-Injected"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("X-Injected"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("curl "), std::string::npos) << r.err;
  EXPECT_EQ(service.count(), 0u);
}

const std::string kBearer = std::string("bearer ") + PluginEnv::kToken;

INSTANTIATE_TEST_SUITE_P(
    Values, SmuggledHeader,
    ::testing::Values(SmuggledCase{"token_with_cr_lf_inside", kBearer + "\\r\\nX-Injected: yes\\n", "", "X-Auth-Token"},
                      SmuggledCase{"token_with_lf_inside", kBearer + "\\nX-Injected: yes\\n", "", "X-Auth-Token"},
                      SmuggledCase{"space_guid_with_cr_lf", "", "space\\r\\nX-Injected: yes", "X-Auth-Project-Id"},
                      // The line end after the token is trimmed with the other white space.
                      SmuggledCase{"token_ending_in_cr_lf", kBearer + "\\r\\n", "", ""}),
    [](const auto& info) { return info.param.label; });

}  // namespace
