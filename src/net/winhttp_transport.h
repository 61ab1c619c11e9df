#pragma once

#include "net/http_transport.h"

namespace net {

// The transport of Windows: sendRequest through WinHTTP, with the Windows certificate
// store and the proxies of the environment it was made with (the system's own proxy
// setting is never consulted).
class WinHttpTransport : public Transport {
 public:
  explicit WinHttpTransport(const util::Environment& environment);
  util::Result<HttpResponse> send(const HttpRequest& request) override;

 private:
  ConnectionSettings settings_;
};

}  // namespace net
