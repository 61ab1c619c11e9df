#pragma once

// The JSON grammar shared by the decoders of this folder: decode() builds a tree with it,
// the listing reader takes single members of listed objects. Both read the same text
// with the same checks, so they refuse the same documents with the same error text.
// Not meant for use outside src/json.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "json/decode.h"
#include "util/error.h"
#include "util/format.h"
#include "util/strings.h"

namespace json::detail {

// The quoted form of an offending byte inside a syntax error message.
inline std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string s;
  util::appendUtf8(s, c);  // a byte above 0x7F is shown as the Latin-1 character
  std::string q = util::Quote(s);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// Where the text of a string goes when the string is only checked: nowhere.
struct Discard {};

inline void appendRun(std::string& out, const char* from, const char* to) {
  out.append(from, static_cast<size_t>(to - from));
}
inline void appendRun(Discard&, const char*, const char*) {}
inline void appendChar(std::string& out, char c) { out += c; }
inline void appendChar(Discard&, char) {}
inline void appendCode(std::string& out, char32_t cp) { util::appendUtf8(out, cp); }
inline void appendCode(Discard&, char32_t) {}

// Where the text of a string goes when only its start is wanted: its first `most` bytes
// (a code point may go a little past them) are kept, the rest is only checked.
struct Start {
  std::string& text;
  size_t most;
};
inline void appendRun(Start& out, const char* from, const char* to) {
  if (out.text.size() < out.most)
    out.text.append(from, std::min(static_cast<size_t>(to - from), out.most - out.text.size()));
}
inline void appendChar(Start& out, char c) {
  if (out.text.size() < out.most) out.text += c;
}
inline void appendCode(Start& out, char32_t cp) {
  if (out.text.size() < out.most) util::appendUtf8(out.text, cp);
}

// Whether bytes above 0x7F are decoded: only while the text is still kept.
inline bool decodes(const std::string&) { return true; }
inline bool decodes(const Discard&) { return false; }
inline bool decodes(const Start& out) { return out.text.size() < out.most; }

// The end of a run of string bytes that are taken as they are: the first quote,
// backslash or control character and, when `stopAtHigh`, the first byte above 0x7F
// (which starts a UTF-8 sequence to check). Eight bytes at a time where the machine
// allows: the lowest byte a mask flags is always a true match, whatever it flags above.
inline const char* endOfRun(const char* p, const char* end, bool stopAtHigh) {
  if constexpr (std::endian::native == std::endian::little) {
    // Sixteen bytes at a time in the processor's vector registers, where it has them (the
    // compilers lower these operations to plain code where it has none).
    using Bytes = unsigned char __attribute__((vector_size(16)));
    while (end - p >= 16) {
      Bytes v;
      std::memcpy(&v, p, 16);
      auto hit = (v == '"') | (v == '\\') | (v < 0x20);
      if (stopAtHigh) hit |= v >= 0x80;
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, &hit, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&hit) + 8, 8);
      if (low) return p + std::countr_zero(low) / 8;
      if (high) return p + 8 + std::countr_zero(high) / 8;
      p += 16;
    }
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::uint64_t quote = w ^ (kOnes * '"');
      std::uint64_t backslash = w ^ (kOnes * '\\');
      std::uint64_t found = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w);
      found &= kHighs;
      if (stopAtHigh) found |= w & kHighs;
      if (found) return p + std::countr_zero(found) / 8;
      p += 8;
    }
  }
  while (p != end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || (stopAtHigh && c >= 0x80)) break;
    ++p;
  }
  return p;
}

template <typename J>
class Parser {
  // How much input may follow a string that needs decoding before it is checked first.
  static constexpr size_t kCheckedFirst = size_t{1} << 20;

 public:
  explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  util::Error parse(J& out) {
    if (!parseValue(out, 0)) return util::Error(err_);
    return finish(true);
  }

