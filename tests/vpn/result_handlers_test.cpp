/*
 * Checks how a decoded service answer becomes table rows and cells. A handler, chosen by list flag
 * and kind, first removes hidden members from the answer and then flattens nested members and
 * returns pointers to the rows inside it. Most suites run these two steps on small JSON texts and
 * compare the changed tree, or the error, with literal expectations. Later tests compare the
 * shorter routes, decodeForView for a single resource and ListingAnswer for a streamed listing,
 * with the results of the decoded tree. The fixture sets the English locale before each of its
 * tests, as titles and error texts depend on it.
 */
#include "vpn/result_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/catalogue.h"
#include "json/decode.h"
#include "json/listing.h"
#include "support/json_text.h"
#include "terminal/presentation.h"
#include "vpn/listing_rows.h"
#include "vpn/resource_kinds.h"

namespace {

using testsupport::parseJson;

// The outcome of running a handler the way the request exchange does: hide, then
// restructure; the rows are copied out so the test can compare them.
struct Shaped {
  util::Error err;
  std::vector<json::Value> rows;
};

// Both steps change the answer in place, so the caller's value is no longer the original
// afterwards. The order matters: a member removed by hide_fields, such as "dpd" in a connection
// listing, is gone before restructureResult could flatten it. An error in either step ends the run
// with no rows.
Shaped shape(const std::string& kind, int listFlag, json::Value& answer) {
  auto handler = vpn::getObjectHandler(listFlag, kind, {});
  EXPECT_NE(handler, nullptr) << kind;
  // ASSERT_NE cannot be used in a function that returns a value, and EXPECT_NE lets the run go on,
  // so this return keeps a missing handler from being dereferenced.
  if (!handler) return {};
  if (util::Error err = handler->hide_fields(answer)) return {err, {}};
  auto result = handler->restructureResult(answer);
  if (result.err) return {result.err, {}};
  Shaped s;
  for (const json::Value* row : result.value) s.rows.push_back(*row);
  return s;
}

class ResultHandlerTest : public ::testing::Test {
 protected:
  // The locale outlives a single test, so each test sets it anew instead of relying on what ran
  // before. A failure here keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(i18n::initWithLocale("en_US")); }
};

struct TitleCase {
  const char* name;
  const char* kind;
  int listFlag;
  std::vector<std::string> keys;
  std::vector<std::string> titles;
};

// WithParamInterface is used in place of TestWithParam because the fixture already derives from
// testing::Test; a second Test base would make the class ambiguous.
class ResultHandlerColumns : public ResultHandlerTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ResultHandlerColumns, KeysInOrderWithEnglishTitles) {
  const TitleCase& c = GetParam();
  auto handler = vpn::getObjectHandler(c.listFlag, c.kind, {});
  ASSERT_NE(handler, nullptr);
  std::vector<std::string> keys = handler->sortedFields();
  EXPECT_EQ(keys, c.keys);
  // The titles are asked for with the handler's own keys, so position i of one list belongs to
  // position i of the other.
  EXPECT_EQ(handler->getHeaders(keys), c.titles);
}

using Texts = std::vector<std::string>;

const Texts kIkeKeys = {"name",        "description",      "encryption_algorithm", "pfs",
                        "ike_version", "negotiation_mode", "auth_algorithm",       "lifetime(sec)"};
// These titles run parallel to the keys, and a new column needs an entry at the same place in
// both. "PFS" and "IKE Version" differ from what plain capitalising would give, "Pfs" and "Ike
// Version".
const Texts kIkeTitles = {"Name",        "Description",      "Encryption Algorithm", "PFS",
                          "IKE Version", "Negotiation Mode", "Auth Algorithm",       "Lifetime(Sec)"};
const Texts kIpsecKeys = {"name", "description", "encryption_algorithm", "pfs", "auth_algorithm", "lifetime(sec)"};
const Texts kIpsecTitles = {"Name", "Description", "Encryption Algorithm", "PFS", "Auth Algorithm", "Lifetime(Sec)"};
// The keys are the members that flattening copies up from "subnets", in the service's own
// spelling. The title of allContainerGroups is "All Scalable Groups", so a title cannot be derived
// from its key here.
const Texts kGatewayKeys = {"name", "type", "gateway_ip", "allSingleContainers", "allContainerGroups"};
const Texts kGatewayTitles = {"Name", "Type", "Gateway IP", "All Single Containers", "All Scalable Groups"};

