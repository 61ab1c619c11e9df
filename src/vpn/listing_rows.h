#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/listing.h"
#include "net/http_transport.h"
#include "terminal/row_store.h"
#include "util/error.h"
#include "vpn/result_handlers.h"

namespace vpn {

// Turns a listing answer into table rows while it is being decoded: of each listed
// resource only the members its row shows are taken, and the row is made as soon as the
// resource ends, so a long listing costs its cells and neither a tree of the answer nor
// one of each resource. The rows, and the error when the answer cannot be shown, are
// those of hide_fields and restructureResult on the decoded answer.
class ListingRows : public json::ListingReader {
 public:
  explicit ListingRows(const ResultHandler& handler);

  void beginMember(const std::string& key, bool isList) override;
  void beginElement() override;
  void endElement() override;
  void otherElement() override;
  int slotOf(std::string_view key, int within) const override;
  bool opens(int slot) const override;
  void beginObject(int slot) override;
  void text(int slot, std::string_view text) override;
  void decodedText(int slot, std::string& text) override;
  size_t textUsed(int slot) const override { return textUsed_[static_cast<size_t>(slot)]; }
  void documentText(int slot, std::string_view text) override;
  void paddedText(int slot, std::string_view text) override;
  void paddedValue(int slot, std::string_view json) override;
  void documentValue(int slot, std::string_view json) override;
  void value(int slot, json::Value&& value) override;
  void otherShape() override { isObject_ = false; }

  // Whether the answer was an object at all.
  bool isObject() const { return isObject_; }
  // The rows, listing members in the order of their keys; or the error the handler's
  // walk would meet first: a member of the wrong shape anywhere, else the first resource
  // that cannot be flattened.
  util::Result<terminal::RowStore> take();

 private:
  // What a resource holds in one slot: nothing, null, a text, another value, or (for
  // the source of a lift) an object whose inner members have slots of their own.
  enum class Kind : unsigned char { Missing, Null, Text, Other, Object };
  struct Slot {
    size_t begin = 0;  // a text's place in texts_
    size_t end = 0;
    std::string_view inDocument;  // or the text itself, when it lies in the answer
    bool padded = false;          // (and can be read past its end, see paddedText)
    std::string own;              // or a long decoded text, kept as it was decoded
    bool owned = false;
    json::Value other;
    std::string_view otherJson;  // or another value as its JSON text, a part of the answer
  };
  // A member name that is taken, inside the resource (`within` kSkip) or inside the
  // object of another slot.
  struct Name {
    std::string key;
    int within;
    std::uint64_t head;  // the first bytes of the key and the last eight (see headOf)
    std::uint64_t tail;
  };
  struct Column {
    int slot;
    int lift = -1;     // the lift that may fill it, an index into lifts_
    bool cut = false;  // a description that is shortened
    // The same for the rows: a slot that is never filled for no member, and a lift whose
    // source is never an object for no lift, so that every column is read the same way.
    size_t shownSlot = 0;
    size_t rowLift = 0;
  };
  struct LiftSlots {
    int source;
    int inner;
    std::string ifEmpty;
  };
  // A top-level member of the answer. Its rows follow one another in rows_, and its key
  // is kept in keys_: a listing of many short members costs a few words each.
  struct Member {
    size_t key;  // where the key starts in keys_; it ends where the next one starts
    terminal::RowStore::Position rowsFrom;
    size_t rows = 0;
    int shapeErr = kSkip;  // the slot of the first lift source that was no object
    bool wrongShape = false;
  };

  int addName(const std::string& key, int within);
  // Lets go of the long texts of the resource read.
  void dropOwnTexts();

  std::vector<Name> names_;                 // by slot
  std::vector<std::vector<int>> byLength_;  // the slots by the length of their name: most
                                            // member names are told apart by length alone
  std::vector<Column> columns_;
  std::vector<LiftSlots> lifts_;
  std::vector<int> sourceSlots_;    // the distinct lift sources
  std::vector<int> refusingSlots_;  // those that refuse what is no object

  std::vector<size_t> textUsed_;  // by slot: how much of its text a row shows (see textUsed)
  std::vector<int> columnsOf_;    // by slot: how many columns may show it

  std::vector<Slot> slots_;                   // the resource being read
  std::vector<Kind> kinds_;                   // what its slots hold, apart: forgotten with one fill
  std::vector<std::vector<int>> innerSlots_;  // by slot: the slots of the members inside it
  bool ownTexts_ = false;                     // whether a slot holds a text of its own
  std::string texts_;                         // its texts that needed decoding, one after another
  std::string cell_;                          // the text of a value that is no text
  std::string cut_;                           // a shortened description
  std::string escaped_;                       // a cell with its control characters made visible
  terminal::Presentation presentation_;

  // In document order; a later member of the same key replaces an earlier one, and the
  // rows come in the order of the keys, as decoding the answer would have it.
  std::vector<Member> members_;
  std::string keys_;
  terminal::RowStore rows_;
  bool isObject_ = true;
};

// A listing answer read into rows as it arrives: the transport hands it the body piece by
// piece (or the exchange hands it the whole body at once), and only the start of a
// resource that has not arrived whole is held besides the rows. An error in the answer
// is only told by finish(), once the body is known to have arrived whole.
class ListingAnswer : public net::BodySink {
 public:
  explicit ListingAnswer(const ResultHandler& handler) : rows_(handler), stream_(rows_) {}

  void take(std::string_view piece) override { stream_.feed(piece); }
  // The body has ended: the error of decoding it, if any.
  util::Error finish() { return stream_.finish(); }
  ListingRows& rows() { return rows_; }

 private:
  ListingRows rows_;
  json::ListingStream stream_;
};

}  // namespace vpn
