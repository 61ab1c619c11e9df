#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "service_state.h"

namespace emulator {

// The state file is one JSON object:
//   {"format": "cirrane-vpn-emulator/1", "gateways_created": N,
//    "spaces": {PROJECT: {"ikepolicies": [...], "ipsecpolicies": [...], "gateways": [...],
//                         "ipsec_site_connections": [...]}}}
// with the objects exactly as the service answers them.
std::optional<std::string> saveState(const std::filesystem::path& path, const ServiceState& state);

struct LoadedState {
  std::optional<ServiceState> state;  // absent when the file is unusable
  std::string problem;
};

// A missing file is an empty service; a file that is not a state file is an error, so
// a wrong path never overwrites someone's data.
LoadedState loadState(const std::filesystem::path& path);

}  // namespace emulator