// The single and the list view share their columns for ike, ipsec and gateway. The connection list
// drops customer_gateway_id, the three dpd columns and initiator, going from 14 columns to 9.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ResultHandlerColumns,
    ::testing::Values(
        TitleCase{"IkeSingle", "ike", 0, kIkeKeys, kIkeTitles}, TitleCase{"IkeList", "ike", 1, kIkeKeys, kIkeTitles},
        TitleCase{"IpsecSingle", "ipsec", 0, kIpsecKeys, kIpsecTitles},
        TitleCase{"IpsecList", "ipsec", 1, kIpsecKeys, kIpsecTitles},
        TitleCase{"GatewaySingle", "gateway", 0, kGatewayKeys, kGatewayTitles},
        TitleCase{"GatewayList", "gateway", 1, kGatewayKeys, kGatewayTitles},
        TitleCase{"ConnectionSingle",
                  "connection",
                  0,
                  {"name", "description", "gateway_ip", "status", "customer_gateway", "customer_gateway_id",
                   "customer_subnets", "ikepolicy_name", "ipsecpolicy_name", "admin_state", "dpd_interval",
                   "dpd_timeout", "dpd_action", "initiator"},
                  {"Name", "Description", "Gateway IP", "Status", "Customer Gateway", "Customer Gateway ID(Peer ID)",
                   "Customer Subnets", "Ikepolicy Name", "Ipsecpolicy Name", "Admin State", "Keep Alive Interval(Sec)",
                   "Keep Alive Timeout(Sec)", "Action on Dead Peer", "Initiator"}},
        TitleCase{"ConnectionList",
                  "connection",
                  1,
                  {"name", "description", "gateway_ip", "status", "customer_gateway", "customer_subnets",
                   "ikepolicy_name", "ipsecpolicy_name", "admin_state"},
                  {"Name", "Description", "Gateway IP", "Status", "Customer Gateway", "Customer Subnets",
                   "Ikepolicy Name", "Ipsecpolicy Name", "Admin State"}},
        // Any selector other than 1 shows the single view.
        TitleCase{"ConnectionOtherSelector",
                  "connection",
                  7,
                  {"name", "description", "gateway_ip", "status", "customer_gateway", "customer_gateway_id",
                   "customer_subnets", "ikepolicy_name", "ipsecpolicy_name", "admin_state", "dpd_interval",
                   "dpd_timeout", "dpd_action", "initiator"},
                  {"Name", "Description", "Gateway IP", "Status", "Customer Gateway", "Customer Gateway ID(Peer ID)",
                   "Customer Subnets", "Ikepolicy Name", "Ipsecpolicy Name", "Admin State", "Keep Alive Interval(Sec)",
                   "Keep Alive Timeout(Sec)", "Action on Dead Peer", "Initiator"}}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST_F(ResultHandlerTest, TitlesOfKeysWithoutACatalogueEntry) {
  auto handler = vpn::getObjectHandler(0, "ike", {});
  // Shows the fallback for unknown keys: underscores turn into spaces and a letter that starts a
  // word is raised. Any character other than a letter, digit or underscore shown here also starts
  // a new word, so "a-b.c(d)e" gives "A-B.C(D)E". A digit does not, so "x2y" gives "X2y" and
  // "9lives" stays as it is. Leading underscores are kept as spaces, and an empty key gives an
  // empty title.
  EXPECT_EQ(handler->getHeaders({"mtu", "route_mode", "a-b.c(d)e", "x2y", "9lives", "lower_Upper", "__x", ""}),
            (Texts{"Mtu", "Route Mode", "A-B.C(D)E", "X2y", "9lives", "Lower Upper", "  X", ""}));
}

struct HideCase {
  const char* name;
  const char* kind;
  int listFlag;
  std::string answer;
  std::string expected;
};

class ResultHandlerHide : public ResultHandlerTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(ResultHandlerHide, RemovesTheKindsHiddenMembers) {
  const HideCase& c = GetParam();
  auto handler = vpn::getObjectHandler(c.listFlag, c.kind, {});
  json::Value answer = parseJson(c.answer);
  util::Error err = handler->hide_fields(answer);
  ASSERT_FALSE(err) << err.text();
  // Compares the whole tree, so removing one member too many fails just as leaving a hidden one
  // does.
  EXPECT_EQ(answer, parseJson(c.expected));
}

// With flag 0 the members are removed from the top level, with flag 1 from each element of the
// listing, and with another flag nothing is touched. Members that are absent are no error, as the
// second ike policy has just a gateway_uuid to lose. An element may end up empty, like the gateway
// {"id":"j"}, and still stays in the list. The pre-shared key "psk" is hidden in both connection
// views.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ResultHandlerHide,
    ::testing::Values(
        HideCase{"IkeSingle", "ike", 0,
                 R"js({"name":"a","gateway_uuid":"g","tenant_id":"t","id":"i","pfs":"group5","lifetime":{}})js",
                 R"js({"name":"a","pfs":"group5","lifetime":{}})js"},
        HideCase{"IkeList", "ike", 1,
                 R"js({"ikepolicies":[{"name":"a","id":"1","tenant_id":"t"},{"name":"b","gateway_uuid":"g"}]})js",
                 R"js({"ikepolicies":[{"name":"a"},{"name":"b"}]})js"},
        HideCase{"IpsecSingle", "ipsec", 0,
                 R"js({"name":"a","id":"i","encapsulation_mode":"tunnel","gateway_uuid":"g","tenant_id":"t",)js"
                 R"js("transform_protocol":"esp","pfs":"group5"})js",
                 R"js({"name":"a","pfs":"group5"})js"},
        HideCase{"IpsecList", "ipsec", 1,
                 R"js({"ipsecpolicies":[{"name":"a","id":"i","encapsulation_mode":"tunnel","gateway_uuid":"g",)js"
                 R"js("tenant_id":"t","transform_protocol":"esp"}]})js",
                 R"js({"ipsecpolicies":[{"name":"a"}]})js"},
        HideCase{"ConnectionSingleKeepsDpdAndInitiator", "connection", 0,
                 R"js({"name":"c","vpnservice_id":1,"id":2,"route_mode":3,"ipsecpolicy_id":4,"ikepolicy_id":5,)js"
                 R"js("mtu":6,"tenant_id":7,"auth_mode":8,"gateway_id":9,"psk":"k","gateway_type":10,)js"
                 R"js("gateway_private_ip":11,"gateway_name":12,"dpd":{},"initiator":"i","status":"ACTIVE"})js",
                 R"js({"name":"c","dpd":{},"initiator":"i","status":"ACTIVE"})js"},
        HideCase{"ConnectionListAlsoHidesDpdAndInitiator", "connection", 1,
                 R"js({"ipsec_site_connections":[{"name":"c","vpnservice_id":1,"id":2,"route_mode":3,)js"
                 R"js("ipsecpolicy_id":4,"ikepolicy_id":5,"mtu":6,"tenant_id":7,"auth_mode":8,"gateway_id":9,)js"
                 R"js("psk":"k","gateway_type":10,"gateway_private_ip":11,"gateway_name":12,"dpd":{},)js"
                 R"js("initiator":"i","status":"ACTIVE"}]})js",
                 R"js({"ipsec_site_connections":[{"name":"c","status":"ACTIVE"}]})js"},
        HideCase{"GatewaySingle", "gateway", 0, R"js({"name":"g","id":"i","space":"s","subnets":{}})js",
                 R"js({"name":"g","subnets":{}})js"},
        HideCase{"GatewayList", "gateway", 1, R"js({"gateways":[{"name":"g","id":"i","space":"s"},{"id":"j"}]})js",
                 R"js({"gateways":[{"name":"g"},{}]})js"},
        HideCase{"SingleViewTouchesOnlyTheTopLevel", "ike", 0,
                 R"js({"ikepolicies":[{"name":"a","id":"1"}],"id":"x"})js",
                 R"js({"ikepolicies":[{"name":"a","id":"1"}]})js"},
        HideCase{"OtherSelectorChangesNothing", "gateway", 2, R"js({"name":"g","id":"i","space":"s"})js",
                 R"js({"name":"g","id":"i","space":"s"})js"},
        HideCase{"EmptyListing", "connection", 1, "{}", "{}"}),
    [](const ::testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

struct ShapeCase {
  const char* name;
  const char* kind;
  int listFlag;
  std::string answer;
  std::vector<std::string> rows;  // each row as JSON
};

class ResultHandlerRows : public ResultHandlerTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ResultHandlerRows, FlattenAndShorten) {
  const ShapeCase& c = GetParam();
  json::Value answer = parseJson(c.answer);
  Shaped s = shape(c.kind, c.listFlag, answer);
  ASSERT_FALSE(s.err) << s.err.text();
  // The count is asserted first because the loop indexes the actual rows by the expected count.
  ASSERT_EQ(s.rows.size(), c.rows.size());
  for (size_t i = 0; i < c.rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(s.rows[i], parseJson(c.rows[i]));
  }
}

// The value of "lifetime" is copied to the text member "lifetime(sec)", while "units" is removed
// from the nested object. Numbers are shown with six significant digits, so 123456 stays plain and
// 1000000 becomes "1e+06". An object with a missing or null value shows "<nil>", but a missing or
// null "lifetime" adds no member at all. That difference decides whether the row carries a "<nil>"
// text or lacks the key.
INSTANTIATE_TEST_SUITE_P(
    Lifetime, ResultHandlerRows,
    ::testing::Values(ShapeCase{"UnitsRemovedValueShown",
                                "ike",
                                0,
                                R"js({"name":"a","lifetime":{"units":"seconds","value":3600}})js",
                                {R"js({"name":"a","lifetime":{"value":3600},"lifetime(sec)":"3600"})js"}},
                      ShapeCase{"NoValueShowsNil",
                                "ike",
                                0,
                                R"js({"lifetime":{"units":"seconds"}})js",
                                {R"js({"lifetime":{},"lifetime(sec)":"<nil>"})js"}},
                      ShapeCase{"NullValueShowsNil",
                                "ipsec",
                                0,
                                R"js({"lifetime":{"value":null}})js",
                                {R"js({"lifetime":{"value":null},"lifetime(sec)":"<nil>"})js"}},
                      ShapeCase{"TextValueAsItIs",
                                "ipsec",
                                0,
                                R"js({"lifetime":{"value":"1h"}})js",
                                {R"js({"lifetime":{"value":"1h"},"lifetime(sec)":"1h"})js"}},
                      ShapeCase{"MillionInExponentForm",
                                "ike",
                                0,
                                R"js({"lifetime":{"value":1000000}})js",
                                {R"js({"lifetime":{"value":1000000},"lifetime(sec)":"1e+06"})js"}},
                      ShapeCase{"SixDigitsPlain",
                                "ike",
                                0,
                                R"js({"lifetime":{"value":123456}})js",
                                {R"js({"lifetime":{"value":123456},"lifetime(sec)":"123456"})js"}},
                      ShapeCase{"NoLifetimeNoDisplayMember", "ike", 0, R"js({"name":"a"})js", {R"js({"name":"a"})js"}},
                      ShapeCase{"NullLifetimeIsAbsent",
                                "ike",
                                0,
                                R"js({"name":"a","lifetime":null})js",
                                {R"js({"name":"a","lifetime":null})js"}},
                      ShapeCase{
                          "ListedPoliciesEachFlattenedInOrder",
                          "ipsec",
                          1,
                          R"js({"ipsecpolicies":[{"name":"a","lifetime":{"units":"s","value":60}},{"name":"b"},)js"
                          R"js({"name":"c","lifetime":{"value":0.5}}]})js",
                          {R"js({"name":"a","lifetime":{"value":60},"lifetime(sec)":"60"})js", R"js({"name":"b"})js",
                           R"js({"name":"c","lifetime":{"value":0.5},"lifetime(sec)":"0.5"})js"}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Shortening applies to the list views of ike, ipsec and gateway, not to single views or
// connections. Up to 18 bytes are kept; the 19 bytes of "abcdefghijklmnopqrs" are cut to 15
// characters plus "...", which is 18 again. A number is turned into text before it is cut, here
// with more digits than a lifetime shows. A null stays null instead of becoming a text.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, ResultHandlerRows,
    ::testing::Values(ShapeCase{"IkeEighteenBytesKept",
                                "ike",
                                1,
                                R"js({"ikepolicies":[{"description":"abcdefghijklmnopqr"}]})js",
                                {R"js({"description":"abcdefghijklmnopqr"})js"}},
                      ShapeCase{"IkeNineteenBytesCut",
                                "ike",
                                1,
                                R"js({"ikepolicies":[{"description":"abcdefghijklmnopqrs"}]})js",
                                {R"js({"description":"abcdefghijklmno..."})js"}},
                      ShapeCase{"IpsecNullDescriptionStaysNull",
                                "ipsec",
                                1,
                                R"js({"ipsecpolicies":[{"description":null}]})js",
                                {R"js({"description":null})js"}},
                      ShapeCase{"IkeNumberDescriptionCutAsText",
                                "ike",
                                1,
                                R"js({"ikepolicies":[{"description":12345678901234567890}]})js",
                                {R"js({"description":"1.2345678901234..."})js"}},
                      ShapeCase{"IkeSingleViewNotCut",
                                "ike",
                                0,
                                R"js({"description":"a description far longer than eighteen"})js",
                                {R"js({"description":"a description far longer than eighteen"})js"}},
                      ShapeCase{"GatewayListCut",
                                "gateway",
                                1,
                                R"js({"gateways":[{"name":"g","description":"a description far longer"}]})js",
                                {R"js({"name":"g","description":"a description f..."})js"}},
                      ShapeCase{
                          "ConnectionListNeverCut",
                          "connection",
                          1,
                          R"js({"ipsec_site_connections":[{"name":"c","description":"a description far longer"}]})js",
                          {R"js({"name":"c","description":"a description far longer"})js"}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// The action is copied as the JSON value it is, so 5 stays a number and a missing one becomes
// null. Interval and timeout are turned into text, so 30 becomes "30" and a missing one "<nil>". A
// "dpd" that is not an object is passed over without an error, unlike a misshapen "lifetime" or
// "subnets". In a listing "dpd" has already been hidden, so no display members arise.
INSTANTIATE_TEST_SUITE_P(
    DeadPeerDetection, ResultHandlerRows,
    ::testing::Values(
        ShapeCase{"AllThreeValues",
                  "connection",
                  0,
                  R"js({"name":"c","dpd":{"action":"hold","interval":30,"timeout":120}})js",
                  {R"js({"name":"c","dpd":{"action":"hold","interval":30,"timeout":120},"dpd_action":"hold",)js"
                   R"js("dpd_interval":"30","dpd_timeout":"120"})js"}},
        ShapeCase{"ActionKeptAsItsValue",
                  "connection",
                  0,
                  R"js({"dpd":{"action":5}})js",
                  {R"js({"dpd":{"action":5},"dpd_action":5,"dpd_interval":"<nil>","dpd_timeout":"<nil>"})js"}},
        ShapeCase{"EmptyObjectGivesNilIntervals",
                  "connection",
                  0,
                  R"js({"dpd":{}})js",
                  {R"js({"dpd":{},"dpd_action":null,"dpd_interval":"<nil>","dpd_timeout":"<nil>"})js"}},
        ShapeCase{"NoDpdNoDisplayMembers", "connection", 0, R"js({"name":"c"})js", {R"js({"name":"c"})js"}},
        ShapeCase{"DpdOfOtherTypeIgnored",
                  "connection",
                  0,
                  R"js({"name":"c","dpd":"hold"})js",
                  {R"js({"name":"c","dpd":"hold"})js"}},
        ShapeCase{"ListingRowsHaveNoDpdMembers",
                  "connection",
                  1,
                  R"js({"ipsec_site_connections":[{"name":"c","dpd":{"action":"hold","interval":30}},{"name":"d"}]})js",
                  {R"js({"name":"c"})js", R"js({"name":"d"})js"}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Both subnet members are copied up together, whatever their type: if one is missing its copy is
// null, so a row with a "subnets" object has both keys. The nested object stays in the row. A null
// or absent "subnets" adds neither key.
INSTANTIATE_TEST_SUITE_P(
    Subnets, ResultHandlerRows,
    ::testing::Values(
        ShapeCase{
            "BothCopiedUp",
            "gateway",
            0,
            R"js({"name":"g","subnets":{"allContainerGroups":["10.0.0.0/24"],"allSingleContainers":["10.1.0.0/24"]}})js",
            {R"js({"name":"g","subnets":{"allContainerGroups":["10.0.0.0/24"],)js"
             R"js("allSingleContainers":["10.1.0.0/24"]},"allContainerGroups":["10.0.0.0/24"],)js"
             R"js("allSingleContainers":["10.1.0.0/24"]})js"}},
        ShapeCase{
            "MissingOneBecomesNull",
            "gateway",
            0,
            R"js({"subnets":{"allSingleContainers":"x"}})js",
            {R"js({"subnets":{"allSingleContainers":"x"},"allSingleContainers":"x","allContainerGroups":null})js"}},
        ShapeCase{"NullSubnetsAddNothing",
                  "gateway",
                  0,
                  R"js({"name":"g","subnets":null})js",
                  {R"js({"name":"g","subnets":null})js"}},
        ShapeCase{"ListedGatewaysFlattened",
                  "gateway",
                  1,
                  R"js({"gateways":[{"name":"g","subnets":{"allContainerGroups":[]}},{"name":"h"}]})js",
                  {R"js({"name":"g","subnets":{"allContainerGroups":[]},"allContainerGroups":[],)js"
                   R"js("allSingleContainers":null})js",
                   R"js({"name":"h"})js"}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// An empty listing and an answer without any listing member are both successes with zero rows, not
// errors. A selector other than 0 and 1 also gives no rows, even though the answer holds a
// resource.
INSTANTIATE_TEST_SUITE_P(
    NoRows, ResultHandlerRows,
    ::testing::Values(ShapeCase{"EmptyIkeListing", "ike", 1, R"js({"ikepolicies":[]})js", {}},
                      ShapeCase{"EmptyAnswerObject", "ipsec", 1, "{}", {}},
                      ShapeCase{"EmptyGatewayListing", "gateway", 1, R"js({"gateways":[]})js", {}},
                      ShapeCase{"EmptyConnectionListing", "connection", 1, R"js({"ipsec_site_connections":[]})js", {}},
                      ShapeCase{"OtherSelector", "ike", 3, R"js({"name":"a"})js", {}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST_F(ResultHandlerTest, RowsPointIntoTheAnswer) {
  json::Value answer = parseJson(R"js({"ikepolicies":[{"name":"a"},{"name":"b"}]})js");
  auto handler = vpn::getObjectHandler(1, "ike", {});
  auto rows = handler->restructureResult(answer);
  ASSERT_FALSE(rows.err);
  ASSERT_EQ(rows.value.size(), 2u);
  // Compares addresses: the rows are pointers to elements of the caller's answer, not copies. The
  // answer must therefore outlive them and must not be changed in a way that moves its elements.
  EXPECT_EQ(rows.value[0], &answer["ikepolicies"][0]);
  EXPECT_EQ(rows.value[1], &answer["ikepolicies"][1]);
}

struct RefusalCase {
  const char* name;
  const char* kind;
  int listFlag;
  std::string answer;
  std::string error;
};

class ResultHandlerRefusals : public ResultHandlerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ResultHandlerRefusals, NameWhatCannotBeHandled) {
  const RefusalCase& c = GetParam();
  json::Value answer = parseJson(c.answer);
  Shaped s = shape(c.kind, c.listFlag, answer);
  ASSERT_TRUE(s.err);
  // shape() reports the error of whichever step refuses first, so these cases fix the text and not
  // the step it comes from.
  EXPECT_EQ(s.err.text(), c.error);
}

// In a listing answer every top-level member must be a list of objects, so a count beside the list
// is refused, and one bad element, like the 7 after {}, refuses the whole listing. The error names
// the member that holds the bad value, not its position in the list. A null listing is refused
// too, whereas a null "lifetime" or "subnets" counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ResultHandlerRefusals,
    ::testing::Values(
        RefusalCase{"CountBesideTheListing", "ike", 1, R"js({"ikepolicies":[],"total":2})js",
                    "total is of a type I don't know how to handle."},
        RefusalCase{"ListingMemberIsAnObject", "gateway", 1, R"js({"gateways":{"name":"g"}})js",
                    "gateways is of a type I don't know how to handle."},
        RefusalCase{"ListingMemberIsNull", "connection", 1, R"js({"ipsec_site_connections":null})js",
                    "ipsec_site_connections is of a type I don't know how to handle."},
        RefusalCase{"ElementIsAText", "ipsec", 1, R"js({"ipsecpolicies":["p1","p2"]})js",
                    "ipsecpolicies is of a type I don't know how to handle."},
        RefusalCase{"ElementIsANumberAfterAnObject", "connection", 1, R"js({"ipsec_site_connections":[{},7]})js",
                    "ipsec_site_connections is of a type I don't know how to handle."},
        RefusalCase{"IkeLifetimeNotAnObject", "ike", 0, R"js({"name":"a","lifetime":3600})js",
                    "lifetime is of a type I don't know how to handle."},
        RefusalCase{"ListedIpsecLifetimeNotAnObject", "ipsec", 1, R"js({"ipsecpolicies":[{"lifetime":"3600"}]})js",
                    "lifetime is of a type I don't know how to handle."},
        RefusalCase{"GatewaySubnetsAList", "gateway", 0, R"js({"subnets":["10.0.0.0/24"]})js",
                    "subnets is of a type I don't know how to handle."},
        RefusalCase{"ListedGatewaySubnetsAText", "gateway", 1, R"js({"gateways":[{"subnets":"10.0.0.0/24"}]})js",
                    "subnets is of a type I don't know how to handle."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// hide_fields normally meets a bad listing first, so this calls restructureResult by itself to
// show that it makes its own check. The error names "total" and not "items": an empty list passes
// under a name that belongs to no kind.
TEST_F(ResultHandlerTest, RestructuringAloneAlsoRefusesABadListing) {
  for (const char* kind : {"ike", "ipsec", "connection", "gateway"}) {
    SCOPED_TRACE(kind);
    json::Value answer = parseJson(R"js({"items":[],"total":2})js");
    auto rows = vpn::getObjectHandler(1, kind, {})->restructureResult(answer);
    ASSERT_TRUE(rows.err);
    EXPECT_EQ(rows.err.text(), "total is of a type I don't know how to handle.");
  }
}

struct ViewCase {
  const char* name;
  const char* kind;
  std::string answer;
};

class SingleView : public ResultHandlerTest, public ::testing::WithParamInterface<ViewCase> {};

// A single resource decoded for its view gives the cells, or the error, that the handler
// gives on the whole decoded answer.
TEST_P(SingleView, SameCellsAsShapingTheDecodedAnswer) {
  const ViewCase& c = GetParam();
  auto handler = vpn::getObjectHandler(0, c.kind, {});
  json::Value whole;
  // The full decoding serves as the reference, so the expected cells are computed instead of being
  // written out by hand.
  ASSERT_FALSE(json::decode(c.answer, whole));
  vpn::ViewAnswer view;
  ASSERT_FALSE(vpn::decodeForView(c.answer, handler.get(), view));
  // The view's tree need not equal the whole one, but it must agree on whether the answer is an
  // object, as that decides whether there is a resource to show.
  ASSERT_EQ(view.tree.is_object(), whole.is_object());
  // A list, null or a bare text has no cells to compare, so those cases end here.
  if (!whole.is_object()) return;
  Shaped want = shape(c.kind, 0, whole);
  Shaped got = shape(c.kind, 0, view.tree);
  // Compared before the early return, so an error on just one side is caught as well; two
  // successes compare as equal error texts.
  EXPECT_EQ(got.err.text(), want.err.text());
  if (want.err) return;
  ASSERT_EQ(got.rows.size(), 1u);
  ASSERT_EQ(want.rows.size(), 1u);
  std::string scratch;
  for (const auto& key : handler->sortedFields()) {
    // The cell is copied into a string at once because the same scratch buffer is handed to the
    // call for the next key.
    EXPECT_EQ(std::string(vpn::viewCell(got.rows[0], key, view, scratch, {})), vpn::cellText(want.rows[0], key, {}))
        << key;
  }
}

// The cases aim at places where decoding only part of an answer could drift from decoding all of
// it. They cover repeated members, where both routes must settle on the same value, and answers
// that already carry a display member such as "lifetime(sec)" or "dpd_timeout", with and without
// the nested object that would replace it. They also cover nested objects of the wrong shape, and
// unshown members that contain the name of a shown one.
INSTANTIATE_TEST_SUITE_P(
    Answers, SingleView,
    ::testing::Values(
        ViewCase{"WholeIke", "ike",
                 R"js({"id":"i","tenant_id":"t","name":"office","description":"a description longer than eighteen",)js"
                 R"js("encryption_algorithm":"aes-128","pfs":"group5","ike_version":"v1","negotiation_mode":"main",)js"
                 R"js("auth_algorithm":"sha1","lifetime":{"units":"seconds","value":3600}})js"},
        ViewCase{
            "ValuesOfEveryType", "ipsec",
            R"js({"name":{"b":[1,{"y":null,"x":true}],"a":"t","a":"u"},"description":[[],{},1e21,-0.5,false],)js"
            R"js("pfs":"esc\"aped\u00e9\ud800","encryption_algorithm":null,"auth_algorithm":12345678901234567890})js"},
        ViewCase{"RepeatedMembers", "ike",
                 R"js({"name":"a","name":{"x":1},"pfs":"p","pfs":null,"description":null,"description":"d",)js"
                 R"js("lifetime":{"value":1},"lifetime":{"units":"s"}})js"},
        ViewCase{"OwnLifetimeText", "ike", R"js({"lifetime(sec)":"given","name":"n"})js"},
        ViewCase{"LifetimeReplacesOwnText", "ipsec", R"js({"lifetime(sec)":"given","lifetime":{"value":[1,"a"]}})js"},
        ViewCase{"LifetimeOfWrongShape", "ike", R"js({"name":"n","lifetime":[]})js"},
        ViewCase{"LifetimeNull", "ike", R"js({"name":"n","lifetime":null,"lifetime(sec)":7})js"},
        ViewCase{"Dpd", "connection",
                 R"js({"name":"c","dpd":{"action":"hold","interval":30},"dpd_timeout":"own","psk":"secret",)js"
                 R"js("customer_subnets":["a","b"],"admin_state":true,"initiator":"bi"})js"},
        ViewCase{"DpdOfOtherShape", "connection", R"js({"name":"c","dpd":5,"dpd_action":"own","dpd_interval":[1]})js"},
        ViewCase{"DpdActionObject", "connection", R"js({"dpd":{"action":{"b":1,"a":2},"timeout":null}})js"},
        ViewCase{"Subnets", "gateway",
                 R"js({"name":"g","type":"t","subnets":{"allSingleContainers":["10.0.0.0/24"]},)js"
                 R"js("allContainerGroups":"own","id":"x","space":"s"})js"},
        ViewCase{"SubnetsOfWrongShape", "gateway", R"js({"name":"g","subnets":"x"})js"},
        ViewCase{"SubnetsNull", "gateway", R"js({"subnets":null,"allContainerGroups":{"k":"v"}})js"},
        ViewCase{"UnshownMembersOfEveryShape", "ike",
                 R"js({"x":[{},{"lifetime":1}],"y":{"name":"not this"},"z":"\u001b","name":"shown"})js"},
        ViewCase{"EmptyObject", "gateway", "{}"}, ViewCase{"List", "ike", R"js([{"name":"a"}])js"},
        ViewCase{"Null", "ike", "null"}, ViewCase{"Text", "connection", R"js("name")js"}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// An answer that cannot be decoded fails with decode()'s error, found in the members that
// are not shown too.
TEST(DecodeForView, FailsAsDecodingFails) {
  auto handler = vpn::getObjectHandler(0, "ike", {});
  // The faults are junk after a member, a number beyond the range of a double, a broken list, an
  // empty text and an escape JSON does not know. Several sit in "other", which no ike column
  // shows, so skipping a member must still check it.
  for (const char* answer : {R"({"name":"x"} junk)", R"({"name":"x","other":1e999})", R"({"other":[1,})", "",
                             R"({"name":"x","other":"\x"})"}) {
    json::Value decoded;
    util::Error want = json::decode(answer, decoded);
    // Makes sure the reference decoding really fails; otherwise two empty error texts would match
    // and prove nothing.
    ASSERT_TRUE(want) << answer;
    vpn::ViewAnswer view;
    EXPECT_EQ(vpn::decodeForView(answer, handler.get(), view).text(), want.text()) << answer;
    // A null handler is accepted here and gives the same error.
    EXPECT_EQ(vpn::decodeForView(answer, nullptr, view).text(), want.text()) << answer;
  }
}

TEST(CutLongString, ByteLimitAndCodePointWidth) {
  struct Row {
    const char* name;
    json::Value value;
    std::string shown;
  };
  const std::string ae = "\xC3\xA4";  // "ä", two bytes
  // Nine two-byte characters make exactly 18 bytes, the largest size that is kept.
  std::string nineAe;
  for (int i = 0; i < 9; ++i) nineAe += ae;
  std::string twentyAe;
  for (int i = 0; i < 20; ++i) twentyAe += ae;
  std::string fifteenAe;
  for (int i = 0; i < 15; ++i) fifteenAe += ae;
  // Whether to cut is decided by bytes, but where to cut by code points, so a character is never
  // split. Twenty "ä" are 40 bytes and keep their first fifteen. A text over 18 bytes with fewer
  // than 15 code points loses nothing and is padded on the left to 15: nine "ä" and an "a" are 19
  // bytes but 10 code points, so five spaces go in front and "..." still follows. A list is cut as
  // its bracketed text, with spaces between the elements.
  const Row rows[] = {
      {"EmptyText", "", ""},
      {"EighteenAsciiBytesKept", "123456789012345678", "123456789012345678"},
      {"NineteenAsciiBytesCut", "1234567890123456789", "123456789012345..."},
      {"LongAsciiCut", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno..."},
      {"EighteenBytesOfTwoByteCharactersKept", nineAe, nineAe},
      {"NineteenBytesFewCharactersPaddedOnTheLeft", nineAe + "a", "     " + nineAe + "a..."},
      {"ManyTwoByteCharactersCutByCodePoints", twentyAe, fifteenAe + "..."},
      {"WideFifteenthCharacterKeptWhole", "12345678901234" + ae + "5678", "12345678901234" + ae + "..."},
      {"WideSixteenthCharacterCutOff", "123456789012345" + ae + "678", "123456789012345..."},
      {"WideFirstCharacter", ae + "12345678901234567", ae + "12345678901234..."},
      {"FourByteCharactersPadded", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       std::string(10, ' ') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80..."},
      {"NumberShortEnoughKept", 3600, "3600"},
      {"BooleanKept", true, "true"},
      {"ListCutAsItsText", json::Value::array({"10.0.0.0/24", "10.1.0.0/24"}), "[10.0.0.0/24 10..."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(vpn::cutLongString(r.value), r.shown);
  }
}

// Whether service text is escaped is the presentation the handler was made with, and
// nothing else: the streamed rows, the cells of a decoded answer, a single view and the
// error that names a listing member all follow it.
TEST(PresentationOfShapedText, EveryShapedTextFollowsTheHandlersPresentation) {
  // This test does not use the fixture, so it has to set the locale itself before comparing
  // English error texts.
  ASSERT_FALSE(i18n::initWithLocale("en_US"));
  const std::string listing = R"({"ikepolicies":[{"name":"a\u001b[2Jb","pfs":"x\u009by"}]})";
  const std::string single = R"({"name":"a\u001b[2Jb","pfs":"plain"})";
  const std::string wrongShape = R"({"bad\u0007key":42})";
  struct Case {
    bool escape;
    const char* name;
    const char* pfs;
    const char* error;
  };
  // The escaped form is visible text with a real backslash. U+009B is the two bytes C2 9B in UTF-8
  // but is escaped as the single code point \x9b. In the unescaped row each hex escape is followed
  // by a character that is no hex digit, as the compiler would otherwise read it as part of the
  // escape.
  const Case cases[] = {
      {true, "a\\x1b[2Jb", "x\\x9by", "bad\\x07key is of a type I don't know how to handle."},
      {false, "a\x1b[2Jb", "x\xc2\x9by", "bad\x07key is of a type I don't know how to handle."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escape ? "escaped" : "as sent");
    // Colours stay on in both cases, so the escape flag is the one thing that differs between
    // them.
    const terminal::Presentation presentation{.colors = true, .escapeServiceText = c.escape};

    auto listed = vpn::getObjectHandler(1, "ike", presentation);
    vpn::ListingAnswer streamed(*listed);
    // The order is take for the text, finish for its end, and then the rows; a decoding failure
    // would come from finish.
    streamed.take(listing);
    ASSERT_FALSE(streamed.finish());
    auto rows = streamed.rows().take();
    ASSERT_FALSE(rows.err) << rows.err.text();
    std::vector<std::string> cells;
    // The text of each cell is copied out, so the checks below do not depend on the row store's
    // own memory.
    rows.value.forEachRow([&cells](const terminal::RowStore::Cell* row, size_t count) {
      for (size_t i = 0; i < count; ++i) cells.emplace_back(row[i].text);
    });
    // The listing has one policy, so the flat list of cells is one row with a cell for each
    // column. In the ike column order index 0 is the name and index 3 is pfs, which the checks
    // below rely on.
    ASSERT_EQ(cells.size(), listed->sortedFields().size());
    EXPECT_EQ(cells[0], c.name);
    EXPECT_EQ(cells[3], c.pfs);

    json::Value decoded = parseJson(listing);
    ASSERT_FALSE(listed->hide_fields(decoded));
    auto treeRows = listed->restructureResult(decoded);
    ASSERT_FALSE(treeRows.err);
    // The tree still holds the text as it was sent; the presentation passed to cellText decides
    // the escaping when the cell is made.
    EXPECT_EQ(vpn::cellText(*treeRows.value.front(), "name", presentation), c.name);

    auto shown = vpn::getObjectHandler(0, "ike", presentation);
    vpn::ViewAnswer view;
    ASSERT_FALSE(vpn::decodeForView(single, shown.get(), view));
    // restructureResult runs on the view's tree without hide_fields before it, and the row it
    // returns points into that tree, so view has to stay alive until the cell is read.
    auto viewRows = shown->restructureResult(view.tree);
    ASSERT_FALSE(viewRows.err);
    std::string scratch;
    EXPECT_EQ(std::string(vpn::viewCell(*viewRows.value.front(), "name", view, scratch, presentation)), c.name);

    vpn::ListingAnswer wrong(*listed);
    wrong.take(wrongShape);
    // The text is well-formed JSON, so finish succeeds; the wrong shape is reported later, when
    // the rows are taken.
    ASSERT_FALSE(wrong.finish());
    EXPECT_EQ(wrong.rows().take().err.text(), c.error);
    json::Value wrongTree = parseJson(wrongShape);
    // Even an error text contains a member name chosen by the service, so the name in it has to
    // follow the handler's presentation just as a cell does, on the decoded route and the streamed
    // one alike.
    EXPECT_EQ(listed->hide_fields(wrongTree).text(), c.error);
  }
}

}  // namespace
