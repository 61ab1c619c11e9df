#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "vpn/actions.h"
#include "vpn/multi_cmd.h"

namespace vpn {
namespace {

struct ShowTarget {
  const char* kind;
  const char* path;
  int listFlag;
  const char* handler;
};

const ShowTarget* showTarget(const std::string& kindWord) {
  static const ShowTarget targets[] = {
      {"ike", "/ikepolicies", 0, "ike"},
      {"ikes", "/ikepolicies", 1, "ike"},
      {"ipsec", "/ipsecpolicies", 0, "ipsec"},
      {"ipsecs", "/ipsecpolicies", 1, "ipsec"},
      {"gateway", "/gateways", 0, "gateway"},
      {"gateways", "/gateways", 1, "gateway"},
      {"connection", "/connections", 0, "connection"},
      {"connections", "/connections", 1, "connection"},
  };
  for (const auto& t : targets) {
    if (kindWord == t.kind) return &t;
  }
  return nullptr;
}

}  // namespace

util::Error MultiCmd::show_object() {
  const std::string kindWord = args[1];
  bool listing = kindWord == "ikes" || kindWord == "ipsecs" || kindWord == "connections" || kindWord == "gateways";
  cli::FlagSet flagSet(originalCmd);
  FlagSetDescriptor descriptor{originalCmd, listing ? 0 : 1, &flagSet};
  auto positional = parseFlagset(descriptor);
  if (positional.err) return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}));

  std::string name = listing ? "" : positional.value[0];
  if (!name.empty()) {
    ui->Say("%s", {i18n::T("Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                           {{"typ", terminal::EntityNameColor(kindWord)},
                            {"name", terminal::EntityNameColor(name)},
                            {"SpaceName", terminal::EntityNameColor(spaceName)}})});
  } else {
    ui->Say("%s", {i18n::T("Getting {{.typ}} in space {{.SpaceName}}...",
                           {{"typ", terminal::EntityNameColor(kindWord)},
                            {"SpaceName", terminal::EntityNameColor(spaceName)}})});
  }

  const ShowTarget* target = showTarget(kindWord);
  if (target == nullptr) {
    return util::Error(i18n::T("Error on getting {{.ResourceType}}.\n", {{"ResourceType", kindWord}}));
  }
  std::string path = target->listFlag == 1 ? std::string(target->path) : objectPath(target->handler, name);
  auto [response, err] = doRequest("GET", path, std::nullopt, target->listFlag, target->handler);
  if (err) return err;
  if (response && response->status == 200) return {};
  return util::Error(i18n::T("Error on getting {{.ResourceType}}: {{.ErrCode}}\n",
                             {{"ResourceType", kindWord}, {"ErrCode", std::to_string(response ? response->status : 0)}}));
}

}  // namespace vpn
