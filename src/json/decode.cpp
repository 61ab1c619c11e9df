#include "json/decode.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/format.h"
#include "util/strings.h"

namespace json {
namespace {

// The quoted form of an offending byte inside a syntax error message.
std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string s;
  util::appendUtf8(s, c);  // a byte above 0x7F is shown as the Latin-1 character
  std::string q = util::Quote(s);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

template <typename J>
class Parser {
 public:
  explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  util::Error parse(J& out) {
    if (!parseValue(out, 0)) return util::Error(err_);
    skipSpace();
    if (p_ != end_) return util::Error("invalid character " + quoteChar(byte()) + " after top-level value");
    if (!typeErr_.empty()) return util::Error(typeErr_);
    return {};
  }

  util::Error parseListing(ListingReader& reader) {
    skipSpace();
    bool ok;
    if (p_ != end_ && *p_ == '{') {
      ok = readObject(1, [this, &reader](std::string& key, int depth) { return listMember(key, depth, reader); });
    } else {
      ok = skipValue(0);
      reader.otherShape();
    }
    return finish(ok);
  }

  util::Error parseList(ListingReader& reader) {
    skipSpace();
    bool ok;
    if (p_ != end_ && *p_ == '[') {
      reader.beginMember("", true);
      ok = readArray(1, [this, &reader](int d) { return listElement(d, reader); });
    } else {
      ok = skipValue(0);
      reader.otherShape();
    }
    return finish(ok);
  }

 private:
  // What follows the top-level value, once it has been read.
  util::Error finish(bool ok) {
    if (!ok) return util::Error(err_);
    skipSpace();
    if (p_ != end_) return util::Error("invalid character " + quoteChar(byte()) + " after top-level value");
    if (!typeErr_.empty()) return util::Error(typeErr_);
    return {};
  }

  unsigned char byte() const { return static_cast<unsigned char>(*p_); }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool fail(const std::string& text) {
    err_ = text;
    return false;
  }
  bool eof() { return fail("unexpected end of JSON input"); }
  bool invalid(const char* context) {
    return fail("invalid character " + quoteChar(byte()) + " " + context);
  }

  bool parseValue(J& out, int depth) {
    skipSpace();
    if (p_ == end_) return eof();
    switch (*p_) {
      case '{':
        return parseObject(out, depth + 1);
      case '[':
        return parseArray(out, depth + 1);
      case '"': {
        std::string s;
        if (!parseString(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        return parseLiteral("true", out, J(true));
      case 'f':
        return parseLiteral("false", out, J(false));
      case 'n':
        return parseLiteral("null", out, J(nullptr));
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parseNumber(out);
        return invalid("looking for beginning of value");
    }
  }

  // Checks a value exactly like parseValue and keeps nothing of it.
  bool skipValue(int depth) {
    skipSpace();
    if (p_ == end_) return eof();
    switch (*p_) {
      case '{':
        return readObject(depth + 1, [this](std::string&, int d) { return skipValue(d); });
      case '[':
        return readArray(depth + 1, [this](int d) { return skipValue(d); });
      case '"':
        scratch_.clear();
        return parseString(scratch_);
      default: {
        J scalar;  // literals and numbers allocate nothing
        return parseValue(scalar, depth);
      }
    }
  }

  bool parseLiteral(const char* word, J& out, J value) {
    ++p_;
    for (const char* w = word + 1; *w; ++w) {
      if (p_ == end_) return eof();
      if (*p_ != *w) {
        return fail("invalid character " + quoteChar(byte()) + " in literal " + word + " (expecting " +
                    quoteChar(static_cast<unsigned char>(*w)) + ")");
      }
      ++p_;
    }
    out = std::move(value);
    return true;
  }

  bool parseNumber(J& out) {
    const char* start = p_;
    if (*p_ == '-') {
      ++p_;
      if (p_ == end_) return eof();
      if (!(*p_ >= '0' && *p_ <= '9')) return invalid("in numeric literal");
    }
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_) return eof();
      if (!(*p_ >= '0' && *p_ <= '9')) return invalid("after decimal point in numeric literal");
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return eof();
      if (!(*p_ >= '0' && *p_ <= '9')) return invalid("in exponent of numeric literal");
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    std::string text(start, p_);
    errno = 0;
    double d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d) && typeErr_.empty()) {
      // Too large for a double: remember the error and go on, the document is still
      // read to its end so that a syntax error later takes precedence.
      typeErr_ = "number " + text + " is out of range";
    }
    out = d;
    return true;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool parseHex4(char32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (p_ == end_) return eof();
      int h = hexValue(*p_);
      if (h < 0) return invalid("in \\u hexadecimal character escape");
      cp = (cp << 4) | static_cast<char32_t>(h);
      ++p_;
    }
    return true;
  }

