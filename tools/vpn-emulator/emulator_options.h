#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fault_rules.h"
#include "util/error.h"

namespace emulator {

struct EmulatorOptions {
  int port = 0;
  std::vector<std::string> tokens;
  std::optional<std::filesystem::path> tokenFile;
  std::optional<std::filesystem::path> stateFile;
  std::optional<std::filesystem::path> tlsCert;
  std::optional<std::filesystem::path> tlsKey;
  std::optional<std::uint64_t> seed;
  std::vector<FaultRule> faults;
  bool help = false;
};

// Options take their value as the next argument or after '=' ("--port 0", "--port=0").
util::Result<EmulatorOptions> parseOptions(const std::vector<std::string>& arguments);

extern const char* const usageText;

}  // namespace emulator
