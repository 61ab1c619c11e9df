/*
 * Formats doubles in two styles from one decomposition. shortestDigits splits a value into sign,
 * digits and decimal exponent, and plainForm or exponentForm puts them together again. The two
 * public functions differ in where they switch form and in how they write NaN and infinity.
 */
#include "util/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace util {
namespace {

struct Digits {
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros (a lone "0" for zero)
  int exp = 0;         // decimal exponent of the first digit
};

// Without a precision, to_chars gives the fewest digits that read back to the same value. 1500
// prints as "1.5e+03", which yields the digits "15" and the exponent 3.
Digits shortestDigits(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  Digits out;
  size_t i = 0;
  if (s[i] == '-') {
    out.negative = true;
    ++i;
  }
  size_t e = s.find('e');
  for (size_t j = i; j < e; ++j) {
    if (s[j] != '.') out.digits.push_back(s[j]);
  }
  out.exp = std::atoi(s.c_str() + e + 1);
  return out;
}

// Places the decimal point by the exponent. Digits "15" give "0.015" for exponent -2 (one zero
// after the point), "1500" for 3 (two zeros appended) and "1.5" for 0.
std::string plainForm(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exp - 1), '0');
    out += d.digits;
  } else if (d.exp + 1 >= n) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exp + 1 - n), '0');
  } else {
    out += d.digits.substr(0, static_cast<size_t>(d.exp + 1));
    out += '.';
    out += d.digits.substr(static_cast<size_t>(d.exp + 1));
  }
  return out;
}

std::string exponentForm(const Digits& d, bool padExponent) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  out += d.exp < 0 ? '-' : '+';
  int e = std::abs(d.exp);
  // Pads to two digits, so a million is "1e+06".
  if (e < 10 && padExponent) out += '0';
  out += std::to_string(e);
  return out;
}

}  // namespace

std::string formatFloatShortest(double d) {
  // A whole number below a million (lifetimes, counts, ports) is its integer digits;
  // negative zero keeps its sign through the general way.
  if (d > -1e6 && d < 1e6 && d == std::trunc(d) && (d != 0 || !std::signbit(d))) {
    // The longest text is "-999999", seven characters. The range check above also keeps the cast
    // to long in range and lets NaN fall through, since its comparisons are false.
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long>(d));
    return std::string(buf, res.ptr);
  }
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  Digits digits = shortestDigits(d);
  if (d == 0) digits.exp = 0;
  if (digits.exp < -4 || digits.exp >= 6) return exponentForm(digits, true);
  return plainForm(digits);
}

std::string formatFloatJson(double d) {
  // JSON has no notation for these values.
  if (std::isnan(d) || std::isinf(d)) return "null";
  Digits digits = shortestDigits(d);
  double a = std::fabs(d);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string s = exponentForm(digits, true);
    size_t n = s.size();
    // Drops the padding zero of a negative exponent: "1e-07" becomes "1e-7", while "1e-10" does
    // not match. Positive exponents start at 21 here and have no padding.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
  }
  if (d == 0) digits.exp = 0;
  return plainForm(digits);
}

}  // namespace util
