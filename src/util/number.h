#pragma once

#include <string>

namespace util {

// The default text form of a double: the shortest digits that read back to the same
// value, in exponent form ("1e+06", "1.5e-05") when the decimal exponent is below -4 or
// at least 6, plain otherwise ("123456", "0.5").
std::string formatFloatShortest(double d);

// The form a JSON encoder writes: plain shortest digits, exponent form only below 1e-6
// or from 1e21 on, with a one-digit negative exponent written without padding ("1e-7").
std::string formatFloatJson(double d);

}  // namespace util