 protected:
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
    // Most bytes that follow are no blank at all: one comparison tells.
    while (p_ != end_ && byte() <= ' ' && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool fail(const std::string& text) {
    err_ = text;
    return false;
  }
  bool eof() { return fail("unexpected end of JSON input"); }
  bool invalid(const char* context) { return fail("invalid character " + quoteChar(byte()) + " " + context); }

  bool parseValue(J& out, int depth) {
    skipSpace();
    if (p_ == end_) return eof();
    switch (*p_) {
      case '{':
        return parseObject(out, depth + 1);
      case '[':
        return parseArray(out, depth + 1);
      case '"': {
        // A string without escapes is copied once, at its size, instead of growing as
        // it is read: a single string may be most of a large answer.
        std::string_view text;
        std::string decoded;
        if (!parseString(text, decoded)) return false;
        out = text.data() == decoded.data() ? std::move(decoded) : std::string(text);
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
        return readObject(depth + 1, [this](std::string_view, int d) { return skipValue(d); });
      case '[':
        return readArray(depth + 1, [this](int d) { return skipValue(d); });
      case '"': {
        Discard nowhere;
        return parseString(nowhere);
      }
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
    const char* digits = p_;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    // A whole number of up to 15 digits is exact as a double: read it directly.
    if (p_ - digits <= 15 && (p_ == end_ || (*p_ != '.' && *p_ != 'e' && *p_ != 'E'))) {
      std::int64_t whole = 0;
      for (const char* d = digits; d != p_; ++d) whole = whole * 10 + (*d - '0');
      out = digits == start ? static_cast<double>(whole) : -static_cast<double>(whole);
      return true;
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
    double d = std::strtod(text.c_str(), nullptr);
    if (std::isinf(d) && typeErr_.empty()) {
      // Too large for a double: remember the error and go on, the document is still
      // read to its end so that a syntax error later takes precedence.
      typeErr_ = "number " + text + " is out of range";
    }
    out = d;
    return true;
  }

  bool parseHex4(char32_t& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (p_ == end_) return eof();
      int h = util::hexDigitValue(*p_);
      if (h < 0) return invalid("in \\u hexadecimal character escape");
      cp = (cp << 4) | static_cast<char32_t>(h);
      ++p_;
    }
    return true;
  }

  // Reads a string into `out` (a std::string, or Discard to only check it). Invalid
  // UTF-8 is replaced by U+FFFD; that never fails, so a string that is only checked
  // takes bytes above 0x7F without decoding them.
  template <typename Out>
  bool parseString(Out& out) {
    ++p_;  // opening quote
    while (true) {
      const char* run = p_;
      p_ = endOfRun(p_, end_, decodes(out));
      appendRun(out, run, p_);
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
          appendRun(out, p_, p_ + i);
        } else {
          appendCode(out, cp);
        }
        p_ += i;
        continue;
      }
      // Backslash escape.
      ++p_;
      if (p_ == end_) return eof();
      char e = *p_;
      ++p_;
      if (e == 'u') {
        char32_t cp;
        if (!parseEscapedCode(cp)) return false;
        appendCode(out, cp);
      } else if (char c = escapedChar(e)) {
        appendChar(out, c);
      } else {
        --p_;
        return invalid("in string escape code");
      }
    }
  }

  // The character a one-letter escape stands for; 0 when the letter is none of them.
  static char escapedChar(char letter) {
    constexpr std::string_view kLetters = "\"\\/bfnrt";
    constexpr std::string_view kChars = "\"\\/\b\f\n\r\t";
    size_t i = kLetters.find(letter);
    return i == std::string_view::npos ? 0 : kChars[i];
  }

  // Reads the code point of a "\u" escape whose "\u" has been read. A surrogate that is
  // not half of a pair becomes U+FFFD.
  bool parseEscapedCode(char32_t& cp) {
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
          return true;
        }
        p_ = save;
      }
      cp = 0xFFFD;
    } else if (cp >= 0xDC00 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    return true;
  }

  // Reads a string and makes `out` view its text: the input itself when the string is
  // plain ASCII without escapes (as keys and most values are), else `scratch`, which
  // then holds the decoded text, or its first `used()` bytes (at least) when it is longer.
  template <typename Used>
  bool parseString(std::string_view& out, std::string& scratch, Used&& used) {
    const char* run = p_ + 1;
    const char* stop = endOfRun(run, end_, true);
    if (stop != end_ && *stop == '"') {
      out = std::string_view(run, static_cast<size_t>(stop - run));
      p_ = stop + 1;
      return true;
    }
    // A string that runs to the end of the input is not whole: it is refused without being
    // copied, which for input that arrives in pieces would copy a long text again and again.
    if (stop == end_) {
      p_ = end_;
      return eof();
    }
    return decodeString(out, scratch, used());
  }
  bool parseString(std::string_view& out, std::string& scratch) {
    return parseString(out, scratch, [] { return std::string_view::npos; });
  }

  // The part of parseString for a string that needs decoding.
  bool decodeString(std::string_view& out, std::string& scratch, size_t most) {
    scratch.clear();
    if (most != std::string_view::npos) {
      Start start{scratch, most};
      if (!parseString(start)) return false;
    } else {
      // When the string may be long, it is checked to its end before it is decoded: a
      // string that is not whole (or is refused) is then never copied, and the text gets
      // its room at once, never twice what it needs. Decoding never lengthens the text but
      // for invalid UTF-8.
      if (static_cast<size_t>(end_ - p_) > kCheckedFirst) {
        const char* start = p_;
        Discard nowhere;
        if (!parseString(nowhere)) return false;
        scratch.reserve(static_cast<size_t>(p_ - start));
        p_ = start;
      }
      if (!parseString(scratch)) return false;
    }
    out = scratch;
    return true;
  }

  // Reads an object's braces, keys and separators; `member(key, depth)` reads each value.
  // The key may live in a buffer that the next key reuses, so `member` takes what it
  // needs of it before it reads nested values.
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
      std::string_view key;
      if (!parseString(key, key_)) return false;
      skipSpace();
      if (p_ == end_) return eof();
      if (*p_ != ':') return invalid("after object key");
      ++p_;
      if (!member(key, depth)) return false;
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
    return readObject(depth,
                      [this, &out](std::string_view key, int d) { return parseValue(out[std::string(key)], d); });
  }

  bool parseArray(J& out, int depth) {
    out = J::array();
    return readArray(depth, [this, &out](int d) {
      out.push_back(J());
      return parseValue(out.back(), d);
    });
  }

  const char* p_;
  const char* end_;
  std::string err_;
  std::string typeErr_;
  std::string key_;  // an object key that needed decoding
};

}  // namespace json::detail
