// A listing shaped while it is decoded must give exactly the rows, or the error, that
// decoding the whole answer and running the handler over it gives.
#include "vpn/listing_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "i18n/catalogue.h"
#include "json/decode.h"
#include "json/listing.h"
#include "terminal/color.h"
#include "vpn/resource_kinds.h"
#include "vpn/result_handlers.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// What one way of shaping a listing gave, in a form that can be compared. When err is set the rows
// and widths are empty, so a failure matches only a failure with the same text.
struct Outcome {
  std::string err;
  Rows rows;
  std::vector<size_t> widths;  // of each column, over the rows shown
};

// The result grows to the longest row, and a cell counts by its visible width rather than its
// bytes. With no rows it is an empty vector, not a list of zeros.
std::vector<size_t> widthsOf(const Rows& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], terminal::visibleWidth(row[i]));
  }
  return widths;
}

// The way a listing is shown from a decoded answer: hide, restructure, one cell per column.
Outcome throughTheTree(const std::string& kind, const std::string& answer) {
  // The 1 asks for the handler of a listing. A single view has its own columns and hidden members,
  // so both ways compared here must pass the same number.
  auto handler = vpn::getObjectHandler(1, kind, {});
  json::Value decoded;
  util::Error err = json::decode(answer, decoded);
  EXPECT_FALSE(err) << err.text();
  // Hiding comes first because it takes members out of the decoded tree itself, so restructuring
  // cannot turn them into cells. An error from either step ends the listing without rows.
  if (util::Error e = handler->hide_fields(decoded)) return {e.text(), {}, {}};
  auto rows = handler->restructureResult(decoded);
  if (rows.err) return {rows.err.text(), {}, {}};
  Outcome out;
  // The rows are pointers, not copies, so their cells are made into strings here, before the
  // decoded tree goes out of scope.
  for (json::Value* row : rows.value) {
    std::vector<std::string> cells;
    for (const auto& key : handler->sortedFields()) cells.push_back(vpn::cellText(*row, key, {}));
    out.rows.push_back(cells);
  }
  out.widths = widthsOf(out.rows);
  return out;
}

// The rows a listing reader made, or the error of taking them.
Outcome outcomeOf(vpn::ListingRows& listing) {
  auto rows = listing.take();
  if (rows.err) return {rows.err.text(), {}, {}};
  Outcome out;
  // The callback gets a bare pointer and a count, so each text is copied into a string that
  // outlives the call.
  rows.value.forEachRow([&out](const terminal::RowStore::Cell* cells, size_t count) {
    std::vector<std::string> row;
    for (size_t i = 0; i < count; ++i) row.emplace_back(cells[i].text);
    out.rows.push_back(row);
  });
  // These widths are the ones the row store reports, not widths counted again from the copied
  // rows. A width left over from a row that was later replaced would therefore show up as a
  // difference from widthsOf.
  out.widths = rows.value.columnWidths();
  return out;
}

// Feeds the whole answer to the reader in one call, with no tree in between. The handler is
// declared before the listing built on it, so it is destroyed after it.
Outcome whileDecoding(const std::string& kind, const std::string& answer) {
  auto handler = vpn::getObjectHandler(1, kind, {});
  vpn::ListingRows listing(*handler);
  // An answer that is good JSON but has a shape the handler refuses is not a decoding error. That
  // error is held back until outcomeOf takes the rows, which is why nothing may fail here even for
  // the cases with a bad lifetime.
  util::Error err = json::decodeListing(answer, listing);
  EXPECT_FALSE(err) << err.text();
  EXPECT_TRUE(listing.isObject());
  return outcomeOf(listing);
}

