#pragma once

#include <cstddef>
#include <string_view>

#include "auth.h"
#include "reply.h"
#include "store.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace emulator {

inline constexpr size_t maxBodyBytes = 1024 * 1024;
inline constexpr std::string_view servicePrefix = "/v3/vpns";

// Serves the four collections below /v3/vpns. Every other path is answered here too,
// so that all answers, errors included, carry a JSON body.
void installRoutes(httplib::Server& server, Store& store, const TokenCheck& tokens);

void sendReply(httplib::Response& response, const Reply& reply);

}  // namespace emulator
