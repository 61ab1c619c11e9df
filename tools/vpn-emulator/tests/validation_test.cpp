// What the service refuses in a body, and that a refused request changes nothing.
#include <gtest/gtest.h>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// One request that must be refused. The target is relative to /v3/vpns, the label only identifies
// the row in a failure report, and messagePart needs to occur somewhere in the message, so a row
// can pin a whole sentence or just its telling words.
struct Refusal {
  std::string label;
  std::string method;
  std::string target;
  std::string body;
  int status;
  std::string messagePart;
};

// A space with a gateway, its two policies and a connection using them, plus a second
// gateway with a policy of its own.
class ValidationTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so the emulator has to stay above the
  // client, which takes its port.
  RunningEmulator emulator{{}};
  ServiceClient client{emulator.port()};
  // What the four collections listed once SetUp had finished; expectRefused compares against it,
  // so a test that adds something itself has to do so after that call.
  Json before;

  void SetUp() override {
    ASSERT_NE(emulator.port(), 0) << emulator.log();
    // The order matters: a policy or connection names its gateway, and an unknown gateway is
    // answered with 404, so the gateways come first. Later rows lean on these values: ike-of-gw2
    // is the policy of the wrong gateway, and c1's dpd interval of 30 is what an update with a
    // timeout of 20 is checked against.
    for (auto [target, body] : std::vector<std::pair<std::string, std::string>>{
             {"/gateways", R"({"name": "gw1"})"},
             {"/gateways", R"({"name": "gw2"})"},
             {"/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})"},
             {"/ikepolicies", R"({"name": "ike-of-gw2", "lifetime": {}, "gateway_name": "gw2"})"},
             {"/ipsecpolicies", R"({"name": "ipsec1", "lifetime": {}, "gateway_name": "gw1"})"},
             {"/connections", R"({"name": "c1", "psk": "k", "customer_gateway": "203.0.113.7",
                                 "gateway_name": "gw1", "dpd": {"interval": 30, "timeout": 120}})"},
         }) {
      // A fatal failure in SetUp keeps the test body from running, so no row is judged against a
      // half-filled space.
      ASSERT_EQ(client.post("/v3/vpns" + target, body).status, 201) << body;
    }
    before = everything();
  }

  // Reads the state through the same list requests a client would use, and keys each answer by its
  // collection so that a mismatch shows where the change happened. A change that the lists do not
  // show would go unnoticed.
  Json everything() const {
    Json all = Json::object();
    for (auto collection : {"gateways", "ikepolicies", "ipsecpolicies", "connections"}) {
      all[collection] = client.get(std::string("/v3/vpns/") + collection).json;
    }
    return all;
  }

  // Sends the rows one after another to the same emulator and compares the state once at the end.
  // A row that wrongly gets through therefore shows up twice, by its status and in the final
  // comparison, and may also disturb the rows after it.
  void expectRefused(const std::vector<Refusal>& refusals) {
    for (const auto& refusal : refusals) {
      // The trace lasts for one turn of the loop, so each failure is reported with the label of
      // its own row only.
      SCOPED_TRACE(refusal.label);
      Answer answer = client.send(refusal.method, "/v3/vpns" + refusal.target, refusal.body);
      EXPECT_EQ(answer.status, refusal.status) << answer.body;
      // Fatal because the next check reads the message as a text, which only an error body is sure
      // to have. It leaves this function at once, so the remaining rows and the final comparison
      // are skipped.
      ASSERT_TRUE(isErrorBody(answer.json)) << answer.body;
      EXPECT_NE(answer.json["message"].get<std::string>().find(refusal.messagePart), std::string::npos)
          << answer.json["message"];
    }
    EXPECT_EQ(everything(), before) << "a refused request must change nothing";
  }
};

const std::string ike = "/ikepolicies";
// A fragment without braces, holding what a policy needs besides its name, so that a row's own
// fault is the only one in the body. A row opens the object, ends its own members with a comma and
// closes the object: {"name": "", followed by this and } gives {"name": "", "lifetime": {},
// "gateway_name": "gw1"}.
const std::string withGateway = R"("lifetime": {}, "gateway_name": "gw1")";

