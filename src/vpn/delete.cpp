/*
 * Deletes one resource named on the command line by sending DELETE to its object path and
 * reporting success or the status.
 */
#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"
#include "vpn/resource_kinds.h"

namespace vpn {

util::Error MultiCmd::delete_object() {
  static const Opening opening = {.progress = "Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = "Error: missing ID",
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(originalCmd);
  auto opened = openAction(*this, opening, flagSet);
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  // For DELETE, doRequest picks no handler, so it prints nothing from the answer, but the body
  // must still decode to a JSON object.
  auto [response, err] = doRequest("DELETE", kind.objectPath(opened.value.name), std::nullopt, 0, kind.word);
  if (err) return err;
  // Success is exactly 200; another status below 400, such as 202, ends in the error below.
  if (response && response->status == 200) {
    ui->Ok();
    ui->Say("");
    return {};
  }
  return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", statusCode(response)}}));
}

}  // namespace vpn
