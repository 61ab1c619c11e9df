#include "vpn/service_client.h"

#include "i18n/catalogue.h"
#include "json/display_text.h"
#include "json/members.h"
#include "net/url.h"
#include "util/strings.h"
#include "vpn/records.h"

namespace vpn {
namespace {

// The text of a JSON string that lies in `body` (empty: none), made in the body's own
// buffer when it needs no decoding.
std::string takeString(std::string body, std::string_view value) {
  if (value.empty()) return std::string();
  if (json::isPlainString(value)) {
    size_t from = static_cast<size_t>(value.data() - body.data()) + 1;
    body.resize(from + value.size() - 2);
    body.erase(0, from);
    return body;
  }
  json::Value decoded;
  if (json::decode(value, decoded)) return std::string();
  return decoded.get<std::string>();
}

// The message of a failing answer: the service's own message, else the whole body framed
// by a sentence that names the endpoint and the status. The body may be as large as the
// transport takes, and a message holds all of it: it is neither decoded into a tree nor
// copied, but turned into the message where it lies (the transport leaves room around it).
std::string failureMessage(std::string body, int status, const std::string& endpoint,
                           const terminal::Presentation& presentation) {
  std::optional<UpdateServerErrorText> found = findUpdateServerError(body);
  if (!found) {
    auto sentence = [&](const std::string& message) {
      return i18n::T(
          "Unexpected response using service endpoint {{.Endpoint}}, error code = {{.ErrCode}}, message = "
          "{{.ErrMsg}}",
          {{"Endpoint", endpoint}, {"ErrCode", std::to_string(status)}, {"ErrMsg", message}});
    };
    // Where the message goes in the sentence: where a sentence with a one-byte message
    // first differs from one with none.
    std::string around = sentence("");
    std::string marked = sentence("\x01");
    size_t at = 0;
    while (at < around.size() && around[at] == marked[at]) ++at;
    if (marked.size() != around.size() + 1 || marked.compare(at + 1, std::string::npos, around, at) != 0) {
      return sentence(presentation.serviceText(std::move(body)));
    }
    std::string text = presentation.serviceText(std::move(body));
    text.insert(0, around, 0, at);
    text.append(around, at);
    return text;
  }
  std::string unauthorized;
  if (status == 401)
    unauthorized = i18n::T("UNAUTHORIZED. Containers are not ready or the container network may be down.");
  // A message that is missing or "" gives way to the description, unless the status
  // adds words of its own.
  bool messageEmpty = found->Message.size() <= 2;
  if (messageEmpty && unauthorized.empty())
    return presentation.serviceText(takeString(std::move(body), found->Description));
  std::string text = takeString(std::move(body), found->Message);
  text += unauthorized;
  return presentation.serviceText(std::move(text));
}

// Passes each piece of a streamed body on, and keeps for the trace as much of its start
// as the dump of the response shows and its size: the traced run reads the answer as the
// untraced one does, and the trace never holds a long body whole.
class TracedSink : public net::BodySink {
 public:
  TracedSink(net::BodySink& next, size_t keep) : next_(next), keep_(keep) {}
  void take(std::string_view piece) override {
    if (start.size() < keep_) start.append(piece.substr(0, keep_ - start.size()));
    size += piece.size();
    next_.take(piece);
  }
  std::string start;
  size_t size = 0;

 private:
  net::BodySink& next_;
  size_t keep_;
};

util::Error creatingFailed(const std::string& reason) {
  return util::Error(i18n::T("Error on creating request: {{.Err}}", {{"Err", reason}}));
}

}  // namespace

void ServiceClient::debug(std::string text) {
  if (!trace_.enabled()) return;
  std::string entry = secrets_.hide(std::move(text));
  entry += "\n\n";
  trace_.Print(entry);
}

util::Result<std::string> ServiceClient::getBearerToken(const std::function<void()>& whileWaiting) {
  auto fetched = tokenSource_.oauthToken(whileWaiting);
  const std::string& out = fetched.value;
  size_t marker = fetched.err ? std::string::npos : out.find("bearer ");
  // Without the marker the output holds no token we could trust, so it counts as no
  // session at all.
  if (fetched.err || marker == std::string::npos) {
    return {{},
            util::Error(i18n::T("UNAUTHORIZED. Use '{{.Cmd}}' to login.",
                                {{"Cmd", presentation_.CommandColor("cirrane login")}}))};
  }
  return {util::trimSpace(std::string_view(out).substr(marker + 7)), {}};
}

util::Result<ServiceResponse> ServiceClient::send(const ServiceRequest& what,
                                                  const std::function<util::Result<std::string>()>& baseUrl) {
  // Starting the cloud CLI for the token costs a process; the HTTP client library is
  // loaded and set up while that process runs. What was said so far is on screen while
  // either of them waits.
  standardOutput_.flush();
  auto token = getBearerToken([this] { transport_.prepare(); });
  if (token.err) return {{}, creatingFailed(token.err.text())};
  secrets_.add(token.value);
  auto base = baseUrl();
  if (base.err) return {{}, creatingFailed(base.err.text())};
  net::HttpRequest request;
  request.method = what.method;
  request.url = base.value + "/v3/vpns" + what.path;
  request.body = what.body;
  secrets_.add(net::userPassword(base.value));
  if (auto parsed = net::parseUrl(request.url); parsed.err) {
    return {{}, creatingFailed(hideUrlPassword(parsed.err.text(), base.value))};
  }
  request.headers.push_back({"Accept", "application/json"});
  request.headers.push_back({"X-Auth-Token", token.value});
  request.headers.push_back({"X-Auth-Project-Id", what.projectId});
  if (what.body) request.headers.push_back({"Content-Type", "application/json"});
  if (util::Error err = net::checkHeaderValues(request)) return {{}, creatingFailed(err.text())};

  const bool traced = trace_.enabled();
  std::optional<TracedSink> copying;
  if (traced && what.bodySink) copying.emplace(*what.bodySink, dumpedBodyReads(secrets_));
  request.bodySink = copying ? &*copying : what.bodySink;
  if (traced) {
    net::HttpRequest shown = sanitize(request, secrets_);
    debug(curlLine(shown));
    debug(dumpRequest(shown));
  }

  standardOutput_.flush();
  auto sent = transport_.send(request);
  if (sent.err) return {{}, util::Error(hideUrlPassword(secrets_.hide(sent.err.text()), base.value))};
  net::HttpResponse& response = sent.value;
  if (traced && response.bodyToSink) {
    response.body = std::move(copying->start);
    debug(dumpResponse(response, secrets_, trace_.isTerminal(), copying->size));
    std::string().swap(response.body);
  } else if (traced) {
    debug(dumpResponse(response, secrets_, trace_.isTerminal()));
  }
  if (!response.bodyComplete) {
    return {{}, util::Error(i18n::T("Error on reading response body: {{.Err}}", {{"Err", response.bodyError}}))};
  }
  if (response.status >= 400) {
    return {{},
            util::Error(failureMessage(std::move(response.body), response.status,
                                       net::hideUserPassword(base.value, kHiddenValue), presentation_))};
  }
  // Only a 200 answer streams; the body of another success was kept whole.
  if (what.bodySink && !response.bodyToSink) {
    what.bodySink->take(response.body);
    std::string().swap(response.body);
  }
  return {ServiceResponse{response.status, std::move(response.body)}, {}};
}

}  // namespace vpn
