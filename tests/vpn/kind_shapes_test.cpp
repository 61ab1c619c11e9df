// The descriptions of the kinds' answers, and the one shaper that reads them: what a
// description says shows alike in the listing through the tree, in the listing read as
// it arrives and in the single view.
#include "vpn/kind_shapes.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/catalogue.h"
#include "json/decode.h"
#include "support/json_text.h"
#include "terminal/output.h"
#include "terminal/ui.h"
#include "trace/trace.h"
#include "vpn/listing_rows.h"
#include "vpn/resource_kinds.h"
#include "vpn/result_handlers.h"
#include "vpn/show_answer.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a listing shaped on its decoded tree, or the error.
Rows throughTheTree(const vpn::ResultHandler& handler, const std::string& answer, std::string& err) {
  json::Value decoded = testsupport::parseJson(answer);
  util::Error failed = handler.hide_fields(decoded);
  auto rows = handler.restructureResult(decoded);
  if (!failed) failed = rows.err;
  err = failed.text();
  Rows out;
  if (failed) return out;
  for (const json::Value* row : rows.value) {
    out.emplace_back();
    for (const auto& key : handler.sortedFields()) out.back().push_back(vpn::cellText(*row, key, {}));
  }
  return out;
}

// The rows of a listing read as it arrives, in two pieces cut after `cut` bytes.
Rows asItArrives(const vpn::ResultHandler& handler, const std::string& answer, size_t cut, std::string& err) {
  vpn::ListingAnswer listing(handler);
  listing.take(std::string_view(answer).substr(0, cut));
  listing.take(std::string_view(answer).substr(cut));
  EXPECT_FALSE(listing.finish());
  auto taken = listing.rows().take();
  err = taken.err.text();
  Rows out;
  taken.value.forEachRow([&out](const terminal::RowStore::Cell* cells, size_t count) {
    out.emplace_back();
    for (size_t i = 0; i < count; ++i) out.back().emplace_back(cells[i].text);
  });
  return out;
}

// What the single view shows of `answer`, and what a listing of it shows.
struct Shown {
  std::string view;
  std::string listing;
};

Shown shown(const vpn::KindShape& shape, const std::string& resource) {
  std::istringstream input;
  terminal::StringOutput out;
  trace::NullLogger libraryTrace;
  terminal::TerminalUI ui(input, -1, out, {}, libraryTrace);
  Shown s;
  EXPECT_FALSE(vpn::showResource(ui, vpn::ResultHandler(shape, 0, {}), resource));
  s.view = out.text();
  out.clear();
  vpn::ResultHandler listed(shape, 1, {});
  vpn::ListingAnswer listing(listed);
  listing.take(R"({"l":[)" + resource + "]}");
  EXPECT_FALSE(vpn::showListing(ui, listed, listing));
  s.listing = out.text();
  return s;
}

class KindShapes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(i18n::initWithLocale("en_US")); }
};

TEST_F(KindShapes, EveryKindHasItsShape) {
  std::set<std::string> words;
  for (const auto& kind : vpn::resourceKinds()) {
    ASSERT_NE(vpn::findShape(kind.word), nullptr) << kind.word;
    words.insert(kind.word);
  }
  for (const auto& shape : vpn::kindShapes()) EXPECT_EQ(words.count(shape.word), 1u) << shape.word;
  EXPECT_EQ(vpn::findShape("ikes"), nullptr);
}

// A column is one more name in a description: the listing, read through the tree or as it
// arrives, and the single view all show it, under the title made from its name.
TEST_F(KindShapes, AColumnAddedToADescriptionShowsEverywhere) {
  vpn::KindShape shape = *vpn::findShape("ike");
  shape.listColumns.push_back("created_at");
  shape.viewColumns.push_back("created_at");
  const std::string resource = R"({"name":"office","id":"i1","created_at":"2024-05-06","pfs":"group5"})";
  const std::string answer = R"({"ikepolicies":[)" + resource + "]}";

  vpn::ResultHandler listed(shape, 1, {});
  EXPECT_EQ(listed.getHeaders(listed.sortedFields()).back(), "Created At");
  std::string err;
  Rows tree = throughTheTree(listed, answer, err);
  ASSERT_EQ(err, "");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].back(), "2024-05-06");
  for (size_t cut = 0; cut <= answer.size(); ++cut) {
    EXPECT_EQ(asItArrives(listed, answer, cut, err), tree) << "cut after " << cut;
  }

  Shown with = shown(shape, resource);
  Shown without = shown(*vpn::findShape("ike"), resource);
  EXPECT_NE(with.view.find("\nCreated At:             2024-05-06"), std::string::npos) << with.view;
  EXPECT_NE(with.listing.find("   Created At"), std::string::npos) << with.listing;
  EXPECT_NE(with.listing.find("   2024-05-06"), std::string::npos) << with.listing;
  EXPECT_EQ(without.view.find("2024-05-06"), std::string::npos) << without.view;
  EXPECT_EQ(without.listing.find("2024-05-06"), std::string::npos) << without.listing;
}

