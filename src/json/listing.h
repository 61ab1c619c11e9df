#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "json/decode.h"
#include "util/error.h"

namespace json {

// Receives a listing (an object whose members hold lists of objects, or one list of
// objects) one member of a listed object at a time, so that neither the document nor a
// listed object is ever held as a tree. The reader numbers the members it takes
// ("slots"); every other member is checked like the rest of the document and dropped.
// The reader's findings only count when decoding returns no error.
//
// Read from pieces (ListingStream), a listed object may be read more than once: when it is
// not whole yet at the end of a piece, it is read again from its start once more has
// arrived. Its beginElement() then comes again, and what came since the earlier one is to
// be forgotten; nothing of a listed object counts before its endElement().
class ListingReader {
 public:
  static constexpr int kSkip = -1;

  virtual ~ListingReader() = default;

  // A top-level member starts, in document order (a key may come again); `isList` tells
  // whether its value is an array. A document that is one list is one member with an
  // empty key.
  virtual void beginMember(const std::string& key, bool isList) = 0;
  // A listed object starts; its taken members follow, then endElement().
  virtual void beginElement() = 0;
  virtual void endElement() = 0;
  // A listed element that is not an object.
  virtual void otherElement() = 0;

  // The slot (a number of the reader's choosing, 0 or more) that takes the listed
  // object's member `key`, or kSkip. For a member of an opened object (see opens),
  // `within` is the slot of that object. The answer, like that of opens(), depends on
  // the arguments alone: a stream remembers it and may not ask again for the same name.
  virtual int slotOf(std::string_view key, int within) const = 0;
  // Whether the member of `slot`, when its value is an object, is taken member by member
  // (beginObject, then its members through slotOf(key, slot)) instead of as a whole value.
  // Only members of the listed object itself can be opened.
  virtual bool opens(int /*slot*/) const { return false; }
  virtual void beginObject(int /*slot*/) {}

  // The value of a taken member: its text for a string (decoded, valid only during the
  // call), else the decoded value. A later member of the same name comes again.
  virtual void text(int slot, std::string_view text) = 0;
  virtual void value(int slot, Value&& value) = 0;
  // A text that needed decoding comes here first, in a string the reader may take over
  // (the text is then never copied again, however long) or leave as it is.
  virtual void decodedText(int slot, std::string& text) { this->text(slot, text); }
  // How much of the text of `slot` the reader uses: a text that needs decoding and is
  // longer may come cut after its first that many bytes (or a few more), so that a text
  // that is only shown shortened is never decoded whole. A text that needs no decoding
  // comes whole.
  virtual size_t textUsed(int /*slot*/) const { return std::string_view::npos; }
  // A text that needed no decoding comes here instead: it is a part of the document, valid
  // for as long as the document is, so a reader may keep it without a copy. Read from
  // pieces, the document is only held up to the end of the listed element that holds the
  // text: a reader copies what it keeps longer by endElement().
  virtual void documentText(int slot, std::string_view text) { this->text(slot, text); }
  // Likewise a text that lies in a copy of the document which can be read at least
  // kReadablePast bytes past the text's end; it is valid until endElement() returns.
  static constexpr size_t kReadablePast = 64;
  virtual void paddedText(int slot, std::string_view text) { documentText(slot, text); }
  // Likewise a value that is no text, as its JSON text (checked): a reader that only
  // shows it need not hold a tree of it, which costs many times its text.
  virtual void documentValue(int slot, std::string_view json);
  // And such a value in a copy that can be read kReadablePast bytes past its end; valid
  // until endElement() returns.
  virtual void paddedValue(int slot, std::string_view json) { documentValue(slot, json); }

  // The document is valid JSON but not of the shape asked for.
  virtual void otherShape() = 0;
};

// Decodes a listing, an object whose members hold lists, for `reader` with the checks and
// error texts of decode().
util::Error decodeListing(std::string_view text, ListingReader& reader);
// The same for a document that is a single list of objects.
util::Error decodeList(std::string_view text, ListingReader& reader);

// Decodes a listing (or a single list) that arrives in pieces, as decodeListing
// (decodeList) decodes the whole text: the same calls of the reader in the same order, and
// the same error for the same document, whatever the cuts between the pieces. Only what
// has not been read yet is held: the start of a value that the pieces so far do not hold
// whole, a listed element mostly. After an error the pieces that follow are dropped; the
// error is only told by finish(), so that whoever feeds the pieces can first learn
// whether the document arrived whole.
class ListingStream {
 public:
  enum class Shape { Listing, List };
  ListingStream(ListingReader& reader, Shape shape = Shape::Listing);
  ~ListingStream();
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  void feed(std::string_view piece);
  // The document has ended: reads what is left and gives decodeListing's error, if any.
  util::Error finish();

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace json
