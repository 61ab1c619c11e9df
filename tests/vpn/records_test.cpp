/*
 * Pins down how the VPN records are written to JSON and read back from it. Helpers build policies,
 * gateways and connections, the encoders turn them into text, and the text is compared byte for
 * byte, so the order of members and the absence of unset ones both count. In the other direction,
 * the body of a server error is decoded as a whole or not at all, while the host configuration
 * keeps whatever members it can use. Two conversions of given text, for customer subnets and for
 * the admin state, are checked on their own.
 */
#include "vpn/records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vpn::NameRule;

// Each field is filled and no two values are equal, so a member that is missing, out of place or
// bound to the wrong field changes the encoded text.
vpn::policy fullPolicy() {
  vpn::policy p;
  p.Name = "office";
  p.Description = "d";
  p.Encryption = "aes-256";
  p.Pfs = "group14";
  p.Id = "i1";
  p.Lifetime = {"seconds", "3600"};
  p.Gateway_name = "gw1";
  p.Gateway_id = "g1";
  p.Auth_algorithm = "sha256";
  return p;
}

// As in fullPolicy, all values differ, which tells apart close pairs such as IkePolId and
// IkePolName.
vpn::connection fullConnection() {
  vpn::connection c;
  c.Name = "site";
  c.AdminState = "UP";
  c.Description = "d";
  c.IkePolId = "ik1";
  c.IkePolName = "ike1";
  c.Initiator = "bi-directional";
  c.IpsecPolId = "ip1";
  c.IpsecPolName = "ipsec1";
  c.Mtu = "1500";
  c.PeerAddr = "192.0.2.1";
  c.Psk = "secret";
  c.Typ = "t";
  c.Id = "c1";
  // The empty second item must be written as "" in the array. Leaving out empty texts is a rule
  // for members, not for the items of a list.
  c.Customer_subnets = std::vector<std::string>{"10.0.0.0/24", ""};
  c.Dpd = {"hold", "30", "120"};
  c.Gateway_name = "gw1";
  c.Gateway_id = "g1";
  c.Customer_gateway = "198.51.100.7";
  // Encoded as "customer_gateway_id", last of all, while PeerAddr becomes "peer_address". The JSON
  // names cannot be worked out from the field names.
  c.Peer_id = "peer";
  return c;
}

// A record already encoded, beside the bytes it must give. Encoding happens while the table is
// built, so one plain comparison serves all three encoders.
struct EncodeCase {
  const char* name;
  std::string encoded;
  std::string expected;
};

class RecordEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(RecordEncoding, ExactBytes) { EXPECT_EQ(GetParam().encoded, GetParam().expected); }

vpn::policy onlyDescription() {
  vpn::policy p;
  p.Description = "new text";
  return p;
}

// Sets one half of the lifetime, to show that the unset units are left out without taking the
// value or the object with them.
vpn::policy onlyLifetimeValue() {
  vpn::policy p;
  p.Name = "n";
  p.Lifetime.Value = "7200";
  return p;
}

vpn::policy namedPolicy(const std::string& name) {
  vpn::policy p;
  p.Name = name;
  return p;
}

vpn::gateway namedGateway(const std::string& name) {
  vpn::gateway g;
  g.Name = name;
  return g;
}

// Filled by position, so the values follow the order in which the fields are declared. A field put
// in between would shift the later ones, and GatewayEveryMemberInOrder would then fail.
vpn::gateway fullGateway() { return vpn::gateway{"gw", "single", "dev", "g1", "c1", "k1", "p1"}; }

vpn::connection namedConnection() {
  vpn::connection c;
  c.Name = "site";
  return c;
}

// With no name set, encoding under NameRule::WhenSet leaves only the dpd object, here
// {"timeout":"120"}.
vpn::connection dpdTimeoutOnly() {
  vpn::connection c;
  c.Dpd.Timeout = "120";
  return c;
}

vpn::connection withSubnets(std::vector<std::string> items) {
  vpn::connection c;
  c.Name = "s";
  c.Customer_subnets = std::move(items);
  return c;
}

