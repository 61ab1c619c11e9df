#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"

namespace vpn {
namespace {

struct KindMessages {
  const char* kind;
  const char* created;
  const char* createFailed;
  const char* updated;
  const char* updateFailed;
};

const KindMessages* messagesFor(const std::string& kind) {
  static const KindMessages table[] = {
      {"ike", "IKE was created.\n", "Error on creating ike: {{.Err}}\n", "IKE was updated.\n",
       "Error on updating ike: {{.ErrCode}}\n"},
      {"ipsec", "IPSec was created.\n", "Error on creating ipsec: {{.Err}}\n", "IPSec was updated.\n",
       "Error on updating ipsec: {{.ErrCode}}\n"},
      {"gateway", "Gateway was created.\n", "Error on creating gateway: {{.Err}}\n", "Gateway was updated.\n",
       "Error on updating gateway: {{.ErrCode}}\n"},
      {"connection", "Connection was created.\n", "Error on creating connection: {{.Err}}\n",
       "Connection was updated.\n", "Error on updating connection: {{.ErrCode}}\n"},
  };
  for (const auto& m : table) {
    if (kind == m.kind) return &m;
  }
  return nullptr;
}

}  // namespace

util::Error MultiCmd::create_object() {
  const std::string kind = args[1];
  FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, false);
  FlagSetDescriptor descriptor{originalCmd, 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));
  const std::string name = positional.value[0];

  ui->Say("%s", {i18n::T("Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                         {{"typ", terminal::EntityNameColor(kind)},
                          {"name", terminal::EntityNameColor(name)},
                          {"SpaceName", terminal::EntityNameColor(spaceName)}})});
  const KindMessages* messages = messagesFor(kind);
  if (messages == nullptr) {
    return util::Error(i18n::T("{{.ResourceType}} is not recognized. Please check your input.\nValid types are "
                               "connection, ike, ipsec or gateway.\n",
                               {{"ResourceType", kind}}));
  }
  auto [response, err] =
      doRequest("POST", collectionPath(kind), true, options.body(kind, name, NameRule::Always), 0, kind);
  if (err) return err;
  if (response && response->status == 201) {
    ui->Ok();
    ui->Say("%s", {i18n::T(messages->created)});
    return {};
  }
  return util::Error(i18n::T(messages->createFailed, {{"Err", std::to_string(response ? response->status : 0)}}));
}

util::Error MultiCmd::update_object() {
  const std::string kind = args[1];
  FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, true);
  FlagSetDescriptor descriptor{originalCmd, 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));
  const std::string name = positional.value[0];
  if (name.empty()) return util::Error(i18n::T("Error: missing name"));

  ui->Say("%s", {i18n::T("Updating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                         {{"typ", terminal::EntityNameColor(kind)},
                          {"name", terminal::EntityNameColor(name)},
                          {"SpaceName", terminal::EntityNameColor(spaceName)}})});
  const KindMessages* messages = messagesFor(kind);
  if (messages == nullptr) {
    return util::Error(i18n::T("{{.ResourceType}} is not recognized. Please check your input.\nValid types are "
                               "connection, ike, ipsec or gateway.\n",
                               {{"ResourceType", kind}}));
  }
  auto [response, err] = doRequest("PUT", objectPath(kind, name), true,
                                   options.body(kind, options.newName, NameRule::WhenSet), 0, kind);
  if (err) return err;
  if (response && response->status == 200) {
    ui->Ok();
    ui->Say("%s", {i18n::T(messages->updated)});
    return {};
  }
  return util::Error(i18n::T(messages->updateFailed, {{"ErrCode", std::to_string(response ? response->status : 0)}}));
}

util::Error MultiCmd::delete_object() {
  const std::string kind = args[1];
  FlagSet flagSet(originalCmd);
  FlagSetDescriptor descriptor{originalCmd, 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));
  const std::string name = positional.value[0];
  if (name.empty()) return util::Error(i18n::T("Error: missing ID"));

  ui->Say("%s", {i18n::T("Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                         {{"typ", terminal::EntityNameColor(kind)},
                          {"name", terminal::EntityNameColor(name)},
                          {"SpaceName", terminal::EntityNameColor(spaceName)}})});
  if (collectionPath(kind).empty()) {
    return util::Error(i18n::T("{{.ResourceType}} is not recognized. Please check your input.\nValid types are "
                               "connection, ike, ipsec or gateway.\n",
                               {{"ResourceType", kind}}));
  }
  auto [response, err] = doRequest("DELETE", objectPath(kind, name), true, std::nullopt, 0, kind);
  if (err) return err;
  if (response && response->status == 200) {
    ui->Ok();
    ui->Say("");
    return {};
  }
  return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", std::to_string(response ? response->status : 0)}}));
}

}  // namespace vpn
