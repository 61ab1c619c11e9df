// Path expressions: parsing, Get and Set. The input is "PATH", optionally followed by a NUL
// and the JSON text of the value to set, and by another NUL and the JSON text of the
// data to work on; without data the fixed fixture is used.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "json/decode.h"
#include "json/jsonpath.h"

namespace {

const json::Value& fixture() {
  static const json::Value doc = [] {
    json::Value v;
    json::decode(R"({
      "a": {"b": {"c": 1, "d": [1, 2, {"e": "x"}]}, "empty": {}, "nothing": null},
      "items": [{"name": "one", "tags": ["p", "q"]}, {"name": "two"}, {"other": true}],
      "grid": [[{"k": 1}, {"k": 2}], [{"k": 3}], []],
      "mixed": [1, "two", null, {"name": "four"}, [5]],
      "text": "plain",
      "": {"": "blank key"}
    })",
                 v);
    return v;
  }();
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::splitAtNul(fuzzing::asText(data, size));
  const std::string& path = parts[0];

  json::Value value = "new";
  if (parts.size() > 1 && !parts[1].empty()) json::decode(parts[1], value);
  json::Value doc = fixture();
  if (parts.size() > 2) {
    json::Value given;
    if (!json::decode(parts[2], given)) doc = std::move(given);
  }

  auto found = json::Get(doc, path);
  if (found.err) {
    fuzzing::check(found.err == json::InvalidPathErr() || found.err == json::PathNotFoundErr() ||
                       found.err == json::PathTypeNotMatchedErr(),
                   "Get failed with an unknown error", found.err.text());
  }

  json::Value changed = doc;
  util::Error setErr = json::Set(changed, path, value);
  if (setErr) {
    fuzzing::check(setErr == json::InvalidPathErr() || setErr == json::PathNotFoundErr() ||
                       setErr == json::PathTypeNotMatchedErr(),
                   "Set failed with an unknown error", setErr.text());
  } else if (path.find("[*]") == std::string::npos) {
    // Whatever was stored can be read back by the same path. Select-all is left out:
    // reading takes it as the list itself, writing fans out over the elements.
    auto back = json::Get(changed, path);
    fuzzing::check(!back.err, "a value set cannot be read back", path);
  }
  // A path that does not parse fails the same way for both.
  if (found.err == json::InvalidPathErr()) fuzzing::check(setErr == json::InvalidPathErr(), "Get and Set parse apart");

  // Setting a value from inside the document itself.
  if (!found.err) {
    json::Value again = doc;
    json::Set(again, path, again);
  }
  return 0;
}
