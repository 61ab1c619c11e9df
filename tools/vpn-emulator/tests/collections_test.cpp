// The four collections through their whole life: list, create, show, update (renaming
// included) and delete, each as a table of requests and the answers they must get.
#include <gtest/gtest.h>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// Each test starts its own emulator and so finds no resources. The client is built from the port
// alone: its default token has to be "tok" and its default project space-a, which the expected
// tenant_id values name.
class CollectionsTest : public ::testing::Test {
 protected:
  RunningEmulator emulator{{"--token", "tok"}};
  ServiceClient client{emulator.port()};

  void SetUp() override { ASSERT_NE(emulator.port(), 0) << emulator.log(); }
};

// The steps build on each other, so their order matters. Their paths leave out the /v3/vpns
// prefix, and an expected body names just the members a step is about; the random id, for one, is
// not listed.
TEST_F(CollectionsTest, GatewayLifecycle) {
  runSteps(client,
           {
               {"an empty space lists nothing", "GET", "/gateways", "", 200, R"({"gateways": []})"},
               {"create with only a name gets the service's defaults", "POST", "/gateways", R"({"name": "gw1"})", 201,
                R"({"name": "gw1", "type": "ipsec", "status": "ACTIVE", "gateway_ip": "198.51.100.1",
           "tenant_id": "space-a", "space": "space-a", "connection_id": "",
           "subnets": {"allSingleContainers": ["172.31.0.0/24"], "allContainerGroups": ["172.30.0.0/24"]}})"},
               {"create with every member the plug-in sends", "POST", "/gateways",
                R"({"name": "gw 2", "type": "site", "space": "other text", "connection_id": "c-7"})", 201,
                R"({"name": "gw 2", "type": "site", "space": "other text", "connection_id": "c-7",
           "gateway_ip": "198.51.100.2"})"},
               {"list in creation order", "GET", "/gateways", "", 200,
                R"({"gateways": [{"name": "gw1"}, {"name": "gw 2"}]})"},
               {"show by a name with a blank", "GET", "/gateways?name=gw%202", "", 200,
                R"({"name": "gw 2", "type": "site"})"},
               {"an empty update changes nothing", "PUT", "/gateways?name=gw1", "{}", 200,
                R"({"name": "gw1", "type": "ipsec", "gateway_ip": "198.51.100.1"})"},
               {"rename and retype", "PUT", "/gateways?name=gw1", R"({"name": "gw-east", "type": "branch"})", 200,
                R"({"name": "gw-east", "type": "branch", "gateway_ip": "198.51.100.1"})"},
               {"the old name is gone", "GET", "/gateways?name=gw1", "", 404,
                R"({"statusText": "Not Found", "message": "Gateway 'gw1' was not found."})"},
               {"the new name is there", "GET", "/gateways?name=gw-east", "", 200, R"({"type": "branch"})"},
               {"delete", "DELETE", "/gateways?name=gw-east", "", 200, R"({"deleted": "gw-east"})"},
               {"a deleted gateway is not listed", "GET", "/gateways", "", 200, R"({"gateways": [{"name": "gw 2"}]})"},
               {"deleting twice finds nothing", "DELETE", "/gateways?name=gw-east", "", 404,
                R"({"message": "Gateway 'gw-east' was not found."})"},
           });
}

// IKE and IPsec policies share their members and rules; the service adds different
// protocol settings to each.
struct PolicyCase {
  std::string collection;
  // The member that holds the array in a list answer. It equals the path here, but connections are
  // listed under ipsec_site_connections, so the two are kept apart.
  std::string listing;
  // Members without braces, put last into the expected body of the first create, so the text must
  // not begin or end with a comma.
  std::string protocolMembers;
};

