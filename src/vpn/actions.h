#pragma once

#include <string>

#include "terminal/ui.h"
#include "util/error.h"
#include "cli/flags.h"
#include "vpn/records.h"

namespace vpn {

// The collection path of a kind word ("ike" → "/ikepolicies"), or "" for an unknown one.
std::string collectionPath(const std::string& kind);
// The target of one object: its collection with the name as the "name" query value.
std::string objectPath(const std::string& kind, const std::string& name);

// The success and failure messages of a kind, for create and update.
struct KindMessages {
  const char* kind;
  const char* created;
  const char* createFailed;
  const char* updated;
  const char* updateFailed;
};
const KindMessages* messagesFor(const std::string& kind);

// The error for a kind word that names no resource.
util::Error notRecognized(const std::string& kind);

// "Creating/Updating/Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}...", coloured.
void sayProgress(terminal::UI& ui, const char* message, const std::string& kind, const std::string& name,
                 const std::string& space);

// The options that create and update share, bound to one record of each kind.
struct ResourceOptions {
  std::string authAlgorithm, description, encryption, pfs, lifetimeUnits, lifetimeValue, gatewayName;
  std::string customerIp, connectionId, space, type, adminState, dpdAction, dpdInterval, dpdTimeout;
  std::string ikeName, initiator, ipsecName, mtu, peerAddress, subnets, psk, peerId;
  std::string newName;

  void define(cli::FlagSet& set, bool withNewName);
  policy toPolicy(const std::string& name) const;
  gateway toGateway(const std::string& name) const;
  connection toConnection(const std::string& name) const;
  // The request body of the kind, or "" for an unknown kind.
  std::string body(const std::string& kind, const std::string& name, NameRule rule) const;
};

}  // namespace vpn
