/*
 * Moves JSON documents between one file and memory. A load reads the whole file before decoding
 * it; a save encodes the document and passes the finished text to an atomic replace.
 */
#include "configuration/persistor.h"

#include "json/encode.h"
#include "platform/files.h"

namespace configuration {

namespace {
template <typename J>
util::Error loadInto(const std::string& path, J& out) {
  auto file = platform::readWholeFile(path);
  if (file.err) return file.err;
  // Decoding goes into a local, so text that fails to parse never reaches the caller's document.
  J doc;
  if (util::Error err = json::decode(file.value, doc)) return err;
  out = std::move(doc);
  return {};
}
}  // namespace

util::Error DiskPersistor::Load(json::OrderedValue& out) { return loadInto(filePath_, out); }
util::Error DiskPersistor::Load(json::Value& out) { return loadInto(filePath_, out); }
util::Error DiskPersistor::Save(const json::OrderedValue& doc) { return saveText(json::encodeIndented(doc)); }
util::Error DiskPersistor::Save(const json::Value& doc) { return saveText(json::encodeIndented(doc)); }
util::Error DiskPersistor::saveText(const std::string& text) {
  return platform::replaceFileAtomically(filePath_, text);
}

}  // namespace configuration
