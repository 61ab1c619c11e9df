/*
 * Fills a fixed record from a decoded JSON object through a table of bindings. bindRecord walks
 * the document's keys, picks a binding for each and calls its assign function, which checks the
 * JSON kind and writes straight into the member. A mismatch is remembered while the walk goes on,
 * so one bad value does not cost the others.
 */
#include "configuration/record_binding.h"

#include <cmath>

#include "util/number.h"
#include "util/strings.h"

namespace configuration {

std::string jsonKindName(const json::OrderedValue& v) {
  switch (v.type()) {
    case json::OrderedValue::value_t::string:
      return "string";
    case json::OrderedValue::value_t::boolean:
      return "boolean";
    case json::OrderedValue::value_t::array:
      return "array";
    case json::OrderedValue::value_t::object:
      return "object";
    case json::OrderedValue::value_t::null:
      return "null";
    default:
      return "number";
  }
}

util::Error bindRecord(const json::OrderedValue& doc, std::string_view recordName,
                       const std::vector<FieldBinding>& fields) {
  if (!doc.is_object()) {
    // A null document counts as success and leaves the record as it was.
    if (doc.is_null()) return {};
    return util::Error("cannot decode " + jsonKindName(doc) + " as " + std::string(recordName));
  }
  util::Error first;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const FieldBinding* match = nullptr;
    for (const auto& f : fields) {
      if (f.name == it.key()) {
        match = &f;
        break;
      }
    }
    // Letter case is ignored only after the whole table has failed an exact match, so a member
    // earlier in the table cannot take a key that belongs exactly to a later one.
    if (match == nullptr) {
      for (const auto& f : fields) {
        if (util::equalFold(f.name, it.key())) {
          match = &f;
          break;
        }
      }
    }
    if (match == nullptr || it.value().is_null()) continue;
    if (!match->assign(it.value()) && !first) {
      std::string kind = jsonKindName(it.value());
      if (it.value().is_number()) kind += " " + util::formatFloatJson(it.value().get<double>());
      first = util::Error("cannot decode " + kind + " into " + std::string(recordName) + "." + match->name +
                          " of type " + match->type);
    }
  }
  return first;
}

FieldBinding bindString(std::string name, std::string& target) {
  // The lambda keeps a reference to the target, so the record must outlive the binding.
  return {std::move(name), "string", [&target](const json::OrderedValue& v) {
            if (!v.is_string()) return false;
            target = v.get<std::string>();
            return true;
          }};
}

FieldBinding bindInt(std::string name, int64_t& target) {
  return {std::move(name), "integer", [&target](const json::OrderedValue& v) {
            if (!v.is_number()) return false;
            double d = v.get<double>();
            // Whole numbers pass even when written as 3.0, while 3.5 is refused. The upper bound
            // is exclusive because 2^63 does not fit int64_t, whereas -2^63 does; casting a double
            // outside this range would be undefined.
            if (d != std::floor(d) || d < -9.223372036854775808e18 || d >= 9.223372036854775808e18) return false;
            target = static_cast<int64_t>(d);
            return true;
          }};
}

FieldBinding bindBool(std::string name, bool& target) {
  return {std::move(name), "boolean", [&target](const json::OrderedValue& v) {
            if (!v.is_boolean()) return false;
            target = v.get<bool>();
            return true;
          }};
}

}  // namespace configuration
