/*
 * Prints a JSON tree as indented text by appending to one string. write recurses through arrays
 * and objects, passing the nesting level down, and sends numbers to appendNumber and both keys and
 * texts to appendQuoted. One template serves both value types, so members come out in the order
 * the container keeps them.
 */
#include "json/encode.h"

#include "util/number.h"
#include "util/strings.h"

namespace json {
namespace {

template <typename J>
void appendNumber(std::string& out, const J& v) {
  // is_number_integer is true for unsigned values too, so signedness is asked second. Going
  // through a double would round large integers: 9007199254740993 would end in 2.
  if (v.is_number_integer()) {
    out +=
        v.is_number_unsigned() ? std::to_string(v.template get<uint64_t>()) : std::to_string(v.template get<int64_t>());
  } else {
    out += util::formatFloatJson(v.template get<double>());
  }
}

// Each member and element on its own line, two spaces deeper than its container.
template <typename J>
void write(std::string& out, const J& v, int level) {
  auto newline = [&](int lvl) {
    out += '\n';
    out.append(static_cast<size_t>(lvl * 2), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "null";
      break;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      appendNumber(out, v);
      break;
    case nlohmann::json::value_t::string:
      appendQuoted(out, v.template get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        write(out, e, level + 1);
      }
      // The closing bracket returns to the container's own level: in {"a":[1]} the 1 is indented
      // by four spaces, its "]" by two and the last "}" by none.
      newline(level);
      out += ']';
      break;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        appendQuoted(out, it.key());
        out += ": ";
        write(out, it.value(), level + 1);
      }
      newline(level);
      out += '}';
      break;
    }
    default:
      out += "null";
      break;
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t start = i;
      bool valid = true;
      // decodeUtf8 moves i past the bytes it read, so this branch skips the ++i below, and start
      // to i spans the whole character to copy.
      char32_t cp = util::decodeUtf8(s, i, &valid);
      if (!valid) {
        out += "\\ufffd";
      } else if (cp == 0x2028 || cp == 0x2029) {
        out += cp == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out.append(s.substr(start, i - start));
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          util::appendHexByte(out, c);
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
  }
  out += '"';
}

std::string quoted(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

std::string encodeIndented(const Value& v) {
  std::string out;
  write(out, v, 0);
  return out;
}
std::string encodeIndented(const OrderedValue& v) {
  std::string out;
  write(out, v, 0);
  return out;
}

}  // namespace json
