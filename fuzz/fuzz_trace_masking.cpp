// The trace never shows a pre-shared key or the bearer token.
//
// Every input is first masked as it is (any bytes, for crashes). When it is JSON, two
// properties are checked:
//  1. Masking keeps the document valid and changes exactly the "psk" members: decoding
//     the masked text gives the decoded input with every "psk" value (at any depth, the
//     outermost one where they nest) replaced by the placeholder.
//  2. A secret made up for this input is put as the "psk" value into every object of
//     the document, the document is written out in one of several styles (compact,
//     indented, or with blanks and escaped key characters), and sent and received as a
//     body. The answer also repeats both in other spellings: some characters as JSON
//     escapes (short forms, "\u" with either case of hex, surrogate pairs) in the body,
//     some bytes percent-encoded in a header, and spellings that stack percent or form
//     encoding under JSON escapes. Neither the secret nor the token may appear in the
//     curl line or the request and response dumps as the trace prints them, in any of
//     these spellings.
// Masking also reads JSON carried inside strings, so where a string of the document
// names "psk" the first property is only that the masked text stays valid.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "json/decode.h"
#include "json/encode.h"
#include "net/http_transport.h"
#include "util/strings.h"
#include "vpn/request_trace.h"

namespace {

using Doc = json::OrderedValue;

// A small deterministic generator, so a crashing input reproduces.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

// Letters and digits, with now and then a character that JSON or a URL writes escaped or
// that takes more than one byte (a two-, three- and four-byte one among them).
std::string madeUpText(Random& random, const char* prefix, size_t length) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  static const char* const others[] = {"/", "\"", "\\", "<", "%", " ", "\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9F\x98\x80"};
  std::string s = prefix;
  for (size_t k = 0; k < length; ++k) {
    if (random.below(6) == 0) {
      s += others[random.below(sizeof others / sizeof others[0])];
    } else {
      s += alphabet[random.below(sizeof alphabet - 1)];
    }
  }
  return s;
}

void appendEscape(std::string& out, unsigned unit, bool upper) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += (upper ? "0123456789ABCDEF" : "0123456789abcdef")[(unit >> shift) & 15];
  }
}

// The text as it may stand inside a JSON string: every character that must be escaped
// is, and some of the others are too, in one of the forms JSON allows.
std::string jsonSpelling(const std::string& text, Random& random) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t cp = util::decodeUtf8(text, i);
    // A byte that is no UTF-8 has no escape that reads back to it: it stands as it is.
    const bool invalid = cp == 0xFFFD && text.compare(start, i - start, "\xEF\xBF\xBD") != 0;
    const bool must = cp == '"' || cp == '\\' || cp < 0x20;
    if (invalid || (!must && random.below(3) != 0)) {
      out.append(text, start, i - start);
      continue;
    }
    if (cp == '/' && random.below(2)) {
      out += "\\/";
    } else if ((cp == '"' || cp == '\\') && random.below(2)) {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 0x10000) {
      unsigned v = static_cast<unsigned>(cp) - 0x10000;
      const bool upper = random.below(2);
      appendEscape(out, 0xD800 + (v >> 10), upper);
      appendEscape(out, 0xDC00 + (v & 0x3FF), upper);
    } else {
      appendEscape(out, static_cast<unsigned>(cp), random.below(2));
    }
  }
  return out;
}

// The text as it may stand in a URL or a header value: some bytes as %XX, either case;
// a percent sign always, or it would start an escape of its own.
std::string percentSpelling(const std::string& text, Random& random) {
  std::string out;
  for (char c : text) {
    if (c == '%' || random.below(2)) {
      out += '%';
      util::appendHexByte(out, static_cast<unsigned char>(c), random.below(2));
    } else {
      out += c;
    }
  }
  return out;
}

// The text as a form writes it: a blank as "+", some other bytes as %XX; "+" and "%"
// always, or they would read as something else.
std::string formSpelling(const std::string& text, Random& random) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && random.below(2)) {
      out += '+';
    } else if (c == '%' || c == '+' || random.below(3) == 0) {
      out += '%';
      util::appendHexByte(out, static_cast<unsigned char>(c), random.below(2));
    } else {
      out += c;
    }
  }
  return out;
}

// Whether a name or a text anywhere in the document holds "psk".
bool stringNamesPsk(const Doc& v) {
  if (v.is_string()) return v.get<std::string>().find("psk") != std::string::npos;
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key().find("psk") != std::string::npos || stringNamesPsk(it.value())) return true;
    }
  } else if (v.is_array()) {
    for (const auto& e : v) {
      if (stringNamesPsk(e)) return true;
    }
  }
  return false;
}

// The decoded document with every outermost "psk" value replaced by the placeholder.
void maskExpected(Doc& v) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key() == "psk") {
        it.value() = vpn::kHiddenValue;
      } else {
        maskExpected(it.value());
      }
    }
  } else if (v.is_array()) {
    for (auto& e : v) maskExpected(e);
  }
}

// Puts `secret` as the "psk" member into every object, in one of a few shapes.
void plantSecret(Doc& v, const std::string& secret, Random& random) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key() != "psk") plantSecret(it.value(), secret, random);
    }
    switch (random.below(3)) {
      case 0:
        v["psk"] = secret;
        break;
      case 1:
        v["psk"] = Doc{{"value", secret}};
        break;
      default:
        v["psk"] = Doc::array({secret, 1});
        break;
    }
  } else if (v.is_array()) {
    for (auto& e : v) plantSecret(e, secret, random);
  }
}

void blanks(std::string& out, Random& random) {
  static const char spaces[] = {' ', '\t', '\n', '\r'};
  for (unsigned n = random.below(3); n > 0; --n) out += spaces[random.below(4)];
}