// A description of no real kind, with every rule a description can state: a source that
// passes over what is no object and one that refuses it, a member lifted as it is and one
// lifted as its text with its own text for nothing, a member dropped, a hidden member.
vpn::KindShape probeShape() {
  const std::vector<std::string> columns = {"name", "state", "level", "size(kb)", "note"};
  return {.word = "probe",
          .listColumns = columns,
          .viewColumns = columns,
          .listHidden = {"note"},
          .viewHidden = {},
          .sources = {{.member = "health",
                       .lifts = {{.inner = "state", .column = "state"},
                                 {.inner = "level", .column = "level", .asText = true, .ifEmpty = "<nil>"}}},
                      {.member = "size",
                       .refusesOtherShapes = true,
                       .dropped = {"unit"},
                       .lifts = {{.inner = "kb", .column = "size(kb)", .asText = true, .ifEmpty = "?"}}}},
          .shortensListedDescriptions = false};
}

TEST_F(KindShapes, ATestOnlyDescriptionShapesTheListingAlikeOnBothPaths) {
  const vpn::KindShape shape = probeShape();
  vpn::ResultHandler listed(shape, 1, {});
  struct Case {
    const char* name;
    std::string answer;
    Rows rows;
    std::string err;
  };
  const Case cases[] = {
      {"every shape of the sources",
       R"js({"p":[{"name":"a","health":{"state":"up","level":3},"size":{"kb":12,"unit":"k"},"note":"n"},)js"
       R"js({"name":"b","health":"up","state":"own","level":1},{"name":"c","health":null,"size":null},)js"
       R"js({"name":"d","health":{"level":null},"size":{},"state":"own"}]})js",
       {{"a", "up", "3", "12", ""}, {"b", "own", "1", "", ""}, {"c", "", "", "", ""}, {"d", "", "<nil>", "?", ""}},
       ""},
      {"a refusing source of another shape",
       R"js({"p":[{"name":"a"},{"size":[12]}]})js",
       {},
       "size is of a type I don't know how to handle."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(throughTheTree(listed, c.answer, err), c.rows);
    EXPECT_EQ(err, c.err);
    for (size_t cut = 0; cut <= c.answer.size(); ++cut) {
      EXPECT_EQ(asItArrives(listed, c.answer, cut, err), c.rows) << "cut after " << cut;
      EXPECT_EQ(err, c.err) << "cut after " << cut;
    }
  }
}

// The single view lifts, drops and refuses as the description says, on the tree of the
// answer decoded for the view too.
TEST_F(KindShapes, ATestOnlyDescriptionShapesTheSingleView) {
  const vpn::KindShape shape = probeShape();
  vpn::ResultHandler view(shape, 0, {});
  json::Value answer = testsupport::parseJson(
      R"js({"name":"a","health":{"state":5},"size":{"kb":"12","unit":"k"},"note":"shown here"})js");
  ASSERT_FALSE(view.hide_fields(answer));
  auto rows = view.restructureResult(answer);
  ASSERT_FALSE(rows.err);
  EXPECT_EQ(*rows.value.at(0), testsupport::parseJson(R"js({"name":"a","health":{"state":5},"size":{"kb":"12"},)js"
                                                      R"js("note":"shown here","state":5,"level":"<nil>",)js"
                                                      R"js("size(kb)":"12"})js"));

  json::Value refused = testsupport::parseJson(R"js({"name":"a","size":"12"})js");
  EXPECT_EQ(view.restructureResult(refused).err.text(), "size is of a type I don't know how to handle.");
}

}  // namespace
