// Runs the plug-in executable against a loopback service, the way the host starts it,
// and checks exit status, output and the request that arrived.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::TestServer;

namespace {

// Serves as one object in the create, show and update answers and as an array element in the
// listing. It carries "id", "tenant_id" and "gateway_uuid", which the exact text expected in
// SingleView leaves no room for, and a nested lifetime whose 3600 has to come out under
// "Lifetime(Sec)".
const char* kIke =
    R"({"name":"office","description":"Head office","encryption_algorithm":"aes-128","pfs":"group5",)"
    R"("ike_version":"v1","negotiation_mode":"main","auth_algorithm":"sha1",)"
    R"("lifetime":{"units":"seconds","value":3600},"id":"ike-1","tenant_id":"t-1","gateway_uuid":"g-1"})";
// The value 7200 differs from the 3600 of kIke, so the end of the output tells which policy was
// shown. The lifetime is a number here, while the request body of ipsec_create sends it as the
// text "7200".
const char* kIpsec =
    R"({"name":"tunnel","description":"","encryption_algorithm":"aes-256","pfs":"group14","auth_algorithm":"sha256",)"
    R"("lifetime":{"units":"seconds","value":7200},"id":"p-1","encapsulation_mode":"tunnel","transform_protocol":"esp"})";
const char* kGateway = R"({"name":"gw1","type":"vyatta","gateway_ip":"169.45.1.2","id":"gw-1","space":"s",)"
                       R"("subnets":{"allSingleContainers":["10.0.0.0/24"],"allContainerGroups":[]}})";
// Holds "psk" and "mtu", neither of which may appear in the single view, and a "dpd" object that
// the view spreads over three rows. Changing a value here means changing the expected text in
// ConnectionShowsDeadPeerDetectionAndHidesTheKey as well.
const char* kConnection =
    R"({"name":"site-a","description":"to branch","gateway_ip":"169.45.1.2","status":"ACTIVE",)"
    R"("customer_gateway":"203.0.113.9","customer_gateway_id":"peer-1","customer_subnets":["192.168.10.0/24","1.1.1.0/24"],)"
    R"("ikepolicy_name":"office","ipsecpolicy_name":"tunnel","admin_state":"UP",)"
    R"("dpd":{"action":"hold","interval":30,"timeout":120},"initiator":"bi-directional","psk":"sekrit-psk-1","mtu":1500})";

// One run of the plug-in: what to start it with, what the service answers, and what must be seen
// in the request and on standard output. The fields are filled by position in the table below, so
// adding or moving one means changing every case.
struct CommandCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores only; hence "ike_create" for the command "ike-create".
  std::string label;
  // One element for each argument, so a name with a blank, such as "my tunnel", stays a single
  // argument without quoting.
  std::vector<std::string> args;
  // Used twice: to set up the service's answer and to check the request that arrived.
  std::string method;
  std::string path;    // path the service answers on (no query)
  int status;          // status the service answers with
  std::string answer;  // body the service answers with
  // Compared in its escaped form: for the argument "my tunnel" the path is
  // "/v3/vpns/ipsecpolicies" and the target "/v3/vpns/ipsecpolicies?name=my%20tunnel".
  std::string target;  // expected request target, query included
  // Being empty or not also decides whether a Content-Type header is expected.
  std::string body;    // expected request body ("" for none)
  // Written without its line break, which the test adds before comparing.
  std::string firstLine;
  std::string lastLines;  // expected end of standard output
};

// The messages in the table bring a line break of their own, so okTail("IKE was created.\n") gives
// "OK\nIKE was created.\n\n": the output has to end with an empty line.
std::string okTail(const std::string& message) { return "OK\n" + message + "\n"; }

// Has no members: environment and service are built in the test body, so each case starts with
// fresh ones and its request count begins at zero.
class CommandTable : public ::testing::TestWithParam<CommandCase> {};

