/*
 * Checks that the table of resource kinds, the command table, the result handlers and the option
 * table agree with one another. The first tests run once for each row of kKinds, looking a kind up
 * by its word and its listing word and comparing its paths and messages with literal text. Later
 * tests walk the real tables to prove that neither holds a name the other lacks, then build
 * request bodies from filled options. The last ones define the options on a flag set and parse
 * arguments into them. One test changes the active locale and has to set it back, since later
 * tests in the process share it.
 */
#include "vpn/resource_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "i18n/catalogue.h"
#include "vpn/commands.h"
#include "vpn/resource_options.h"
#include "vpn/result_handlers.h"

namespace {

using vpn::findKind;
using vpn::findListing;
using vpn::ResourceKind;
using vpn::resourceKinds;

// What the plug-in sends and says for each kind.
struct KindCase {
  const char* word;
  const char* listingWord;
  const char* collection;
  const char* listingMember;
  const char* created;
  const char* createFailed;
  const char* updated;
  const char* updateFailed;
  const char* onePath;  // the target of the resource "office 1/2"
};

// The expected values are written out as literals so that a changed path or message shows up here.
// Two rules are easy to miss. The path and the listing member can differ, as with "/connections"
// and "ipsec_site_connections". In a target the name is percent-encoded, so the space of "office
// 1/2" becomes %20 and its slash %2F, which keeps the slash from reading as a path separator.
const KindCase kKinds[] = {
    {"ike", "ikes", "/ikepolicies", "ikepolicies", "IKE was created.\n", "Error on creating ike: {{.Err}}\n",
     "IKE was updated.\n", "Error on updating ike: {{.ErrCode}}\n", "/ikepolicies?name=office%201%2F2"},
    {"ipsec", "ipsecs", "/ipsecpolicies", "ipsecpolicies", "IPSec was created.\n",
     "Error on creating ipsec: {{.Err}}\n", "IPSec was updated.\n", "Error on updating ipsec: {{.ErrCode}}\n",
     "/ipsecpolicies?name=office%201%2F2"},
    {"connection", "connections", "/connections", "ipsec_site_connections", "Connection was created.\n",
     "Error on creating connection: {{.Err}}\n", "Connection was updated.\n",
     "Error on updating connection: {{.ErrCode}}\n", "/connections?name=office%201%2F2"},
    {"gateway", "gateways", "/gateways", "gateways", "Gateway was created.\n", "Error on creating gateway: {{.Err}}\n",
     "Gateway was updated.\n", "Error on updating gateway: {{.ErrCode}}\n", "/gateways?name=office%201%2F2"},
};

class ResourceKindRow : public ::testing::TestWithParam<KindCase> {};

TEST_P(ResourceKindRow, WordAndListingWordFindTheRowWithTodaysPathsAndMessages) {
  const KindCase& c = GetParam();
  const ResourceKind* kind = findKind(c.word);
  ASSERT_NE(kind, nullptr);
  // Compares pointers, not contents: both lookups must return the very same table row.
  EXPECT_EQ(findListing(c.listingWord), kind);
  EXPECT_STREQ(kind->word, c.word);
  EXPECT_STREQ(kind->listingWord, c.listingWord);
  EXPECT_STREQ(kind->collection, c.collection);
  EXPECT_STREQ(kind->listingMember, c.listingMember);
  EXPECT_STREQ(kind->created, c.created);
  EXPECT_STREQ(kind->createFailed, c.createFailed);
  EXPECT_STREQ(kind->updated, c.updated);
  EXPECT_STREQ(kind->updateFailed, c.updateFailed);
  EXPECT_EQ(kind->objectPath("office 1/2"), c.onePath);
  // An empty name still yields the query with nothing after the equals sign, so the target is not
  // shortened to the bare collection.
  EXPECT_EQ(kind->objectPath(""), std::string(c.collection) + "?name=");
}

TEST_P(ResourceKindRow, WordsOfOneFormDoNotFindTheOther) {
  const KindCase& c = GetParam();
  EXPECT_EQ(findKind(c.listingWord), nullptr);
  EXPECT_EQ(findListing(c.word), nullptr);
}

TEST_P(ResourceKindRow, MessagesAreCatalogueNames) {
  // A message that is no catalogue name would still read right in English; another
  // locale shows it was never translated.
  const KindCase& c = GetParam();
  // The error converts to true on failure, so ASSERT_FALSE means the locale was loaded.
  ASSERT_FALSE(i18n::initWithLocale("de_DE"));
  for (const char* message : {c.created, c.createFailed, c.updated, c.updateFailed}) {
    // Filling the message with itself as the template gives the text an untranslated message would
    // produce. The translation has to differ from it for the name to count as found in the
    // catalogue. Both error placeholders are supplied because the create message uses Err and the
    // update message ErrCode.
    EXPECT_NE(i18n::T(message, {{"Err", "7"}, {"ErrCode", "7"}}),
              i18n::fillTemplate(message, message, {{"Err", "7"}, {"ErrCode", "7"}}))
        << message;
  }
  // Goes back to English, because T() takes no locale and reads the one set last; tests that
  // expect English text would otherwise depend on the order they run in.
  ASSERT_FALSE(i18n::initWithLocale("en_US"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResourceKindRow, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.word); });

// The kind table and the command table agree: every kind has its five commands, and every
// command names a kind, before its dash or as a listing.
TEST(ResourceKinds, AgreeWithTheCommandTable) {
  std::set<std::string> commands;
  for (const auto& command : vpn::commandTable()) commands.insert(command.name);
  std::set<std::string> fromKinds;
  for (const auto& kind : resourceKinds()) {
    const std::string word = kind.word;
    for (const std::string& name :
         {word, std::string(kind.listingWord), word + "-create", word + "-update", word + "-delete"}) {
      // For "ike" the five names are ike, ikes, ike-create, ike-update and ike-delete.
      EXPECT_EQ(commands.count(name), 1u) << name;
      fromKinds.insert(name);
    }
  }
  // The loop above proves that the kinds' names are all commands; this equality adds the other
  // direction, failing when a command belongs to no kind.
  EXPECT_EQ(fromKinds, commands);
}

TEST(ResourceKinds, UnknownWordsFindNothing) {
  // Near misses show that a lookup needs the exact word: another case, a space at either end, a
  // command suffix, a cut-off word and the empty text all find nothing.
  const char* unknown[] = {"",        "IKE",  "Ikes",        "ike ",  " ike",    "ike-create",
                           "vpn-ike", "help", "connection_", "gatew", "policies"};
  for (const char* word : unknown) {
    EXPECT_EQ(findKind(word), nullptr) << word;
    EXPECT_EQ(findListing(word), nullptr) << word;
    EXPECT_EQ(vpn::getObjectHandler(0, word, {}), nullptr) << word;
    EXPECT_EQ(vpn::getObjectHandler(1, word, {}), nullptr) << word;
  }
  // A listing word selects no handler: the exchange is told the kind word.
  EXPECT_EQ(vpn::getObjectHandler(1, "ikes", {}), nullptr);
}

// Each kind's handler is its own, and is made for the list flag asked for.
TEST(ResourceKinds, HandlerOfEachRowShowsThatKindsColumns) {
  struct Case {
    const char* word;
    const char* columnOfItsOwn;
  };
  for (const Case& c : {Case{"ike", "ike_version"}, Case{"ipsec", "lifetime(sec)"}, Case{"connection", "gateway_ip"},
                        Case{"gateway", "allSingleContainers"}}) {
    const ResourceKind* kind = findKind(c.word);
    ASSERT_NE(kind, nullptr);
    // The handler is taken once from the row and once through getObjectHandler, and both must list
    // the same columns, which ties the two ways of reaching a handler together.
    std::vector<std::string> fields = kind->handler(0, {})->sortedFields();
    EXPECT_NE(std::find(fields.begin(), fields.end(), c.columnOfItsOwn), fields.end()) << c.word;
    EXPECT_EQ(vpn::getObjectHandler(0, c.word, {})->sortedFields(), fields) << c.word;
  }
  // Two kinds wired to the same handler would give equal column lists, which collapse in the set
  // and make it smaller than the table.
  std::set<std::vector<std::string>> distinct;
  for (const auto& kind : resourceKinds()) distinct.insert(kind.handler(0, {})->sortedFields());
  EXPECT_EQ(distinct.size(), resourceKinds().size());
  // Only the connection handler lists fewer columns than it shows for one resource.
  const ResourceKind* connection = findKind("connection");
  EXPECT_LT(connection->handler(1, {})->sortedFields().size(), connection->handler(0, {})->sortedFields().size());
}

// The body encoder of each row: the kind's record, filled from the options it uses.
struct BodyCase {
  const char* word;
  vpn::NameRule rule;
  const char* name;
  const char* body;
};

class ResourceKindBody : public ::testing::TestWithParam<BodyCase> {};

// All rows share one set of filled options, so a body also shows what its kind leaves out: "ike"
// ignores type, mtu and dpdAction, while "gateway" takes just the type and the connection id. With
// NameRule::WhenSet an empty name drops the "name" member instead of sending it empty.
TEST_P(ResourceKindBody, EncodesTheKindsRecordFromTheOptions) {
  const BodyCase& c = GetParam();
  vpn::ResourceOptions options;
  options.description = "d";
  options.type = "t";
  options.lifetimeValue = "3600";
  options.connectionId = "c1";
  options.dpdAction = "hold";
  options.mtu = "1400";
  options.gatewayName = "gw1";
  const ResourceKind* kind = findKind(c.word);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->body(options, c.name, c.rule), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ResourceKindBody,
    ::testing::Values(BodyCase{"ike", vpn::NameRule::Always, "p1",
                               R"({"name":"p1","description":"d","lifetime":{"value":"3600"},"gateway_name":"gw1"})"},
                      BodyCase{"ipsec", vpn::NameRule::WhenSet, "",
                               R"({"description":"d","lifetime":{"value":"3600"},"gateway_name":"gw1"})"},
                      BodyCase{"gateway", vpn::NameRule::Always, "g",
                               R"({"name":"g","type":"t","connection_id":"c1"})"},
                      BodyCase{"gateway", vpn::NameRule::WhenSet, "", R"({"type":"t","connection_id":"c1"})"},
                      BodyCase{"connection", vpn::NameRule::Always, "c",
                               R"({"name":"c","description":"d","mtu":"1400","type":"t","dpd":{"action":"hold"},)"
                               R"("gateway_name":"gw1"})"}),
    [](const auto& info) {
      // The suffix keeps the two gateway rows apart as gatewayCreate and gatewayUpdate, since
      // parameter names must be unique within a suite.
      return std::string(info.param.word) + (info.param.rule == vpn::NameRule::Always ? "Create" : "Update");
    });

}  // namespace