// The answer as it arrives from the transport: in two pieces cut after `cut` bytes, each
// valid only while it is handed over.
Outcome inTwoPieces(const std::string& kind, const std::string& answer, size_t cut) {
  auto handler = vpn::getObjectHandler(1, kind, {});
  vpn::ListingAnswer listing(*handler);
  // The loop variable is a copy by value, which lets the next lines overwrite it. Once take() has
  // returned, the bytes become '#', so a reader that kept a view into the piece instead of copying
  // what it still needs would show '#' in its cells or lose its place in the JSON.
  for (std::string piece : {answer.substr(0, cut), answer.substr(cut)}) {
    listing.take(piece);
    piece.assign(piece.size(), '#');
  }
  // Comes after the last piece and before the rows are taken: only here can the reader know that
  // no more bytes follow and that the answer is complete.
  util::Error err = listing.finish();
  EXPECT_FALSE(err) << err.text();
  EXPECT_TRUE(listing.rows().isObject());
  return outcomeOf(listing.rows());
}

// One answer and the kind whose handler shapes it. The name becomes part of the test's name, so it
// must be unique in the suite and made of letters, digits and underscores.
struct Case {
  const char* name;
  const char* kind;
  std::string answer;
};

// GoogleTest finds this function through the type's namespace and uses it to print the parameter
// of a failed case. Without it the struct would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.kind << " " << c.answer; }

class ListingRowsTest : public ::testing::TestWithParam<Case> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no error texts are compared when
  // the catalogue did not load.
  void SetUp() override { ASSERT_FALSE(i18n::initWithLocale("en_US")); }
};

// The tree is the reference and no expected rows are written down. These cases prove that the two
// ways agree, not that either shows the right text, so a change made to both alike goes unnoticed
// here.
TEST_P(ListingRowsTest, SameRowsAsShapingTheDecodedAnswer) {
  const Case& c = GetParam();
  Outcome want = throughTheTree(c.kind, c.answer);
  Outcome got = whileDecoding(c.kind, c.answer);
  EXPECT_EQ(got.err, want.err);
  EXPECT_EQ(got.rows, want.rows);
  EXPECT_EQ(got.widths, want.widths);
}

TEST_P(ListingRowsTest, SameRowsWhereverTheAnswerIsCut) {
  const Case& c = GetParam();
  Outcome want = throughTheTree(c.kind, c.answer);
  // Both ends are included, so the first and last rounds hand over one empty piece, and "{}" is
  // tried with the cuts 0, 1 and 2. Between them the cut falls inside keys, numbers, escapes and
  // UTF-8 sequences.
  for (size_t cut = 0; cut <= c.answer.size(); ++cut) {
    Outcome got = inTwoPieces(c.kind, c.answer, cut);
    // ASSERT ends the test at the first cut that differs, so one mismatch is not reported again
    // for each later byte.
    ASSERT_EQ(got.err, want.err) << "cut after " << cut;
    ASSERT_EQ(got.rows, want.rows) << "cut after " << cut;
    ASSERT_EQ(got.widths, want.widths) << "cut after " << cut;
  }
}

const std::string kIke =
    R"js({"id":"i1","tenant_id":"t","gateway_uuid":"g","name":"office","description":"Head office in the city centre",)js"
    R"js("encryption_algorithm":"aes-128","pfs":"group5","ike_version":"v1","negotiation_mode":"main",)js"
    R"js("auth_algorithm":"sha1","lifetime":{"units":"seconds","value":3600},"created_at":"2024-01-01T00:00:00Z"})js";

