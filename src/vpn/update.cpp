#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"

namespace vpn {

util::Error MultiCmd::update_object() {
  const std::string kind = args[1];
  cli::FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, true);
  FlagSetDescriptor descriptor{originalCmd, 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));
  traceSecrets.add(options.psk);
  const std::string name = positional.value[0];
  if (name.empty()) return util::Error(i18n::T("Error: missing name"));

  sayProgress(*ui, "Updating {{.typ}} '{{.name}}' in space {{.SpaceName}}...", kind, name, spaceName);
  const KindMessages* messages = messagesFor(kind);
  if (messages == nullptr) {
    return notRecognized(kind);
  }
  auto [response, err] = doRequest("PUT", objectPath(kind, name),
                                   options.body(kind, options.newName, NameRule::WhenSet), 0, kind);
  if (err) return err;
  if (response && response->status == 200) {
    ui->Ok();
    ui->Say("%s", {i18n::T(messages->updated)});
    return {};
  }
  return util::Error(i18n::T(messages->updateFailed, {{"ErrCode", std::to_string(response ? response->status : 0)}}));
}

}  // namespace vpn
