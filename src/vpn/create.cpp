/*
 * Creates one resource: the shared opening step yields the kind and name, the kind builds the JSON
 * body, and a POST to its collection decides the outcome.
 */
#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"
#include "vpn/resource_kinds.h"

namespace vpn {

util::Error MultiCmd::create_object() {
  static const Opening opening = {.progress = "Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = nullptr,
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, false);
  auto opened = openAction(*this, opening, flagSet);
  if (opened.err) return opened.err;
  // Must come before doRequest, whose trace output is masked with traceSecrets; added later, the
  // key would show in a traced body.
  traceSecrets.add(options.psk);
  const ResourceKind& kind = *opened.value.kind;

  auto [response, err] =
      doRequest("POST", kind.collection, kind.body(options, opened.value.name, NameRule::Always), 0, kind.word);
  if (err) return err;
  // Only 201 counts as created; statuses from 400 up have already come back as err.
  if (response && response->status == 201) {
    ui->Ok();
    ui->Say("%s", {i18n::T(kind.created)});
    return {};
  }
  return util::Error(i18n::T(kind.createFailed, {{"Err", statusCode(response)}}));
}

}  // namespace vpn