// The answers are chosen where a reader that never sees the whole tree could go astray: keys that
// repeat or arrive out of order, wrong shapes beside good rows, and values of unexpected types. In
// ReplacedRowsWidenNoColumn, the first "m" holds a name 28 wide and a pfs 7 wide. The second "m"
// replaces it, so the widest name left is 2, as in "m1", and the pfs column falls back to 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, ListingRowsTest,
    ::testing::Values(
        Case{"IkeListing", "ike", R"js({"ikepolicies":[)js" + kIke + "," + kIke + "]}"},
        Case{"MembersInKeyOrder", "ike", R"js({"z":[{"name":"last"}],"a":[{"name":"first"}],"m":[]})js"},
        Case{"RepeatedListingReplacesTheEarlier", "ike", R"js({"l":[{"name":"old"}],"k":[],"l":[{"name":"new"}]})js"},
        Case{"ReplacedRowsWidenNoColumn", "ike",
             R"js({"m":[{"name":"a name wider than the others","pfs":"group14"}],"b":[{"name":"b"}],)js"
             R"js("m":[{"name":"m1"},{"name":"m2"}],"a":[{"name":"a"}],"":[],"b":[{"name":"b2"}]})js"},
        Case{"ManyMembersOutOfOrder", "ipsec",
             R"js({"9":[{"name":"n9"}],"10":[{"name":"n10"},{"name":"n10b"}],"1":[],"é":[{"name":"e"}],)js"
             R"js("é":[{"name":"f"}],"Z":[{"name":"z"}]})js"},
        Case{"RepeatedMemberInsideAResource", "ike", R"js({"l":[{"name":"a","name":"b","pfs":1,"pfs":null}]})js"},
        Case{"CellsOfEveryType", "ike",
             R"js({"l":[{"name":{"b":[1,{"y":null,"x":true}],"a":"t"},"pfs":[],"ike_version":1e21,)js"
             R"js("negotiation_mode":0.0001,"auth_algorithm":false,"encryption_algorithm":-0.5}]})js"},
        Case{"Lifetimes", "ike",
             R"js({"l":[{"lifetime":null},{"lifetime":{}},{"lifetime":{"value":"7200"}},{"lifetime(sec)":"given"},)js"
             R"js({"lifetime(sec)":"given","lifetime":{"value":60}},{"lifetime":{"value":[1,2]}}]})js"},
        Case{"Descriptions", "ipsec",
             R"js({"ipsecpolicies":[{"description":"exactly eighteen!!"},{"description":"nineteen characters"},)js"
             R"js({"description":"Düsseldorf, Köln und München"},{"description":12345678901234567890},)js"
             R"js({"description":null},{"description":{"k":"a value long enough"}},{"description":""}]})js"},
        Case{
            "HiddenMembersNeverShow", "ipsec",
            R"js({"ipsecpolicies":[{"name":"p","id":"x","transform_protocol":"esp","encapsulation_mode":"tunnel"}]})js"},
        Case{"ConnectionsKeepLongDescriptionsAndHideDpd", "connection",
             R"js({"ipsec_site_connections":[{"name":"c","description":"a description of some length",)js"
             R"js("dpd":{"action":"hold","interval":30},"initiator":"bi-directional","customer_subnets":["a","b"],)js"
             R"js("dpd_action":"given","admin_state":true,"psk":"secret"}]})js"},
        Case{"GatewaySubnets", "gateway",
             R"js({"gateways":[{"name":"g","type":"t","subnets":{"allSingleContainers":["10.0.0.0/24"]}},)js"
             R"js({"name":"h","subnets":null,"allContainerGroups":"given"},{"name":"i","subnets":{}}]})js"},
        Case{"EmptyAnswer", "ike", "{}"}, Case{"EmptyListings", "gateway", R"js({"gateways":[],"more":[]})js"},
        Case{"CountBesideTheListing", "ike", R"js({"ikepolicies":[)js" + kIke + R"js(],"total":1})js"},
        Case{"ElementNoObject", "ipsec", R"js({"ipsecpolicies":[{"name":"a"},"b"]})js"},
        Case{"WrongShapeLaterWinsOverABadLifetimeEarlier", "ike", R"js({"a":[{"lifetime":1}],"b":{"x":1}})js"},
        Case{"FirstBadLifetimeInKeyOrder", "ike",
             R"js({"b":[{"lifetime":"b"}],"a":[{"name":"ok"},{"lifetime":[]},{"lifetime":true}]})js"},
        Case{"BadSubnetsAfterGoodRows", "gateway", R"js({"gateways":[{"name":"g"},{"subnets":"x"}]})js"},
        Case{"RepeatedKeyForgetsTheWrongShape", "ike", R"js({"l":7,"l":[{"name":"a"}]})js"},
        Case{"RepeatedLifetimeReplacesTheWholeObject", "ipsec",
             R"js({"l":[{"lifetime":{"value":1},"lifetime":{}},{"lifetime":{"value":1},"lifetime":null},)js"
             R"js({"lifetime":{"value":1,"value":null}},{"lifetime":5,"lifetime":{"value":"x"}},)js"
             R"js({"lifetime":{"units":"s"},"lifetime(sec)":"given"}]})js"},
        Case{"LifetimeValuesOfEveryType", "ike",
             R"js({"l":[{"lifetime":{"value":"7200"}},{"lifetime":{"value":true}},{"lifetime":{"value":[1,"a"]}},)js"
             R"js({"lifetime":{"value":{"b":1,"a":null}}},{"lifetime":{"value":1e21}},{"lifetime":{"value":-0}},)js"
             R"js({"lifetime":{"value":0.5,"units":{"value":2}}}]})js"},
        Case{"LifetimeReplacedByAText", "ike", R"js({"l":[{"name":"a"},{"lifetime":{"value":1},"lifetime":"x"}]})js"},
        Case{"LifetimeEmptyList", "ike", R"js({"l":[{"lifetime":[]}]})js"},
        Case{"GatewaySubnetsOfEveryShape", "gateway",
             R"js({"gateways":[{"subnets":{"allContainerGroups":null,"allSingleContainers":{"a":["x"]}}},)js"
             R"js({"subnets":{"allContainerGroups":"g","allContainerGroups":7},"allSingleContainers":"given"},)js"
             R"js({"subnets":{},"subnets":null,"allContainerGroups":["kept"]}]})js"},
        Case{"GatewaySubnetsList", "gateway", R"js({"gateways":[{"subnets":[{"allContainerGroups":1}]}]})js"},
        Case{"TextsWithEscapesAndBrokenUtf8", "ipsec",
             "{\"l\":[{\"name\":\"tab\\there \\ud83d\\ude00 \\ud800 \xff\xc3\","
             "\"description\":\"\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc"
             "\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\\u00fc\"},{\"description\":\"abcdefghijklmn\xe2\x82\xacxyz\"}]}"},
        Case{"HiddenMembersOfConnectionsNeverFillACell", "connection",
             R"js({"c":[{"name":"n","dpd":5,"initiator":"i","gateway_name":"g","status":{"up":true}}]})js"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Long texts that need decoding: a name shown whole becomes its cell as it was decoded, a
// description shown shortened is decoded only as far as it is shown. The rows are those of
// the decoded answer all the same, wherever the answer is cut.
TEST(ListingRowsOfLongTexts, SameRowsAsShapingTheDecodedAnswer) {
  ASSERT_FALSE(i18n::initWithLocale("en_US"));
  // 100 << 10 gives 102400 bytes of plain text. The escapes placed around it are what make the
  // text need decoding.
  const std::string filler(size_t{100} << 10, 'x');
  const std::vector<std::pair<const char*, std::string>> answers = {
      {"ike", R"js({"l":[{"name":"\/)js" + filler + R"js(\u00e9","description":"\u00e9)js" + filler +
                  R"js("},{"name":"b","description":"\u0001)js" + filler + R"js("}]})js"},
      {"connection", R"js({"c":[{"name":"n","description":"\u00e9)js" + filler + R"js(\n"}]})js"},
  };
  for (const auto& [kind, answer] : answers) {
    SCOPED_TRACE(kind);
    Outcome want = throughTheTree(kind, answer);
    // Makes sure the reference really has rows: had the tree way failed, both outcomes could agree
    // on an error and the comparison would show nothing about long texts. The kind is wrapped in a
    // std::string because == on two char pointers compares addresses.
    ASSERT_EQ(want.rows.size(), std::string(kind) == "ike" ? 2u : 1u);
    Outcome got = whileDecoding(kind, answer);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.widths, want.widths);
    // Five cuts stand in for all of them, since each one decodes the full answer again. Cut 30
    // lies in the first filler of the ike answer but just before the closing quote of the
    // "description" key in the connection one. Cutting 30 bytes before the end lands in the last
    // filler of both.
    for (size_t cut : {size_t{0}, size_t{30}, answer.size() / 2, answer.size() - 30, answer.size()}) {
      got = inTwoPieces(kind, answer, cut);
      EXPECT_EQ(got.err, want.err) << "cut after " << cut;
      EXPECT_EQ(got.rows, want.rows) << "cut after " << cut;
      EXPECT_EQ(got.widths, want.widths) << "cut after " << cut;
    }
  }
}

