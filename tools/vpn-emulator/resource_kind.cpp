#include "resource_kind.h"

namespace emulator {
namespace {

// The listing member of connections differs from their path segment: that is what the
// plug-in expects.
constexpr std::array<KindInfo, 4> kinds{{
    {"ikepolicies", "ikepolicies", "IKE policy", "IKE policy", "an IKE policy"},
    {"ipsecpolicies", "ipsecpolicies", "IPsec policy", "IPsec policy", "an IPsec policy"},
    {"gateways", "gateways", "gateway", "Gateway", "a gateway"},
    {"connections", "ipsec_site_connections", "connection", "Connection", "a connection"},
}};

}  // namespace

size_t indexOf(Kind kind) { return static_cast<size_t>(kind); }

const KindInfo& infoOf(Kind kind) { return kinds[indexOf(kind)]; }

std::optional<Kind> kindForCollection(std::string_view segment) {
  for (Kind kind : allKinds) {
    if (infoOf(kind).collection == segment) return kind;
  }
  return std::nullopt;
}

}  // namespace emulator
