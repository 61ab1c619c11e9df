/*
 * Exercises json::Get, which reads the place a path names, and json::Set, which changes it in the
 * document itself. Two tables drive most of the checks: read rows run against kReadDoc, write rows
 * against a new copy of kWriteDoc. Errors are compared with the shared ones returned by
 * InvalidPathErr, PathTypeNotMatchedErr and PathNotFoundErr, not by their text. A path is parsed
 * in full before the document is looked at. The tests at the end use paths and values hundreds of
 * thousands of steps deep.
 */
#include "json/jsonpath.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/json_text.h"

namespace {

using ErrFn = const util::Error& (*)();

using testsupport::parseJson;

// The lists differ in what a key finds in their elements: in "partial" one element lacks the name,
// in "sparse" the key is there but null, and in "groups" the objects sit one list deeper, beside
// an empty list.
const char* const kReadDoc = R"({
  "a": {"b": {"c": "deep"}},
  "list": [10, 20, 30],
  "items": [{"name": "x", "id": 1}, {"name": "y", "id": 2}],
  "partial": [{"name": "x"}, {"id": 2}],
  "sparse": [{"v": null}, {"v": 1}, {"v": null}],
  "matrix": [[1, 2], [3, 4]],
  "groups": [[{"n": 1}], [], [{"n": 2}, {"n": 3}]],
  "empty": [],
  "s": "text"
})";