// Limits are probed one step outside: a name of 256 bytes against 255, a lifetime of 59 against
// 60. Malformed values expect 400, while a well-formed reference to a gateway that does not exist
// expects 404. The last rows repeat a few checks on IPsec policies and on PUT, to show that
// neither route skips them.
TEST_F(ValidationTest, PolicyBodies) {
  expectRefused({
      {"no name", "POST", ike, "{" + withGateway + "}", 400, "Missing name"},
      {"empty name", "POST", ike, R"({"name": "", )" + withGateway + "}", 400, "Invalid name: must not be empty"},
      {"name of the wrong type", "POST", ike, R"({"name": 7, )" + withGateway + "}", 400,
       "Invalid name: expected a text"},
      {"name with a control character", "POST", ike, R"({"name": "a\u001bb", )" + withGateway + "}", 400,
       "must not contain control characters"},
      {"name too long", "POST", ike, R"({"name": ")" + std::string(256, 'n') + R"(", )" + withGateway + "}", 400,
       "at most 255 bytes"},
      {"unknown encryption", "POST", ike, R"({"name": "p", "encryption_algorithm": "des", )" + withGateway + "}", 400,
       "Invalid encryption_algorithm 'des': expected one of 3des, aes-128, aes-192, aes-256."},
      {"unknown auth algorithm", "POST", ike, R"({"name": "p", "auth_algorithm": "md5", )" + withGateway + "}", 400,
       "Invalid auth_algorithm 'md5'"},
      {"unknown pfs group", "POST", ike, R"({"name": "p", "pfs": "group1", )" + withGateway + "}", 400,
       "Invalid pfs 'group1': expected one of group2, group5, group14."},
      {"lifetime below 60 seconds", "POST", ike, R"({"name": "p", "lifetime": {"value": "59"}, "gateway_name": "gw1"})",
       400, "Invalid lifetime.value '59': expected a whole number of at least 60."},
      {"lifetime not a number", "POST", ike, R"({"name": "p", "lifetime": {"value": "1h"}, "gateway_name": "gw1"})",
       400, "Invalid lifetime.value '1h'"},
      {"lifetime with a fraction", "POST", ike,
       R"({"name": "p", "lifetime": {"value": 3600.5}, "gateway_name": "gw1"})", 400, "Invalid lifetime.value"},
      {"lifetime in other units", "POST", ike,
       R"({"name": "p", "lifetime": {"units": "minutes"}, "gateway_name": "gw1"})", 400,
       "Invalid lifetime.units 'minutes'"},
      {"lifetime not an object", "POST", ike, R"({"name": "p", "lifetime": "3600", "gateway_name": "gw1"})", 400,
       "Invalid lifetime: expected an object"},
      {"unknown lifetime member", "POST", ike, R"({"name": "p", "lifetime": {"unit": "s"}, "gateway_name": "gw1"})",
       400, "Unknown attribute 'lifetime.unit' for an IKE policy."},
      {"member the plug-in never sends", "POST", ike, R"({"name": "p", "ike_version": "v2", )" + withGateway + "}", 400,
       "Unknown attribute 'ike_version' for an IKE policy."},
      {"id is the service's to assign", "POST", ike, R"({"name": "p", "id": "x", )" + withGateway + "}", 400,
       "Attribute 'id' is assigned by the service"},
      {"no gateway", "POST", ike, R"({"name": "p", "lifetime": {}})", 400, "Missing gateway_name"},
      {"unknown gateway", "POST", ike, R"({"name": "p", "lifetime": {}, "gateway_name": "nope"})", 404,
       "Gateway 'nope' was not found."},
      {"unknown gateway id", "POST", ike, R"({"name": "p", "lifetime": {}, "gateway_id": "nope"})", 404,
       "Gateway with id 'nope' was not found."},
      {"IPsec policies are checked alike", "POST", "/ipsecpolicies",
       R"({"name": "p", "transform_protocol": "ah", )" + withGateway + "}", 400,
       "Unknown attribute 'transform_protocol' for an IPsec policy."},
      {"updates are checked too", "PUT", "/ipsecpolicies?name=ipsec1", R"({"encryption_algorithm": "aes-512"})", 400,
       "Invalid encryption_algorithm 'aes-512'"},
      {"an update cannot empty the name", "PUT", "/ipsecpolicies?name=ipsec1", R"({"name": ""})", 400,
       "Invalid name: must not be empty"},
  });
}

// Two kinds of refused member are told apart by message: gateway_ip is reported as unknown,
// whereas ike_id is recognised and reported as assigned by the service.
TEST_F(ValidationTest, GatewayBodies) {
  expectRefused({
      {"no name", "POST", "/gateways", R"({"type": "ipsec"})", 400, "Missing name: a gateway needs one."},
      {"empty type", "POST", "/gateways", R"({"name": "g", "type": ""})", 400, "Invalid type: must not be empty"},
      {"address is the service's to choose", "POST", "/gateways", R"({"name": "g", "gateway_ip": "192.0.2.1"})", 400,
       "Unknown attribute 'gateway_ip' for a gateway."},
      {"policy ids are the service's", "POST", "/gateways", R"({"name": "g", "ike_id": "x"})", 400,
       "Attribute 'ike_id' is assigned by the service"},
      {"space of the wrong type", "POST", "/gateways", R"({"name": "g", "space": ["a"]})", 400,
       "Invalid space: expected a text"},
  });
}