// The quote, the backslash and the line break must be escaped, while bytes above 0x7F pass through
// unchanged.
vpn::policy awkwardText() {
  vpn::policy p;
  p.Name = "a\"b\\c\nd";
  p.Description = "gr\xC3\xBC\xC3\x9F";  // "grüß" stays UTF-8
  return p;
}

// NameRule decides only what happens to an empty name: Always writes "name":"", WhenSet leaves the
// member out. Other unset members are left out under both rules, except that "lifetime" and "dpd"
// are written as {} even when nothing in them is set. An empty policy therefore gives
// {"name":"","lifetime":{}} or {"lifetime":{}}, and an empty gateway, which has no such object,
// gives {"name":""} or {}.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordEncoding,
    ::testing::Values(
        EncodeCase{"PolicyCreateWithOnlyAName", vpn::encodePolicy(namedPolicy("office"), NameRule::Always),
                   R"({"name":"office","lifetime":{}})"},
        EncodeCase{"PolicyCreateWithEmptyNameStillCarriesIt", vpn::encodePolicy(vpn::policy{}, NameRule::Always),
                   R"({"name":"","lifetime":{}})"},
        EncodeCase{"PolicyUpdateWithNothingSetIsOnlyLifetime", vpn::encodePolicy(vpn::policy{}, NameRule::WhenSet),
                   R"({"lifetime":{}})"},
        EncodeCase{"PolicyUpdateOfTheDescription", vpn::encodePolicy(onlyDescription(), NameRule::WhenSet),
                   R"({"description":"new text","lifetime":{}})"},
        EncodeCase{"PolicyUpdateWithANewName", vpn::encodePolicy(namedPolicy("renamed"), NameRule::WhenSet),
                   R"({"name":"renamed","lifetime":{}})"},
        EncodeCase{"PolicyLifetimeMembersAreOptional", vpn::encodePolicy(onlyLifetimeValue(), NameRule::Always),
                   R"({"name":"n","lifetime":{"value":"7200"}})"},
        EncodeCase{"PolicyEveryMemberInOrder", vpn::encodePolicy(fullPolicy(), NameRule::Always),
                   R"({"name":"office","description":"d","encryption_algorithm":"aes-256","pfs":"group14",)"
                   R"("id":"i1","lifetime":{"units":"seconds","value":"3600"},"gateway_name":"gw1",)"
                   R"("gateway_id":"g1","auth_algorithm":"sha256"})"},
        EncodeCase{"PolicyUpdateTwinHasTheSameOrder", vpn::encodePolicy(fullPolicy(), NameRule::WhenSet),
                   R"({"name":"office","description":"d","encryption_algorithm":"aes-256","pfs":"group14",)"
                   R"("id":"i1","lifetime":{"units":"seconds","value":"3600"},"gateway_name":"gw1",)"
                   R"("gateway_id":"g1","auth_algorithm":"sha256"})"},
        EncodeCase{"TextsAreEscaped", vpn::encodePolicy(awkwardText(), NameRule::Always),
                   "{\"name\":\"a\\\"b\\\\c\\nd\",\"description\":\"gr\xC3\xBC\xC3\x9F\",\"lifetime\":{}}"},
        EncodeCase{"GatewayCreateWithOnlyAName", vpn::encodeGateway(namedGateway("gw"), NameRule::Always),
                   R"({"name":"gw"})"},
        EncodeCase{"GatewayUpdateWithNothingSetIsEmpty", vpn::encodeGateway(vpn::gateway{}, NameRule::WhenSet), "{}"},
        EncodeCase{"GatewayCreateWithEmptyName", vpn::encodeGateway(vpn::gateway{}, NameRule::Always),
                   R"({"name":""})"},
        EncodeCase{"GatewayEveryMemberInOrder", vpn::encodeGateway(fullGateway(), NameRule::Always),
                   R"({"name":"gw","type":"single","space":"dev","id":"g1","connection_id":"c1",)"
                   R"("ike_id":"k1","ipsec_id":"p1"})"},
        EncodeCase{"ConnectionCreateWithOnlyAName", vpn::encodeConnection(namedConnection(), NameRule::Always),
                   R"({"name":"site","dpd":{}})"},
        EncodeCase{"ConnectionUpdateWithNothingSetIsOnlyDpd",
                   vpn::encodeConnection(vpn::connection{}, NameRule::WhenSet), R"({"dpd":{}})"},
        EncodeCase{"ConnectionDpdMembersAreOptional", vpn::encodeConnection(dpdTimeoutOnly(), NameRule::WhenSet),
                   R"({"dpd":{"timeout":"120"}})"},
        EncodeCase{"ConnectionSubnetsKeepEmptyItems",
                   vpn::encodeConnection(withSubnets({"10.0.0.0/24", " 10.1.0.0/24", "\"q\""}), NameRule::Always),
                   R"({"name":"s","customer_subnets":["10.0.0.0/24"," 10.1.0.0/24","\"q\""],"dpd":{}})"},
        EncodeCase{"ConnectionEveryMemberInOrder", vpn::encodeConnection(fullConnection(), NameRule::Always),
                   R"({"name":"site","admin_state":"UP","description":"d","ikepolicy_id":"ik1",)"
                   R"("ikepolicy_name":"ike1","initiator":"bi-directional","ipsecpolicy_id":"ip1",)"
                   R"("ipsecpolicy_name":"ipsec1","mtu":"1500","peer_address":"192.0.2.1","psk":"secret",)"
                   R"("type":"t","id":"c1","customer_subnets":["10.0.0.0/24",""],)"
                   R"("dpd":{"action":"hold","interval":"30","timeout":"120"},"gateway_name":"gw1",)"
                   R"("gateway_id":"g1","customer_gateway":"198.51.100.7","customer_gateway_id":"peer"})"}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// No value in items means that nothing was left to split. That is not the same as a list of empty
