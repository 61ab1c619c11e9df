#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"
#include "util/error.h"

namespace configuration {

// One member of a fixed record, for filling the record from a decoded object.
struct FieldBinding {
  std::string name;  // the member's name, which is also its JSON key
  std::string type;  // the member's type as named in error texts ("string", "int", ...)
  // Stores the value; returns false when its JSON kind does not fit the member.
  std::function<bool(const json::OrderedValue&)> assign;
};

// Fills a record from a decoded object the way records are matched everywhere in the
// host's files: a key names the member of exactly that name, else the first member whose
// name matches ignoring letter case; unknown keys are ignored, null leaves a member as
// it is, and a later key for the same member wins. A value of the wrong kind leaves that
// member unchanged and the first such mismatch is returned once all members are filled.
util::Error bindRecord(const json::OrderedValue& doc, std::string_view recordName,
                       const std::vector<FieldBinding>& fields);

// Ready-made bindings for the common member kinds.
FieldBinding bindString(std::string name, std::string& target);
FieldBinding bindInt(std::string name, int64_t& target);
FieldBinding bindBool(std::string name, bool& target);

// The JSON kind of a value as error texts name it ("string", "number", "object", ...).
std::string jsonKindName(const json::OrderedValue& v);

}  // namespace configuration
