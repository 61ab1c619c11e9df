// The listing read in pieces, where the walker reads most listed objects from the
// structural index, against the grammar reading the whole text: the reader must be told
// the same and the same error must come, wherever the input cuts itself. The index's
// kernels must also agree on the input, byte for byte.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "json/listing.h"
#include "json/structural_index.h"

namespace {

// Takes a few names, opens "lifetime", and writes down what it is told. An object that is
// begun again replaces what was told of it before.
struct Recorder : json::ListingReader {
  int slotOf(std::string_view key, int within) const override {
    if (within == 1) return key == "value" ? 3 : kSkip;
    if (key == "name") return 0;
    if (key == "lifetime") return 1;
    if (key == "n" || key == "description") return 2;
    return kSkip;
  }
  bool opens(int slot) const override { return slot == 1; }
  void beginObject(int slot) override { add("open", slot, {}); }
  void beginMember(const std::string& key, bool isList) override { add(isList ? "list" : "member", -1, key); }
  void beginElement() override {
    if (open != std::string::npos) events.resize(open);
    open = events.size();
    add("begin", -1, {});
  }
  void endElement() override {
    add("end", -1, {});
    open = std::string::npos;
  }
  void otherElement() override { add("other element", -1, {}); }
  // A string's text may come decoded or as a part of the document (a string of valid
  // UTF-8 letters and no escape is its own text, which the walker tells as it is): the
  // reader is told the same text either way.
  void text(int slot, std::string_view text) override { add("text", slot, text); }
  void documentText(int slot, std::string_view text) override { add("text", slot, text); }
  void value(int slot, json::Value&& value) override { add("value", slot, value.dump()); }
  void documentValue(int slot, std::string_view json) override { add("document value", slot, json); }
  void otherShape() override { add("other shape", -1, {}); }

  void add(const char* what, int slot, std::string_view detail) {
    events += what;
    events += ' ';
    events += std::to_string(slot);
    events += ' ';
    events += detail;
    events += '\n';
  }

  std::string events;
  size_t open = std::string::npos;
};

void compareKernels(std::string_view text) {
  std::string padded(text.substr(0, 4096));
  padded.resize((padded.size() + 63) / 64 * 64, ' ');
  const size_t blocks = padded.size() / 64;
  std::vector<std::uint32_t> want(64 * blocks + 16);
  want.resize(json::detail::indexBlocks(json::detail::IndexKernel::Scalar, padded.data(), blocks, want.data()));
  for (json::detail::IndexKernel kernel : json::detail::availableIndexKernels()) {
    std::vector<std::uint32_t> got(64 * blocks + 16);
    got.resize(json::detail::indexBlocks(kernel, padded.data(), blocks, got.data()));
    fuzzing::check(got == want, "an index kernel finds other places than the plain one", padded);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzzing::asText(data, size);
  compareKernels(input);
  // The first byte chooses the shape, the rest is the document.
  if (input.empty()) return 0;
  const bool list = (static_cast<unsigned char>(input[0]) & 1) != 0;
  const std::string_view text = input.substr(1);
  const auto shape = list ? json::ListingStream::Shape::List : json::ListingStream::Shape::Listing;

  Recorder whole;
  const util::Error wholeErr = list ? json::decodeList(text, whole) : json::decodeListing(text, whole);

  // The k-th piece is 1 to 64 bytes long as the k-th byte says, except that a byte above
  // 0xF0 makes a piece of a few kilobytes, so that both short and long pieces come.
  Recorder pieces;
  json::ListingStream stream(pieces, shape);
  size_t at = 0;
  for (size_t k = 0; at < text.size(); ++k) {
    const auto say = static_cast<unsigned char>(text[k % text.size()]);
    size_t length = say > 0xF0 ? 1024 * (say - 0xF0) : 1 + say % 64;
    length = std::min(length, text.size() - at);
    // A piece is valid only while it is handed over, as the transport's buffer is.
    std::string piece(text.substr(at, length));
    stream.feed(piece);
    piece.assign(piece.size(), '#');
    at += length;
  }
  const util::Error err = stream.finish();
  fuzzing::check(err.text() == wholeErr.text(), "the listing in pieces fails apart from the whole text",
                 err.text() + " | " + wholeErr.text());
  fuzzing::check(pieces.events == whole.events, "the listing in pieces tells other things than the whole text",
                 pieces.events + "\n----\n" + whole.events);
  return 0;
}
