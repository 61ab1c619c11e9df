/*
 * Reads how a request names another resource and finds that resource in the space. Reading yields
 * a Reference, and resolving it yields either a pointer to the stored object or the error reply to
 * send. The describe functions word a resource for messages.
 */
#include "reference.h"

namespace emulator {

Reference readReference(InputReader& in, std::string_view nameKey, std::string_view idKey) {
  Reference reference{std::string(nameKey), std::string(idKey), in.text(nameKey), in.text(idKey)};
  if (reference.name && reference.name->empty()) reference.name.reset();
  if (reference.id && reference.id->empty()) reference.id.reset();
  return reference;
}

// Each given key must find something by itself, so a valid name does not excuse an unknown id.
Resolution resolveReference(SpaceState& space, Kind kind, const Reference& reference) {
  const KindInfo& info = infoOf(kind);
  Json* byName = nullptr;
  if (reference.name) {
    byName = space.findByName(kind, *reference.name);
    if (!byName) {
      return {nullptr,
              errorReply(404, std::string(info.title) + " " + quoteValue(*reference.name) + " was not found.")};
    }
  }
  Json* byId = nullptr;
  if (reference.id) {
    byId = space.findById(kind, *reference.id);
    if (!byId) {
      return {nullptr,
              errorReply(404, std::string(info.title) + " with id " + quoteValue(*reference.id) + " was not found.")};
    }
  }
  // Both lookups point into the same space, so comparing addresses tells whether they found the
  // same object.
  if (byName && byId && byName != byId) {
    return {nullptr,
            errorReply(400, reference.nameKey + " " + quoteValue(*reference.name) + " and " + reference.idKey + " " +
                                quoteValue(*reference.id) + " name different " + std::string(info.label) + "s.")};
  }
  // With neither key given, both the object and the failure are empty, so callers check given()
  // before they use the object.
  return {byName ? byName : byId, std::nullopt};
}

std::string describe(Kind kind, const Json& object) {
  return std::string(infoOf(kind).label) + " " + quoteValue(textOf(object, "name"));
}

std::string describeTitled(Kind kind, const Json& object) {
  return std::string(infoOf(kind).title) + " " + quoteValue(textOf(object, "name"));
}

}  // namespace emulator
