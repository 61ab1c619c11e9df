#pragma once

#include <string_view>

#include "json/decode.h"
#include "util/error.h"

namespace json {

// Path expressions address values inside nested maps and lists: dotted keys
// ("a.b.c"), list indices written as a segment of their own or in brackets ("a.0",
// "a[0]", "a.-1"), and the select-all step "a[*]" that fans the rest of the path out
// over every element of a list. A key step that meets a list fans out the same way
// ("items.name" reads the name of every element). Empty segments and a bare "*" segment
// are skipped, so "a..b" and "a.*.b" mean "a.b".

// The three failures of a lookup or a change, told apart by their causes: InvalidPath,
// WrongType and NotFound.
const util::Error& InvalidPathErr();         // "invalid path"
const util::Error& PathTypeNotMatchedErr();  // "path type not matched"
const util::Error& PathNotFoundErr();        // "path not found"

// The value at `path`. The empty path gives the whole of `data`. A key step on a list
// gives a new list of the results for its elements, without the null ones; the first
// element that fails decides the error.
util::Result<Value> Get(const Value& data, std::string_view path);

// Stores a copy of `value` at `path`, changing `data` in place. Nothing is created on
// the way: only the last key of a map may be new. Over a list the change is applied to
// each element in order, and a failure part-way leaves the elements before it changed.
// The empty path is an invalid path, because `data` itself is never replaced.
util::Error Set(Value& data, std::string_view path, const Value& value);

}  // namespace json