// Starts the plug-in once per case and checks the run from both ends: first how it ended, then the
// request the service recorded, then the first line and the end of standard output. The middle of
// the output is not compared here; the SingleView and ListView tests below compare whole texts.
TEST_P(CommandTable, RunsAgainstTheService) {
  const CommandCase& c = GetParam();
  PluginEnv world;
  TestServer service;
  // Has to come before the run, since the request arrives while the plug-in is running. The path
  // is given without a query, yet it also answers a target such as "/v3/vpns/gateways?name=gw1".
  service.respond(c.method, c.path, testsupport::reply(c.status, c.answer));
  auto r = world.run(c.args, {{"CF_VPN_ENDPOINT", service.url()}});

  // A failure here does not stop the test, so the request checks below can still show how far the
  // run came; both output streams are printed to help.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // Exactly one, so a repeated request or an extra lookup fails the case too. It is an ASSERT
  // because the checks that follow read the last request, which means nothing if none came.
  ASSERT_EQ(service.count(), 1u);
  auto req = service.last();
  EXPECT_EQ(req.method, c.method);
  // Covers the escaping of names: "site a&b" must arrive as "name=site%20a%26b". With a bare "&"
  // the query value would end after "site a".
  EXPECT_EQ(req.target, c.target);
  // Compared as text, not as parsed JSON, so the order of the members, the lack of blanks and the
  // quotes around option values such as "7200" all count.
  EXPECT_EQ(req.body, c.body);
  EXPECT_EQ(req.header("Accept"), "application/json");
  // The token must stand alone: the header has no "bearer " in front of it.
  EXPECT_EQ(req.header("X-Auth-Token"), PluginEnv::kToken);
  // The same for all cases, even gateway_create with "-s other": that option goes into the body as
  // "space" and leaves this header as it was.
  EXPECT_EQ(req.header("X-Auth-Project-Id"), "space-guid-1");
  // Works in both directions: creates and updates must send the header, while the GET and DELETE
  // cases, whose expected body is "", must not.
  EXPECT_EQ(req.hasHeader("Content-Type"), !c.body.empty());
  if (!c.body.empty()) {
    EXPECT_EQ(req.header("Content-Type"), "application/json");
  }
  // If the output has no line break at all, find gives npos, adding 1 wraps it to 0 and the left
  // side becomes "". That differs from the expected line, so the check fails cleanly instead of
  // throwing.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.firstLine + "\n");
  // Guards the subtraction on the next line: sizes are unsigned, so an output shorter than the
  // expected end would wrap to a huge position and substr would throw.
  ASSERT_GE(r.out.size(), c.lastLines.size());
  EXPECT_EQ(r.out.substr(r.out.size() - c.lastLines.size()), c.lastLines) << r.out;
}

const std::string kEmptyLifetime = R"({"name":"office","lifetime":{}})";

