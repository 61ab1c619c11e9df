#include "vpn/actions.h"

#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "net/url.h"

namespace vpn {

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

util::Error notRecognized(const std::string& kind) {
  return util::Error(i18n::T("{{.ResourceType}} is not recognized. Please check your input.\nValid types are "
                             "connection, ike, ipsec or gateway.\n",
                             {{"ResourceType", kind}}));
}

// "Creating/Updating/Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}..."
void sayProgress(terminal::UI& ui, const char* message, const std::string& kind, const std::string& name,
                 const std::string& space) {
  ui.Say("%s", {i18n::T(message, {{"typ", terminal::EntityNameColor(kind)},
                                  {"name", terminal::EntityNameColor(name)},
                                  {"SpaceName", terminal::EntityNameColor(space)}})});
}

std::string collectionPath(const std::string& kind) {
  if (kind == "ike") return "/ikepolicies";
  if (kind == "ipsec") return "/ipsecpolicies";
  if (kind == "gateway") return "/gateways";
  if (kind == "connection") return "/connections";
  return "";
}

std::string objectPath(const std::string& kind, const std::string& name) {
  return collectionPath(kind) + "?name=" + net::percentEncodeQueryValue(name);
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

std::string ResourceOptions::body(const std::string& kind, const std::string& name, NameRule rule) const {
  if (kind == "ike" || kind == "ipsec") return encodePolicy(toPolicy(name), rule);
  if (kind == "gateway") return encodeGateway(toGateway(name), rule);
  if (kind == "connection") return encodeConnection(toConnection(name), rule);
  return "";
}

}  // namespace vpn
