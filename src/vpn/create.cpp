#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"

namespace vpn {

util::Error MultiCmd::create_object() {
  const std::string kind = args[1];
  cli::FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, false);
  FlagSetDescriptor descriptor{originalCmd, 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));
  traceSecrets.add(options.psk);
  const std::string name = positional.value[0];

  sayProgress(*ui, "Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}...", kind, name, spaceName);
  const KindMessages* messages = messagesFor(kind);
  if (messages == nullptr) {
    return notRecognized(kind);
  }
  auto [response, err] =
      doRequest("POST", collectionPath(kind), options.body(kind, name, NameRule::Always), 0, kind);
  if (err) return err;
  if (response && response->status == 201) {
    ui->Ok();
    ui->Say("%s", {i18n::T(messages->created)});
    return {};
  }
  return util::Error(i18n::T(messages->createFailed, {{"Err", std::to_string(response ? response->status : 0)}}));
}

}  // namespace vpn