// slotOf says whether a member is read: kSkip means its value is passed over. Its second argument
// is the slot of the member around it, or kSkip for a member of the resource itself.
TEST(ListingRowsKeeps, OnlyWhatTheRowsNeed) {
  constexpr int kSkip = json::ListingReader::kSkip;
  auto handler = vpn::getObjectHandler(1, "ike", {});
  vpn::ListingRows listing(*handler);
  // Both lifetime names are taken, because the cell of "lifetime(sec)" can be filled from inside
  // "lifetime" or be given directly under its own name.
  for (const char* key : {"name", "description", "lifetime", "lifetime(sec)", "pfs", "auth_algorithm"}) {
    EXPECT_NE(listing.slotOf(key, kSkip), kSkip) << key;
  }
  // "value" counts only inside a lifetime, so directly in a resource it is skipped like any
  // unknown name.
  for (const char* key : {"id", "tenant_id", "gateway_uuid", "created_at", "units", "value", ""}) {
    EXPECT_EQ(listing.slotOf(key, kSkip), kSkip) << key;
  }
  // A name that differs from a taken one in a single byte, wherever it is, is not taken.
  for (std::string key : {"pfs", "name", "lifetime", "ike_version", "description", "auth_algorithm", "negotiation_mode",
                          "encryption_algorithm", "lifetime(sec)"}) {
    ASSERT_NE(listing.slotOf(key, kSkip), kSkip) << key;
    for (size_t at = 0; at < key.size(); ++at) {
      std::string other = key;
      // Flipping this bit changes the case of a letter, 'p' to 'P', and turns other characters
      // into different bytes, '_' to 0x7F. No result equals another taken name, so kSkip is the
      // right answer at each position.
      other[at] ^= 0x20;
      EXPECT_EQ(listing.slotOf(other, kSkip), kSkip) << other;
    }
    // One byte more at the end and, on the next line, one less at the start: "lifetimex" and
    // "ifetime" would slip through a match that looked only at a prefix or a suffix.
    EXPECT_EQ(listing.slotOf(key + "x", kSkip), kSkip) << key;
    EXPECT_EQ(listing.slotOf(key.substr(1), kSkip), kSkip) << key;
  }
  int lifetime = listing.slotOf("lifetime", kSkip);
  // A slot that opens has members of its own to be read, and a plain cell such as "name" does not.
  // The slot passed in decides what a key means: "name" is taken in a resource but skipped in a
  // lifetime, so {"lifetime":{"name":"x"}} cannot fill the name column.
  EXPECT_TRUE(listing.opens(lifetime));
  EXPECT_FALSE(listing.opens(listing.slotOf("name", kSkip)));
  EXPECT_NE(listing.slotOf("value", lifetime), kSkip);
  EXPECT_EQ(listing.slotOf("units", lifetime), kSkip);
  EXPECT_EQ(listing.slotOf("name", lifetime), kSkip);

  // A listed connection hides "dpd", so nothing of it is read.
  auto connections = vpn::getObjectHandler(1, "connection", {});
  vpn::ListingRows connectionRows(*connections);
  for (const char* key : {"dpd", "psk", "initiator", "id"}) EXPECT_EQ(connectionRows.slotOf(key, kSkip), kSkip) << key;
}

}  // namespace
