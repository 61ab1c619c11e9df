/*
 * Answers requests from one shared state, holding the mutex from the first look at it until the
 * reply is built. list and show settle the space's connections and then read the state directly.
 * create, update and remove hand a function to apply, which runs it on a draft and swaps the draft
 * in once it is saved. save and settleConnections take no lock: their callers hold it, and a
 * std::mutex cannot be locked twice by one thread.
 */
#include "store.h"

#include "reference.h"
#include "request_log.h"
#include "rules.h"
#include "state_file.h"
#include "usage.h"

namespace emulator {
namespace {

Reply notFound(Kind kind, const std::string& name) {
  return errorReply(404, std::string(infoOf(kind).title) + " " + quoteValue(name) + " was not found.");
}

}  // namespace

Store::Store(std::optional<std::filesystem::path> stateFile, std::optional<std::uint64_t> seed)
    : stateFile_(std::move(stateFile)), ids_(seed) {}

util::Error Store::load() {
  if (!stateFile_) return {};
  auto loaded = loadState(*stateFile_);
  if (loaded.err) return loaded.err;
  // The file is read before locking, so requests wait just for the move.
  std::lock_guard lock(mutex_);
  state_ = std::move(loaded.value);
  return {};
}

util::Error Store::save(const ServiceState& state) {
  if (!stateFile_) return {};
  return saveState(*stateFile_, state);
}

// Covers the whole space whatever kind is read, so listing gateways also settles a new connection.
// One created with admin_state DOWN becomes DOWN, others ACTIVE.
void Store::settleConnections(SpaceState& space) {
  bool changed = false;
  for (auto& connection : space.of(Kind::Connection)) {
    if (textOf(connection, "status") != "PENDING_CREATE") continue;
    connection["status"] = textOf(connection, "admin_state") == "DOWN" ? "DOWN" : "ACTIVE";
    changed = true;
  }
  // A read must not fail because the disk did; the next change saves the status anyway.
  if (changed) {
    if (util::Error problem = save(state_)) logNotice("could not save the state: " + problem.text());
  }
}

Reply Store::list(Kind kind, const std::string& project) {
  std::lock_guard lock(mutex_);
  Json objects = Json::array();
  // find, unlike operator[], adds no space for an unknown project, which gets an empty list with
  // status 200.
  auto space = state_.spaces.find(project);
  if (space != state_.spaces.end()) {
    settleConnections(space->second);
    for (const auto& object : space->second.of(kind)) objects.push_back(object);
  }
  Json body = Json::object();
  body[std::string(infoOf(kind).listingMember)] = std::move(objects);
  return Reply{200, std::move(body)};
}

Reply Store::show(Kind kind, const std::string& project, const std::string& name) {
  std::lock_guard lock(mutex_);
  auto space = state_.spaces.find(project);
  if (space == state_.spaces.end()) return notFound(kind, name);
  settleConnections(space->second);
  const Json* object = space->second.findByName(kind, name);
  if (!object) return notFound(kind, name);
  return Reply{200, *object};
}

Reply Store::apply(const Change& change) {
  std::lock_guard lock(mutex_);
  // A full copy, so pointers that a change takes point into the draft and never into state_.
  ServiceState draft = state_;
  Reply reply = change(draft);
  if (!reply.succeeded()) return reply;
  if (util::Error problem = save(draft)) {
    logNotice("could not save the state: " + problem.text());
    return errorReply(500, "The service could not save the change; nothing was changed.");
  }
  state_ = std::move(draft);
  return reply;
}

Reply Store::create(Kind kind, const std::string& project, const Json& body) {
  return apply([&](ServiceState& state) {
    // operator[] makes the project's space on first use; if the request fails, it goes away with
    // the draft.
    RuleContext context{state.spaces[project], project, ids_, state.gatewaysCreated};
    switch (kind) {
      case Kind::Ike:
      case Kind::Ipsec:
        return createPolicy(kind, context, body);
      case Kind::Gateway:
        return createGateway(context, body);
      case Kind::Connection:
        return createConnection(context, body);
    }
    return errorReply(500, "Unknown resource kind.");
  });
}

Reply Store::update(Kind kind, const std::string& project, const std::string& name, const Json& body) {
  return apply([&](ServiceState& state) {
    RuleContext context{state.spaces[project], project, ids_, state.gatewaysCreated};
    Json* object = context.space.findByName(kind, name);
    if (!object) return notFound(kind, name);
    switch (kind) {
      case Kind::Ike:
      case Kind::Ipsec:
        return updatePolicy(kind, context, *object, body);
      case Kind::Gateway:
        return updateGateway(context, *object, body);
      case Kind::Connection:
        return updateConnection(context, *object, body);
    }
    return errorReply(500, "Unknown resource kind.");
  });
}

Reply Store::remove(Kind kind, const std::string& project, const std::string& name) {
  return apply([&](ServiceState& state) {
    SpaceState& space = state.spaces[project];
    const Json* object = space.findByName(kind, name);
    if (!object) return notFound(kind, name);
    if (auto conflict = refuseDeletionInUse(space, kind, *object)) return *conflict;
    // textOf returns copies, here and in the next line. That matters because erase destroys the
    // element object points to.
    Json answer = Json{{"deleted", textOf(*object, "name")}};
    space.erase(kind, textOf(*object, "id"));
    return Reply{200, std::move(answer)};
  });
}

}  // namespace emulator