// A row either reads a value (given as JSON text; nullptr stands for the whole document)
// or fails with one of the shared errors.
struct GetCase {
  const char* name;
  std::string path;
  // Ignored when err is set, so nullptr means the whole document only in a row that succeeds.
  const char* value;
  // Null for success; otherwise the function is called when the row is tested.
  ErrFn err;
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its table.
std::string caseName(const char* name) { return name; }
// GoogleTest finds this by argument type and prints the path for a failing row instead of the raw
// bytes of the struct.
void PrintTo(const GetCase& c, std::ostream* os) { *os << "path \"" << c.path << "\""; }

class JsonPathGetTest : public ::testing::TestWithParam<GetCase> {};

TEST_P(JsonPathGetTest, ReadsTheFixture) {
  const GetCase& c = GetParam();
  const json::Value doc = parseJson(kReadDoc);
  auto got = json::Get(doc, c.path);
  if (c.err) {
    EXPECT_TRUE(got.err == c.err()) << "got error '" << got.err.text() << "'";
    // A failed read hands out null, not the value reached before the failing step.
    EXPECT_TRUE(got.value.is_null());
  } else {
    ASSERT_FALSE(got.err) << got.err.text();
    EXPECT_EQ(got.value, c.value ? parseJson(c.value) : doc);
  }
}

// A key applied to a list is applied to each element and keeps the nesting, so "groups.n" gives
// [[1], [], [2, 3]]. Elements whose value is null are left out, which turns "sparse.v" into [1],
// but an element without the key fails the whole read. [*] yields the list itself, so an index
// after it picks one element: "matrix[*].0" is [1, 2], not the first column.
const GetCase kGetCases[] = {
    {"NestedKeys", "a.b.c", R"("deep")", nullptr},
    {"MapValue", "a.b", R"({"c": "deep"})", nullptr},
    {"EmptyPathIsWholeValue", "", nullptr, nullptr},
    {"OnlyDotsIsWholeValue", "...", nullptr, nullptr},
    {"BareStarIsWholeValue", "*", nullptr, nullptr},
    {"EmptySegmentsSkipped", ".a..b.c.", R"("deep")", nullptr},
    {"StarSegmentsSkipped", "a.*.b.*.c", R"("deep")", nullptr},
    {"BracketIndex", "list[0]", "10", nullptr},
    {"DottedIndex", "list.0", "10", nullptr},
    {"PlusSignIndex", "list.+1", "20", nullptr},
    {"PlusSignInBrackets", "list[+2]", "30", nullptr},
    {"LeadingZerosIndex", "list.002", "30", nullptr},
    {"NegativeIndex", "list.-1", nullptr, json::PathNotFoundErr},
    {"NegativeIndexInBrackets", "list[-1]", nullptr, json::PathNotFoundErr},
    {"IndexPastEnd", "list[3]", nullptr, json::PathNotFoundErr},
    {"LargestIndex", "list[9223372036854775807]", nullptr, json::PathNotFoundErr},
    {"SmallestIndex", "list.-9223372036854775808", nullptr, json::PathNotFoundErr},
    // Below the 64-bit range the segment is no index; as a name it is a key, and a key on
    // a list of numbers does not fit.
    {"BelowInt64IsAKey", "list.-9223372036854775809", nullptr, json::PathTypeNotMatchedErr},
    {"AboveInt64", "list.9223372036854775808", nullptr, json::InvalidPathErr},
    {"AboveInt64InBrackets", "list[9223372036854775808]", nullptr, json::InvalidPathErr},
    {"IndexOnMap", "[0]", nullptr, json::PathTypeNotMatchedErr},
    {"DottedIndexOnMap", "a.0", nullptr, json::PathTypeNotMatchedErr},
    {"SelectAllOnMap", "a[*]", nullptr, json::PathTypeNotMatchedErr},
    {"SelectAllThenKey", "items[*].name", R"(["x", "y"])", nullptr},
    {"KeyFansOutOverList", "items.name", R"(["x", "y"])", nullptr},
    {"FanOutMissingKey", "partial.name", nullptr, json::PathNotFoundErr},
    {"SelectAllMissingKey", "partial[*].name", nullptr, json::PathNotFoundErr},
    {"FanOutLeavesOutNulls", "sparse.v", "[1]", nullptr},
    {"SelectAllIsTheListItself", "list[*]", "[10, 20, 30]", nullptr},
    {"SelectAllThenIndexPicksOneElement", "matrix[*].0", "[1, 2]", nullptr},
    {"IndexChain", "matrix.1.0", "3", nullptr},
    {"NestedListsFanOutKeepingShape", "groups.n", "[[1], [], [2, 3]]", nullptr},
    {"FanOutOverEmptyList", "empty.name", "[]", nullptr},
    {"KeyOnListOfNumbers", "list.name", nullptr, json::PathTypeNotMatchedErr},
    {"KeyOnText", "s.x", nullptr, json::PathTypeNotMatchedErr},
    {"IndexOnText", "s[0]", nullptr, json::PathTypeNotMatchedErr},
    {"FanOutThenKeyOnText", "items.name.x", nullptr, json::PathTypeNotMatchedErr},
    {"MissingKey", "nope", nullptr, json::PathNotFoundErr},
    {"KeysAreCaseSensitive", "A.b.c", nullptr, json::PathNotFoundErr},
    {"SignAloneIsAKey", "+", nullptr, json::PathNotFoundErr},
    {"ClosingBracketInName", "a]", nullptr, json::PathNotFoundErr},
};

// Rows appear under names such as Paths/JsonPathGetTest.ReadsTheFixture/NestedKeys, which can be
// used to run a single one.
INSTANTIATE_TEST_SUITE_P(Paths, JsonPathGetTest, ::testing::ValuesIn(kGetCases),
                         [](const auto& info) { return caseName(info.param.name); });

// Paths that cannot be parsed: one error whatever the data, and Set changes nothing.
const char* const kInvalidPaths[] = {
    "a[b]", "a[1][2]", "1a",     "a b",   " a",   "a ",    "a\tb",    "a\nb",   "a\fb",  "a\rb",
    "a[]",  "a[",      "[",      "a[0",   "[[0]", "a[ 0]", "a[0 ]",   "a[**]",  "a[1]b", "a[0]]",
    "a[-]", "a[+]",    "a[1.5]", "a[*]x", "[*",   "a[\n]", "list.1b", "a.b[x]", "a.[]",  "99999999999999999999",
};

TEST(JsonPathInvalid, EveryShapeGivesInvalidPath) {
  const json::Value fixture = parseJson(kReadDoc);
  for (const char* path : kInvalidPaths) {
    SCOPED_TRACE(testing::Message() << "path \"" << path << "\"");
    // A new copy for each path, so a change made by one wrong Set can't hide in the next
    // comparison.
    json::Value doc = fixture;
    EXPECT_TRUE(json::Get(doc, path).err == json::InvalidPathErr());
    EXPECT_TRUE(json::Set(doc, path, json::Value(1)) == json::InvalidPathErr());
    EXPECT_EQ(doc, fixture);
  }
}

// The scalar fits neither path, yet the malformed one must report the path error rather than the
// type mismatch.
TEST(JsonPathInvalid, ParsingComesBeforeLookingAtTheValue) {
  const json::Value scalar = "text";
  EXPECT_TRUE(json::Get(scalar, "a b").err == json::InvalidPathErr());
  EXPECT_TRUE(json::Get(scalar, "a").err == json::PathTypeNotMatchedErr());
}

TEST(JsonPathErrors, SharedValuesWithFixedTexts) {
  EXPECT_EQ(json::InvalidPathErr().text(), "invalid path");
  EXPECT_EQ(json::PathTypeNotMatchedErr().text(), "path type not matched");
  EXPECT_EQ(json::PathNotFoundErr().text(), "path not found");
  // Equal text isn't enough: an error built separately differs from the shared one, so callers
  // must compare with the value these functions return.
  EXPECT_FALSE(util::Error("path not found") == json::PathNotFoundErr());
}

// Unlike in the read document, some names hold objects, so that a further key can be set inside
// them. "mixed" has a text between two objects, which makes a fan-out fail at its second element.
const char* const kWriteDoc = R"({
  "a": {"b": {"c": "deep"}},
  "list": [10, 20, 30],
  "items": [{"name": "x"}, {"name": "y"}],
  "people": [{"name": {"first": "p"}}, {"name": {"first": "q"}}],
  "mixed": [{"name": {}}, {"name": "text"}, {"name": {}}],
  "matrix": [[1, 2], [3, 4]],
  "groups": [[{"n": {}}], [], [{"n": {}}, {"n": {}}]],
  "empty": [],
  "s": "text"
})";

