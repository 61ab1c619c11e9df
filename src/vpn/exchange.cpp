#include "i18n/catalogue.h"
#include "json/display_text.h"
#include "json/members.h"
#include "net/url.h"
#include "terminal/control_chars.h"
#include "terminal/output.h"
#include "vpn/listing_rows.h"
#include "vpn/multi_cmd.h"
#include "vpn/records.h"
#include "vpn/request_trace.h"
#include "vpn/result_handlers.h"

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
std::string failureMessage(std::string body, int status, const std::string& endpoint) {
  UpdateServerErrorText found;
  if (!findUpdateServerError(body, found)) {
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
      return sentence(terminal::serviceText(std::move(body)));
    }
    std::string text = terminal::serviceText(std::move(body));
    text.insert(0, around, 0, at);
    text.append(around, at);
    return text;
  }
  std::string unauthorized;
  if (status == 401)
    unauthorized = i18n::T("UNAUTHORIZED. Containers are not ready or the container network may be down.");
  // A message that is missing or "" gives way to the description, unless the status
  // adds words of its own.
  bool messageEmpty = found.Message.size() <= 2;
  if (messageEmpty && unauthorized.empty())
    return terminal::serviceText(takeString(std::move(body), found.Description));
  std::string text = takeString(std::move(body), found.Message);
  text += unauthorized;
  return terminal::serviceText(std::move(text));
}

}  // namespace

// Whether a request is traced follows the verbose option; its default comes from
// CIRRANE_TRACE, whose destination (a file, or standard error) is used when it names one.
trace::Printer& MultiCmd::tracePrinter() {
  static trace::NullLogger silent;
  if (!debugFlag) return silent;
  auto& logger = traceLogger();
  if (logger && logger->enabled()) return *logger;
  if (!stderrTrace_) stderrTrace_ = trace::NewStderrLogger();
  return *stderrTrace_;
}

void MultiCmd::debug(std::string text, const util::Error& err) {
  trace::Printer& printer = tracePrinter();
  if (!printer.enabled()) return;
  std::string entry = traceSecrets.hide(err ? err.text() : std::move(text));
  entry += "\n\n";
  printer.Print(entry);
}

