/*
 * Reads typed values out of a JSON object and words the complaints about them. Each getter looks
 * its key up through member, checks the type and then the form, and returns either the value or
 * nothing. Absent and wrong members look the same to the caller; what tells them apart is the
 * InputProblem shared by all readers of a request, which has to be checked before the values are
 * used. For a nested object, object() makes a further reader with a longer prefix and the same
 * InputProblem.
 */
#include "input_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "reply.h"
#include "text_checks.h"

namespace emulator {
namespace {

// The limit also keeps the search for duplicates in subnets() short, as it compares each item with
// all earlier ones.
constexpr size_t maxSubnets = 100;

std::optional<std::int64_t> wholeNumber(const Json& value) {
  // The library counts unsigned numbers as integers too, so they are excluded here and get their
  // own range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    // A larger number would turn negative in the cast and could then slip past a caller's limits.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_float()) {
    double number = value.get<double>();
    // Accepts 3.0 as 3 and refuses 3.5. The bound lies just below 2^53, up to which a double holds
    // every whole number exactly, and it keeps the cast within range.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::int64_t number = 0;
    // The whole text must be the number: "42" and "-5" pass, while " 42", "+42" and "42s" do not.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

// Texts are shown without their JSON quotes, other values in their JSON form.
std::string shownValue(const Json& value) {
  return quoteValue(value.is_string() ? value.get_ref<const std::string&>() : dumpJson(value));
}

std::string joined(std::initializer_list<std::string_view> words) {
  std::string text;
  for (auto word : words) {
    if (!text.empty()) text += ", ";
    text += word;
  }
  return text;
}

}  // namespace

// Keeps pointers to the object and the problem, so both must outlive the reader and any nested
// reader made from it.
InputReader::InputReader(const Json& object, std::string prefix, InputProblem& problem)
    : object_(&object), prefix_(std::move(prefix)), problem_(&problem) {}

// A null pointer means that the key is absent. A member whose value is JSON null is present, so
// the getters report it as having the wrong type.
const Json* InputReader::member(std::string_view key) const {
  auto found = object_->find(std::string(key));
  return found == object_->end() ? nullptr : &*found;
}

void InputReader::reportInvalid(std::string_view key, const std::string& detail) {
  problem_->report("Invalid " + nameOf(key) + ": " + detail + ".");
}

void InputReader::allowOnly(std::initializer_list<std::string_view> allowed, std::string_view owner) {
  for (const auto& [key, value] : object_->items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      problem_->report("Unknown attribute " + quoteValue(nameOf(key)) + " for " + std::string(owner) + ".");
    }
  }
}

void InputReader::refuseAssigned(std::string_view key) {
  const Json* value = member(key);
  // An empty text counts as not set; anything else, JSON null included, is refused.
  if (value && !(value->is_string() && value->get_ref<const std::string&>().empty())) {
    problem_->report("Attribute " + quoteValue(nameOf(key)) + " is assigned by the service and cannot be set.");
  }
}

bool InputReader::has(std::string_view key) const { return member(key) != nullptr; }

std::optional<std::string> InputReader::text(std::string_view key) {
  const Json* value = member(key);
  if (!value) return std::nullopt;
  if (!value->is_string()) {
    reportInvalid(key, "expected a text");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::string> InputReader::freeText(std::string_view key, size_t limit) {
  auto value = text(key);
  // Counts bytes, so a letter outside ASCII uses up more than one in UTF-8.
  if (value && value->size() > limit) {
    reportInvalid(key, "must be at most " + std::to_string(limit) + " bytes long");
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> InputReader::label(std::string_view key, size_t limit) {
  auto value = text(key);
  if (!value) return std::nullopt;
  if (util::Error problem = checkLabel(*value, limit)) {
    reportInvalid(key, problem.text());
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> InputReader::choice(std::string_view key, std::initializer_list<std::string_view> choices) {
  auto value = text(key);
  if (!value) return std::nullopt;
  if (std::find(choices.begin(), choices.end(), *value) == choices.end()) {
    problem_->report("Invalid " + nameOf(key) + " " + quoteValue(*value) + ": expected one of " + joined(choices) +
                     ".");
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> InputReader::integer(std::string_view key, std::int64_t min, std::int64_t max) {
  const Json* value = member(key);
  if (!value) return std::nullopt;
  auto number = wholeNumber(*value);
  if (!number || *number < min || *number > max) {
    // The largest 32-bit number as the upper limit stands for "no limit worth naming": with min 1
    // the message says "of at least 1". The limit itself still applies.
    std::string range = max == std::numeric_limits<std::int32_t>::max()
                            ? "of at least " + std::to_string(min)
                            : "from " + std::to_string(min) + " to " + std::to_string(max);
    problem_->report("Invalid " + nameOf(key) + " " + shownValue(*value) + ": expected a whole number " + range + ".");
    return std::nullopt;
  }
  return number;
}

std::optional<std::string> InputReader::address(std::string_view key) {
  auto value = text(key);
  if (!value) return std::nullopt;
  if (util::Error problem = checkIpAddress(*value)) {
    problem_->report("Invalid " + nameOf(key) + " " + quoteValue(*value) + ": " + problem.text() + ".");
    return std::nullopt;
  }
  return value;
}

// An empty list is a valid value and differs from nothing. One bad item discards the whole list,
// so callers do not get a partial one.
std::optional<std::vector<std::string>> InputReader::subnets(std::string_view key) {
  const Json* value = member(key);
  if (!value) return std::nullopt;
  if (!value->is_array() || value->size() > maxSubnets ||
      !std::all_of(value->begin(), value->end(), [](const Json& item) { return item.is_string(); })) {
    reportInvalid(key, "expected a list of at most " + std::to_string(maxSubnets) + " texts");
    return std::nullopt;
  }
  std::vector<std::string> items;
  for (const auto& item : *value) {
    const auto& cidr = item.get_ref<const std::string&>();
    if (util::Error problem = checkCidr(cidr)) {
      problem_->report("Invalid " + nameOf(key) + " item " + quoteValue(cidr) + ": " + problem.text() + ".");
      return std::nullopt;
    }
    // Compares the texts as written, not the networks they describe.
    if (std::find(items.begin(), items.end(), cidr) != items.end()) {
      problem_->report("Invalid " + nameOf(key) + ": " + quoteValue(cidr) + " is listed twice.");
      return std::nullopt;
    }
    items.push_back(cidr);
  }
  return items;
}

std::optional<InputReader> InputReader::object(std::string_view key) {
  const Json* value = member(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) {
    reportInvalid(key, "expected an object");
    return std::nullopt;
  }
  // The prefix grows with each level: member "b" of object "a" is reported as "a.b". As the
  // problem is shared, the first finding counts across all levels.
  return InputReader(*value, nameOf(key) + ".", *problem_);
}

}  // namespace emulator