namespace {

// The option table is the one list of the options: what create and update define, and
// which of them may be given an empty value.
TEST(OptionTable, EveryDefinedOptionMayBeEmptyAndNoOtherIs) {
  for (bool withNewName : {false, true}) {
    SCOPED_TRACE(withNewName ? "update" : "create");
    terminal::StringOutput out;
    cli::FlagSet set("x", out);
    vpn::ResourceOptions options;
    options.define(set, withNewName);
    std::vector<std::string> names;
    for (const auto& option : set.VisitAll()) {
      names.push_back(option.name);
      EXPECT_TRUE(vpn::emptyValueAllowed(option.name)) << option.name;
    }
    // Each text option of the table under its name and its shorthand.
    EXPECT_EQ(names.size(), withNewName ? 46u : 44u);
    // The new name exists only for update, and its long name and shorthand "n" account for the two
    // extra entries, 46 against 44.
    EXPECT_EQ(std::count(names.begin(), names.end(), "n"), withNewName ? 1 : 0);
  }
  // These names are not in the option table, so an empty value is refused for them; the match is
  // exact, and an upper-case "K" does not stand for "k".
  for (const char* name : {"service-endpoint", "verbose", "v", "print-defaults", "pd", "label", "wait", "", "K"}) {
    EXPECT_FALSE(vpn::emptyValueAllowed(name)) << name;
  }
}

TEST(OptionTable, SetsTheHolderOfTheNameAndOfTheShorthand) {
  terminal::StringOutput out;
  cli::FlagSet set("x", out);
  vpn::ResourceOptions options;
  options.define(set, true);
  // Mixes shorthands and a long name, with one dash and with two, to show that both spellings
  // write to the same holder.
  ASSERT_FALSE(set.Parse({"-cip", "10.0.0.1", "--peer_id", "p", "-k", "secret", "-n", "new"}));
  EXPECT_EQ(options.customerIp, "10.0.0.1");
  EXPECT_EQ(options.peerId, "p");
  EXPECT_EQ(options.psk, "secret");
  EXPECT_EQ(options.newName, "new");
}

}  // namespace
