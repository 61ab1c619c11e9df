#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Writes one JSON object member by member, in the order the calls come, with the
// encoder's escaping: for the documents whose exact bytes matter (request bodies, the
// plug-in's metadata), where a tree would reorder the members.
class ObjectWriter {
 public:
  ObjectWriter() : out_("{") {}

  ObjectWriter& text(std::string_view key, std::string_view value);
  // Leaves the member out when the value is empty.
  ObjectWriter& textIfSet(std::string_view key, std::string_view value);
  ObjectWriter& number(std::string_view key, int64_t value);
  ObjectWriter& boolean(std::string_view key, bool value);
  // A value that is already JSON text (a nested object, a list, null).
  ObjectWriter& raw(std::string_view key, std::string_view encoded);

  // The object, closed. The writer is empty afterwards.
  std::string finish();

 private:
  void member(std::string_view key);
  std::string out_;
  bool first_ = true;
};

// Items that are already JSON text, as one JSON list.
std::string listOf(const std::vector<std::string>& encodedItems);
// Texts as a JSON list of strings.
std::string listOfTexts(const std::vector<std::string>& texts);

}  // namespace json
