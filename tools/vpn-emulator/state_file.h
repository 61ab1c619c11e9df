#pragma once

#include <filesystem>

#include "service_state.h"
#include "util/error.h"

namespace emulator {

// The state file is one JSON object:
//   {"format": "cirrane-vpn-emulator/1", "gateways_created": N,
//    "spaces": {PROJECT: {"ikepolicies": [...], "ipsecpolicies": [...], "gateways": [...],
//                         "ipsec_site_connections": [...]}}}
// with the objects exactly as the service answers them.
util::Error saveState(const std::filesystem::path& path, const ServiceState& state);

// A missing file is an empty service; a file that is not a state file is an error, so
// a wrong path never overwrites someone's data.
util::Result<ServiceState> loadState(const std::filesystem::path& path);

}  // namespace emulator