// After the Set, the document must equal the fixture with exactly the listed places
// (JSON pointers) holding the value; a failure part-way lists what was changed before.
struct SetCase {
  const char* name;
  std::string path;
  // JSON text, required in failing rows too, as the test parses it before it looks at err.
  const char* value;
  ErrFn err;
  // May be filled in a failing row as well, for elements changed before the failure.
  std::vector<const char*> changed;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << "path \"" << c.path << "\""; }

class JsonPathSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(JsonPathSetTest, ChangesTheFixtureInPlace) {
  const SetCase& c = GetParam();
  json::Value doc = parseJson(kWriteDoc);
  const json::Value value = parseJson(c.value);
  util::Error err = json::Set(doc, c.path, value);
  if (c.err) {
    EXPECT_TRUE(err == c.err()) << "got error '" << err.text() << "'";
  } else {
    EXPECT_FALSE(err) << err.text();
  }
  // The expected document is built without the path code, through JSON pointers. Indexing with a
  // pointer creates a missing last key, so the same line covers added and replaced members.
  // Comparing whole documents also catches changes outside the listed places.
  json::Value expected = parseJson(kWriteDoc);
  for (const char* place : c.changed) expected[json::Value::json_pointer(place)] = value;
  EXPECT_EQ(doc, expected);
}

// Set is stricter than Get at the last step: "items.name" reads both names, but setting it is a
// type error, and "items[*].name" is needed. Before the last step a key does fan out, as in
// "people.name.x". After [*] an index applies to every element, so "matrix[*].0" sets the first
// column. Missing parents aren't created and lists don't grow: "list.3" fails on three elements. A
// failure undoes nothing: "mixed.name.x" changes element 0, stops at the text in element 1 and
// never reaches element 2.
const SetCase kSetCases[] = {
    {"AddsTopLevelKey", "x", "1", nullptr, {"/x"}},
    {"ReplacesTopLevelKey", "s", R"("new")", nullptr, {"/s"}},
    {"ReplacesNestedValue", "a.b.c", R"({"z": true})", nullptr, {"/a/b/c"}},
    {"AddsLastKeyOfNestedMap", "a.b.d", "2", nullptr, {"/a/b/d"}},
    {"MissingParent", "x.y", "1", json::PathNotFoundErr, {}},
    {"MissingParentDeeper", "a.x.y", "1", json::PathNotFoundErr, {}},
    {"ReplacesIndex", "list[1]", "0", nullptr, {"/list/1"}},
    {"ReplacesDottedIndex", "list.+2", "0", nullptr, {"/list/2"}},
    {"IndexPastEnd", "list[5]", "0", json::PathNotFoundErr, {}},
    {"IndexJustPastEnd", "list.3", "0", json::PathNotFoundErr, {}},
    {"NegativeIndex", "list.-1", "0", json::PathNotFoundErr, {}},
    {"SelectAllSetsEveryElement", "items[*].name", R"("z")", nullptr, {"/items/0/name", "/items/1/name"}},
    {"KeyAsLastStepMeetsList", "items.name", R"("z")", json::PathTypeNotMatchedErr, {}},
    {"KeyFansOutBeforeLastStep", "people.name.x", "1", nullptr, {"/people/0/name/x", "/people/1/name/x"}},
    {"SelectAllThenDeeperKeys",
     "people[*].name.first",
     R"("r")",
     nullptr,
     {"/people/0/name/first", "/people/1/name/first"}},
    {"FailurePartWayKeepsEarlierChanges", "mixed.name.x", "1", json::PathTypeNotMatchedErr, {"/mixed/0/name/x"}},
    {"NestedListsFanOut", "groups.n.v", "true", nullptr, {"/groups/0/0/n/v", "/groups/2/0/n/v", "/groups/2/1/n/v"}},
    {"SelectAllThenIndexInEveryElement", "matrix[*].0", "0", nullptr, {"/matrix/0/0", "/matrix/1/0"}},
    {"SelectAllAsLastStep", "list[*]", "0", json::PathTypeNotMatchedErr, {}},
    {"SelectAllOnMap", "a[*].b", "0", json::PathTypeNotMatchedErr, {}},
    {"IndexOnMap", "[0]", "0", json::PathTypeNotMatchedErr, {}},
    {"DottedIndexOnMap", "a.0", "0", json::PathTypeNotMatchedErr, {}},
    {"FanOutOverEmptyList", "empty.x.y", "0", nullptr, {}},
    {"KeyOnText", "s.x", "0", json::PathTypeNotMatchedErr, {}},
    {"KeyOnTextAsLastStep", "s.x.y", "0", json::PathTypeNotMatchedErr, {}},
    {"EmptyPath", "", "0", json::InvalidPathErr, {}},
    {"OnlyDots", "..", "0", json::InvalidPathErr, {}},
    {"OnlyStars", "*.*", "0", json::InvalidPathErr, {}},
    {"UnparsablePath", "a b", "0", json::InvalidPathErr, {}},
};

