#include "json/display_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "json/parser.h"
#include "util/number.h"
#include "util/words.h"

namespace json {

void appendDisplayText(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::string:
      out += v.get_ref<const std::string&>();
      return;
    case Value::value_t::number_float:
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      out += util::formatFloatShortest(v.get<double>());
      return;
    case Value::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ' ';
        first = false;
        appendDisplayText(out, e);
      }
      out += ']';
      return;
    }
    case Value::value_t::object: {
      out += "map[";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ' ';
        first = false;
        out += it.key();
        out += ':';
        appendDisplayText(out, it.value());
      }
      out += ']';
      return;
    }
    default:
      out += "<nil>";
      return;
  }
}

std::string displayText(const Value& v) {
  std::string out;
  appendDisplayText(out, v);
  return out;
}

namespace {

class DisplayWriter : public detail::Parser<Value> {
 public:
  DisplayWriter(std::string_view text, std::string& out) : Parser(text), out_(out) {}

  // Writes the value the text starts with; false only for text that is not JSON.
  bool writeValue(int depth) {
    skipSpace();
    if (p_ == end_) return eof();
    switch (*p_) {
      case '"':
        return parseString(out_);
      case '[': {
        out_ += '[';
        bool first = true;
        bool ok = readArray(depth + 1, [&](int d) {
          if (!first) out_ += ' ';
          first = false;
          return writeValue(d);
        });
        out_ += ']';
        return ok;
      }
      case '{':
        return writeObject(depth);
      default: {
        Value scalar;
        if (!parseValue(scalar, depth)) return false;
        appendDisplayText(out_, scalar);
        return true;
      }
    }
  }

 private:
  // A decoded object holds its members by key, the last of equal keys winning: they are
  // gathered as texts, put in that order, and each value written in turn.
  bool writeObject(int depth) {
    std::vector<std::pair<std::string, std::string_view>> members;
    bool ok = readObject(depth + 1, [&](std::string_view key, int d) {
      // The key's buffer may be reused by a key inside the value.
      members.emplace_back(std::string(key), std::string_view());
      skipSpace();
      const char* value = p_;
      if (!skipValue(d)) return false;
      members.back().second = std::string_view(value, static_cast<size_t>(p_ - value));
      return true;
    });
    if (!ok) return false;
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out_ += "map[";
    bool first = true;
    for (size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
      if (!first) out_ += ' ';
      first = false;
      out_ += members[i].first;
      out_ += ':';
      if (!DisplayWriter(members[i].second, out_).writeValue(depth + 1)) return false;
    }
    out_ += ']';
    return true;
  }

  std::string& out_;
};

}  // namespace

namespace {}  // namespace

// Whether a value's text is a whole number that shows as it is written: the shortest form
// writes a whole number below a million as its digits, and valid JSON has no leading zero.
// Negative zero is shown another way.
bool showsAsWritten(std::string_view json) {
  std::string_view digits = json.substr(!json.empty() && json.front() == '-' ? 1 : 0);
  const size_t n = digits.size();
  if (n == 0 || n > 6 || (digits.front() == '0' && json.size() > 1)) return false;
  // The digits tested as one word, without a loop: from two loads that may overlap, or
  // for fewer than four from three bytes, the rest of the word zero digits.
  const char* p = digits.data();
  std::uint64_t word;
  if (n >= 4) {
    word = util::load32(p) | std::uint64_t{util::load32(p + n - 4)} << 32;
  } else {
    const auto byte = [p](size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    word = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16 | 0x3030303030000000ULL;
  }
  return util::nonDigits(word) == 0;
}

void appendDisplayTextOfJson(std::string& out, std::string_view json) {
  // Lifetimes and counts, in a cell of every row of a listing, are shown without decoding.
  if (showsAsWritten(json)) {
    out += json;
    return;
  }
  (void)DisplayWriter(json, out).writeValue(0);
}

}  // namespace json
