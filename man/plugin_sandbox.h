#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace manual {

// Runs the built plug-in the way a newly installed one runs for a user who has targeted
// https://api.DOMAIN: a fresh home of its own, no trace, no colours, nothing from the
// caller's environment (so the page is the same whoever builds it). The home is removed
// with the sandbox.
class PluginSandbox {
 public:
  // The name that stands for the domain of the targeted API in what the page shows.
  static constexpr const char* kApiEndpoint = "https://api.DOMAIN";

  explicit PluginSandbox(std::string executable);
  ~PluginSandbox();
  PluginSandbox(const PluginSandbox&) = delete;
  PluginSandbox& operator=(const PluginSandbox&) = delete;

  // Whether the home could be made; when not, every run fails with this error.
  const util::Error& setUpError() const { return setUpError_; }

  // Standard output of one run that ends with status 0; otherwise an error with the
  // status and what the run wrote on standard error.
  util::Result<std::string> run(const std::vector<std::string>& arguments) const;

 private:
  std::string executable_;
  std::string home_;
  util::Error setUpError_;
};

}  // namespace manual
