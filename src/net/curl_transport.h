#pragma once

#include "net/http_transport.h"

namespace net {

// The transport of Linux and macOS: sendRequest through libcurl, opened at run time (see
// net/http_library.h), with the certificate and proxy settings of the environment it was
// made with.
class CurlTransport : public Transport {
 public:
  explicit CurlTransport(const util::Environment& environment);
  void prepare() override;
  util::Result<HttpResponse> send(const HttpRequest& request) override;

 private:
  ConnectionSettings settings_;
};

}  // namespace net
