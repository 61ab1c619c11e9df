#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "random_id.h"
#include "reply.h"
#include "service_state.h"
#include "util/error.h"

namespace emulator {

// The service's resources, shared by all request threads. Each operation takes the
// space (project) of the request and gives the complete answer. With a state file,
// every change is saved before it is answered, so a restart finds what was confirmed.
class Store {
 public:
  Store(std::optional<std::filesystem::path> stateFile, std::optional<std::uint64_t> seed);

  // Reads the state file, if there is one. Returns the reason it cannot be used.
  util::Error load();

  Reply list(Kind kind, const std::string& project);
  Reply show(Kind kind, const std::string& project, const std::string& name);
  Reply create(Kind kind, const std::string& project, const Json& body);
  Reply update(Kind kind, const std::string& project, const std::string& name, const Json& body);
  Reply remove(Kind kind, const std::string& project, const std::string& name);

 private:
  using Change = std::function<Reply(ServiceState&)>;
  // Runs `change` on a copy of the state and keeps the copy only when the answer is a
  // success and, with a state file, the file was written: a failed request changes nothing.
  Reply apply(const Change& change);
  // Connections leave PENDING_CREATE on the first read after their creation.
  void settleConnections(SpaceState& space);
  util::Error save(const ServiceState& state);

  std::mutex mutex_;
  ServiceState state_;
  std::optional<std::filesystem::path> stateFile_;
  tools::RandomIdGenerator ids_;
};

}  // namespace emulator
