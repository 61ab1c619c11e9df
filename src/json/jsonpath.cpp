#include "json/jsonpath.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/strings.h"

namespace json {

const util::Error& InvalidPathErr() {
  static const util::Error err("invalid path", util::Cause::InvalidPath);
  return err;
}

const util::Error& PathTypeNotMatchedErr() {
  static const util::Error err("path type not matched", util::Cause::WrongType);
  return err;
}

const util::Error& PathNotFoundErr() {
  static const util::Error err("path not found", util::Cause::NotFound);
  return err;
}

namespace {

struct Step {
  enum class Kind { Key, Index, SelectAll };
  Kind kind;
  std::string key;
  long long index = 0;
};

bool isPathSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A segment is an optional name (not starting with a digit, no white space, no "[")
// followed by an optional bracket part that runs from the first "[" to a "]" closing the
// segment. What lies between the brackets is only ever accepted as an integer or "*",
// so its exact character set does not matter here.
struct Segment {
  std::string_view name;
  std::optional<std::string_view> inner;  // between the brackets, when there are any
};

std::optional<Segment> splitSegment(std::string_view segment) {
  const size_t open = segment.find('[');
  Segment out{segment.substr(0, open), std::nullopt};
  if (!out.name.empty() && out.name[0] >= '0' && out.name[0] <= '9') return std::nullopt;
  for (char c : out.name) {
    if (isPathSpace(c)) return std::nullopt;
  }
  if (open == std::string_view::npos) return out;
  std::string_view rest = segment.substr(open);
  if (rest.size() < 3 || rest.back() != ']') return std::nullopt;
  out.inner = rest.substr(1, rest.size() - 2);
  return out;
}

util::Error parseSegment(std::string_view segment, std::vector<Step>& steps) {
  if (auto index = util::parseInt64(segment)) {
    steps.push_back({Step::Kind::Index, {}, *index});
    return {};
  }
  if (segment == "*") return {};
  std::optional<Segment> parts = splitSegment(segment);
  if (!parts) return InvalidPathErr();
  if (!parts->name.empty()) steps.push_back({Step::Kind::Key, std::string(parts->name), 0});
  if (parts->inner) {
    if (auto index = util::parseInt64(*parts->inner)) {
      steps.push_back({Step::Kind::Index, {}, *index});
    } else if (*parts->inner == "*") {
      steps.push_back({Step::Kind::SelectAll, {}, 0});
    } else {
      return InvalidPathErr();
    }
  }
  return {};
}

// Empty segments ("a..b", a leading or trailing dot) add no step.
util::Error parsePath(std::string_view path, std::vector<Step>& steps) {
  if (path.empty()) return {};
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string_view segment = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (util::Error err = parseSegment(segment, steps)) return err;
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

bool inRange(long long index, const Value& list) {
  return index >= 0 && static_cast<unsigned long long>(index) < list.size();
}

// Binary and discarded values can only come from code, never from decoded text, and are
// not something a lookup hands out.
bool isJsonKind(const Value& v) { return !v.is_binary() && !v.is_discarded(); }

// Copies without recursion. The library's own copy recurses once per level, and a value
// built in code is not held to the decoder's depth limit.
Value copyValue(const Value& from) {
  Value out;
  std::vector<std::pair<const Value*, Value*>> todo{{&from, &out}};
  while (!todo.empty()) {
    auto [src, dst] = todo.back();
    todo.pop_back();
    if (src->is_object()) {
      *dst = Value::object();
      for (auto it = src->begin(); it != src->end(); ++it) {
        Value& slot = (*dst)[it.key()];  // map nodes stay put while siblings are added
        if (it->is_structured()) {
          todo.emplace_back(&*it, &slot);
        } else {
          slot = *it;
        }
      }
    } else if (src->is_array()) {
      *dst = Value::array();
      auto& elements = dst->get_ref<Value::array_t&>();
      elements.resize(src->size());  // sized once, so the slot addresses stay valid
      for (size_t k = 0; k < elements.size(); ++k) {
        const Value& element = (*src)[k];
        if (element.is_structured()) {
          todo.emplace_back(&element, &elements[k]);
        } else {
          elements[k] = element;
        }
      }
    } else {
      *dst = *src;
    }
  }
  return out;
}

}  // namespace

// A key step that meets a list walks every element with the same steps, and an element
// that is a list fans out again without using up a step. So the depth of that walk
// follows the data, not the path: it keeps an explicit stack of the fan-outs in progress
// instead of recursing. Steps that lead to a single value are followed in a loop.
util::Result<Value> Get(const Value& data, std::string_view path) {
  std::vector<Step> steps;
  if (util::Error err = parsePath(path, steps)) return {{}, err};

  struct FanOut {
    const Value* list;
    size_t next;
    size_t step;
    Value results;
  };
  std::vector<FanOut> pending;
  const Value* cur = &data;
  size_t i = 0;
  while (true) {
    Value result;
    bool haveResult = false;
    while (i < steps.size()) {
      const Step& step = steps[i];
      if (cur->is_object()) {
        if (step.kind != Step::Kind::Key) return {{}, PathTypeNotMatchedErr()};
        auto it = cur->find(step.key);
        if (it == cur->end()) return {{}, PathNotFoundErr()};
        cur = &*it;
        ++i;
      } else if (cur->is_array()) {
        if (step.kind == Step::Kind::Key) {
          pending.push_back({cur, 0, i, Value::array()});
          break;
        }
        if (step.kind == Step::Kind::Index) {
          if (!inRange(step.index, *cur)) return {{}, PathNotFoundErr()};
          cur = &(*cur)[static_cast<size_t>(step.index)];
        }
        ++i;  // select-all stands for the list itself
      } else {
        return {{}, PathTypeNotMatchedErr()};
      }
    }
    if (i == steps.size()) {
      if (!isJsonKind(*cur)) return {{}, PathTypeNotMatchedErr()};
      result = copyValue(*cur);
      haveResult = true;
    }

    // Hand finished results to the fan-out that asked for them, and pick the next
    // element to walk.
    while (true) {
      if (haveResult) {
        if (pending.empty()) return {std::move(result), {}};
        if (!result.is_null()) pending.back().results.push_back(std::move(result));
        haveResult = false;
      }
      FanOut& top = pending.back();
      if (top.next < top.list->size()) {
        cur = &(*top.list)[top.next++];
        i = top.step;
        break;
      }
      result = std::move(top.results);
      pending.pop_back();
      haveResult = true;
    }
  }
}

// Walks like Get, with an explicit stack of fan-outs for the same reason. Only elements
// of `data` below the lists on that stack are ever replaced, and lists are never resized,
// so the stacked pointers stay valid.
util::Error Set(Value& data, std::string_view path, const Value& value) {
  std::vector<Step> steps;
  if (util::Error err = parsePath(path, steps)) return err;
  if (steps.empty()) return InvalidPathErr();

  // One copy taken up front: `value` may lie inside `data`, where an early element of a
  // fan-out could replace it before the later elements get their copy.
  const Value source = copyValue(value);
  const size_t last = steps.size() - 1;

  struct FanOut {
    Value* list;
    size_t next;
    size_t step;
  };
  std::vector<FanOut> pending;
  Value* cur = &data;
  size_t i = 0;
  while (true) {
    while (true) {
      const Step& step = steps[i];
      if (i == last) {
        if (cur->is_object() && step.kind == Step::Kind::Key) {
          (*cur)[step.key] = copyValue(source);
        } else if (cur->is_array() && step.kind == Step::Kind::Index) {
          if (!inRange(step.index, *cur)) return PathNotFoundErr();
          (*cur)[static_cast<size_t>(step.index)] = copyValue(source);
        } else {
          return PathTypeNotMatchedErr();
        }
        break;
      }
      if (cur->is_object()) {
        if (step.kind != Step::Kind::Key) return PathTypeNotMatchedErr();
        auto it = cur->find(step.key);
        if (it == cur->end()) return PathNotFoundErr();
        cur = &*it;
        ++i;
      } else if (cur->is_array()) {
        if (step.kind == Step::Kind::Key) {
          pending.push_back({cur, 0, i});  // every element gets this step again
          break;
        }
        if (step.kind == Step::Kind::SelectAll) {
          pending.push_back({cur, 0, i + 1});  // every element gets the steps after it
          break;
        }
        if (!inRange(step.index, *cur)) return PathNotFoundErr();
        cur = &(*cur)[static_cast<size_t>(step.index)];
        ++i;
      } else {
        return PathTypeNotMatchedErr();
      }
    }

    while (true) {
      if (pending.empty()) return {};
      FanOut& top = pending.back();
      if (top.next < top.list->size()) {
        cur = &(*top.list)[top.next++];
        i = top.step;
        break;
      }
      pending.pop_back();
    }
  }
}

}  // namespace json
