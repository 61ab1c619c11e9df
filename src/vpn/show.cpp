/*
 * Fetches one resource, or the listing of its kind, with a single GET: the opening step settles
 * kind, name and listing, these choose the path, and any outcome but a 200 becomes an error.
 */
#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"
#include "vpn/resource_kinds.h"

namespace vpn {

util::Error MultiCmd::show_object() {
  static const Opening opening = {.progress = "Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = "Getting {{.typ}} in space {{.SpaceName}}...",
                                  .missingName = nullptr,
                                  .unknownKind = "Error on getting {{.ResourceType}}.\n",
                                  .takesListings = true};
  cli::FlagSet flagSet(originalCmd);
  auto opened = openAction(*this, opening, flagSet);
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;
  const bool listing = opened.value.listing;

  // A listing asks for the kind's collection and leaves the name unused.
  std::string path = listing ? std::string(kind.collection) : kind.objectPath(opened.value.name);
  auto [response, err] = doRequest("GET", path, std::nullopt, listing ? 1 : 0, kind.word);
  if (err) return err;
  // Stricter than ServiceClient::send, which accepts any status below 400: a 204, say, ends in the
  // error below, as does an empty response that came without an error.
  if (response && response->status == 200) return {};
  return util::Error(i18n::T("Error on getting {{.ResourceType}}: {{.ErrCode}}\n",
                             {{"ResourceType", args[1]}, {"ErrCode", statusCode(response)}}));
}

}  // namespace vpn
