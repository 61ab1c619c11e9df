/*
 * Each call appends a comma where one is due, the quoted key and the value to a single string that
 * starts as an open brace, so the text is whole JSON only once finish() has closed it.
 */
#include "json/object_writer.h"

#include <utility>

#include "json/encode.h"

namespace json {

// Keys are not remembered: one given twice is written twice.
void ObjectWriter::member(std::string_view key) {
  if (!first_) out_ += ',';
  first_ = false;
  appendQuoted(out_, key);
  out_ += ':';
}

ObjectWriter& ObjectWriter::text(std::string_view key, std::string_view value) {
  member(key);
  appendQuoted(out_, value);
  return *this;
}

ObjectWriter& ObjectWriter::textIfSet(std::string_view key, std::string_view value) {
  if (!value.empty()) text(key, value);
  return *this;
}

ObjectWriter& ObjectWriter::number(std::string_view key, int64_t value) {
  member(key);
  out_ += std::to_string(value);
  return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view key, bool value) {
  member(key);
  out_ += value ? "true" : "false";
  return *this;
}

ObjectWriter& ObjectWriter::raw(std::string_view key, std::string_view encoded) {
  member(key);
  // Appended unchecked, so it must be one complete JSON value; an empty one would leave the key
  // without a value.
  out_ += encoded;
  return *this;
}

std::string ObjectWriter::finish() {
  out_ += '}';
  std::string done = std::move(out_);
  // A moved-from string has no specified content, so the next object's opening brace is set
  // afresh.
  out_ = "{";
  first_ = true;
  return done;
}

std::string listOf(const std::vector<std::string>& encodedItems) {
  std::string out = "[";
  for (size_t i = 0; i < encodedItems.size(); ++i) {
    if (i > 0) out += ',';
    out += encodedItems[i];
  }
  out += ']';
  return out;
}

std::string listOfTexts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    // Escaped here, unlike in listOf(): text that is already JSON would be quoted a second time.
    appendQuoted(out, texts[i]);
  }
  out += ']';
  return out;
}

}  // namespace json
