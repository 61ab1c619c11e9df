#include "i18n/catalogue.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"

namespace vpn {

util::Error MultiCmd::delete_object() {
  const std::string kind = args[1];
  cli::FlagSet flagSet(originalCmd);
  FlagSetDescriptor descriptor{originalCmd, 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));
  const std::string name = positional.value[0];
  if (name.empty()) return util::Error(i18n::T("Error: missing ID"));

  sayProgress(*ui, "Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}...", kind, name, spaceName);
  if (collectionPath(kind).empty()) {
    return notRecognized(kind);
  }
  auto [response, err] = doRequest("DELETE", objectPath(kind, name), std::nullopt, 0, kind);
  if (err) return err;
  if (response && response->status == 200) {
    ui->Ok();
    ui->Say("");
    return {};
  }
  return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", std::to_string(response ? response->status : 0)}}));
}

}  // namespace vpn
