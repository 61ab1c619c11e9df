/*
 * Both overloads parse into a local value and move it to the caller only on success, so a failed
 * decode leaves `out` unchanged.
 */
#include "json/decode.h"

#include <utility>

#include "json/parser.h"

namespace json {

util::Error decode(std::string_view text, Value& out) {
  Value v;
  util::Error err = detail::Parser<Value>(text).parse(v);
  if (!err) out = std::move(v);
  return err;
}

util::Error decode(std::string_view text, OrderedValue& out) {
  OrderedValue v;
  util::Error err = detail::Parser<OrderedValue>(text).parse(v);
  if (!err) out = std::move(v);
  return err;
}

}  // namespace json
