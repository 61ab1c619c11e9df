/*
 * Runs the shared start of an action: the kind word is looked up, the caller's parse callback
 * fills run.commandLine, and the progress line is built from what it left there. A step that fails
 * returns its error at once, so a successful result has its kind set.
 */
#include "vpn/actions.h"

#include "i18n/catalogue.h"
#include "vpn/resource_kinds.h"

namespace vpn {

namespace {

// "Creating/Updating/Deleting/Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...", or
// without the name; every value coloured.
void sayProgress(terminal::UI& ui, const terminal::Presentation& presentation, const Opening& opening,
                 const std::string& kindWord, const std::string& name, const std::string& spaceName) {
  i18n::TemplateData data = {{"typ", presentation.EntityNameColor(kindWord)},
                             {"SpaceName", presentation.EntityNameColor(spaceName)}};
  const char* message = opening.progress;
  // Without a progressWithoutName, an empty name still goes through the else branch, so {{.name}}
  // gets a value.
  if (name.empty() && opening.progressWithoutName != nullptr) {
    message = opening.progressWithoutName;
  } else {
    data["name"] = presentation.EntityNameColor(name);
  }
  ui.Say("%s", {i18n::T(message, data)});
}

}  // namespace

util::Result<OpenedAction> openAction(terminal::UI& ui, const terminal::Presentation& presentation, Invocation& run,
                                      const Opening& opening, cli::FlagSet& flagSet, const ParseOptions& parse,
                                      std::vector<const std::string*> secrets) {
  const std::string kindWord = run.args[1];
  // Looked up before parsing, since the result sets how many positional arguments parse must find:
  // where listings are taken, "ikes" gives 0 and "ike" gives 1. An unknown word also gives 1 and
  // is refused only after the progress line.
  const ResourceKind* listed = opening.takesListings ? findListing(kindWord) : nullptr;
  OpenedAction opened;
  opened.listing = listed != nullptr;
  opened.kind = opened.listing ? listed : findKind(kindWord);

  FlagSetDescriptor descriptor{run.originalCmd, opened.listing ? 0 : 1, &flagSet, std::move(secrets)};
  if (util::Error err = parse(run, descriptor)) {
    return {{}, util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", err.text()}}))};
  }
  // A successful parse with one expected argument guarantees positional[0]. A listing keeps an
  // empty name, so an opening that takes listings must leave missingName null.
  if (!opened.listing) opened.name = run.commandLine.positional[0];
  if (opened.name.empty() && opening.missingName != nullptr) return {{}, util::Error(i18n::T(opening.missingName))};

  sayProgress(ui, presentation, opening, kindWord, opened.name, run.commandLine.space.Name);
  if (opened.kind == nullptr) {
    return {{}, util::Error(i18n::T(opening.unknownKind, {{"ResourceType", kindWord}}))};
  }
  return {std::move(opened), {}};
}

}  // namespace vpn