// items, which a lone comma gives.
struct SubnetCase {
  const char* name;
  std::string text;
  std::optional<std::vector<std::string>> items;
};

class CustomerSubnets : public ::testing::TestWithParam<SubnetCase> {};

TEST_P(CustomerSubnets, Split) { EXPECT_EQ(vpn::splitCustomerSubnets(GetParam().text), GetParam().items); }

using Items = std::vector<std::string>;

// Brackets and double quotes are first cut from both ends of the whole text, in any mix, and then
// the rest is split at each comma. So ["a","b"] first becomes a","b and then the items a" and "b,
// each keeping its inner quote. "[,]" becomes "," and gives two empty items, but "[]" leaves
// nothing and gives no list. A blank at an end stops the cutting, so " [a] " stays whole.
INSTANTIATE_TEST_SUITE_P(
    Records, CustomerSubnets,
    ::testing::Values(
        SubnetCase{"BracketedBareAddresses", "[10.0.0.0/24,10.1.0.0/24]", Items{"10.0.0.0/24", "10.1.0.0/24"}},
        SubnetCase{"BracketedQuotedAddressesKeepInnerQuotes", "[\"10.0.0.0/24\",\"10.1.0.0/24\",\"10.2.0.0/24\"]",
                   Items{"10.0.0.0/24\"", "\"10.1.0.0/24\"", "\"10.2.0.0/24"}},
        SubnetCase{"SingleAddressWithoutBrackets", "10.0.0.0/24", Items{"10.0.0.0/24"}},
        SubnetCase{"BlankAfterCommaIsKept", "[a, b]", Items{"a", " b"}},
        SubnetCase{"AdjacentCommasGiveAnEmptyItem", "a,,b", Items{"a", "", "b"}},
        SubnetCase{"TrailingCommaGivesAnEmptyItem", "[a,]", Items{"a", ""}},
        SubnetCase{"LeadingCommaGivesAnEmptyItem", ",a", Items{"", "a"}},
        SubnetCase{"MixedCutCharactersAtBothEnds", "\"[[\"a\"]]\"", Items{"a"}},
        SubnetCase{"CutCharactersInsideStay", "a]b[c\"d", Items{"a]b[c\"d"}},
        SubnetCase{"BlanksAtTheEndsAreNotCut", " [a] ", Items{" [a] "}},
        SubnetCase{"OnlyACommaGivesTwoEmptyItems", "[,]", Items{"", ""}},
        SubnetCase{"EmptyBrackets", "[]", std::nullopt}, SubnetCase{"OnlyQuotes", "\"\"", std::nullopt},
        SubnetCase{"OnlyCutCharacters", "[\"]\"[", std::nullopt}, SubnetCase{"EmptyText", "", std::nullopt}),
    [](const ::testing::TestParamInfo<SubnetCase>& info) { return std::string(info.param.name); });

