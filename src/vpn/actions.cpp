#include "vpn/actions.h"

#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "vpn/resource_kinds.h"

namespace vpn {

namespace {

// "Creating/Updating/Deleting/Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...", or
// without the name; every value coloured.
void sayProgress(MultiCmd& cmd, const Opening& opening, const std::string& kindWord, const std::string& name) {
  i18n::TemplateData data = {{"typ", terminal::EntityNameColor(kindWord)},
                             {"SpaceName", terminal::EntityNameColor(cmd.spaceName)}};
  const char* message = opening.progress;
  if (name.empty() && opening.progressWithoutName != nullptr) {
    message = opening.progressWithoutName;
  } else {
    data["name"] = terminal::EntityNameColor(name);
  }
  cmd.ui->Say("%s", {i18n::T(message, data)});
}

}  // namespace

util::Result<OpenedAction> openAction(MultiCmd& cmd, const Opening& opening, cli::FlagSet& flagSet) {
  const std::string kindWord = cmd.args[1];
  const ResourceKind* listed = opening.takesListings ? findListing(kindWord) : nullptr;
  OpenedAction opened;
  opened.listing = listed != nullptr;
  opened.kind = opened.listing ? listed : findKind(kindWord);

  FlagSetDescriptor descriptor{cmd.originalCmd, opened.listing ? 0 : 1, &flagSet};
  auto positional = cmd.parseFlagset(descriptor);
  if (positional.err) return {{}, util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", positional.err.text()}}))};
  if (!opened.listing) opened.name = positional.value[0];
  if (opened.name.empty() && opening.missingName != nullptr) return {{}, util::Error(i18n::T(opening.missingName))};

  sayProgress(cmd, opening, kindWord, opened.name);
  if (opened.kind == nullptr) {
    return {{}, util::Error(i18n::T(opening.unknownKind, {{"ResourceType", kindWord}}))};
  }
  return {std::move(opened), {}};
}

std::string statusCode(const std::optional<MultiCmd::Response>& response) {
  return std::to_string(response ? response->status : 0);
}

void ResourceOptions::define(cli::FlagSet& set, bool withNewName) {
  using i18n::T;
  struct Text {
    std::string* holder;
    const char* name;
    const char* shorthand;  // nullptr: none
    std::string help;
  };
  const Text options[] = {
      {&authAlgorithm, "auth_algorithm", "auth", "sha1/sha256"},
      {&description, "description", "d", T("description")},
      {&encryption, "encryption", "e", T("encryption type")},
      {&pfs, "pfs", "p", T("pfs value")},
      {&lifetimeUnits, "lifetime-units", "lu", T("lifetime units")},
      {&lifetimeValue, "lifetime-value", "lv", T("lifetime value")},
      {&gatewayName, "gateway", "g", T("gateway name")},
      {&customerIp, "customer_ip", "cip", T("customer gateway address")},
      {&connectionId, "connection_id", "connid", T("connection id")},
      {&space, "space", "s", T("space: string (optional)")},
      {&type, "type", "t", T("type value")},
      {&adminState, "admin_state", "as", T("admin state")},
      {&dpdAction, "dpd-action", "dpdact", T("dpd action value")},
      {&dpdInterval, "dpd-interval", "dpdint", T("dpd interval value")},
      {&dpdTimeout, "dpd-timeout", "dpdtout", T("dpd timeout value")},
      {&ikeName, "iken", "ike", T("ike policy name")},
      {&initiator, "initiator", "i", T("initiator value")},
      {&ipsecName, "ipsecn", "ipsec", T("ipsec policy name")},
      {&mtu, "mtu", "m", T("mtu value")},
      {&peerAddress, "peer_address", "pa", T("peer address value")},
      {&subnets, "subnets", "cs", T("list of customer subnets")},
      {&psk, "k", nullptr, T("psk value")},
      {&peerId, "peer_id", nullptr, T("peer_id value")},
  };
  for (const auto& o : options) {
    set.StringVar(o.holder, o.name, "", o.help);
    if (o.shorthand) set.StringVar(o.holder, o.shorthand, "", o.help + T(" (shorthand)"));
  }
  if (withNewName) {
    set.StringVar(&newName, "name", "", T("name"));
    set.StringVar(&newName, "n", "", T("name") + T(" (shorthand)"));
  }
}

policy ResourceOptions::toPolicy(const std::string& name) const {
  policy p;
  p.Name = name;
  p.Description = description;
  p.Encryption = encryption;
  p.Pfs = pfs;
  p.Lifetime = {lifetimeUnits, lifetimeValue};
  p.Gateway_name = gatewayName;
  p.Auth_algorithm = authAlgorithm;
  return p;
}

gateway ResourceOptions::toGateway(const std::string& name) const {
  gateway g;
  g.Name = name;
  g.Typ = type;
  g.Space = space;
  g.Connection_id = connectionId;
  return g;
}

connection ResourceOptions::toConnection(const std::string& name) const {
  connection c;
  c.Name = name;
  c.AdminState = normalizeAdminState(adminState);
  c.Description = description;
  c.IkePolName = ikeName;
  c.Initiator = initiator;
  c.IpsecPolName = ipsecName;
  c.Mtu = mtu;
  c.PeerAddr = peerAddress;
  c.Psk = psk;
  c.Typ = type;
  c.Dpd = {dpdAction, dpdInterval, dpdTimeout};
  c.Customer_subnets = splitCustomerSubnets(subnets);
  c.Gateway_name = gatewayName;
  c.Customer_gateway = customerIp;
  c.Peer_id = peerId;
  return c;
}

}  // namespace vpn