const std::string connection = "/connections";
// Builds a connection body that is complete without additions; the outer brace stays open until
// the end so that members can be appended. An appended member may repeat one of the defaults:
// passing "psk": "" yields a body with "psk": "k" first and "psk": "" last. The rows that do so
// rely on the last of two equal names winning, as their messages quote the appended value.
std::string connectionWith(const std::string& members) {
  return R"({"name": "c", "psk": "k", "customer_gateway": "203.0.113.9", "gateway_name": "gw1", "dpd": {})" +
         (members.empty() ? "" : ", " + members) + "}";
}

TEST_F(ValidationTest, ConnectionBodies) {
  expectRefused({
      {"no psk", "POST", connection, R"({"name": "c", "customer_gateway": "203.0.113.9", "gateway_name": "gw1"})", 400,
       "Missing psk"},
      {"empty psk", "POST", connection, connectionWith(R"("psk": "")"), 400, "Invalid psk: must not be empty"},
      {"no customer gateway", "POST", connection, R"({"name": "c", "psk": "k", "gateway_name": "gw1"})", 400,
       "Missing customer_gateway"},
      {"no gateway", "POST", connection, R"({"name": "c", "psk": "k", "customer_gateway": "203.0.113.9"})", 400,
       "Missing gateway_name"},
      {"customer gateway not an address", "POST", connection, connectionWith(R"("customer_gateway": "1.2.3")"), 400,
       "Invalid customer_gateway '1.2.3': expected an IPv4 or IPv6 address."},
      {"customer gateway is the gateway itself", "POST", connection,
       connectionWith(R"("customer_gateway": "198.51.100.1")"), 400, "is the address of gateway 'gw1' itself"},
      {"peer address not an address", "POST", connection, connectionWith(R"("peer_address": "office")"), 400,
       "Invalid peer_address 'office'"},
      {"subnet with host bits", "POST", connection, connectionWith(R"("customer_subnets": ["192.168.10.1/24"])"), 400,
       "Invalid customer_subnets item '192.168.10.1/24': host bits are set"},
      {"subnet prefix too long", "POST", connection, connectionWith(R"("customer_subnets": ["10.0.0.0/33"])"), 400,
       "expected a prefix length from 0 to 32"},
      {"subnet without a prefix", "POST", connection, connectionWith(R"("customer_subnets": ["10.0.0.0"])"), 400,
       "expected a network in CIDR form"},
      {"subnet with the quote that a quoted list leaves", "POST", connection,
       connectionWith(R"("customer_subnets": ["192.168.10.0/24\"", "\"1.1.1.0/24"])"), 400,
       "Invalid customer_subnets item '192.168.10.0/24\"'"},
      {"the usage example typed with JSON quotes", "POST", connection,
       connectionWith(R"("customer_subnets": ["10.2.0.0/16\"", "\"10.3.0.0/16"])"), 400,
       "Invalid customer_subnets item '10.2.0.0/16\"': unexpected character '\"'; expected a network in CIDR form"},
      {"a quote before the address", "POST", connection, connectionWith(R"("customer_subnets": ["\"10.3.0.0/16"])"),
       400, "Invalid customer_subnets item '\"10.3.0.0/16': unexpected character '\"'"},
      {"a space after the comma", "POST", connection,
       connectionWith(R"("customer_subnets": ["10.2.0.0/16", " 10.3.0.0/16"])"), 400,
       "Invalid customer_subnets item ' 10.3.0.0/16': unexpected character a space"},
      {"a control character", "POST", connection, connectionWith(R"("customer_subnets": ["10.2.0.0/16\t"])"), 400,
       "unexpected character byte 0x09"},
      {"subnets not a list", "POST", connection, connectionWith(R"("customer_subnets": "10.0.0.0/8")"), 400,
       "Invalid customer_subnets: expected a list"},
      {"subnet twice", "POST", connection, connectionWith(R"("customer_subnets": ["10.0.0.0/8", "10.0.0.0/8"])"), 400,
       "is listed twice"},
      {"IPv6 subnet with host bits", "POST", connection, connectionWith(R"("customer_subnets": ["2001:db8::1/64"])"),
       400, "host bits are set"},
      {"unknown dpd action", "POST", connection,
       R"({"name": "c", "psk": "k", "customer_gateway": "203.0.113.9", "gateway_name": "gw1", "dpd": {"action": "wait"}})",
       400, "Invalid dpd.action 'wait': expected one of hold, clear, restart, disabled, restart-by-peer."},
      {"dpd timeout not above the interval", "POST", connection,
       R"({"name": "c", "psk": "k", "customer_gateway": "203.0.113.9", "gateway_name": "gw1",
           "dpd": {"interval": "30", "timeout": "30"}})",
       400, "Invalid dpd: timeout (30) must be greater than interval (30)."},
      {"dpd interval of zero", "POST", connection,
       R"({"name": "c", "psk": "k", "customer_gateway": "203.0.113.9", "gateway_name": "gw1", "dpd": {"interval": 0}})",
       400, "Invalid dpd.interval '0': expected a whole number of at least 1."},
      {"mtu too small", "POST", connection, connectionWith(R"("mtu": "67")"), 400,
       "Invalid mtu '67': expected a whole number from 68 to 65535."},
      {"mtu a boolean", "POST", connection, connectionWith(R"("mtu": true)"), 400, "Invalid mtu 'true'"},
      {"admin state in other spelling", "POST", connection, connectionWith(R"("admin_state": "Up")"), 400,
       "Invalid admin_state 'Up': expected one of UP, DOWN."},
      {"unknown initiator", "POST", connection, connectionWith(R"("initiator": "both")"), 400,
       "Invalid initiator 'both': expected one of bi-directional, response-only."},
      {"unknown IKE policy", "POST", connection, connectionWith(R"("ikepolicy_name": "nope")"), 404,
       "IKE policy 'nope' was not found."},
      {"policy of another gateway", "POST", connection, connectionWith(R"("ikepolicy_name": "ike-of-gw2")"), 400,
       "IKE policy 'ike-of-gw2' belongs to gateway 'gw2', not to gateway 'gw1'."},
      {"unknown policy id", "POST", connection,
       connectionWith(R"("ipsecpolicy_name": "ipsec1", "ipsecpolicy_id": "other")"), 404,
       "IPsec policy with id 'other' was not found."},
      {"unknown member", "POST", connection, connectionWith(R"("gateway_ip": "198.51.100.1")"), 400,
       "Unknown attribute 'gateway_ip' for a connection."},
      {"update checked against the stored dpd", "PUT", "/connections?name=c1", R"({"dpd": {"timeout": "20"}})", 400,
       "Invalid dpd: timeout (20) must be greater than interval (30)."},
      {"update moving to a gateway its policies do not belong to", "PUT", "/connections?name=c1",
       R"({"gateway_name": "gw2", "ikepolicy_name": "ike1", "dpd": {}})", 400,
       "IKE policy 'ike1' belongs to gateway 'gw1', not to gateway 'gw2'."},
  });
}