INSTANTIATE_TEST_SUITE_P(Paths, JsonPathSetTest, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return caseName(info.param.name); });

// The document itself may be a list: after both index forms [1, 2, 3] has become [1, "x", "y"]. A
// key on that list or on a scalar doesn't fit.
TEST(JsonPathSet, TopLevelListAndScalar) {
  json::Value list = parseJson("[1, 2, 3]");
  EXPECT_FALSE(json::Set(list, "[1]", json::Value("x")));
  EXPECT_FALSE(json::Set(list, "2", json::Value("y")));
  EXPECT_EQ(list, parseJson(R"([1, "x", "y"])"));
  EXPECT_TRUE(json::Set(list, "x", json::Value(0)) == json::PathTypeNotMatchedErr());

  json::Value scalar = 5.0;
  EXPECT_TRUE(json::Set(scalar, "x", json::Value(0)) == json::PathTypeNotMatchedErr());
  EXPECT_EQ(scalar, json::Value(5.0));
}

// The value is taken as it was when Set was called, even when it lies inside the document
// and the first element of a fan-out replaces part of it.
TEST(JsonPathSet, ValueFromInsideTheDocumentIsTakenBeforeAnyChange) {
  json::Value doc = parseJson(kWriteDoc);
  // Copied before the Set, since the element it comes from is about to change.
  const json::Value original = doc["people"][0];
  // The argument refers to the element whose name is replaced first. Without a copy taken
  // beforehand, the second person would receive the first one as already changed, with itself
  // nested under "name".
  EXPECT_FALSE(json::Set(doc, "people[*].name", doc["people"][0]));
  EXPECT_EQ(doc["people"][0]["name"], original);
  EXPECT_EQ(doc["people"][1]["name"], original);
}

// Walking must not recurse once per step or per level: these paths and values would
// exhaust the stack if it did.
TEST(JsonPathLimits, VeryLongPaths) {
  const json::Value doc = parseJson(kReadDoc);
  std::string selectAll = "list";
  // Each [*] yields the same list again, so however many follow, the final index 1 still reads 20.
  for (int k = 0; k < 200000; ++k) selectAll += ".[*]";
  auto got = json::Get(doc, selectAll + ".1");
  ASSERT_FALSE(got.err) << got.err.text();
  EXPECT_EQ(got.value, json::Value(20.0));

  // The object under "a" has no "a" of its own, so the lookup fails at the second step, but only
  // after all 200000 keys have been parsed.
  std::string keys;
  for (int k = 0; k < 200000; ++k) keys += "a.";
  EXPECT_TRUE(json::Get(doc, keys).err == json::PathNotFoundErr());
  json::Value changed = doc;
  EXPECT_TRUE(json::Set(changed, keys + "b", json::Value(1)) == json::PathNotFoundErr());

  // Long runs of one character reach different parts of the parser: brackets are malformed, dots
  // are empty segments that get skipped, and the letters form a single key of a million
  // characters.
  EXPECT_TRUE(json::Get(doc, std::string(1000000, '[')).err == json::InvalidPathErr());
  auto dots = json::Get(doc, std::string(1000000, '.'));
  ASSERT_FALSE(dots.err);
  EXPECT_EQ(dots.value, doc);
  EXPECT_TRUE(json::Get(doc, std::string(1000000, 'k')).err == json::PathNotFoundErr());
}

