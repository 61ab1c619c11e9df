#include "json/display_text.h"

#include "util/number.h"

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

}  // namespace json
