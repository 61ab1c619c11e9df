// The result handlers and the text form of values over arbitrary answers: every kind,
// one resource and a listing, the way a command prints an answer. A listing is also
// decoded the way the exchange decodes it, straight into rows, and those rows (or the
// error) must be the ones the handler gives on the fully decoded answer, and the same
// again when the answer arrives in pieces; so must the cells of a single resource decoded
// only for its view.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "i18n/catalogue.h"
#include "json/decode.h"
#include "json/display_text.h"
#include "json/listing.h"
#include "terminal/color.h"
#include "vpn/listing_rows.h"
#include "vpn/resource_kinds.h"
#include "vpn/result_handlers.h"

namespace {

std::string cell(const json::Value& row, const std::string& key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  return json::displayText(*it);
}

using Rows = std::vector<std::vector<std::string>>;

Rows rowsOf(const terminal::RowStore& store) {
  Rows rows;
  store.forEachRow([&rows](const terminal::RowStore::Cell* cells, size_t count) {
    rows.emplace_back();
    for (size_t i = 0; i < count; ++i) rows.back().emplace_back(cells[i].text);
  });
  return rows;
}

// The answer as the transport hands it over, in pieces: the input's own bytes choose where
// it is cut (the k-th piece is 1 to 40 bytes long as the k-th byte says, and a first
// piece of up to 255 bytes as the last byte says), so the fuzzer steers the cuts as it
// changes the input. Rows, widths and errors must be those of reading the whole text.
void compareListingInPieces(std::string_view text, const util::Error& wholeErr, vpn::ListingRows& whole,
                            const std::string& kind) {
  auto handler = vpn::getObjectHandler(1, kind, {});
  vpn::ListingAnswer listing(*handler);
  size_t at = 0;
  for (size_t k = 0; at < text.size(); ++k) {
    size_t size = k == 0 && !text.empty() ? static_cast<unsigned char>(text.back())
                                          : 1 + static_cast<unsigned char>(text[k % text.size()]) % 40;
    size = std::min(size, text.size() - at);
    // A piece is valid only while it is handed over, as the transport's buffer is.
    std::string piece(text.substr(at, size));
    listing.take(piece);
    piece.assign(piece.size(), '#');
    at += size;
  }
  util::Error err = listing.finish();
  fuzzing::check(err.text() == wholeErr.text(), "a listing in pieces fails apart from the whole text",
                 err.text() + " / " + wholeErr.text());
  if (err) return;
  fuzzing::check(listing.rows().isObject() == whole.isObject(), "a listing in pieces is another kind of answer");
  if (!whole.isObject()) return;
  auto got = listing.rows().take();
  auto want = whole.take();
  fuzzing::check(got.err.text() == want.err.text(), "a listing in pieces fails apart from the whole text", kind);
  if (want.err) return;
  fuzzing::check(rowsOf(got.value) == rowsOf(want.value), "a listing in pieces gives other rows", kind);
  fuzzing::check(got.value.columnWidths() == want.value.columnWidths(), "a listing in pieces measures other widths",
                 kind);
}

// A listing decoded straight into rows against the handler on the decoded tree.
void compareListing(std::string_view text, util::Error decodeErr, const json::Value& answer, const std::string& kind) {
  auto handler = vpn::getObjectHandler(1, kind, {});
  {
    vpn::ListingRows whole(*handler);
    util::Error wholeErr = json::decodeListing(text, whole);
    compareListingInPieces(text, wholeErr, whole, kind);
  }
  vpn::ListingRows streamed(*handler);
  util::Error streamErr = json::decodeListing(text, streamed);
  fuzzing::check(streamErr.text() == decodeErr.text(), "listing decoding fails apart from decoding",
                 streamErr.text() + " / " + decodeErr.text());
  if (decodeErr) return;
  fuzzing::check(streamed.isObject() == answer.is_object(), "listing decoding sees another kind of answer");
  if (!answer.is_object()) return;

  json::Value shaped = answer;
  util::Error treeErr = handler->hide_fields(shaped);
  std::vector<std::vector<std::string>> treeRows;
  if (!treeErr) {
    auto rows = handler->restructureResult(shaped);
    treeErr = rows.err;
    for (json::Value* row : rows.value) {
      std::vector<std::string> cells;
      for (const auto& key : handler->sortedFields()) cells.push_back(cell(*row, key));
      treeRows.push_back(std::move(cells));
    }
  }
  auto taken = streamed.take();
  fuzzing::check(taken.err.text() == treeErr.text(), "listing rows fail apart from the handler",
                 kind + ": " + taken.err.text() + " / " + treeErr.text());
  if (treeErr) return;
  Rows rows = rowsOf(taken.value);
  fuzzing::check(rows == treeRows, "listing rows differ from the handler's", kind);
  // The columns are as wide as the rows shown, whatever rows were read and dropped.
  std::vector<size_t> widths;
  for (const auto& row : treeRows) {
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], terminal::visibleWidth(row[i]));
  }
  fuzzing::check(taken.value.columnWidths() == widths, "listing columns measured apart from their rows", kind);
}

