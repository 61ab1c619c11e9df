#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace tools {

// Makes identifiers that look like the random UUIDs a cloud service hands out. A fixed
// seed gives the same sequence on every run, which keeps demo output and tests stable.
class RandomIdGenerator {
 public:
  explicit RandomIdGenerator(std::optional<std::uint64_t> seed = std::nullopt);

  std::string uuid();

 private:
  std::mt19937_64 engine_;
};

}  // namespace tools
