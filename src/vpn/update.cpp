/*
 * Sends the changed values of one named object with a PUT and reports the outcome in the terminal.
 * Options are defined first, then the opening step and the request follow, and the first error
 * ends the command.
 */
#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"
#include "vpn/resource_kinds.h"

namespace vpn {

util::Error MultiCmd::update_object() {
  static const Opening opening = {.progress = "Updating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = "Error: missing name",
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, true);
  auto opened = openAction(*this, opening, flagSet);
  if (opened.err) return opened.err;
  // Has to follow openAction, which fills the options from the arguments, and precede the request
  // whose body is built from them.
  traceSecrets.add(options.psk);
  const ResourceKind& kind = *opened.value.kind;

  // The NAME selects the object; the body's name is the new one, sent only when given.
  auto [response, err] = doRequest("PUT", kind.objectPath(opened.value.name),
                                   kind.body(options, options.newName, NameRule::WhenSet), 0, kind.word);
  if (err) return err;
  if (response && response->status == 200) {
    ui->Ok();
    ui->Say("%s", {i18n::T(kind.updated)});
    return {};
  }
  // A null response ends here as well as a status other than 200, so 204 counts as a failed
  // update.
  return util::Error(i18n::T(kind.updateFailed, {{"ErrCode", statusCode(response)}}));
}

}  // namespace vpn
