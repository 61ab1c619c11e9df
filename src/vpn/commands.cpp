/*
 * Describes the plugin to its host from one table of commands. Each row holds a name, a
 * description and a usage text, and buildMetadata turns the rows into the host's command entries
 * in table order. Descriptions pass through i18n::T on the way, while names and usage texts are
 * copied as they stand.
 */
#include "vpn/commands.h"

#include "i18n/catalogue.h"
#include "release_version.h"

namespace vpn {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Descriptions are stored untranslated, because the text here is what i18n::T is later
// asked for; rewording one changes that lookup too.
const std::vector<CommandEntry>& commandTable() {
  // Long usage texts are adjacent literals that the compiler joins without a separator, so each
  // piece but the last ends in a space; dropping it would run two options together.
  static const std::vector<CommandEntry> table = {
      {"ike-create", "Create a ike policy",
       "cirrane vpn ike-create NAME -g GATEWAY [-d DESCRIPTION] [-pfs PFS] [-e ENCRYPTION] [-lv LIFETIME(SECONDS)]"},
      {"ipsec-create", "Create an IPSec policy",
       "cirrane vpn ipsec-create NAME -g GATEWAY [-d DESCRIPTION] [-pfs PFS] [-e ENCRYPTION] [-lv LIFETIME(SECONDS)]"},
      {"connection-create", "Create a connection",
       "cirrane vpn connection-create NAME -g GATEWAY -k PRESHARED_KEY -subnets [\"192.168.10.0/24\",\"1.1.1.0/24\"] "
       "-cip CUSTOMER_GATEWAY_IP [-d DESCRIPTION] [-peer_id PEER_ID] [-admin_state UP_DOWN] "
       "[-dpd-action TIMEOUT_ACTION] [-gateway_ip GATEWAY_IP] [-i INITIATOR] [-dpd-timeout TIMEOUT] "
       "[-dpd-interval TIME_INTERVAL] [-ike IKE_POLICY] [-ipsec IPSEC_POLICY]"},
      {"gateway-create", "Create a gateway",
       "cirrane vpn gateway-create NAME -t TYPE [-gateway_ip GATEWAY_IP] [-subnets SUBNETS]"},
      {"ikes", "List all ike policies", "cirrane vpn ikes"},
      {"ipsecs", "List all IPSec policies", "cirrane vpn ipsecs"},
      {"connections", "List all connections", "cirrane vpn connections"},
      {"gateways", "List all gateways", "cirrane vpn gateways"},
      {"ike", "View a ike policy", "cirrane vpn ike NAME"},
      {"ipsec", "View an IPSec policy", "cirrane vpn ipsec NAME"},
      {"connection", "View a connection", "cirrane vpn connection NAME"},
      {"gateway", "View a gateway", "cirrane vpn gateway NAME"},
      {"ike-delete", "Delete a ike policy", "cirrane vpn ike-delete NAME"},
      {"ipsec-delete", "Delete an IPSec policy", "cirrane vpn ipsec-delete NAME"},
      {"connection-delete", "Delete a connection", "cirrane vpn connection-delete NAME"},
      {"gateway-delete", "Delete a gateway", "cirrane vpn gateway-delete NAME"},
      {"ike-update", "Update a ike policy",
       "cirrane vpn ike-update NAME [-n NAME] [-g GATEWAY] [-d DESCRIPTION] [-pfs PFS] [-e ENCRYPTION] "
       "[-lv LIFETIME(SECONDS)]"},
      {"ipsec-update", "Update an IPSec policy",
       "cirrane vpn ipsec-update NAME [-n NAME] [-g GATEWAY] [-d DESCRIPTION] [-pfs PFS] [-e ENCRYPTION] "
       "[-lv LIFETIME(SECONDS)]"},
      {"connection-update", "Update a connection",
       "cirrane vpn connection-update NAME [-n NAME] [-g GATEWAY] [-k PRESHARED_KEY] [-cip CUSTOMER_GATEWAY_IP] "
       "-subnets [\"192.168.10.0/24\",\"1.1.1.0/24\"] [-i INITIATOR] [-d DESCRIPTION] [-peer_id PEER_ID] "
       "[-admin_state UP_DOWN] [-dpd-action TIMEOUT_ACTION] [-dpd-timeout TIMEOUT] [-dpd-interval TIME_INTERVAL] "
       "[-ike IKE_POLICY] [-ipsec IPSEC_POLICY]"},
      {"gateway-update", "Update a gateway",
       "cirrane vpn gateway-update NAME [-n NAME] [-t TYPE] [-gateway_ip GATEWAY_IP] [-subnets SUBNETS]"},
  };
  return table;
}

// Walks the table twice, first to translate the descriptions and then to build the command
// entries. Everything is translated anew on each call, so the result follows whatever i18n::T
// answers at that time.
plugin::PluginMetadata buildMetadata() {
  plugin::PluginMetadata m;
  std::string namespaceDescription = i18n::T("Cirrane CLI plugin for VPN as a service.");
  std::vector<std::string> descriptions;
  for (const auto& c : commandTable()) descriptions.push_back(i18n::T(c.description));
  m.Name = "vpn";
  m.Version = {release::kMajor, release::kMinor, release::kPatch};
  m.MinCliVersion = {0, 2, 0};
  m.Namespaces.push_back({"vpn", namespaceDescription});
  // Pairs each row with its translation by position: row 0, "ike-create", takes descriptions[0].
  // This holds because both loops walk the same constant table in the same order; skipping a row
  // in one loop alone would shift every later description.
  size_t i = 0;
  for (const auto& c : commandTable()) {
    // The first field repeats the namespace name registered above, so the two literals have to
    // change together.
    m.Commands.push_back({"vpn", c.name, "", descriptions[i++], c.usage, std::nullopt});
  }
  return m;
}

}  // namespace vpn