// Five operations (create, list, show, delete, update) on four kinds of resource make the twenty
// cases. Lists send no query; show, delete and update name the resource in the query, and creates
// name it in the body. Options not given are left out of the body, but the nested objects stay
// even when empty: ike-update with only "-d" still sends "lifetime":{}, and connection-update
// sends "dpd":{}. Admin state is translated: "up" is sent as "UP" and "false" as "DOWN". The
// expected ends of tables include the three blanks after the last cell.
INSTANTIATE_TEST_SUITE_P(
    AllTwenty, CommandTable,
    ::testing::Values(
        CommandCase{"ike_create",
                    {"ike-create", "office", "-g", "gw1"},
                    "POST",
                    "/v3/vpns/ikepolicies",
                    201,
                    kIke,
                    "/v3/vpns/ikepolicies",
                    R"({"name":"office","lifetime":{},"gateway_name":"gw1"})",
                    "Creating ike 'office' in space dev...",
                    okTail("IKE was created.\n")},
        CommandCase{
            "ipsec_create",
            {"ipsec-create", "tunnel", "-e", "aes-256", "-pfs", "group14", "-lv", "7200", "-lu", "seconds"},
            "POST",
            "/v3/vpns/ipsecpolicies",
            201,
            kIpsec,
            "/v3/vpns/ipsecpolicies",
            R"({"name":"tunnel","encryption_algorithm":"aes-256","pfs":"group14","lifetime":{"units":"seconds","value":"7200"}})",
            "Creating ipsec 'tunnel' in space dev...",
            okTail("IPSec was created.\n")},
        CommandCase{"connection_create",
                    {"connection-create",
                     "site-a",
                     "-g",
                     "gw1",
                     "-k",
                     "sekrit-psk-1",
                     "-subnets",
                     "[\"192.168.10.0/24\",\"1.1.1.0/24\"]",
                     "-cip",
                     "203.0.113.9",
                     "-admin_state",
                     "up",
                     "-dpd-action",
                     "hold",
                     "-dpd-interval",
                     "30",
                     "-dpd-timeout",
                     "120",
                     "-ike",
                     "office",
                     "-ipsec",
                     "tunnel",
                     "-peer_id",
                     "peer-1",
                     "-i",
                     "bi-directional",
                     "-m",
                     "1500"},
                    "POST",
                    "/v3/vpns/connections",
                    201,
                    kConnection,
                    "/v3/vpns/connections",
                    R"({"name":"site-a","admin_state":"UP","ikepolicy_name":"office","initiator":"bi-directional",)"
                    R"("ipsecpolicy_name":"tunnel","mtu":"1500","psk":"sekrit-psk-1",)"
                    R"("customer_subnets":["192.168.10.0/24\"","\"1.1.1.0/24"],)"
                    R"("dpd":{"action":"hold","interval":"30","timeout":"120"},"gateway_name":"gw1",)"
                    R"("customer_gateway":"203.0.113.9","customer_gateway_id":"peer-1"})",
                    "Creating connection 'site-a' in space dev...",
                    okTail("Connection was created.\n")},
        CommandCase{"gateway_create",
                    {"gateway-create", "gw1", "-t", "vyatta", "-s", "other"},
                    "POST",
                    "/v3/vpns/gateways",
                    201,
                    kGateway,
                    "/v3/vpns/gateways",
                    R"({"name":"gw1","type":"vyatta","space":"other"})",
                    "Creating gateway 'gw1' in space dev...",
                    okTail("Gateway was created.\n")},
        CommandCase{"ikes",
                    {"ikes"},
                    "GET",
                    "/v3/vpns/ikepolicies",
                    200,
                    std::string(R"({"ikepolicies":[)") + kIke + "]}",
                    "/v3/vpns/ikepolicies",
                    "",
                    "Getting ikes in space dev...",
                    "   3600   \n"},
        CommandCase{"ipsecs",
                    {"ipsecs"},
                    "GET",
                    "/v3/vpns/ipsecpolicies",
                    200,
                    std::string(R"({"ipsecpolicies":[)") + kIpsec + "]}",
                    "/v3/vpns/ipsecpolicies",
                    "",
                    "Getting ipsecs in space dev...",
                    "   7200   \n"},
        CommandCase{"connections",
                    {"connections"},
                    "GET",
                    "/v3/vpns/connections",
                    200,
                    std::string(R"({"ipsec_site_connections":[)") + kConnection + "]}",
                    "/v3/vpns/connections",
                    "",
                    "Getting connections in space dev...",
                    "   UP   \n"},
        CommandCase{"gateways",
                    {"gateways"},
                    "GET",
                    "/v3/vpns/gateways",
                    200,
                    std::string(R"({"gateways":[)") + kGateway + "]}",
                    "/v3/vpns/gateways",
                    "",
                    "Getting gateways in space dev...",
                    "[10.0.0.0/24]           []   \n"},
        CommandCase{"ike",
                    {"ike", "office"},
                    "GET",
                    "/v3/vpns/ikepolicies",
                    200,
                    kIke,
                    "/v3/vpns/ikepolicies?name=office",
                    "",
                    "Getting ike 'office' in space dev...",
                    "Lifetime(Sec):          3600   \n"},
        CommandCase{"ipsec",
                    {"ipsec", "my tunnel"},
                    "GET",
                    "/v3/vpns/ipsecpolicies",
                    200,
                    kIpsec,
                    "/v3/vpns/ipsecpolicies?name=my%20tunnel",
                    "",
                    "Getting ipsec 'my tunnel' in space dev...",
                    "Lifetime(Sec):          7200   \n"},
        CommandCase{"connection",
                    {"connection", "site-a"},
                    "GET",
                    "/v3/vpns/connections",
                    200,
                    kConnection,
                    "/v3/vpns/connections?name=site-a",
                    "",
                    "Getting connection 'site-a' in space dev...",
                    "Initiator:                      bi-directional   \n"},
        CommandCase{"gateway",
                    {"gateway", "gw1"},
                    "GET",
                    "/v3/vpns/gateways",
                    200,
                    kGateway,
                    "/v3/vpns/gateways?name=gw1",
                    "",
                    "Getting gateway 'gw1' in space dev...",
                    "All Scalable Groups:     []   \n"},
        CommandCase{"ike_delete",
                    {"ike-delete", "office"},
                    "DELETE",
                    "/v3/vpns/ikepolicies",
                    200,
                    "{}",
                    "/v3/vpns/ikepolicies?name=office",
                    "",
                    "Deleting ike 'office' in space dev...",
                    "OK\n\n"},
        CommandCase{"ipsec_delete",
                    {"ipsec-delete", "tunnel"},
                    "DELETE",
                    "/v3/vpns/ipsecpolicies",
                    200,
                    "{}",
                    "/v3/vpns/ipsecpolicies?name=tunnel",
                    "",
                    "Deleting ipsec 'tunnel' in space dev...",
                    "OK\n\n"},
        CommandCase{"connection_delete",
                    {"connection-delete", "site a&b"},
                    "DELETE",
                    "/v3/vpns/connections",
                    200,
                    "{}",
                    "/v3/vpns/connections?name=site%20a%26b",
                    "",
                    "Deleting connection 'site a&b' in space dev...",
                    "OK\n\n"},
        CommandCase{"gateway_delete",
                    {"gateway-delete", "gw1"},
                    "DELETE",
                    "/v3/vpns/gateways",
                    200,
                    "{}",
                    "/v3/vpns/gateways?name=gw1",
                    "",
                    "Deleting gateway 'gw1' in space dev...",
                    "OK\n\n"},
        CommandCase{"ike_update",
                    {"ike-update", "office", "-d", "New text"},
                    "PUT",
                    "/v3/vpns/ikepolicies",
                    200,
                    kIke,
                    "/v3/vpns/ikepolicies?name=office",
                    R"({"description":"New text","lifetime":{}})",
                    "Updating ike 'office' in space dev...",
                    okTail("IKE was updated.\n")},
        CommandCase{"ipsec_update",
                    {"ipsec-update", "tunnel", "-n", "tunnel2", "-p", "group2"},
                    "PUT",
                    "/v3/vpns/ipsecpolicies",
                    200,
                    kIpsec,
                    "/v3/vpns/ipsecpolicies?name=tunnel",
                    R"({"name":"tunnel2","pfs":"group2","lifetime":{}})",
                    "Updating ipsec 'tunnel' in space dev...",
                    okTail("IPSec was updated.\n")},
        CommandCase{"connection_update",
                    {"connection-update", "site-a", "-as", "false", "-k", "new-psk-77"},
                    "PUT",
                    "/v3/vpns/connections",
                    200,
                    kConnection,
                    "/v3/vpns/connections?name=site-a",
                    R"({"admin_state":"DOWN","psk":"new-psk-77","dpd":{}})",
                    "Updating connection 'site-a' in space dev...",
                    okTail("Connection was updated.\n")},
        CommandCase{"gateway_update",
                    {"gateway-update", "gw 1", "-n", "gw2"},
                    "PUT",
                    "/v3/vpns/gateways",
                    200,
                    kGateway,
                    "/v3/vpns/gateways?name=gw%201",
                    R"({"name":"gw2"})",
                    "Updating gateway 'gw 1' in space dev...",
                    okTail("Gateway was updated.\n")}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.label; });

