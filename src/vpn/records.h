#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vpn {

struct lifetime {
  std::string Units;
  std::string Value;
};

struct dpd {
  std::string Actn;
  std::string Interval;
  std::string Timeout;
};

// IKE and IPsec policies share their members.
struct policy {
  std::string Name;
  std::string Description;
  std::string Encryption;
  std::string Pfs;
  std::string Id;
  vpn::lifetime Lifetime;
  std::string Gateway_name;
  std::string Gateway_id;
  std::string Auth_algorithm;
};
using ike = policy;
using ipsec = policy;

struct gateway {
  std::string Name;
  std::string Typ;
  std::string Space;
  std::string Id;
  std::string Connection_id;
  std::string Ike_id;
  std::string Ipsec_id;
};

struct connection {
  std::string Name;
  std::string AdminState;
  std::string Description;
  std::string IkePolId;
  std::string IkePolName;
  std::string Initiator;
  std::string IpsecPolId;
  std::string IpsecPolName;
  std::string Mtu;
  std::string PeerAddr;
  std::string Psk;
  std::string Typ;
  std::string Id;
  std::optional<std::vector<std::string>> Customer_subnets;
  vpn::dpd Dpd;
  std::string Gateway_name;
  std::string Gateway_id;
  std::string Customer_gateway;
  std::string Peer_id;
};

// The JSON bodies. A create record always carries "name"; its update twin carries it
// only when set. Empty texts and an absent subnet list are left out; "lifetime" and
// "dpd" are always written, as {} when empty. Members come in declared order.
enum class NameRule { Always, WhenSet };
std::string encodePolicy(const policy& p, NameRule rule);
std::string encodeGateway(const gateway& g, NameRule rule);
std::string encodeConnection(const connection& c, NameRule rule);

// The error body of a failing answer.
struct UpdateServerError {
  std::string StatusText;
  std::string MoreInfo;
  std::string Message;
  std::string Exception;
  std::string Description;
};
// None when the body is not a JSON object of text members.
std::optional<UpdateServerError> decodeUpdateServerError(std::string_view body);
// The same members as their JSON text, each a part of the body (empty when the member is
// missing or null), found without decoding the body: an error answer may be as large as
// any other, and its message is shown whole.
struct UpdateServerErrorText {
  std::string_view StatusText;
  std::string_view MoreInfo;
  std::string_view Message;
  std::string_view Exception;
  std::string_view Description;
};
std::optional<UpdateServerErrorText> findUpdateServerError(std::string_view body);

// The local host configuration file.
struct configType {
  std::string HostIp;
  std::string ApiUrl;
};
// Members of the wrong type stay empty; text that is not JSON leaves both empty.
configType decodeConfigType(std::string_view content);

// "[a,b]" or "[\"a\",\"b\"]" into its items: brackets and double quotes are cut from
// both ends only, the rest is split at every comma; nothing left means no list.
std::optional<std::vector<std::string>> splitCustomerSubnets(std::string_view text);
// "up"/"true" become "UP", "down"/"false" become "DOWN"; anything else is kept.
std::string normalizeAdminState(std::string_view text);

}  // namespace vpn
