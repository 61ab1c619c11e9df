// Names are unique, resources in use are pinned, unknown names are 404.
#include <gtest/gtest.h>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// Each TEST_F gets a fresh fixture object, so it has an emulator process of its own and names made
// in one test cannot clash with those of another.
class ConflictsTest : public ::testing::Test {
 protected:
  // The inner braces are an empty argument list. Without --token, the default token of the client
  // is good enough for the steps below.
  RunningEmulator emulator{{}};
  // Has to stay below emulator: members are initialised in the order of their declaration, and
  // this one reads the port that the constructor above has found.
  ServiceClient client{emulator.port()};

  // A fatal failure in SetUp keeps the test body from running, so a failed start shows the log
  // once instead of a failure for each step sent to port 0.
  void SetUp() override { ASSERT_NE(emulator.port(), 0) << emulator.log(); }
};

// The rows are one story told to one server, so their order matters: most rely on what earlier
// ones left behind. Gateway gw1 is called gw-main from its rename on, and the later rows must use
// the new name. Moving or removing a row can change the answers of those after it.
TEST_F(ConflictsTest, ResourcesInUseAndTakenNames) {
  // While only policies use the gateway it may be renamed but not deleted. Once c1 uses it,
  // changes are refused too, and the message names the connection rather than the policy. Deleting
  // c1 near the end is what lets the last row change ike1.
  runSteps(
      client,
      {
          {"gateway", "POST", "/gateways", R"({"name": "gw1"})", 201, ""},
          {"spare gateway", "POST", "/gateways", R"({"name": "gw2"})", 201, ""},
          {"IKE policy", "POST", "/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})", 201, ""},
          {"IPsec policy", "POST", "/ipsecpolicies", R"({"name": "ipsec1", "lifetime": {}, "gateway_name": "gw1"})",
           201, ""},
          {"a taken gateway name", "POST", "/gateways", R"({"name": "gw1"})", 409,
           R"({"statusText": "Conflict", "message": "A gateway named 'gw1' already exists."})"},
          {"a taken policy name", "POST", "/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw2"})",
           409, R"({"message": "An IKE policy named 'ike1' already exists."})"},
          {"names are unique per collection only", "POST", "/ipsecpolicies",
           R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})", 201, ""},
          {"renaming onto a taken name", "PUT", "/gateways?name=gw2", R"({"name": "gw1"})", 409,
           R"({"message": "A gateway named 'gw1' already exists."})"},
          {"renaming to the same name is no conflict", "PUT", "/gateways?name=gw2", R"({"name": "gw2"})", 200, ""},
          {"a gateway that policies use keeps them when renamed", "PUT", "/gateways?name=gw1", R"({"name": "gw-main"})",
           200, ""},
          {"the policy shows the new gateway name", "GET", "/ikepolicies?name=ike1", "", 200,
           R"({"gateway_name": "gw-main"})"},
          {"a gateway that a policy uses cannot go", "DELETE", "/gateways?name=gw-main", "", 409,
           R"({"message": "Gateway 'gw-main' is used by IKE policy 'ike1'; delete the IKE policy first."})"},
          {"connection", "POST", "/connections",
           R"({"name": "c1", "psk": "k", "customer_gateway": "203.0.113.7", "gateway_name": "gw-main",
           "ikepolicy_name": "ike1", "ipsecpolicy_name": "ipsec1", "dpd": {}})",
           201, ""},
          {"a taken connection name", "POST", "/connections",
           R"({"name": "c1", "psk": "k", "customer_gateway": "203.0.113.8", "gateway_name": "gw-main", "dpd": {}})",
           409, R"({"message": "A connection named 'c1' already exists."})"},
          {"a gateway that a connection uses cannot change", "PUT", "/gateways?name=gw-main", R"({"type": "x"})", 409,
           R"({"message": "Gateway 'gw-main' cannot be changed while connection 'c1' uses it."})"},
          {"nor go", "DELETE", "/gateways?name=gw-main", "", 409,
           R"({"message": "Gateway 'gw-main' is used by connection 'c1'; delete the connection first."})"},
          {"a policy that a connection uses cannot change", "PUT", "/ikepolicies?name=ike1",
           R"({"description": "x", "lifetime": {}})", 409,
           R"({"message": "IKE policy 'ike1' cannot be changed while connection 'c1' uses it."})"},
          {"not even without changes", "PUT", "/ipsecpolicies?name=ipsec1", R"({"lifetime": {}})", 409,
           R"({"message": "IPsec policy 'ipsec1' cannot be changed while connection 'c1' uses it."})"},
          {"nor go", "DELETE", "/ipsecpolicies?name=ipsec1", "", 409,
           R"({"message": "IPsec policy 'ipsec1' is used by connection 'c1'; delete the connection first."})"},
          {"the connection itself can change", "PUT", "/connections?name=c1", R"({"description": "x", "dpd": {}})", 200,
           ""},
          {"once it is gone", "DELETE", "/connections?name=c1", "", 200, ""},
          {"the policy is free again", "PUT", "/ikepolicies?name=ike1", R"({"description": "x", "lifetime": {}})", 200,
           R"({"description": "x"})"},
      });
}

// Nothing has been created in this emulator, so the name would be unknown in whichever collection
// it is looked up.
TEST_F(ConflictsTest, UnknownNamesInEveryCollection) {
  // Pairs the path segment of a collection with the title its messages use, as "ikepolicies" goes
  // with "IKE policy".
  for (auto [collection, title] : std::vector<std::pair<std::string, std::string>>{{"gateways", "Gateway"},
                                                                                   {"ikepolicies", "IKE policy"},
                                                                                   {"ipsecpolicies", "IPsec policy"},
                                                                                   {"connections", "Connection"}}) {
    // For gateways this gives {"message": "Gateway 'no such' was not found."}. The targets below
    // carry %20 while the message has a plain space, so the decoding of the query is checked as
    // well.
    const std::string message = R"({"message": ")" + title + R"( 'no such' was not found."})";
    // The PUT body is a bare {} without the lifetime or dpd that other tests send, and 404 is
    // still expected: the name has to be looked up before the body is judged. The last row gives
    // no expected text, but runSteps still demands the error body that goes with a status of 400
    // or more.
    runSteps(client, {
                         {"show " + collection, "GET", "/" + collection + "?name=no%20such", "", 404, message},
                         {"update " + collection, "PUT", "/" + collection + "?name=no%20such", "{}", 404, message},
                         {"delete " + collection, "DELETE", "/" + collection + "?name=no%20such", "", 404, message},
                         {"an empty name names nothing", "GET", "/" + collection + "?name=", "", 404, ""},
                     });
  }
}

}  // namespace
}  // namespace emulator_test