// Only the four lower-case words are translated: "up" and "true" to "UP", "down" and "false" to
// "DOWN". Any other text is passed on unchanged rather than refused, so "Up", " up" and "1" come
// out as they were given.
TEST(AdminState, ConversionIsExactAndCaseSensitive) {
  struct Row {
    const char* given;
    const char* sent;
  };
  const Row rows[] = {{"up", "UP"},     {"true", "UP"}, {"down", "DOWN"}, {"false", "DOWN"},  {"UP", "UP"},
                      {"DOWN", "DOWN"}, {"Up", "Up"},   {"True", "True"}, {"FALSE", "FALSE"}, {" up", " up"},
                      {"up ", "up "},   {"", ""},       {"1", "1"}};
  for (const auto& r : rows) {
    // The quotes make a leading or trailing blank visible in the failure message.
    SCOPED_TRACE(std::string("given \"") + r.given + "\"");
    EXPECT_EQ(vpn::normalizeAdminState(r.given), r.sent);
  }
}

// The two texts are compared only when decodes is true. For a body that gives no record they are
// left empty and mean nothing.
struct ServerErrorCase {
  const char* name;
  std::string body;
  bool decodes;
  std::string message;
  std::string description;
};

class ServerErrorBody : public ::testing::TestWithParam<ServerErrorCase> {};

TEST_P(ServerErrorBody, Decode) {
  const ServerErrorCase& c = GetParam();
  std::optional<vpn::UpdateServerError> e = vpn::decodeUpdateServerError(c.body);
  // Fatal on purpose: if a record was expected and none came, going on would dereference an empty
  // optional below.
  ASSERT_EQ(e.has_value(), c.decodes);
  if (!c.decodes) return;
  EXPECT_EQ(e->Message, c.message);
  EXPECT_EQ(e->Description, c.description);
}

// One member of the wrong type, or any broken JSON, costs the whole record. This holds even in a
// member that is otherwise ignored: 1e999 does not fit a double. A bare null is accepted and gives
// empty texts, while an array or a number is not. In RepeatedKeyKeepsItsFirstPlace, "message" ends
// up as "b" in first place and "Message" as "c" after it. Names match in any case, so "b" is bound
// first and then overwritten by "c".
INSTANTIATE_TEST_SUITE_P(
    Records, ServerErrorBody,
    ::testing::Values(
        ServerErrorCase{"MessageAndDescription", R"({"message":"m","description":"d"})", true, "m", "d"},
        ServerErrorCase{"EmptyObject", "{}", true, "", ""},
        ServerErrorCase{"UnknownMembersAreIgnored", R"({"code":404,"errors":[1],"description":"gone"})", true, "",
                        "gone"},
        ServerErrorCase{"NullMemberStaysEmpty", R"({"message":null,"description":"d"})", true, "", "d"},
        ServerErrorCase{"EmptyBody", "", false, "", ""},
        ServerErrorCase{"HtmlPage", "<html><body>Bad Gateway</body></html>", false, "", ""},
        ServerErrorCase{"Array", R"([{"message":"m"}])", false, "", ""},
        ServerErrorCase{"Number", "502", false, "", ""},
        ServerErrorCase{"MessageOfWrongType", R"({"message":42})", false, "", ""},
        ServerErrorCase{"DescriptionOfWrongType", R"({"message":"m","description":{"a":1}})", false, "", ""},
        ServerErrorCase{"TruncatedObject", R"({"message":"m")", false, "", ""},
        // A decoded object keeps a repeated key at its first place with its
        // last value, and the members are bound in that order.
        ServerErrorCase{"RepeatedKeyKeepsItsFirstPlace", R"({"message":"a","Message":"c","message":"b"})", true, "c",
                        ""},
        ServerErrorCase{"OtherCaseOfANameFillsIt", R"({"MESSAGE":"up","Description":"d"})", true, "up", "d"},
        ServerErrorCase{"LaterNullForgetsAText", R"({"message":"m","message":null})", true, "", ""},
        ServerErrorCase{"LaterTextMendsAWrongType", R"({"message":1,"message":"m"})", true, "m", ""},
        ServerErrorCase{"EscapedMessage", R"({"message":"a\"b\u00e9"})", true, "a\"b\xc3\xa9", ""},
        ServerErrorCase{"NullBody", "null", true, "", ""},
        ServerErrorCase{"NumberTooLargeInAnIgnoredMember", R"({"message":"m","n":1e999})", false, "", ""}),
    [](const ::testing::TestParamInfo<ServerErrorCase>& info) { return std::string(info.param.name); });