// Builds the same run for either kind of policy. The gateway is created first because the policies
// refer to it by name.
std::vector<Step> policySteps(const PolicyCase& kind) {
  const std::string path = "/" + kind.collection;
  // The lifetime is filled in member by member: {} gives 3600 seconds, {"value": 86400} keeps the
  // default unit, and the text "28800" comes back as the number 28800. Updating p2 with "3600"
  // changes that value and leaves aes-256 alone. A renamed policy keeps its place, so once p1 is
  // deleted the list reads "p2 renamed", p3.
  return {
      {"the policy's gateway", "POST", "/gateways", R"({"name": "gw1"})", 201, ""},
      {"create with only the required members", "POST", path,
       R"({"name": "p1", "lifetime": {}, "gateway_name": "gw1"})", 201,
       R"({"name": "p1", "description": "", "encryption_algorithm": "aes-128", "auth_algorithm": "sha1",
           "pfs": "group5", "lifetime": {"units": "seconds", "value": 3600}, "gateway_name": "gw1",
           "tenant_id": "space-a", )" +
           kind.protocolMembers + "}"},
      {"create with every setting, numbers as texts", "POST", path,
       R"({"name": "p2", "description": "office", "encryption_algorithm": "aes-256", "pfs": "group14",
           "auth_algorithm": "sha256", "lifetime": {"units": "seconds", "value": "28800"},
           "gateway_name": "gw1"})",
       201,
       R"({"name": "p2", "description": "office", "encryption_algorithm": "aes-256", "pfs": "group14",
           "auth_algorithm": "sha256", "lifetime": {"units": "seconds", "value": 28800}})"},
      {"a lifetime value may also be a JSON number", "POST", path,
       R"({"name": "p3", "lifetime": {"value": 86400}, "gateway_name": "gw1", "encryption_algorithm": "3des"})", 201,
       R"({"lifetime": {"units": "seconds", "value": 86400}, "encryption_algorithm": "3des"})"},
      {"list in creation order", "GET", path, "", 200,
       R"({")" + kind.listing + R"(": [{"name": "p1"}, {"name": "p2"}, {"name": "p3"}]})"},
      {"update the lifetime alone; the rest stays", "PUT", path + "?name=p2", R"({"lifetime": {"value": "3600"}})", 200,
       R"({"name": "p2", "description": "office", "encryption_algorithm": "aes-256",
                "lifetime": {"units": "seconds", "value": 3600}})"},
      {"rename with a new description", "PUT", path + "?name=p2",
       R"({"name": "p2 renamed", "description": "branch", "lifetime": {}})", 200,
       R"({"name": "p2 renamed", "description": "branch", "pfs": "group14"})"},
      {"show under the new name", "GET", path + "?name=p2%20renamed", "", 200, R"({"description": "branch"})"},
      {"delete", "DELETE", path + "?name=p1", "", 200, R"({"deleted": "p1"})"},
      {"the listing follows", "GET", path, "", 200,
       R"({")" + kind.listing + R"(": [{"name": "p2 renamed"}, {"name": "p3"}]})"},
  };
}

// No step sends a version or a negotiation mode, so v1 and main must come from the service.
TEST_F(CollectionsTest, IkePolicyLifecycle) {
  runSteps(client, policySteps({"ikepolicies", "ikepolicies", R"("ike_version": "v1", "negotiation_mode": "main")"}));
}

// In the same way, tunnel and esp must appear without being sent.
TEST_F(CollectionsTest, IpsecPolicyLifecycle) {
  runSteps(client, policySteps({"ipsecpolicies", "ipsecpolicies",
                                R"("encapsulation_mode": "tunnel", "transform_protocol": "esp")"}));
}

