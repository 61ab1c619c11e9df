#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "vpn/records.h"

namespace vpn {

// The options that create and update share, bound to one record of each kind.
struct ResourceOptions {
  std::string authAlgorithm, description, encryption, pfs, lifetimeUnits, lifetimeValue, gatewayName;
  std::string customerIp, connectionId, space, type, adminState, dpdAction, dpdInterval, dpdTimeout;
  std::string ikeName, initiator, ipsecName, mtu, peerAddress, subnets, psk, peerId;
  std::string newName;

  // Defines every option of the table that holds a value here (the new name only with
  // `withNewName`), each under its name and its shorthand.
  void define(cli::FlagSet& set, bool withNewName);
  policy toPolicy(const std::string& name) const;
  gateway toGateway(const std::string& name) const;
  connection toConnection(const std::string& name) const;
};

// One text option of the commands: the table below is the one list of them, read by the
// option definitions and by the check for empty values.
struct OptionEntry {
  const char* name;
  const char* shorthand;  // nullptr: none
  const char* help;       // a catalogue name, translated where it is defined
  bool translated;        // false: the help is shown as it stands
  bool emptyAllowed;      // whether "" (or "-1") is a value the option may have
  // Where ResourceOptions keeps the value; nullptr for an option the command line defines
  // itself (the service endpoint).
  std::string ResourceOptions::*holder;
  bool newName;  // defined by update only
};
const std::vector<OptionEntry>& optionTable();

// Whether the option named `name` (a name or a shorthand) may be given an empty value. An
// option of no entry may not.
bool emptyValueAllowed(std::string_view name);

}  // namespace vpn