std::pair<std::optional<MultiCmd::Response>, util::Error> MultiCmd::doRequest(const Action& action,
                                                                              const std::string& path,
                                                                              const std::optional<std::string>& body,
                                                                              int listFlag, const std::string& kind) {
  // Starting the cloud CLI for the token costs a process; the HTTP client library is
  // loaded and set up while that process runs. What was said so far is on screen while
  // either of them waits.
  useRealOutsideWhereNoneGiven();
  terminal::flushStdout();
  auto token = getBearerToken([this] { transport->prepare(); });
  if (token.err) {
    ui->Failed("%s", {i18n::T("Error on creating request: {{.Err}}", {{"Err", token.err.text()}})});
  }
  traceSecrets.add(token.value);
  auto base = GetConfigData();
  if (base.err) {
    ui->Failed("%s", {i18n::T("Error on creating request: {{.Err}}", {{"Err", base.err.text()}})});
  }
  net::HttpRequest request;
  request.method = action;
  request.url = base.value + "/v3/vpns" + path;
  request.body = body;
  traceSecrets.add(net::userPassword(base.value));
  if (auto parsed = net::parseUrl(request.url); parsed.err) {
    ui->Failed("%s", {i18n::T("Error on creating request: {{.Err}}",
                              {{"Err", hideUrlPassword(parsed.err.text(), base.value)}})});
  }
  request.headers.push_back({"Accept", "application/json"});
  request.headers.push_back({"X-Auth-Token", token.value});
  request.headers.push_back({"X-Auth-Project-Id", spaceGuid});
  if (body) request.headers.push_back({"Content-Type", "application/json"});
  if (util::Error err = net::checkHeaderValues(request)) {
    ui->Failed("%s", {i18n::T("Error on creating request: {{.Err}}", {{"Err", err.text()}})});
  }

  const bool tracing = tracePrinter().enabled();
  auto handler = action == "DELETE" ? nullptr : getObjectHandler(listFlag, kind);
  // A listing is read into its rows as it arrives, unless the trace must show its body.
  std::optional<ListingAnswer> listing;
  if (listFlag == 1 && handler && !tracing) request.bodySink = &listing.emplace(*handler);
  if (tracing) {
    net::HttpRequest shown = sanitize(request, traceSecrets);
    debug(curlLine(shown), {});
    debug(dumpRequest(shown), {});
  }

  terminal::flushStdout();
  auto sent = transport->send(request);
  if (sent.err) return {std::nullopt, util::Error(hideUrlPassword(traceSecrets.hide(sent.err.text()), base.value))};
  net::HttpResponse& response = sent.value;
  if (tracing) debug(dumpResponse(response, traceSecrets, tracePrinter().isTerminal()), {});
  if (!response.bodyComplete) {
    return {std::nullopt,
            util::Error(i18n::T("Error on reading response body: {{.Err}}", {{"Err", response.bodyError}}))};
  }
  Response answer{response.status};

  if (response.status >= 400) {
    return {answer, util::Error(failureMessage(std::move(response.body), response.status,
                                               net::hideUserPassword(base.value, kHiddenValue)))};
  }

  if (listFlag == 1 && handler) {
    if (!response.bodyToSink) {
      if (!listing) listing.emplace(*handler);
      listing->take(response.body);
    }
    // The rows hold what they show: the body is not needed while they are printed.
    std::string().swap(response.body);
    printListing(*handler, *listing);
    return {answer, {}};
  }

  ViewAnswer decoded;
  if (util::Error err = decodeForView(response.body, handler.get(), decoded)) {
    ui->Failed("%s", {i18n::T("Error on umarshalling response body: {{.Err}}", {{"Err", err.text()}})});
  }
  if (!decoded.tree.is_object()) ui->Failed("%s", {i18n::T("JSON was not understood!")});
  if (!handler) return {answer, {}};
  if (util::Error err = handler->hide_fields(decoded.tree)) ui->Failed("%s", {err.text()});
  auto rows = handler->restructureResult(decoded.tree);
  if (rows.err) ui->Failed("%s", {rows.err.text()});
  if (rows.value.empty()) {
    ui->Say("%s", {i18n::T("No resources were found.\n")});
    return {answer, {}};
  }
  // One resource: a row of title and value per member (listings went to printListing).
  // The table takes each value from where it is, the body mostly.
  std::vector<std::string> keys = handler->sortedFields();
  std::vector<std::string> titles = handler->getHeaders(keys);
  terminal::RowStore cells;
  std::string scratch;
  for (size_t i = 0; i < keys.size(); ++i) {
    cells.addCell(titles[i] + ":");
    cells.addCell(viewCell(*rows.value.front(), keys[i], decoded, scratch));
    cells.endRow();
  }
  scratch = std::string();
  std::string().swap(response.body);
  auto table = ui->NewTable({"", ""});
  table->AddRows(std::move(cells));
  table->Print();
  return {answer, {}};
}

// A listing is shaped while it is decoded (see ListingRows): only the cells of the table
// are kept, never a tree of the whole answer, which for a long listing would cost many
// times the size of the answer.
void MultiCmd::printListing(const ResultHandler& handler, ListingAnswer& listing) {
  if (util::Error err = listing.finish()) {
    ui->Failed("%s", {i18n::T("Error on umarshalling response body: {{.Err}}", {{"Err", err.text()}})});
  }
  if (!listing.rows().isObject()) ui->Failed("%s", {i18n::T("JSON was not understood!")});
  auto rows = listing.rows().take();
  if (rows.err) ui->Failed("%s", {rows.err.text()});
  if (rows.value.empty()) {
    ui->Say("%s", {i18n::T("No resources were found.\n")});
    return;
  }
  auto table = ui->NewTable(handler.getHeaders(handler.sortedFields()));
  table->AddRows(std::move(rows.value));
  table->Print();
}

}  // namespace vpn
