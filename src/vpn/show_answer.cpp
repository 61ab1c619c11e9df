#include "vpn/show_answer.h"

#include "i18n/catalogue.h"
#include "terminal/row_store.h"
#include "vpn/listing_rows.h"

namespace vpn {
namespace {

util::Error notUnmarshalled(const util::Error& err) {
  return util::Error(i18n::T("Error on umarshalling response body: {{.Err}}", {{"Err", err.text()}}));
}

util::Error nothingFound(terminal::UI& ui) {
  ui.Say("%s", {i18n::T("No resources were found.\n")});
  return {};
}

}  // namespace

// A listing is shaped while it is decoded (see ListingRows): only the cells of the table
// are kept, never a tree of the whole answer, which for a long listing would cost many
// times the size of the answer.
util::Error showListing(terminal::UI& ui, const ResultHandler& handler, ListingAnswer& listing) {
  if (util::Error err = listing.finish()) return notUnmarshalled(err);
  if (!listing.rows().isObject()) return util::Error(i18n::T("JSON was not understood!"));
  auto rows = listing.rows().take();
  if (rows.err) return rows.err;
  if (rows.value.empty()) return nothingFound(ui);
  auto table = ui.NewTable(handler.getHeaders(handler.sortedFields()));
  table->AddRows(std::move(rows.value));
  table->Print();
  return {};
}

// One resource: a row of title and value per member. The table takes each value from
// where it is, the body mostly.
util::Error showResource(terminal::UI& ui, const ResultHandler& handler, std::string body) {
  ViewAnswer decoded;
  if (util::Error err = decodeForView(body, &handler, decoded)) return notUnmarshalled(err);
  if (!decoded.tree.is_object()) return util::Error(i18n::T("JSON was not understood!"));
  if (util::Error err = handler.hide_fields(decoded.tree)) return err;
  auto rows = handler.restructureResult(decoded.tree);
  if (rows.err) return rows.err;
  if (rows.value.empty()) return nothingFound(ui);
  std::vector<std::string> keys = handler.sortedFields();
  std::vector<std::string> titles = handler.getHeaders(keys);
  terminal::RowStore cells;
  std::string scratch;
  for (size_t i = 0; i < keys.size(); ++i) {
    cells.addCell(titles[i] + ":");
    cells.addCell(viewCell(*rows.value.front(), keys[i], decoded, scratch, handler.presentation()));
    cells.endRow();
  }
  scratch = std::string();
  std::string().swap(body);
  auto table = ui.NewTable({"", ""});
  table->AddRows(std::move(cells));
  table->Print();
  return {};
}

util::Error checkAnswer(std::string_view body) {
  ViewAnswer decoded;
  if (util::Error err = decodeForView(body, nullptr, decoded)) return notUnmarshalled(err);
  if (!decoded.tree.is_object()) return util::Error(i18n::T("JSON was not understood!"));
  return {};
}

}  // namespace vpn