  bool parseString(std::string& out) {
    ++p_;  // opening quote
    while (true) {
      const char* run = p_;
      while (p_ != end_) {
        unsigned char c = byte();
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      out.append(run, p_);
      if (p_ == end_) return eof();
      unsigned char c = byte();
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return invalid("in string literal");
      if (c >= 0x80) {
        std::string_view rest(p_, static_cast<size_t>(end_ - p_));
        size_t i = 0;
        bool valid = true;
        char32_t cp = util::decodeUtf8(rest, i, &valid);
        if (valid) {
          out.append(p_, i);
        } else {
          util::appendUtf8(out, cp);
        }
        p_ += i;
        continue;
      }
      // Backslash escape.
      ++p_;
      if (p_ == end_) return eof();
      char e = *p_;
      ++p_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t cp;
          if (!parseHex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate pairs with an immediately following low one.
            if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
              const char* save = p_;
              p_ += 2;
              char32_t low;
              if (!parseHex4(low)) return false;
              if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              } else {
                cp = 0xFFFD;
                p_ = save;
              }
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          util::appendUtf8(out, cp);
          break;
        }
        default:
          --p_;
          return invalid("in string escape code");
      }
    }
  }

  // Reads an object's braces, keys and separators; `member(key, depth)` reads each value.
  // The key lives in a buffer that the next key reuses, so `member` takes what it needs
  // of it before it reads nested values.
  template <typename Member>
  bool readObject(int depth, Member&& member) {
    if (depth > kMaxDepth) return fail("exceeded max depth");
    ++p_;
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    while (true) {
      if (*p_ != '"') return invalid("looking for beginning of object key string");
      key_.clear();
      if (!parseString(key_)) return false;
      skipSpace();
      if (p_ == end_) return eof();
      if (*p_ != ':') return invalid("after object key");
      ++p_;
      if (!member(key_, depth)) return false;
      skipSpace();
      if (p_ == end_) return eof();
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return invalid("after object key:value pair");
      ++p_;
      skipSpace();
      if (p_ == end_) return eof();
    }
  }

  // Reads an array's brackets and separators; `element(depth)` reads each element.
  template <typename Element>
  bool readArray(int depth, Element&& element) {
    if (depth > kMaxDepth) return fail("exceeded max depth");
    ++p_;
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      if (!element(depth)) return false;
      skipSpace();
      if (p_ == end_) return eof();
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return invalid("after array element");
      ++p_;
    }
  }

  bool parseObject(J& out, int depth) {
    out = J::object();
    // The value is read into its slot: a later duplicate member overwrites the earlier one.
    return readObject(depth, [this, &out](std::string& key, int d) { return parseValue(out[std::move(key)], d); });
  }

  bool parseArray(J& out, int depth) {
    out = J::array();
    return readArray(depth, [this, &out](int d) {
      out.push_back(J());
      return parseValue(out.back(), d);
    });
  }

  // A top-level member of a listing: a list is handed to the reader element by element.
  bool listMember(const std::string& key, int depth, ListingReader& reader) {
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ != '[') {
      reader.beginMember(key, false);
      return skipValue(depth);
    }
    reader.beginMember(key, true);
    return readArray(depth + 1, [this, &reader](int d) { return listElement(d, reader); });
  }

  bool listElement(int depth, ListingReader& reader) {
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ != '{') {
      reader.element(nullptr);
      return skipValue(depth);
    }
    element_ = J::object();
    bool ok = readObject(depth + 1, [this, &reader](std::string& key, int d) {
      if (!reader.keeps(key)) return skipValue(d);
      return parseValue(element_[std::move(key)], d);
    });
    if (ok) reader.element(&element_);
    return ok;
  }

  const char* p_;
  const char* end_;
  std::string err_;
  std::string typeErr_;
  std::string key_;      // the object key being read
  std::string scratch_;  // a string being skipped
  J element_;            // the listed object being read
};

}  // namespace

util::Error decode(std::string_view text, Value& out) {
  Value v;
  util::Error err = Parser<Value>(text).parse(v);
  if (!err) out = std::move(v);
  return err;
}

util::Error decode(std::string_view text, OrderedValue& out) {
  OrderedValue v;
  util::Error err = Parser<OrderedValue>(text).parse(v);
  if (!err) out = std::move(v);
  return err;
}

util::Error decodeListing(std::string_view text, ListingReader& reader) {
  return Parser<Value>(text).parseListing(reader);
}

util::Error decodeList(std::string_view text, ListingReader& reader) {
  return Parser<Value>(text).parseList(reader);
}

}  // namespace json
