#include "json/listing.h"

#include <utility>

#include "json/parser.h"

namespace json {
namespace {

class ListingParser : public detail::Parser<Value> {
 public:
  ListingParser(std::string_view text, ListingReader& reader) : Parser(text), reader_(reader) {}

  util::Error parseListing() {
    skipSpace();
    bool ok;
    if (p_ != end_ && *p_ == '{') {
      ok = readObject(1, [this](std::string_view key, int depth) { return listMember(key, depth); });
    } else {
      ok = skipValue(0);
      reader_.otherShape();
    }
    return finish(ok);
  }

  util::Error parseList() {
    skipSpace();
    bool ok;
    if (p_ != end_ && *p_ == '[') {
      reader_.beginMember("", true);
      ok = readArray(1, [this](int depth) { return listElement(depth); });
    } else {
      ok = skipValue(0);
      reader_.otherShape();
    }
    return finish(ok);
  }

 private:
  // A top-level member of a listing: a list is handed to the reader element by element.
  bool listMember(std::string_view key, int depth) {
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ != '[') {
      reader_.beginMember(std::string(key), false);
      return skipValue(depth);
    }
    reader_.beginMember(std::string(key), true);
    return readArray(depth + 1, [this](int d) { return listElement(d); });
  }

  bool listElement(int depth) {
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ != '{') {
      reader_.otherElement();
      return skipValue(depth);
    }
    reader_.beginElement();
    bool ok =
        readObject(depth + 1, [this](std::string_view key, int d) { return member(key, ListingReader::kSkip, d); });
    if (ok) reader_.endElement();
    return ok;
  }

  // One member of a listed object (or of an opened object inside it, `within`).
  bool member(std::string_view key, int within, int depth) {
    int slot = reader_.slotOf(key, within);
    if (slot == ListingReader::kSkip) return skipValue(depth);
    skipSpace();
    if (p_ == end_) return eof();
    if (*p_ == '"') {
      std::string_view text;
      if (!parseString(text, text_)) return false;
      if (text.data() == text_.data()) {
        reader_.text(slot, text);
      } else {
        reader_.documentText(slot, text);
      }
      return true;
    }
    if (*p_ == '{' && within == ListingReader::kSkip && reader_.opens(slot)) {
      reader_.beginObject(slot);
      return readObject(depth + 1, [this, slot](std::string_view inner, int d) { return member(inner, slot, d); });
    }
    const char* start = p_;
    if (!skipValue(depth)) return false;
    reader_.documentValue(slot, std::string_view(start, static_cast<size_t>(p_ - start)));
    return true;
  }

  ListingReader& reader_;
  std::string text_;  // a taken string that needed decoding, reused from one to the next
};

}  // namespace

void ListingReader::documentValue(int slot, std::string_view json) {
  Value v;
  // The text was checked as a part of the document: it decodes.
  (void)decode(json, v);
  value(slot, std::move(v));
}

util::Error decodeListing(std::string_view text, ListingReader& reader) {
  return ListingParser(text, reader).parseListing();
}

util::Error decodeList(std::string_view text, ListingReader& reader) { return ListingParser(text, reader).parseList(); }

}  // namespace json