// A key with some of its ASCII letters written as \u escapes, the way other encoders
// may write them.
void writeKey(std::string& out, const std::string& key, Random& random) {
  out += '"';
  std::string plain = json::quoted(key);
  for (size_t k = 1; k + 1 < plain.size(); ++k) {
    char c = plain[k];
    if (c == '\\') {  // an escape the encoder wrote is kept whole
      size_t length = plain[k + 1] == 'u' ? 6 : 2;
      out.append(plain, k, length);
      k += length - 1;
      continue;
    }
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && random.below(3) == 0) {
      static const char hex[] = "0123456789abcdef";
      static const char hexUpper[] = "0123456789ABCDEF";
      const char* digits = random.below(2) ? hex : hexUpper;
      unsigned u = static_cast<unsigned char>(c);
      out += "\\u00";
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void writeLoose(std::string& out, const Doc& v, Random& random) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ',';
      first = false;
      blanks(out, random);
      writeKey(out, it.key(), random);
      blanks(out, random);
      out += ':';
      blanks(out, random);
      writeLoose(out, it.value(), random);
      blanks(out, random);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ',';
      first = false;
      blanks(out, random);
      writeLoose(out, e, random);
      blanks(out, random);
    }
    out += ']';
  } else {
    out += v.dump();
  }
}

// The trace entries of one exchange, as the exchange prints them: each passes through
// the filter of the run's secrets (the token and the key typed) on its way out.
std::vector<std::string> traceEntries(const std::string& requestBody, const std::string& responseBody,
                                      const std::string& token, const std::string& key = "",
                                      const std::string& echoHeader = "", bool forTerminal = false) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = "https://vpn-api.example.test:443/v3/vpns/ipsec-site-connections";
  request.headers = {{"Accept", "application/json"},
                     {"X-Auth-Token", token},
                     {"X-Auth-Project-Id", "space-guid"},
                     {"Authorization", "bearer " + token},
                     {"Content-Type", "application/json"}};
  request.body = requestBody;
  vpn::Redactor secrets;
  secrets.add(token);
  secrets.add(key);
  net::HttpRequest shown = vpn::sanitize(request, secrets);

  net::HttpResponse response;
  response.status = 201;
  response.statusLine = "HTTP/1.1 201 Created";
  response.headerLines = {"Content-Type: application/json", "X-Auth-Token: " + token, "authorization: bearer " + token,
                          "X-Echo: " + echoHeader};
  response.body = responseBody;

  std::vector<std::string> entries = {vpn::curlLine(shown), vpn::dumpRequest(shown),
                                      vpn::dumpResponse(response, secrets, forTerminal)};
  for (auto& entry : entries) entry = secrets.hide(std::move(entry));
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::asText(data, size);
  Random random{std::hash<std::string_view>{}(text)};
  const std::string secret = madeUpText(random, "Zq", 16);
  const std::string token = madeUpText(random, "tok-", 20);

  std::string masked = vpn::maskSecretsInJson(text);
  traceEntries(std::string(text), std::string(text), token);

  Doc doc;
  if (json::decode(text, doc)) return 0;

  // 1. Exactly the "psk" values change, and the text stays valid.
  Doc expected = doc;
  maskExpected(expected);
  Doc got;
  fuzzing::check(!json::decode(masked, got), "masked text does not decode", masked);
  const bool nested = stringNamesPsk(doc);
  fuzzing::check(nested || got == expected, "masking changed more or less than the keys", masked);

  // 2. A planted secret never shows.
  if (text.find(secret) != std::string_view::npos || text.find(token) != std::string_view::npos) return 0;
  Doc planted = doc;
  plantSecret(planted, secret, random);
  std::string body;
  switch (random.below(3)) {
    case 0:
      body = planted.dump();
      break;
    case 1:
      body = json::encodeIndented(planted);
      break;
    default:
      writeLoose(body, planted, random);
      break;
  }
  Doc reread;
  if (!json::decode(body, reread)) {
    Doc plantedExpected = planted;
    maskExpected(plantedExpected);
    Doc maskedBody;
    fuzzing::check(!json::decode(vpn::maskSecretsInJson(body), maskedBody), "masked body does not decode", body);
    fuzzing::check(nested || maskedBody == plantedExpected, "masking changed more or less than the keys", body);
  }
  // The token and the key may also come back inside an answer, in any spelling, where
  // only the secrets filter stops them.
  std::string answer = body;
  std::vector<std::string> spellings = {secret, token};
  if (planted.is_object()) {
    Doc echoed = planted;
    echoed["echo"] = token;
    answer = echoed.dump();
    spellings.push_back(jsonSpelling(token, random));
    spellings.push_back(jsonSpelling(secret, random));
    std::string stacked = secret;
    for (unsigned layers = 1 + random.below(2); layers > 0; --layers) {
      stacked = random.below(2) ? percentSpelling(stacked, random) : formSpelling(stacked, random);
    }
    spellings.push_back(jsonSpelling(stacked, random));
    answer.insert(answer.size() - 1,
                  ",\"spelled\":[\"" + spellings[2] + "\",\"" + spellings[3] + "\",\"" + spellings[4] + "\"]");
  }
  spellings.push_back(percentSpelling(secret, random));
  const bool forTerminal = random.below(2);
  for (const auto& entry : traceEntries(body, answer, token, secret, spellings.back(), forTerminal)) {
    for (const auto& spelling : spellings) {
      fuzzing::check(entry.find(spelling) == std::string::npos, "a secret shows in the trace", entry);
    }
  }
  return 0;
}
