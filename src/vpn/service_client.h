#pragma once

#include <functional>
#include <optional>
#include <string>

#include "net/http_transport.h"
#include "terminal/output.h"
#include "terminal/presentation.h"
#include "trace/trace.h"
#include "util/error.h"
#include "vpn/cf_runner.h"
#include "vpn/request_trace.h"

namespace vpn {

// One request to the service: the method, the path below "/v3/vpns" and the body.
struct ServiceRequest {
  std::string method;
  std::string path;
  std::optional<std::string> body;
  std::string projectId;  // the space's GUID, sent as X-Auth-Project-Id
  // Where the body of a successful answer goes, so that it is never held whole: a 200
  // answer's as it arrives, traced or not; another one's (which the transport keeps) at
  // once. nullptr: into the response.
  net::BodySink* bodySink = nullptr;
};

// A successful answer (status below 400) with its whole body, unless it went to the
// request's sink.
struct ServiceResponse {
  int status = 0;
  std::string body;
};

// The one place where the plug-in talks to the service: it gets the bearer token, builds
// the request, traces it and sends it, and turns a failing answer into its message. The
// trace shows nothing of `secrets`, nor of the token and the endpoint's password, which are
// added as they become known. `standardOutput` is flushed before anything that can wait,
// so that what was said so far is on screen meanwhile; the service's messages are made
// for `presentation`.
class ServiceClient {
 public:
  ServiceClient(net::Transport& transport, TokenSource& tokenSource, trace::Printer& trace, Redactor secrets,
                terminal::OutputStream& standardOutput, terminal::Presentation presentation)
      : transport_(transport),
        tokenSource_(tokenSource),
        trace_(trace),
        secrets_(std::move(secrets)),
        standardOutput_(standardOutput),
        presentation_(presentation) {}

  // The token that `oauth-token` printed after "bearer ", or the error that asks the user
  // to log in. `whileWaiting` runs while the cloud CLI is busy.
  util::Result<std::string> getBearerToken(const std::function<void()>& whileWaiting = {});

  // Sends one request to base + "/v3/vpns" + path. The token comes first (the HTTP client
  // library gets ready meanwhile), then `baseUrl` is asked for the base. An error is the
  // message the action reports: a request that cannot be made or sent, a body that broke
  // off, or the service's message for a status of 400 or more.
  util::Result<ServiceResponse> send(const ServiceRequest& request,
                                     const std::function<util::Result<std::string>()>& baseUrl);

 private:
  // Writes one trace entry with the secrets hidden.
  void debug(std::string text);

  net::Transport& transport_;
  TokenSource& tokenSource_;
  trace::Printer& trace_;
  Redactor secrets_;
  terminal::OutputStream& standardOutput_;
  terminal::Presentation presentation_;
};

}  // namespace vpn