// A reference may be given by name, by id or by both; when both are present they must lead to the
// same gateway. Ids are assigned by the service, so the id of gw2 is asked for instead of written
// down.
TEST_F(ValidationTest, NameAndIdOfAReferenceMustAgree) {
  const std::string otherGatewayId = client.get("/v3/vpns/gateways?name=gw2").json["id"];
  expectRefused({
      {"policy", "POST", ike,
       R"({"name": "p", "lifetime": {}, "gateway_name": "gw1", "gateway_id": ")" + otherGatewayId + R"("})", 400,
       "gateway_name 'gw1' and gateway_id '" + otherGatewayId + "' name different gateways."},
  });
  // The matching pair must be accepted, which shows that giving both is not refused as such. It
  // has to follow expectRefused, because the policy it creates would make the comparison with the
  // earlier state fail.
  Answer agreeing = client.post("/v3/vpns/ikepolicies", R"({"name": "p", "lifetime": {}, "gateway_name": "gw2",
                                                            "gateway_id": ")" +
                                                            otherGatewayId + R"("})");
  EXPECT_EQ(agreeing.status, 201) << agreeing.body;
}

TEST_F(ValidationTest, ValidationMessagesNeverRepeatThePsk) {
  // One byte over the limit of 128, so the value is refused for its length alone; a single
  // repeated letter makes any echo easy to find.
  const std::string psk = std::string(129, 'p');
  Answer answer = client.post("/v3/vpns/connections", connectionWith(R"("psk": ")" + psk + R"(")"));
  EXPECT_EQ(answer.status, 400);
  // Compared in full, unlike the message parts in the tables, so that nothing extra can slip into
  // the text.
  EXPECT_EQ(answer.json["message"], "Invalid psk: must be at most 128 bytes long.");
  // Searches the raw body rather than just the message, and for a short run of five letters, so a
  // shortened or partial echo in any member is caught as well.
  EXPECT_EQ(answer.body.find("ppppp"), std::string::npos);
}

}  // namespace
}  // namespace emulator_test
