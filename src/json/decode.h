#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.h"

namespace json {

using Value = nlohmann::json;                // members kept sorted by key
using OrderedValue = nlohmann::ordered_json;  // members kept in document order

// Documents nested deeper than this are refused: every later step (copying, printing,
// freeing) walks the tree, and nothing may recurse without bound on outside input.
constexpr int kMaxDepth = 512;

// Decodes JSON text into a generic value. Every number becomes a double, invalid UTF-8
// inside strings becomes U+FFFD, and a later duplicate member replaces an earlier one.
// Syntax errors carry the texts users know from common JSON decoders, for example
// "unexpected end of JSON input" or "invalid character 'x' looking for beginning of value".
util::Error decode(std::string_view text, Value& out);
util::Error decode(std::string_view text, OrderedValue& out);

// Receives a listing (an object whose members hold lists of objects, or one list of
// objects) one listed object at a time, so that a long document is never held as one
// tree. Of a listed object only the members `keeps` names are decoded; the others are
// checked like everything else and dropped.
class ListingReader {
 public:
  virtual ~ListingReader() = default;
  virtual bool keeps(std::string_view member) const = 0;
  // A top-level member starts, in document order (a key may come again); `isList` tells
  // whether its value is an array. A document that is one list is one member with an
  // empty key.
  virtual void beginMember(const std::string& key, bool isList) = 0;
  // An element of the current member's list: the object with its kept members, which the
  // reader may take apart, or nullptr for an element that is no object.
  virtual void element(Value* object) = 0;
  // The document is valid JSON but not of the shape asked for.
  virtual void otherShape() = 0;
};

// Decodes a listing, an object whose members hold lists, for `reader` with the checks and
// error texts of decode(). The reader's findings only count when no error is returned.
util::Error decodeListing(std::string_view text, ListingReader& reader);
// The same for a document that is a single list of objects.
util::Error decodeList(std::string_view text, ListingReader& reader);

}  // namespace json
