/*
 * Checks two ways of writing a double as text, both with the fewest digits that read back to the
 * same value. They differ in where the exponent form begins and in how a negative exponent is
 * written. Each test runs its own table of values and compares the exact text.
 */
#include "util/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Shared by both tests. Comparing texts instead of numbers matters here: 0.0 equals -0.0 as a
// number, and NaN does not even equal itself.
struct FloatCase {
  const char* name;
  double value;
  const char* want;
};

// The text form used in tables and messages: exponent form from 1e+06 on and below
// 1e-04, with a two-digit exponent at least.
TEST(FormatFloatShortestTest, DefaultTextForm) {
  // The limits apply to the magnitude, so -999999 stays plain while -1e6 becomes "-1e+06". The
  // size decides, not the number of digits: 123456.7 is plain, but 1234567 turns into
  // "1.234567e+06".
  const FloatCase cases[] = {
      {"zero", 0.0, "0"},
      {"negative zero keeps its sign", -0.0, "-0"},
      {"half", 0.5, "0.5"},
      {"one", 1.0, "1"},
      {"largest plain integer", 999999.0, "999999"},
      {"six digits", 123456.0, "123456"},
      {"one million switches to exponent form", 1e6, "1e+06"},
      {"seven significant digits", 1234567.0, "1.234567e+06"},
      {"fraction with plain form", 123456.7, "123456.7"},
      {"smallest plain fraction", 0.0001, "0.0001"},
      {"below 1e-04 switches to exponent form", 0.00001, "1e-05"},
      {"small with digits", 1.5e-7, "1.5e-07"},
      {"shortest digits that read back", 0.1 + 0.2, "0.30000000000000004"},
      {"negative", -2.5, "-2.5"},
      {"negative whole number", -3600.0, "-3600"},
      {"largest negative plain integer", -999999.0, "-999999"},
      {"minus one million", -1e6, "-1e+06"},
      {"three-digit exponent", 1e100, "1e+100"},
      {"twenty-one digits", 1e21, "1e+21"},
      {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "5e-324"},
      {"not a number", std::nan(""), "NaN"},
      {"infinity", std::numeric_limits<double>::infinity(), "+Inf"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(util::formatFloatShortest(c.value), c.want);
  }
}

// The form a JSON encoder writes: plain digits between 1e-6 and 1e21, otherwise the
// exponent form with an unpadded one-digit negative exponent.
TEST(FormatFloatJsonTest, EncoderForm) {
  // The same value can differ from the other form: 1e6 is "1000000" here and "1e+06" there, and
  // 1.5e-7 gives "1.5e-7" instead of "1.5e-07". The upper limit is exclusive, with 1e20 plain and
  // 1e21 not, whereas 1e-6 itself is still plain. JSON has no number for NaN or the infinities,
  // and none appears in this table.
  const FloatCase cases[] = {
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "-0"},
      {"half", 0.5, "0.5"},
      {"one million stays plain", 1e6, "1000000"},
      {"integer value", 123456789012.0, "123456789012"},
      {"just below 1e21 stays plain", 1e20, "100000000000000000000"},
      {"1e21 switches to exponent form", 1e21, "1e+21"},
      {"negative 1e21", -1e21, "-1e+21"},
      {"1e-6 stays plain", 1e-6, "0.000001"},
      {"below 1e-6 has an unpadded exponent", 1e-7, "1e-7"},
      {"digits with a small exponent", 1.5e-7, "1.5e-7"},
      {"two-digit negative exponent", 1.234567e-10, "1.234567e-10"},
      {"fraction", 0.1 + 0.2, "0.30000000000000004"},
      {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(util::formatFloatJson(c.value), c.want);
  }
}

}  // namespace
