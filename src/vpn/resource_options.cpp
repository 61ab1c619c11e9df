/*
 * Describes the text options of the commands in one table and turns their values into the records
 * that requests are encoded from. First define binds each option to a string of a ResourceOptions
 * object, then parsing the command line fills those strings, and then one of the conversions
 * copies them into a policy, gateway or connection. The table also answers whether an option may
 * be empty.
 */
#include "vpn/resource_options.h"

#include "i18n/catalogue.h"

namespace vpn {

// Entries are filled by position, so the two flags after the help text are translated and
// emptyAllowed, in that order. Names and shorthands share one lookup in which the first match
// wins, so a new spelling must differ from all others: "ike" is already the shorthand of "iken".
const std::vector<OptionEntry>& optionTable() {
  using O = ResourceOptions;
  static const std::vector<OptionEntry> table = {
      {"auth_algorithm", "auth", "sha1/sha256", false, true, &O::authAlgorithm, false},
      {"description", "d", "description", true, true, &O::description, false},
      {"encryption", "e", "encryption type", true, true, &O::encryption, false},
      {"pfs", "p", "pfs value", true, true, &O::pfs, false},
      {"lifetime-units", "lu", "lifetime units", true, true, &O::lifetimeUnits, false},
      {"lifetime-value", "lv", "lifetime value", true, true, &O::lifetimeValue, false},
      {"gateway", "g", "gateway name", true, true, &O::gatewayName, false},
      {"customer_ip", "cip", "customer gateway address", true, true, &O::customerIp, false},
      {"connection_id", "connid", "connection id", true, true, &O::connectionId, false},
      {"space", "s", "space: string (optional)", true, true, &O::space, false},
      {"type", "t", "type value", true, true, &O::type, false},
      {"admin_state", "as", "admin state", true, true, &O::adminState, false},
      {"dpd-action", "dpdact", "dpd action value", true, true, &O::dpdAction, false},
      {"dpd-interval", "dpdint", "dpd interval value", true, true, &O::dpdInterval, false},
      {"dpd-timeout", "dpdtout", "dpd timeout value", true, true, &O::dpdTimeout, false},
      {"iken", "ike", "ike policy name", true, true, &O::ikeName, false},
      {"initiator", "i", "initiator value", true, true, &O::initiator, false},
      {"ipsecn", "ipsec", "ipsec policy name", true, true, &O::ipsecName, false},
      {"mtu", "m", "mtu value", true, true, &O::mtu, false},
      {"peer_address", "pa", "peer address value", true, true, &O::peerAddress, false},
      {"subnets", "cs", "list of customer subnets", true, true, &O::subnets, false},
      {"k", nullptr, "psk value", true, true, &O::psk, false},
      {"peer_id", nullptr, "peer_id value", true, true, &O::peerId, false},
      {"name", "n", "name", true, true, &O::newName, true},
      // Its default is the endpoint the run would use, so an empty value can only be one
      // that was typed.
      {"service-endpoint", nullptr, "", true, false, nullptr, false},
  };
  return table;
}

// The name is compared without leading dashes, as the table writes it.
bool emptyValueAllowed(std::string_view name) {
  for (const auto& o : optionTable()) {
    // The null check has to come first: comparing a string_view with a null pointer is undefined.
    if (name == o.name || (o.shorthand != nullptr && name == o.shorthand)) return o.emptyAllowed;
  }
  return false;
}

// The flag set is given the addresses of this object's strings, so the object must stay in place
// and alive until parsing is done.
void ResourceOptions::define(cli::FlagSet& set, bool withNewName) {
  for (const auto& o : optionTable()) {
    if (o.holder == nullptr || (o.newName && !withNewName)) continue;
    std::string help = o.translated ? i18n::T(o.help) : std::string(o.help);
    // Both spellings share this one string, so "auth" and "auth_algorithm" fill the same value and
    // the conversions need not know which was typed.
    std::string* holder = &(this->*o.holder);
    set.StringVar(holder, o.name, "", help);
    if (o.shorthand) set.StringVar(holder, o.shorthand, "", help + i18n::T(" (shorthand)"));
  }
}

// The record's name is the parameter; newName is not read here, so the caller decides which of the
// two is sent.
policy ResourceOptions::toPolicy(const std::string& name) const {
  policy p;
  p.Name = name;
  p.Description = description;
  p.Encryption = encryption;
  p.Pfs = pfs;
  // Positional: units first, then the value. Both are strings, so a swap would still compile.
  p.Lifetime = {lifetimeUnits, lifetimeValue};
  p.Gateway_name = gatewayName;
  p.Auth_algorithm = authAlgorithm;
  return p;
}

// Only the type, space and connection id are taken over; other options that were set have no
// effect on a gateway.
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
  // One of two values here that are not copied as typed; the other is the subnet list.
  c.AdminState = normalizeAdminState(adminState);
  c.Description = description;
  c.IkePolName = ikeName;
  c.Initiator = initiator;
  c.IpsecPolName = ipsecName;
  c.Mtu = mtu;
  c.PeerAddr = peerAddress;
  c.Psk = psk;
  c.Typ = type;
  // Positional as well: action, interval, timeout, all strings.
  c.Dpd = {dpdAction, dpdInterval, dpdTimeout};
  c.Customer_subnets = splitCustomerSubnets(subnets);
  c.Gateway_name = gatewayName;
  c.Customer_gateway = customerIp;
  c.Peer_id = peerId;
  return c;
}

}  // namespace vpn
