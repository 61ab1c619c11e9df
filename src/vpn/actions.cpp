#include "vpn/actions.h"

#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "vpn/resource_kinds.h"

namespace vpn {

namespace {

// "Creating/Updating/Deleting/Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...", or
// without the name; every value coloured.
void sayProgress(MultiCmd& cmd, const Opening& opening, const std::string& kindWord, const std::string& name,
                 const std::string& spaceName) {
  i18n::TemplateData data = {{"typ", terminal::EntityNameColor(kindWord)},
                             {"SpaceName", terminal::EntityNameColor(spaceName)}};
  const char* message = opening.progress;
  if (name.empty() && opening.progressWithoutName != nullptr) {
    message = opening.progressWithoutName;
  } else {
    data["name"] = terminal::EntityNameColor(name);
  }
  cmd.ui.Say("%s", {i18n::T(message, data)});
}

}  // namespace

util::Result<OpenedAction> openAction(MultiCmd& cmd, const Opening& opening, cli::FlagSet& flagSet,
                                      std::vector<const std::string*> secrets) {
  const std::string kindWord = cmd.args[1];
  const ResourceKind* listed = opening.takesListings ? findListing(kindWord) : nullptr;
  OpenedAction opened;
  opened.listing = listed != nullptr;
  opened.kind = opened.listing ? listed : findKind(kindWord);

  FlagSetDescriptor descriptor{cmd.originalCmd, opened.listing ? 0 : 1, &flagSet, std::move(secrets)};
  auto parsed = cmd.parseFlagset(descriptor);
  if (parsed.err) return {{}, util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", parsed.err.text()}}))};
  opened.commandLine = std::move(parsed.value);
  if (!opened.listing) opened.name = opened.commandLine.positional[0];
  if (opened.name.empty() && opening.missingName != nullptr) return {{}, util::Error(i18n::T(opening.missingName))};

  sayProgress(cmd, opening, kindWord, opened.name, opened.commandLine.space.Name);
  if (opened.kind == nullptr) {
    return {{}, util::Error(i18n::T(opening.unknownKind, {{"ResourceType", kindWord}}))};
  }
  return {std::move(opened), {}};
}

}  // namespace vpn