// A single resource decoded for its view (as the exchange decodes it) against the handler
// on the decoded tree.
void compareView(std::string_view text, util::Error decodeErr, const json::Value& answer, const std::string& kind) {
  auto handler = vpn::getObjectHandler(0, kind, {});
  vpn::ViewAnswer view;
  util::Error viewErr = vpn::decodeForView(text, handler.get(), view);
  fuzzing::check(viewErr.text() == decodeErr.text(), "view decoding fails apart from decoding",
                 viewErr.text() + " / " + decodeErr.text());
  if (decodeErr) return;
  fuzzing::check(view.tree.is_object() == answer.is_object(), "view decoding sees another kind of answer");
  if (!answer.is_object()) return;
  json::Value whole = answer;
  util::Error treeErr = handler->hide_fields(whole);
  util::Error viewShapeErr = handler->hide_fields(view.tree);
  auto treeRows = handler->restructureResult(whole);
  auto viewRows = handler->restructureResult(view.tree);
  fuzzing::check(treeRows.err.text() == viewRows.err.text() && treeErr.text() == viewShapeErr.text(),
                 "view shaping fails apart from the handler", kind);
  if (treeRows.err || treeRows.value.size() != 1 || viewRows.value.size() != 1) return;
  std::string scratch;
  for (const auto& key : handler->sortedFields()) {
    std::string got(vpn::viewCell(*viewRows.value.front(), key, view, scratch, {}));
    fuzzing::check(got == vpn::cellText(*treeRows.value.front(), key, {}), "view cell differs from the handler's",
                   kind + " " + key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  i18n::initWithLocale("en_US");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::asText(data, size);
  json::Value answer;
  util::Error decodeErr = json::decode(text, answer);
  for (const char* kind : {"ike", "ipsec", "connection", "gateway"}) {
    compareListing(text, decodeErr, answer, kind);
    compareView(text, decodeErr, answer, kind);
  }
  if (decodeErr) return 0;
  json::displayText(answer);

  for (const char* kind : {"ike", "ipsec", "connection", "gateway", "unknown"}) {
    for (int listFlag : {0, 1}) {
      auto handler = vpn::getObjectHandler(listFlag, kind, {});
      if (!handler) continue;
      json::Value shaped = answer;
      if (handler->hide_fields(shaped)) continue;
      auto rows = handler->restructureResult(shaped);
      if (rows.err) continue;
      std::vector<std::string> keys = handler->sortedFields();
      std::vector<std::string> titles = handler->getHeaders(keys);
      fuzzing::check(titles.size() == keys.size(), "a column without a title");
      for (json::Value* row : rows.value) {
        // The exchange hands only objects to a handler; rows of other answers are not shown.
        if (!answer.is_object()) continue;
        fuzzing::check(row != nullptr && row->is_object(), "a row that is not an object");
        for (const auto& key : keys) cell(*row, key);
        // A listing never shows what it hides.
        if (listFlag == 1 && std::string(kind) == "connection") {
          fuzzing::check(!row->contains("psk"), "a listed connection still holds its key");
        }
      }
      if (std::string(kind) == "connection" && listFlag == 0 && shaped.is_object()) {
        fuzzing::check(!shaped.contains("psk"), "a shown connection still holds its key");
      }
      vpn::cutLongString(shaped);
    }
  }
  return 0;
}