// Five different texts, so a member bound to the wrong field shows. The table above looks only at
// the message and the description.
TEST(ServerErrorBodyMembers, AllFiveTextsAreRead) {
  std::optional<vpn::UpdateServerError> e = vpn::decodeUpdateServerError(
      R"({"statusText":"Not Found","moreInfo":"see docs","message":"m","exception":"E","description":"d"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->StatusText, "Not Found");
  EXPECT_EQ(e->MoreInfo, "see docs");
  EXPECT_EQ(e->Message, "m");
  EXPECT_EQ(e->Exception, "E");
  EXPECT_EQ(e->Description, "d");
}

// The good message comes first and must not survive in a half-filled record. findUpdateServerError
// has to refuse the same body as decodeUpdateServerError.
TEST(ServerErrorBodyMembers, AWrongMemberAfterAGoodOneGivesNoRecord) {
  EXPECT_FALSE(vpn::decodeUpdateServerError(R"({"message":"m","description":7})"));
  EXPECT_FALSE(vpn::findUpdateServerError(R"({"message":"m","description":7})"));
}

// A file's content and the two texts expected from it. There is no flag for failure, because
// decodeConfigType returns a record for any content, and one it cannot use shows only as empty
// texts.
struct ConfigCase {
  const char* name;
  std::string content;
  std::string hostIp;
  std::string apiUrl;
};

class HostConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(HostConfigFile, Decode) {
  vpn::configType c = vpn::decodeConfigType(GetParam().content);
  EXPECT_EQ(c.HostIp, GetParam().hostIp);
  EXPECT_EQ(c.ApiUrl, GetParam().apiUrl);
}

// Unlike in a server error, a member of the wrong type costs only itself:
// {"host_ip":5,"api_url":"..."} leaves HostIp empty and still fills ApiUrl, in whichever order the
// two stand. Broken JSON is different. The truncated case holds a complete api_url but lacks the
// closing brace, and nothing is taken from it.
INSTANTIATE_TEST_SUITE_P(
    Records, HostConfigFile,
    ::testing::Values(
        ConfigCase{"BothMembers", R"({"host_ip":"192.0.2.5","api_url":"https://127.0.0.1:8443"})", "192.0.2.5",
                   "https://127.0.0.1:8443"},
        ConfigCase{"HostOfWrongTypeApiTaken", R"({"host_ip":5,"api_url":"https://127.0.0.1:8443"})", "",
                   "https://127.0.0.1:8443"},
        ConfigCase{"ApiOfWrongTypeHostTaken", R"({"api_url":["https://a"],"host_ip":"192.0.2.5"})", "192.0.2.5", ""},
        ConfigCase{"WrongTypeFirstDoesNotStopLaterMembers", R"({"api_url":true,"host_ip":"h","extra":1})", "h", ""},
        ConfigCase{"NotJson", "api_url=https://a", "", ""},
        ConfigCase{"TruncatedJson", R"({"api_url":"https://a")", "", ""}, ConfigCase{"EmptyFile", "", "", ""},
        ConfigCase{"ArrayDocument", R"([{"api_url":"https://a"}])", "", ""}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

}  // namespace