// The whole output of a single view: titles with ":" in the handler's order, values
// beside them, hidden members gone, the lifetime flattened.
TEST(SingleView, IkePolicyIsShownAsFieldAndValueRows) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, kIke));
  auto r = world.run({"ike", "office"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  // Values start in one column, three blanks after the longest title: "Encryption Algorithm:" has
  // 21 characters, so they begin after 24. A longer title would shift every row, and the trailing
  // blanks are part of the text.
  EXPECT_EQ(r.out,
            "Getting ike 'office' in space dev...\n"
            "                           \n"
            "Name:                   office   \n"
            "Description:            Head office   \n"
            "Encryption Algorithm:   aes-128   \n"
            "PFS:                    group5   \n"
            "IKE Version:            v1   \n"
            "Negotiation Mode:       main   \n"
            "Auth Algorithm:         sha1   \n"
            "Lifetime(Sec):          3600   \n");
}

// Compares the whole output, so a row for the pre-shared key, or for "mtu", would fail the test
// without a check of its own.
TEST(SingleView, ConnectionShowsDeadPeerDetectionAndHidesTheKey) {
  PluginEnv world;
  // The same text as "psk" in kConnection; the two have to be changed together.
  world.addSecret("sekrit-psk-1");
  TestServer service;
  service.respond("GET", "/v3/vpns/connections", testsupport::reply(200, kConnection));
  auto r = world.run({"connection", "site-a"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  // The "dpd" members come out as interval, timeout and action although the answer has the action
  // first, so the order is the view's and not that of the JSON. Subnets are shown in brackets with
  // a blank between them, without quotes or commas.
  EXPECT_EQ(r.out,
            "Getting connection 'site-a' in space dev...\n"
            "                                   \n"
            "Name:                           site-a   \n"
            "Description:                    to branch   \n"
            "Gateway IP:                     169.45.1.2   \n"
            "Status:                         ACTIVE   \n"
            "Customer Gateway:               203.0.113.9   \n"
            "Customer Gateway ID(Peer ID):   peer-1   \n"
            "Customer Subnets:               [192.168.10.0/24 1.1.1.0/24]   \n"
            "Ikepolicy Name:                 office   \n"
            "Ipsecpolicy Name:               tunnel   \n"
            "Admin State:                    UP   \n"
            "Keep Alive Interval(Sec):       30   \n"
            "Keep Alive Timeout(Sec):        120   \n"
            "Action on Dead Peer:            hold   \n"
            "Initiator:                      bi-directional   \n");
}

TEST(ListView, IkePoliciesAreOneRowEachWithShortenedDescriptions) {
  PluginEnv world;
  TestServer service;
  // Each policy probes an edge. The description of "a" has 18 characters and stays whole; that of
  // "bb" has 19 and is cut to 15 plus "...", which makes 18 again. The lifetime of "a" has a value
  // but no units and shows 3600; that of "bb" has units but no value and shows "<nil>". Policy "c"
  // has no lifetime, and its top-level "value" must not be taken for one, so its last cell stays
  // blank.
  service.respond(
      "GET", "/v3/vpns/ikepolicies",
      testsupport::reply(
          200, R"({"ikepolicies":[)"
               R"({"name":"a","description":"exactly eighteen!!","pfs":"group5","lifetime":{"value":3600}},)"
               R"({"name":"bb","description":"nineteen characters","ike_version":"v2","lifetime":{"units":"seconds"}},)"
               R"({"name":"c","value":1000000}]})"));
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  // Every table row is split over two adjacent literals that the compiler joins, so the blanks on
  // both sides of a split count. Members missing from the answer leave blank cells, and the
  // Encryption Algorithm column stays although no policy here has a value for it.
  EXPECT_EQ(r.out,
            "Getting ikes in space dev...\n"
            "Name   Description          Encryption Algorithm   PFS      IKE Version   Negotiation Mode   "
            "Auth Algorithm   Lifetime(Sec)   \n"
            "a      exactly eighteen!!                          group5                                                 "
            "    3600   \n"
            "bb     nineteen charac...                                   v2                                            "
            "    <nil>   \n"
            "c                                                                                                         "
            "       \n");
}

// An empty array is a success with status 0, not an error. The message takes the place of the
// whole table, so no row of column titles may appear either.
TEST(ListView, EmptyListingSaysNothingWasFound) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/gateways", testsupport::reply(200, R"({"gateways":[]})"));
  auto r = world.run({"gateways"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Getting gateways in space dev...\nNo resources were found.\n\n");
}

}  // namespace