// Shared by nestedLists and innermost, which must agree on the number of levels.
constexpr int kDeep = 200000;

// Lists nested kDeep levels, the innermost holding `leaf`. Built in a loop because the
// decoder refuses anything this deep.
json::Value nestedLists(const json::Value& leaf) {
  json::Value root = json::Value::array();
  json::Value* cur = &root;
  // Starts at 1 because root is already the first level; the leaf then goes into level kDeep.
  for (int k = 1; k < kDeep; ++k) {
    cur->push_back(json::Value::array());
    // The pointer stays valid because the list left behind never gets another element that could
    // move its storage.
    cur = &cur->back();
  }
  cur->push_back(leaf);
  return root;
}

// The innermost element of nestedLists-shaped value, or nullptr when the shape differs.
const json::Value* innermost(const json::Value& v) {
  const json::Value* cur = &v;
  for (int k = 0; k < kDeep; ++k) {
    // A list with no element or more than one means the shape was lost, for instance by flattening
    // or by dropping the leaf.
    if (!cur->is_array() || cur->size() != 1) return nullptr;
    cur = &(*cur)[0];
  }
  return cur;
}

// Only the leaf is compared, after a walk in a loop, because comparing whole values of this depth
// with == would recurse through the lists.
TEST(JsonPathLimits, DeepValuesBuiltInCode) {
  json::Value lists = nestedLists(parseJson(R"({"k": {"x": "v"}})"));

  auto fanned = json::Get(lists, "k.x");
  ASSERT_FALSE(fanned.err) << fanned.err.text();
  // Points into the value just read, so that result has to outlive the checks on the leaf.
  const json::Value* leaf = innermost(fanned.value);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(*leaf, json::Value("v"));

  auto whole = json::Get(lists, "");
  ASSERT_FALSE(whole.err);
  leaf = innermost(whole.value);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(*leaf, parseJson(R"({"k": {"x": "v"}})"));

  // "k" isn't the last step, so it fans out through all the lists down to the one object, where
  // "y" is added.
  ASSERT_FALSE(json::Set(lists, "k.y", json::Value(1)));
  leaf = innermost(lists);
  ASSERT_NE(leaf, nullptr);
  // The stored 1 is an integer and the parsed one a double; the library compares numbers of both
  // kinds by value.
  EXPECT_EQ(*leaf, parseJson(R"({"k": {"x": "v", "y": 1}})"));

  // A deep value stored into a small document is copied without recursion too.
  json::Value doc = parseJson(kReadDoc);
  ASSERT_FALSE(json::Set(doc, "deep", lists));
  leaf = innermost(doc["deep"]);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ((*leaf)["k"]["y"], json::Value(1));
}

TEST(JsonPathLimits, DeepMapsFollowedKeyByKey) {
  json::Value root = json::Value::object();
  json::Value* cur = &root;
  // Indexing a null value with a key turns it into an object, so each round adds one level and
  // moves into its new, still null member.
  for (int k = 0; k < kDeep; ++k) cur = &(*cur)["a"];
  *cur = "end";
  std::string path = "a";
  // One key is there already, so kDeep - 1 more make the path exactly as long as the map is deep
  // and it ends at the text.
  for (int k = 1; k < kDeep; ++k) path += ".a";

  auto got = json::Get(root, path);
  ASSERT_FALSE(got.err) << got.err.text();
  EXPECT_EQ(got.value, json::Value("end"));
  auto sub = json::Get(root, "a.a");  // a copy nearly as deep as the whole value
  ASSERT_FALSE(sub.err);
  EXPECT_TRUE(sub.value.is_object());
  ASSERT_FALSE(json::Set(root, path, json::Value("changed")));
  EXPECT_EQ(json::Get(root, path).value, json::Value("changed"));
}

}  // namespace
