#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "util/error.h"

namespace emulator {

// Which X-Auth-Token values the service accepts. With no token configured any non-empty
// token passes, which suits a quick demo; tests configure one to see 401 answers.
class TokenCheck {
 public:
  // Tokens from the command line plus those of a file, one a line ('#' starts a comment
  // line). Returns the reason when the file cannot be used.
  util::Error configure(const std::vector<std::string>& tokens, const std::optional<std::filesystem::path>& tokenFile);

  bool acceptsAnyToken() const { return accepted_.empty(); }
  bool accepts(const std::string& token) const;

 private:
  std::set<std::string> accepted_;
};

}  // namespace emulator
