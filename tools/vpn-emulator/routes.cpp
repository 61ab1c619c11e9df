/*
 * Maps HTTP requests to store operations and writes the replies as JSON. One handler takes every
 * path and method it is registered for; the path selects the collection, and the method and the
 * name parameter select the operation. The checks run from cheap to costly, and a body is decoded
 * only for POST and PUT, after the token and project headers have passed. Each step that fails
 * returns a complete reply, which ends the request.
 */
#include "routes.h"

#include <httplib.h>

#include <algorithm>

#include "json_body.h"
#include "util/strings.h"

namespace emulator {
namespace {

// What follows the prefix must be exactly a collection's segment: "/v3/vpns/gateways" leaves
// "gateways", while a trailing slash or a further segment matches nothing and ends in a 404.
std::optional<Kind> kindForPath(const std::string& path) {
  const std::string prefix = std::string(servicePrefix) + "/";
  if (path.rfind(prefix, 0) != 0) return std::nullopt;
  return kindForCollection(std::string_view(path).substr(prefix.size()));
}

std::string mediaTypeOf(const httplib::Request& request) {
  std::string type = request.get_header_value("Content-Type");
  // Parameters are cut off, so "Application/JSON; charset=utf-8" compares as "application/json".
  // Without a semicolon, find returns npos and the whole text is kept.
  type = type.substr(0, type.find(';'));
  type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
  return util::toLowerAscii(type);
}

// The checks every request passes before the store sees it; an answer means it failed.
std::optional<Reply> refuseUnauthorized(const httplib::Request& request, const TokenCheck& tokens) {
  std::string token = request.get_header_value("X-Auth-Token");
  if (token.empty()) return errorReply(401, "Missing X-Auth-Token: the service needs a token.");
  if (!tokens.accepts(token)) return errorReply(401, "The token in X-Auth-Token was not accepted.");
  if (request.get_header_value("X-Auth-Project-Id").empty()) {
    return errorReply(400, "Missing X-Auth-Project-Id: name the space the request is for.");
  }
  return std::nullopt;
}

// Exactly one of the two is set, so the object may be read once the failure is known to be empty.
struct DecodedRequestBody {
  std::optional<Json> object;
  std::optional<Reply> failure;
};

DecodedRequestBody decodeBody(const httplib::Request& request) {
  // The server refuses larger bodies that declare their length; this catches chunked ones.
  if (request.body.size() > maxBodyBytes) {
    return {std::nullopt, errorReply(413, "The request body is larger than 1 MiB.")};
  }
  // The media type is checked before the body is looked at, so an empty body without a
  // Content-Type gets 415 rather than 400.
  if (mediaTypeOf(request) != "application/json") {
    return {std::nullopt, errorReply(415, "Send the request body as JSON with Content-Type: application/json.")};
  }
  if (request.body.empty()) return {std::nullopt, errorReply(400, "The request body is empty: send a JSON object.")};
  auto decoded = decodeJsonObject(request.body, "The request body");
  if (decoded.err) return {std::nullopt, errorReply(400, decoded.err.text())};
  return {std::move(decoded.value), std::nullopt};
}

// The order decides which error a client sees when several apply: an unknown path gives 404 and an
// unsupported method 405, both even without a token.
Reply answer(const httplib::Request& request, Store& store, const TokenCheck& tokens) {
  auto kind = kindForPath(request.path);
  if (!kind) {
    return errorReply(404, "No resource at " + quoteValue(request.path) +
                               ": the service serves /v3/vpns/ikepolicies, /v3/vpns/ipsecpolicies, "
                               "/v3/vpns/gateways and /v3/vpns/connections.");
  }
  const std::string& method = request.method;
  const bool reading = method == "GET" || method == "HEAD";
  if (!reading && method != "POST" && method != "PUT" && method != "DELETE") {
    return errorReply(405, "Method " + quoteValue(method) + " is not allowed on " + quoteValue(request.path) + ".");
  }
  if (auto refusal = refuseUnauthorized(request, tokens)) return *refusal;

  const std::string project = request.get_header_value("X-Auth-Project-Id");
  // Presence is kept apart from the value: "?name=" counts as named with an empty name, so a GET
  // goes to show rather than list.
  const bool named = request.has_param("name");
  const std::string name = request.get_param_value("name");
  if (reading) return named ? store.show(*kind, project, name) : store.list(*kind, project);
  if ((method == "PUT" || method == "DELETE") && !named) {
    return errorReply(400, "Name the " + std::string(infoOf(*kind).label) + " with the query ?name=NAME.");
  }
  // Deleting returns before the body is decoded, so a body sent with it is ignored.
  if (method == "DELETE") return store.remove(*kind, project, name);

  auto body = decodeBody(request);
  if (body.failure) return *body.failure;
  // A name in the query has no effect on POST; the new object's name comes from the body.
  if (method == "POST") return store.create(*kind, project, *body.object);
  // Only PUT gets this far, and the check above has made sure that it carries a name.
  return store.update(*kind, project, name, *body.object);
}

}  // namespace

void sendReply(httplib::Response& response, const Reply& reply) {
  response.status = reply.status;
  if (reply.status == 405) response.set_header("Allow", "GET, POST, PUT, DELETE");
  response.set_content(dumpJson(reply.body), "application/json");
}

// The handler keeps references to the store and the token check, so both must outlive the server.
void installRoutes(httplib::Server& server, Store& store, const TokenCheck& tokens) {
  auto handler = [&store, &tokens](const httplib::Request& request, httplib::Response& response) {
    sendReply(response, answer(request, store, tokens));
  };
  const std::string everything = ".*";
  server.Get(everything, handler);
  server.Post(everything, handler);
  server.Put(everything, handler);
  server.Delete(everything, handler);
  // PATCH and OPTIONS are registered although they are not supported, so that they reach the
  // handler and get its 405 with a JSON body and an Allow header.
  server.Patch(everything, handler);
  server.Options(everything, handler);
}

}  // namespace emulator