// The create answer still says PENDING_CREATE; the next read settles the status from admin_state.
// c1 defaults to UP and turns ACTIVE, while c2 is created DOWN and reads DOWN until the update
// sets it to UP.
TEST_F(CollectionsTest, ConnectionLifecycle) {
  runSteps(
      client,
      {
          {"gateway", "POST", "/gateways", R"({"name": "gw1"})", 201, ""},
          {"IKE policy", "POST", "/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})", 201, ""},
          {"IPsec policy", "POST", "/ipsecpolicies", R"({"name": "ipsec1", "lifetime": {}, "gateway_name": "gw1"})",
           201, ""},
          {"create with the required members gets the defaults", "POST", "/connections",
           R"({"name": "c1", "psk": "secret", "customer_gateway": "203.0.113.7", "gateway_name": "gw1", "dpd": {}})",
           201,
           R"({"name": "c1", "status": "PENDING_CREATE", "admin_state": "UP", "initiator": "bi-directional",
           "mtu": 1500, "dpd": {"action": "hold", "interval": 30, "timeout": 120}, "customer_subnets": [],
           "customer_gateway": "203.0.113.7", "customer_gateway_id": "203.0.113.7", "peer_address": "203.0.113.7",
           "gateway_name": "gw1", "gateway_ip": "198.51.100.1", "gateway_type": "ipsec", "ikepolicy_name": "",
           "ipsecpolicy_name": "", "psk": "secret", "auth_mode": "psk", "route_mode": "static",
           "tenant_id": "space-a"})"},
          {"the next read shows it active", "GET", "/connections?name=c1", "", 200, R"({"status": "ACTIVE"})"},
          {"create with every setting, numbers as texts", "POST", "/connections",
           R"({"name": "c2", "description": "to the office", "admin_state": "DOWN", "initiator": "response-only",
           "mtu": "1400", "psk": "other", "customer_gateway": "203.0.113.9", "customer_gateway_id": "office-peer",
           "peer_address": "203.0.113.10", "customer_subnets": ["192.168.10.0/24", "10.1.0.0/16"],
           "dpd": {"action": "restart", "interval": "10", "timeout": "60"}, "gateway_name": "gw1",
           "ikepolicy_name": "ike1", "ipsecpolicy_name": "ipsec1", "type": "static"})",
           201,
           R"({"name": "c2", "status": "PENDING_CREATE", "admin_state": "DOWN", "initiator": "response-only",
           "mtu": 1400, "customer_gateway_id": "office-peer", "peer_address": "203.0.113.10",
           "customer_subnets": ["192.168.10.0/24", "10.1.0.0/16"],
           "dpd": {"action": "restart", "interval": 10, "timeout": 60}, "ikepolicy_name": "ike1",
           "ipsecpolicy_name": "ipsec1", "type": "static"})"},
          {"listed under ipsec_site_connections; a down connection reads DOWN", "GET", "/connections", "", 200,
           R"({"ipsec_site_connections": [{"name": "c1", "status": "ACTIVE"}, {"name": "c2", "status": "DOWN"}]})"},
          {"update merges dpd members and follows the admin state", "PUT", "/connections?name=c2",
           R"({"admin_state": "UP", "dpd": {"timeout": 90}})", 200,
           R"({"status": "ACTIVE", "admin_state": "UP", "dpd": {"action": "restart", "interval": 10, "timeout": 90}})"},
          {"rename, replace the subnets, drop nothing else", "PUT", "/connections?name=c2",
           R"({"name": "c2-renamed", "customer_subnets": ["172.16.0.0/12"], "dpd": {}})", 200,
           R"({"name": "c2-renamed", "customer_subnets": ["172.16.0.0/12"], "description": "to the office",
           "ikepolicy_name": "ike1"})"},
          {"delete a connection", "DELETE", "/connections?name=c1", "", 200, R"({"deleted": "c1"})"},
          {"delete the other", "DELETE", "/connections?name=c2-renamed", "", 200, ""},
          {"unused policies can go", "DELETE", "/ikepolicies?name=ike1", "", 200, ""},
          {"a gateway with a policy cannot", "DELETE", "/gateways?name=gw1", "", 409, ""},
          {"the last policy", "DELETE", "/ipsecpolicies?name=ipsec1", "", 200, ""},
          {"then the gateway", "DELETE", "/gateways?name=gw1", "", 200, ""},
          {"nothing is left", "GET", "/connections", "", 200, R"({"ipsec_site_connections": []})"},
      });
}

// xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx in lower-case hex, V one of 8, 9, a, b.
bool looksLikeRandomUuid(const std::string& id) {
  // Has to come first, as the last line reads positions 14 and 19 without a check.
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 8+5 = 13, 18 and 23. The other
    // positions must hold a digit, and capitals are refused.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : std::string_view("0123456789abcdef").find(id[i]) == std::string_view::npos) return false;
  }
  // Position 14 opens the third group and holds the version, 4 for random UUIDs. Position 19 opens
  // the fourth, where the top two bits must be 10, which leaves 8, 9, a and b.
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

// The IKE policy names its gateway by name and the IPsec policy by id, so both ways of referring
// to one are covered.
TEST_F(CollectionsTest, ConnectionsCarryTheIdsOfWhatTheyUse) {
  // The answers are kept because the ids are random: the later request and the checks can take
  // them from nowhere else.
  Json gateway = client.post("/v3/vpns/gateways", R"({"name": "gw1"})").json;
  Json ike = client.post("/v3/vpns/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})").json;
  Json ipsec = client
                   .post("/v3/vpns/ipsecpolicies", R"({"name": "ipsec1", "lifetime": {}, "gateway_id": ")" +
                                                       gateway["id"].get<std::string>() + R"("})")
                   .json;
  Json connection = client
                        .post("/v3/vpns/connections", R"({"name": "c1", "psk": "k", "customer_gateway": "203.0.113.7",
                               "gateway_name": "gw1", "ikepolicy_name": "ike1", "ipsecpolicy_name": "ipsec1",
                               "dpd": {}})")
                        .json;

  for (const Json* object : {&gateway, &ike, &ipsec, &connection}) {
    EXPECT_TRUE(looksLikeRandomUuid((*object)["id"].get<std::string>())) << object->dump();
    EXPECT_EQ((*object)["tenant_id"], "space-a");
  }
  // Policies keep the gateway's id as gateway_uuid, connections as gateway_id.
  EXPECT_EQ(ike["gateway_uuid"], gateway["id"]);
  EXPECT_EQ(ipsec["gateway_name"], "gw1") << "a policy named by gateway_id still shows the gateway's name";
  EXPECT_EQ(connection["gateway_id"], gateway["id"]);
  EXPECT_EQ(connection["vpnservice_id"], gateway["vpnservice_id"]);
  EXPECT_EQ(connection["gateway_private_ip"], gateway["gateway_private_ip"]);
  EXPECT_EQ(connection["ikepolicy_id"], ike["id"]);
  EXPECT_EQ(connection["ipsecpolicy_id"], ipsec["id"]);
  // A set holds equal ids once, so a size of 4 shows that no two of the objects share one.
  std::set<std::string> ids;
  for (const Json* object : {&gateway, &ike, &ipsec, &connection}) ids.insert((*object)["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 4u);
}

// Names are looked up within one space. For space-b the gw1 of space-a does not exist, so showing
// or deleting it gives 404 and the name can still be taken there.
TEST_F(CollectionsTest, EachSpaceSeesOnlyItsOwnResources) {
  ServiceClient other = client.inProject("space-b");
  ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201);

  EXPECT_EQ(other.get("/v3/vpns/gateways").json, Json::parse(R"({"gateways": []})"));
  EXPECT_EQ(other.get("/v3/vpns/gateways?name=gw1").status, 404);
  EXPECT_EQ(other.remove("/v3/vpns/gateways?name=gw1").status, 404);
  Json own = other.post("/v3/vpns/gateways", R"({"name": "gw1"})").json;
  EXPECT_EQ(own["tenant_id"], "space-b") << "the same name is free in another space";
  // Comes last, to show that neither the attempted delete nor the second gw1 touched the list of
  // space-a.
  EXPECT_EQ(client.get("/v3/vpns/gateways").json["gateways"].size(), 1u);
}

}  // namespace
}  // namespace emulator_test
