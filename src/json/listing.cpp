#include "json/listing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "json/listing_walker.h"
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

 protected:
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
      if (!parseString(text, text_, [this, slot] { return reader_.textUsed(slot); })) return false;
      if (text.data() == text_.data()) {
        reader_.decodedText(slot, text_);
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

// The start of a value that has not arrived whole, which may be nearly as long as the
// whole answer. It grows with realloc, which moves a block that has a mapping of its own
// by remapping its pages (where the C library can) instead of copying it beside itself,
// and by an eighth once it is large: a long value is held about once while it grows, not
// once and again as much.
class HeldBytes {
 public:
  HeldBytes() = default;
  ~HeldBytes() { std::free(data_); }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

  const char* data() const { return data_ ? data_ : ""; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void append(const char* from, size_t count) {
    if (count == 0) return;
    if (count > capacity_ - size_) grow(size_ + count);
    std::memcpy(data_ + size_, from, count);
    size_ += count;
  }
  void assign(const char* from, const char* to) {
    size_ = 0;
    append(from, static_cast<size_t>(to - from));
  }
  void dropFront(size_t count) {
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
  }
  // Empties it; the room of a long value is given back, a short one's kept for the next.
  void clear() {
    size_ = 0;
    if (capacity_ > kKept) release();
  }
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

 private:
  static constexpr size_t kKept = size_t{1} << 20;
  static constexpr size_t kDoubledUpTo = size_t{64} << 20;

  void grow(size_t needed) {
    size_t next = capacity_ < kDoubledUpTo ? 2 * capacity_ : capacity_ + capacity_ / 8;
    next = std::max({needed, next, size_t{4} << 10});
    char* moved = static_cast<char*>(std::realloc(data_, next));
    if (!moved) throw std::bad_alloc();
    data_ = moved;
    capacity_ = next;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace

// The listing's frame (its braces, keys, separators and the lists' brackets) is read by a
// state machine that may stop between any two tokens; each value inside it (a key, a listed
// element, a value that is only checked) is read whole by the grammar above, from a text
// that holds it whole. A value that runs past the end of what has arrived is read again
// from its start once more has (a number or a literal that reaches that end too, since
// it might go on in the next piece). Only that unfinished value is ever copied, and it is
// read again only when what is held has grown enough (see feed), so a value much longer
// than a piece is read a few times, not once a piece.
class ListingStream::Parser : public ListingParser {
  // The frame's own brackets open no more than two levels: the depth limit falls inside
  // the values, where the grammar checks it.
  static_assert(kMaxDepth >= 2);
  static constexpr size_t kKeptBuffer = size_t{1} << 20;

 public:
  Parser(ListingReader& reader, Shape shape)
      : ListingParser(std::string_view(), reader), elementDepth_(shape == Shape::Listing ? 2 : 1) {
    state_ = shape == Shape::Listing ? State::StartListing : State::StartList;
  }

  void feed(std::string_view piece) {
    if (failed_) return;
    const char* from = piece.data();
    const char* to = from + piece.size();
    while (!held_.empty() && from != to) {
      // The held value is read again only when it is twice as long as it was last time,
      // or longer by an eighth of a piece: a value that fits in a few pieces is then
      // mostly read again once, and one longer than many pieces a few times.
      const size_t wanted = std::max(2 * tried_, tried_ + piece.size() / 8);
      size_t more = std::min(static_cast<size_t>(to - from), wanted - held_.size());
      held_.append(from, more);
      from += more;
      if (held_.size() < wanted) return;
      // Once reading is past what was held before, it goes on in the piece itself.
      const char* piecePart = held_.data() + held_.size() - more;
      const char* stop = run(held_.data(), held_.data() + held_.size(), false, piecePart);
      if (failed_) return;
      size_t left = static_cast<size_t>(held_.data() + held_.size() - stop);
      if (left <= more) {
        from -= left;
        held_.clear();
      } else {
        held_.dropFront(static_cast<size_t>(stop - held_.data()));
        tried_ = held_.size();
      }
    }
    if (from == to) return;
    const char* stop = run(from, to, false);
    if (failed_ || stop == to) return;
    held_.assign(stop, to);
    tried_ = held_.size();
  }

  util::Error finish() {
    if (!failed_) run(held_.data(), held_.data() + held_.size(), true);
    held_.release();
    if (failed_) return util::Error(err_);
    if (!typeErr_.empty()) return util::Error(typeErr_);
    return {};
  }

 private:
  enum class State {
    StartListing,  // before the document
    StartList,
    FirstKey,      // after "{": a key or "}"
    Key,           // after ",": a key
    Colon,         // after a key
    MemberValue,   // after ":"
    SkippedValue,  // a member's value that is no list
    FirstElement,  // after "[": an element or "]"
    Element,       // after ",": an element
    AfterElement,  // "," or "]"
    AfterMember,   // "," or "}"
    Done,          // after the document: blanks only
  };

  bool stop() {
    failed_ = true;
    return false;
  }

  // Reads one value with `read` from p_ (at its first byte), which is left where the value
  // ends; false when it is not whole in what has arrived (p_ is then back at its start)
  // or when it is refused (failed_).
  template <typename Read>
  bool whole(bool last, Read&& read) {
    // The decoding buffers keep their room from one value to the next, but not the room
    // of a long text that an earlier value left: that would be held beside all that follows.
    if (text_.capacity() > kKeptBuffer) std::string().swap(text_);
    if (key_.capacity() > kKeptBuffer) std::string().swap(key_);
    const char* start = p_;
    // A number or a literal that reaches the end of what has arrived may go on in the next
    // piece; a value with brackets or quotes has ended with them.
    const bool closed = *p_ == '{' || *p_ == '[' || *p_ == '"';
    const bool noRangeError = typeErr_.empty();
    if (read() && (p_ != end_ || closed || last)) return true;
    // A failure with nothing left to read is the end of what has arrived: every other
    // failure points at the byte it refuses.
    if (last || p_ != end_) return stop();
    p_ = start;
    // A number that went on in the next piece may be in range after all.
    if (noRangeError) typeErr_.clear();
    return false;
  }

  // Reads from `from` as far as the pieces allow, or until it has passed `enough`; gives
  // where it stopped, the start of a value that is not whole yet. `last`: nothing more
  // comes.
  const char* run(const char* from, const char* to, bool last, const char* enough = nullptr) {
    walker_.forget();
    p_ = from;
    end_ = to;
    while (true) {
      skipSpace();
      if (p_ == end_) {
        if (last && state_ != State::Done) {
          eof();
          if (state_ == State::StartListing || state_ == State::StartList) reader_.otherShape();
          stop();
        }
        return p_;
      }
      if (!step(last)) return failed_ ? end_ : p_;
      if (enough && p_ >= enough) return p_;
    }
  }

  // Reads one token of the frame, or one whole value; false when reading stops.
  bool step(bool last) {
    switch (state_) {
      case State::StartListing:
      case State::StartList: {
        const bool list = state_ == State::StartList;
        if (*p_ != (list ? '[' : '{')) {
          if (!whole(last, [this] { return skipValue(0); })) {
            if (failed_) reader_.otherShape();
            return false;
          }
          reader_.otherShape();
          state_ = State::Done;
          return true;
        }
        if (list) reader_.beginMember("", true);
        ++p_;
        state_ = list ? State::FirstElement : State::FirstKey;
        return true;
      }
      case State::FirstKey:
        if (*p_ == '}') {
          ++p_;
          state_ = State::Done;
          return true;
        }
        [[fallthrough]];
      case State::Key: {
        if (*p_ != '"') {
          invalid("looking for beginning of object key string");
          return stop();
        }
        std::string_view key;
        if (!whole(last, [this, &key] { return parseString(key, key_); })) return false;
        memberKey_.assign(key);
        state_ = State::Colon;
        return true;
      }
      case State::Colon:
        if (*p_ != ':') {
          invalid("after object key");
          return stop();
        }
        ++p_;
        state_ = State::MemberValue;
        return true;
      case State::MemberValue:
        if (*p_ != '[') {
          reader_.beginMember(memberKey_, false);
          state_ = State::SkippedValue;
          return true;
        }
        reader_.beginMember(memberKey_, true);
        ++p_;
        state_ = State::FirstElement;
        return true;
      case State::SkippedValue:
        if (!whole(last, [this] { return skipValue(1); })) return false;
        state_ = State::AfterMember;
        return true;
      case State::FirstElement:
        if (*p_ == ']') {
          ++p_;
          state_ = elementDepth_ == 1 ? State::Done : State::AfterMember;
          return true;
        }
        [[fallthrough]];
      case State::Element:
        if (*p_ != '{') {
          // Told once the element is whole, not each time it is read.
          bool read = whole(last, [this] { return skipValue(elementDepth_); });
          if (read || failed_) reader_.otherElement();
          if (!read) return false;
          state_ = State::AfterElement;
          return true;
        }
        // Most objects are read by the walker; it stops before one it is not sure of.
        if (const char* read = walker_.read(p_, end_, elementDepth_); read != p_) {
          p_ = read;
          state_ = State::AfterElement;
          return true;
        }
        if (walker_.waits() && !last) return false;
        // The elements of a listing are much alike: one that would be longer than what is
        // left is not tried before more has arrived.
        if (!last && static_cast<size_t>(end_ - p_) < lastElement_) return false;
        {
          const char* start = p_;
          if (!whole(last, [this] { return listElement(elementDepth_); })) return false;
          lastElement_ = static_cast<size_t>(p_ - start);
        }
        state_ = State::AfterElement;
        return true;
      case State::AfterElement:
        if (*p_ == ']') {
          ++p_;
          state_ = elementDepth_ == 1 ? State::Done : State::AfterMember;
          return true;
        }
        if (*p_ != ',') {
          invalid("after array element");
          return stop();
        }
        ++p_;
        state_ = State::Element;
        return true;
      case State::AfterMember:
        if (*p_ == '}') {
          ++p_;
          state_ = State::Done;
          return true;
        }
        if (*p_ != ',') {
          invalid("after object key:value pair");
          return stop();
        }
        ++p_;
        state_ = State::Key;
        return true;
      case State::Done: {
        fail("invalid character " + detail::quoteChar(byte()) + " after top-level value");
        return stop();
      }
    }
    return stop();
  }

  const int elementDepth_;  // where the listed elements are
  detail::ListingWalker walker_{reader_};
  State state_;
  std::string memberKey_;   // the key of the member being read
  HeldBytes held_;          // the start of a value that has not arrived whole
  size_t tried_ = 0;        // how much of it had arrived when it was last read
  size_t lastElement_ = 0;  // the length of the last listed object read
  bool failed_ = false;
};

ListingStream::ListingStream(ListingReader& reader, Shape shape) : parser_(std::make_unique<Parser>(reader, shape)) {}
ListingStream::~ListingStream() = default;

void ListingStream::feed(std::string_view piece) { parser_->feed(piece); }

util::Error ListingStream::finish() { return parser_->finish(); }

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
